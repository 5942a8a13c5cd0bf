/*
 * Holds and releases a screen-saver inhibit over the session D-Bus. Hold stores the cookie from a
 * valid Inhibit reply and marks the object held; Release gives that cookie back through UnInhibit.
 * m_held makes a repeated call of either one a no-op.
 */
#include "ui/screensaver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

namespace ui {
namespace {

const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
// Each D-Bus call is capped at this timeout, so a stalled service blocks the calling thread for
// about a second at most.
constexpr int kCallTimeoutMs = 1000;

}  // namespace

void ScreenSaverInhibitor::Hold() {
    if (m_held) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no bus or no service, Hold returns quietly and m_held stays false.
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value())
        return;
    QDBusInterface saver(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService), bus);
    saver.setTimeout(kCallTimeoutMs);
    QDBusReply<std::uint32_t> reply = saver.call(QStringLiteral("Inhibit"), QStringLiteral("sorrel"),
                                                 QStringLiteral("A test run is in progress"));
    if (!reply.isValid()) return;
    m_cookie = reply.value();
    m_held = true;
}

void ScreenSaverInhibitor::Release() {
    if (!m_held) return;
    // m_held is cleared before the call, so the object counts as released even when the bus is
    // gone; the UnInhibit reply is not checked.
    m_held = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusInterface saver(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService), bus);
    saver.setTimeout(kCallTimeoutMs);
    saver.call(QStringLiteral("UnInhibit"), m_cookie);
}

}  // namespace ui
