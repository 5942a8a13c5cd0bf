/*
 * Shows snapshots in one spectrum window that belongs to the Qt application's GUI thread.
 * PostToSpectrumWindow queues a call on the application object. On the GUI thread, that call
 * creates the window when none is open, hands it the snapshot and shows it. Closing the window
 * deletes it, which nulls the QPointer, so the next post builds a new window.
 */
#include "lumet/src/display/plot_window.h"

#include "lumet/src/display/plot_picture.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace lumet {
namespace {

class SpectrumWidget : public QWidget {
public:
    SpectrumWidget() {
        setWindowTitle(QStringLiteral("Spectrum"));
        setAttribute(Qt::WA_DeleteOnClose);
        resize(960, 540);
        setMinimumSize(480, 270);
    }

    void SetSnapshot(std::shared_ptr<const SpectrumSnapshot> snapshot) {
        snapshot_ = std::move(snapshot);
        // update schedules a repaint instead of painting at once.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (snapshot_) PaintSpectrum(painter, rect(), *snapshot_, TextStyle::SystemFont);
    }

private:
    std::shared_ptr<const SpectrumSnapshot> snapshot_;
};

// GUI thread only.
QPointer<SpectrumWidget>& OpenWindow() {
    static QPointer<SpectrumWidget> window;
    return window;
}

}  // namespace

void PostToSpectrumWindow(std::shared_ptr<const SpectrumSnapshot> snapshot) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without a Qt application the snapshot is dropped and nothing is shown.
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app,
        [snapshot = std::move(snapshot)]() mutable {
            QPointer<SpectrumWidget>& window = OpenWindow();
            // Not modal and not parented: the caller's window may belong to another thread.
            if (window.isNull()) window = new SpectrumWidget;
            window->SetSnapshot(std::move(snapshot));
            window->show();
            window->raise();
        },
        Qt::QueuedConnection);
}

QWidget* SpectrumWindow() { return OpenWindow().data(); }

}  // namespace lumet
