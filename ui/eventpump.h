#pragma once
// The run loop's side of the event loop: dispatch what is waiting, sleep until an
// event or a wake-up arrives, and the latched Esc key. Created on the GUI thread.
#include <QObject>
#include <atomic>

class QAbstractEventDispatcher;

namespace ui {

class EventPump : public QObject {
    Q_OBJECT
public:
    EventPump();
    ~EventPump() override;

    // GUI thread: dispatches every event waiting now; never blocks.
    void DispatchPending();
    // GUI thread: blocks until an event arrives or Wake is called (also before the call).
    void WaitForEvents();
    // Any thread.
    void Wake();
    // Any thread: whether Esc was pressed since the last call.
    bool TakeEscapePressed() { return m_escape.exchange(false); }
    // How often WaitForEvents returned (tests check that a sleeping case costs few).
    int Wakeups() const { return m_wakeups.load(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractEventDispatcher* m_dispatcher;
    std::atomic<bool> m_woken{false};
    std::atomic<bool> m_escape{false};
    std::atomic<int> m_wakeups{0};
};

}  // namespace ui
