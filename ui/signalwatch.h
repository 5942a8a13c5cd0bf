#pragma once
// SIGINT, SIGTERM and SIGHUP reach the GUI thread as a call: the handler only writes
// the signal's number to a pipe, which a socket notifier reads. Only the first is
// caught; the next one ends the program as it would have without the watch.
#include <QObject>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace ui {

class SignalWatch : public QObject {
    Q_OBJECT
public:
    // GUI thread. `onSignal` gets the signal's name ("SIGINT") and number.
    explicit SignalWatch(std::function<void(const char* name, int number)> onSignal);
    ~SignalWatch() override;  // the signals act as before it
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

private:
    void Read();

    static constexpr int kWatchedSignals = 3;
    std::function<void(const char*, int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
    int m_pipe[2] = {-1, -1};
    struct sigaction m_previous[kWatchedSignals] = {};
};

}  // namespace ui
