#include "ui/eventpump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QKeyEvent>

namespace ui {

EventPump::EventPump() : m_dispatcher(QAbstractEventDispatcher::instance()) {
    // Application-wide, so Esc counts whichever window has the focus.
    QCoreApplication::instance()->installEventFilter(this);
}

EventPump::~EventPump() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

void EventPump::DispatchPending() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void EventPump::WaitForEvents() {
    if (!m_woken.exchange(false)) {
        // A wakeUp() made after the flag was read still ends this wait: the
        // dispatcher's wake-up stays signalled until it is consumed.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        m_woken.store(false);
    }
    m_wakeups.fetch_add(1);
}

void EventPump::Wake() {
    m_woken.store(true);
    if (m_dispatcher != nullptr) m_dispatcher->wakeUp();
}

bool EventPump::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        m_escape.store(true);
    return QObject::eventFilter(watched, event);
}

}  // namespace ui
