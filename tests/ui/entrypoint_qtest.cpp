// The program's entry point on Qt: it makes its own application, so each case runs it
// whole: fatal start-up errors in a "Fatal Error" box with -1, and the exit codes of
// unattended runs.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "fixture.h"
#include "qtsupport.h"
#include "ui/prompter.h"
#include "ui/snapshots.h"
#include "ui/sorrelmain.h"

using namespace uitest;

namespace {

// The suite runs with QT_QPA_PLATFORM=offscreen: Qt is set through its variables only.
int Main(std::vector<std::string> arguments) {
    // "sorrel" becomes argv[0]. The pointers refer into the strings of arguments, which stay alive
    // through the SorrelMain call. argv ends with a null pointer that argc does not count.
    arguments.insert(arguments.begin(), "sorrel");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return ui::SorrelMain(static_cast<int>(arguments.size()), argv.data(), NewFixtureModule);
}

}  // namespace

class EntryPointTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each slot, but fatalErrors… repeats the same reset inside its loop because
    // several runs share one slot.
    void init() {
        Fixture().Reset();
        ui::ClearAnsweredPrompts();
    }

    void fatalErrorsAreShownCaptionedFatalErrorAndEndWithMinusOne() {
        struct Case {
            const char* message;
            void (*arrange)();
        };
        const Case cases[] = {
            {"Brannock cannot create TestModule.", [] { Fixture().failFactory = true; }},
            {"Brannock cannot initialize test module.", [] { Fixture().initializeResult = 1; }},
        };
        // Each case runs in its own scratch home and sets exactly one failure before Main runs.
        for (const Case& c : cases) {
            ScratchHome home;
            Fixture().Reset();
            ui::ClearAnsweredPrompts();
            c.arrange();
            // A fatal start-up error returns -1 and shows exactly one prompt, captioned "Fatal
            // Error".
            QCOMPARE(Main({}), -1);
            const auto prompts = ui::AnsweredPrompts();
            QCOMPARE(prompts.size(), std::size_t{1});
            QCOMPARE(prompts[0].caption, std::string("Fatal Error"));
            QCOMPARE(prompts[0].text, std::string(c.message));
        }
    }

    void anUnattendedRunEndsWithItsStatus() {
        ScratchHome home;
        WriteFile(home.DefaultProfile(), Section({kPassing, kFailing}));
        // With a failing case selected, the unattended run returns TPR_FAIL and writes the end
        // line to the default log. With only the passing case it returns TPR_PASS.
        QCOMPARE(Main({"/C"}), static_cast<int>(TPR_FAIL));
        QVERIFY(ReadFile(home.DefaultLog()).find("End Tests:Fixture Module:FAIL:") != std::string::npos);
        WriteFile(home.DefaultProfile(), Section({kPassing}));
        QCOMPARE(Main({"/C"}), static_cast<int>(TPR_PASS));
    }

    // The documentation's pictures: the program saves its own windows once the run is
    // over, a dialog opened through its menu command, and only then quits with the status.
    void snapshotsAreSavedAfterTheRunWhichThenEndsWithItsStatus() {
        ScratchHome home;
        WriteFile(home.DefaultProfile(), Section({kPassing, kFailing}));
        QTemporaryDir pictures;
        QVERIFY(pictures.isValid());
        const QString window = pictures.filePath(QStringLiteral("window.png"));
        const QString select = pictures.filePath(QStringLiteral("select.png"));
        // The format is "target=file", joined by ';'. The variable is unset right after Main,
        // before any check can return early, so later cases run without snapshots.
        qputenv("SORREL_SNAPSHOTS", ("window=" + window + ";Select Tests=" + select).toLocal8Bit());
        const int status = Main({"/C"});
        qunsetenv("SORREL_SNAPSHOTS");
        QCOMPARE(status, static_cast<int>(TPR_FAIL));
        QVERIFY(ReadFile(home.DefaultLog()).find("End Tests:Fixture Module:FAIL:") != std::string::npos);
        const QImage windowPicture(window);
        const QImage selectPicture(select);
        QVERIFY(!windowPicture.isNull());
        QVERIFY(!selectPicture.isNull());
        // Different sizes show that the two files are pictures of different windows.
        QVERIFY(windowPicture.size() != selectPicture.size());
    }

    void snapshotRequestsAreReadOrRefused() {
        struct Case {
            const char* text;
            bool valid;
            std::vector<std::pair<const char*, const char*>> requests;
        };
        // Spaces around entries are trimmed and a trailing ';' is allowed. Only the first '='
        // splits an entry, so "x=y.png" is the file. An empty text, entries with only separators,
        // a missing '=', or an empty target or file refuses the whole text.
        const Case cases[] = {
            {"window=a.png", true, {{"window", "a.png"}}},
            {" window = /tmp/a b.png ;Select Tests=s.png;", true, {{"window", "/tmp/a b.png"}, {"Select Tests", "s.png"}}},
            {"Parameters=x=y.png", true, {{"Parameters", "x=y.png"}}},
            {"", false, {}},
            {";;", false, {}},
            {"window", false, {}},
            {"=a.png", false, {}},
            {"window=a.png;Select Tests=", false, {}},
        };
        for (const Case& c : cases) {
            std::vector<ui::SnapshotRequest> requests;
            QString error;
            QCOMPARE(ui::ParseSnapshotRequests(QString::fromUtf8(c.text), &requests, &error), c.valid);
            // The error text is non-empty exactly when parsing fails.
            QCOMPARE(error.isEmpty(), c.valid);
            if (!c.valid) continue;
            QCOMPARE(requests.size(), c.requests.size());
            for (std::size_t i = 0; i < requests.size(); ++i) {
                QCOMPARE(requests[i].target, QString::fromUtf8(c.requests[i].first));
                QCOMPARE(requests[i].file, QString::fromUtf8(c.requests[i].second));
            }
        }
        // A command name drops '&', everything from the tab onward, and a trailing '!'.
        const std::pair<const char*, const char*> names[] = {
            {"&Select Tests...\tCtrl+S", "Select Tests"},
            {"Parameters!", "Parameters"},
            {"Set &Logging...\tCtrl+L", "Set Logging"},
            {"E&xit", "Exit"},
        };
        for (const auto& [text, name] : names) QCOMPARE(ui::SnapshotCommandName(QString::fromUtf8(text)), QString::fromUtf8(name));
    }

    // Every argument is the harness's, even one Qt would take for its own option.
    void aSettingsFileNamedLikeAQtOptionIsRead() {
        ScratchHome home;
        WriteFile(home.DefaultProfile(), Section({kPassing}));
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(directory.path()));
        // A settings file named "-reverse" in the current directory selects a failing case, while
        // the default profile holds only a passing one. TPR_FAIL therefore shows the file was
        // read.
        WriteFile("-reverse", Section({kPassing, kFailing}));
        const int status = Main({"-reverse", "/C"});
        // The working directory is restored before the comparison, which would return from the
        // slot early on failure.
        QDir::setCurrent(previous);
        QCOMPARE(status, static_cast<int>(TPR_FAIL));
    }

    // With no display, a run that quits by itself goes on without a window; any other
    // start stops with the start-up failure status instead of Qt ending the program.
    void withoutADisplayOnlyAnUnattendedRunStarts() {
        ScratchHome home;
        WriteFile(home.DefaultProfile(), Section({kPassing}));
        // Records which of the three display variables were set, then unsets all of them so that
        // no display can be found.
        const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
        std::vector<std::pair<const char*, QByteArray>> kept;
        for (const char* name : names) {
            if (qEnvironmentVariableIsSet(name)) kept.emplace_back(name, qgetenv(name));
            qunsetenv(name);
        }
        const int interactive = Main({});
        const int unattended = Main({"/C"});
        // Clears anything the runs may have set, then restores only the variables that were set
        // before.
        for (const char* name : names) qunsetenv(name);
        for (const auto& [name, value] : kept) qputenv(name, value);
        // The interactive start returns 255, while the /C run completes with TPR_PASS.
        QCOMPARE(interactive, 255);
        QCOMPARE(unattended, static_cast<int>(TPR_PASS));
    }

    void aFailedInitialUpdateEndsWithItsValueUnlessZAsksForTheStatus() {
        ScratchHome home;
        Fixture().initialUpdateResult = 7;
        // With /R the exit code is the initial update's value, 7. With /Z it is the run status, 0
        // here.
        QCOMPARE(Main({"/R"}), 7);
        Fixture().initialUpdateResult = 7;
        QCOMPARE(Main({"/Z"}), 0);
    }
};

// QTEST_APPLESS_MAIN creates no application, because SorrelMain creates its own on each call.
QTEST_APPLESS_MAIN(EntryPointTest)
#include "entrypoint_qtest.moc"
