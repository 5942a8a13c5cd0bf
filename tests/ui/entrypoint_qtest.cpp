// The program's entry point on Qt: it makes its own application, so each case runs it
// whole: fatal start-up errors in a "Fatal Error" box with -1, and the exit codes of
// unattended runs.
#include <QTest>
#include <string>
#include <vector>

#include "fixture.h"
#include "qtsupport.h"
#include "ui/prompter.h"
#include "ui/sorrelmain.h"

using namespace uitest;

namespace {

int Main(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "sorrel");
    // Qt takes its own options out of the arguments; the harness parses the rest.
    arguments.insert(arguments.begin() + 1, {"-platform", "offscreen"});
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return ui::SorrelMain(static_cast<int>(arguments.size()), argv.data(), NewFixtureModule);
}

}  // namespace

class EntryPointTest : public QObject {
    Q_OBJECT

private slots:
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
        for (const Case& c : cases) {
            ScratchHome home;
            Fixture().Reset();
            ui::ClearAnsweredPrompts();
            c.arrange();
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
        QCOMPARE(Main({"/C"}), static_cast<int>(TPR_FAIL));
        QVERIFY(ReadFile(home.DefaultLog()).find("End Tests:Fixture Module:FAIL:") != std::string::npos);
        WriteFile(home.DefaultProfile(), Section({kPassing}));
        QCOMPARE(Main({"/C"}), static_cast<int>(TPR_PASS));
    }

    void aFailedInitialUpdateEndsWithItsValueUnlessZAsksForTheStatus() {
        ScratchHome home;
        Fixture().initialUpdateResult = 7;
        QCOMPARE(Main({"/R"}), 7);
        Fixture().initialUpdateResult = 7;
        QCOMPARE(Main({"/Z"}), 0);
    }
};

QTEST_APPLESS_MAIN(EntryPointTest)
#include "entrypoint_qtest.moc"
