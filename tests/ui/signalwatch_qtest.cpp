// Signals reach the GUI thread as calls: once, after which they act as before the watch.
#include <QTest>
#include <csignal>
#include <string>
#include <vector>

#include "ui/signalwatch.h"

class SignalWatchTest : public QObject {
    Q_OBJECT

private slots:
    void theFirstSignalIsCalledOnTheGuiThreadThenTheDefaultIsBack() {
        std::vector<std::string> seen;
        {
            // The callback gets the signal's name and number.
            ui::SignalWatch watch([&](const char* name, int number) {
                QCOMPARE(number, SIGHUP);
                seen.emplace_back(name);
            });
            QCOMPARE(::raise(SIGHUP), 0);
            // QTRY_COMPARE keeps the event loop turning until the call arrives, because the call
            // is made on the GUI thread rather than inside the handler.
            QTRY_COMPARE(seen.size(), std::size_t{1});
            QCOMPARE(seen[0], std::string("SIGHUP"));
            struct sigaction now {};
            ::sigaction(SIGHUP, nullptr, &now);
            // After the first signal the disposition is back to SIG_DFL.
            QVERIFY(now.sa_handler == SIG_DFL);  // a second one ends the program
        }
    }

    void aSignalTheProgramWasToldToIgnoreStaysIgnored() {
        // SIGTERM is ignored before the watch starts, and the watch must leave it ignored.
        std::signal(SIGTERM, SIG_IGN);
        {
            ui::SignalWatch watch([](const char*, int) {});
            struct sigaction now {};
            ::sigaction(SIGTERM, nullptr, &now);
            QVERIFY(now.sa_handler == SIG_IGN);
        }
        // The default is restored so later tests see a normal SIGTERM.
        std::signal(SIGTERM, SIG_DFL);
    }
};

QTEST_MAIN(SignalWatchTest)
#include "signalwatch_qtest.moc"
