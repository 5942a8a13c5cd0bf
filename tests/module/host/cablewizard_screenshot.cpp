// Takes the picture of the cable wizard's detection page for the documentation: the
// line-input page after its search on a reference card whose cable ends in the
// microphone input (no cable heard, Retry and Next offered), on a real X display.
//   scripts/wizard-screenshot.sh   (runs this under Xvfb)
#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <memory>

#include "app/cablewizardsheet.h"
#include "framesupport.h"
#include "module/host/cablewizard.h"
#include "module/host/mixercontrol.h"
#include "sys/mmbase/mixerdefs.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: cablewizard_screenshot OUTPUT.png\n");
        return 2;
    }
    UseReferenceDevice("cable=mic");
    bool saved = false;
    {
        SorrelSession session;
        if (!session.Start()) {
            std::fprintf(stderr, "cablewizard_screenshot: the module did not start\n");
            return 1;
        }
        g_dwRecord = MIXERLINE_COMPONENTTYPE_SRC_LINE;
        SetMixer(TRUE);
        CableWizard wizard;
        if (wizard.Open() < 0) return 1;
        {
            CableWizardSheet sheet(wizard, nullptr);
            sheet.show();
            // Bounded: a detection that never answers ends the program without a picture.
            QDeadlineTimer bound(60000);
            while (!sheet.RetryButton(CableWizardSheet::LinePage)->isEnabled() && sheet.isVisible() &&
                   !bound.hasExpired()) {
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            if (sheet.RetryButton(CableWizardSheet::LinePage)->isEnabled()) {
                // Let the window system draw the page before it is grabbed.
                QDeadlineTimer settle(300);
                while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
                saved = sheet.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
            }
            sheet.reject();
        }
        wizard.Close();
    }
    if (!saved) {
        std::fprintf(stderr, "cablewizard_screenshot: could not take or save the picture\n");
        return 1;
    }
    return 0;
}
