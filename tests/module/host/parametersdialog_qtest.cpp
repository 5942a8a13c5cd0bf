// The "Kavra Test Parameters" dialog on the offscreen platform: the lists of a side
// follow each other, the spectrum box switches at once, OK and Cancel.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/parametersdialog.h"
#include "framesupport.h"
#include "module/host/devices.h"
#include "module/host/mixermap.h"
#include "module/host/parameters.h"

class ParametersDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // "cards=2" gives two devices on each side. The session is built fresh for every test, and
        // its state guard restores the globals when cleanup resets it.
        UseReferenceDevice("cards=2");
        m_session = std::make_unique<SorrelSession>();
        QVERIFY(m_session->Start());
        QCOMPARE(g_cKavraDevices, 2);
    }
    void cleanup() { m_session.reset(); }

    // The three output lists are parallel. Activating index 1 in the GUID list moves the name and
    // module lists and g_nKavraDevice to 1, while the input lists stay on 0.
    void listsOpenOnTheSelectedDeviceAndFollowEachOther() {
        ParametersDialog dialog(nullptr);
        QComboBox* guid = dialog.List(IDC_OUTPUT_GUID);
        QComboBox* name = dialog.List(IDC_OUTPUT_NAME);
        QComboBox* module = dialog.List(IDC_OUTPUT_MODULE);
        QVERIFY(guid && name && module);
        QCOMPARE(guid->count(), 2);
        QCOMPARE(guid->itemText(1), QString::fromLatin1(g_KavraDevices[1].szGuid));
        QCOMPARE(name->currentIndex(), 0);
        guid->setCurrentIndex(1);
        // setCurrentIndex does not emit activated in Qt, so the signal the dialog reacts to is
        // emitted by hand.
        emit guid->activated(1);
        QCOMPARE(name->currentIndex(), 1);
        QCOMPARE(module->currentIndex(), 1);
        QCOMPARE(g_nKavraDevice, 1);
        // The capture side is its own.
        QCOMPARE(dialog.List(IDC_INPUT_NAME)->currentIndex(), 0);
    }

    void theSpectrumBoxSwitchesAtOnce() {
        g_fShowSpectrum = FALSE;
        ParametersDialog dialog(nullptr);
        QVERIFY(!dialog.SpectrumBox()->isChecked());
        // Each toggle of the box writes g_fShowSpectrum at once, without waiting for OK.
        dialog.SpectrumBox()->setChecked(true);
        QCOMPARE(g_fShowSpectrum, TRUE);
        dialog.SpectrumBox()->setChecked(false);
        QCOMPARE(g_fShowSpectrum, FALSE);
    }

    void okMovesTheTestsAndCancelDoesNot() {
        const GUID* before = g_lpKavraGuid;
        // ShowParametersDialog blocks in the modal dialog's event loop, so the zero-delay timer
        // runs inside that loop and finds the dialog as the active modal widget.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<ParametersDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QComboBox* name = dialog->List(IDC_INPUT_NAME);
            name->setCurrentIndex(1);
            emit name->activated(1);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        });
        // Cancel returns 0 and leaves both test devices where they were, although the capture list
        // moved to entry 1.
        QCOMPARE(ShowParametersDialog(nullptr), 0);
        QCOMPARE(g_lpKavraGuid, before);
        QCOMPARE(g_lpKavraCGuid, &g_KavraCDevices[0].guid);

        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<ParametersDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        // OK returns 1 and applies the selected entries. Capture keeps the index 1 chosen before
        // Cancel, and playback stays on entry 0.
        QCOMPARE(ShowParametersDialog(nullptr), 1);
        // The capture choice made before Cancel is still the selected entry.
        QCOMPARE(g_lpKavraCGuid, &g_KavraCDevices[1].guid);
        QCOMPARE(g_lpKavraGuid, &g_KavraDevices[0].guid);
    }

private:
    std::unique_ptr<SorrelSession> m_session;
};

QTEST_MAIN(ParametersDialogTest)
#include "parametersdialog_qtest.moc"
