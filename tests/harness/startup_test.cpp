// The whole program on a scripted window: start-up failures, automatic runs, closing,
// exit codes, settings-file resolution and dropped settings files.
#include <gtest/gtest.h>

#include <unistd.h>

#include "fixture.h"
#include "sys/library.h"

namespace {

const char* kPassing = "Fixture Root\\Automatic\\Passing case";
const char* kFailing = "Fixture Root\\Automatic\\Failing case";

std::string Section(const std::vector<std::string>& cases, const std::string& extra = "") {
    std::string text = "[Fixture Module]\n" + extra + "NumTests=" + std::to_string(cases.size()) + "\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "testcasename%04u=", static_cast<unsigned>(i % 10000));
        text += key + cases[i] + "\n";
    }
    return text;
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        Fixture().Reset();
        Recorder::Instance().Clear();
        frontEnd.windowProcedure = Recorder::Procedure;
    }
    void TearDown() override { Fixture().Reset(); }
    DWORD Run(const std::string& commandLine) {
        return RunBrannock(frontEnd, NewFixtureModule, nullptr, commandLine.c_str());
    }
    int Hooks(const std::string& name) {
        return static_cast<int>(std::count(Fixture().hooks.begin(), Fixture().hooks.end(), name));
    }
    ScratchHome home;
    ScriptedFrontEnd frontEnd;
};

TEST_F(Startup, CloseAfterTheRunQuitsWithTheStatusWithoutTheCloseSteps) {
    WriteFile(home.DefaultProfile(), Section({kPassing, kFailing}));
    EXPECT_EQ(Run("/C"), TPR_FAIL);
    EXPECT_EQ(Fixture().ran, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Hooks("EndApp"), 0);
    EXPECT_EQ(Hooks("SaveSettings"), 0);
    EXPECT_EQ(Hooks("Uninitialize"), 1);
    // The run records reached the log file.
    std::string log = ReadFile(home.DefaultLog());
    EXPECT_NE(log.find("End Tests:Fixture Module:FAIL:"), std::string::npos);
}

TEST_F(Startup, RunAllAfterTheInitialUpdateThenQuit) {
    EXPECT_EQ(Run("-a /C"), TPR_FAIL);
    EXPECT_EQ(Fixture().ran, (std::vector<std::string>{"1", "2", "3", "12", "5", "6"}));
    auto& hooks = Fixture().hooks;
    auto update = std::find(hooks.begin(), hooks.end(), "OnInitialUpdate");
    auto run = std::find(hooks.begin(), hooks.end(), "StartTestRun");
    EXPECT_LT(update, run);
}

// However late the window's first paint comes, a run the command line asks for starts
// after the module's first update, and the first update happens once.
TEST_F(Startup, ACommandLineRunWaitsForTheFirstUpdateHoweverLateThePaint) {
    for (const char* commandLine : {"/A /C", "/R /C", "/C"}) {
        for (int late : {0, 1, 2, 5}) {
            SCOPED_TRACE(std::string(commandLine) + ", first paint after " + std::to_string(late) + " events");
            Fixture().Reset();
            WriteFile(home.DefaultProfile(), Section({kPassing}));
            ScriptedFrontEnd lateWindow;
            lateWindow.windowProcedure = Recorder::Procedure;
            lateWindow.exposeAfterEvents = late;
            RunBrannock(lateWindow, NewFixtureModule, nullptr, commandLine);
            auto& hooks = Fixture().hooks;
            EXPECT_EQ(Hooks("OnInitialUpdate"), 1);
            EXPECT_FALSE(Fixture().ran.empty());
            auto update = std::find(hooks.begin(), hooks.end(), "OnInitialUpdate");
            auto run = std::find(hooks.begin(), hooks.end(), "StartTestRun");
            EXPECT_NE(run, hooks.end());
            EXPECT_LT(update, run);
        }
    }
}

TEST_F(Startup, AFailedFirstUpdateQuitsWithoutTheRunItWasWaitingFor) {
    frontEnd.exposeAfterEvents = 2;
    Fixture().initialUpdateResult = 9;
    EXPECT_EQ(Run("/A /C"), 9u);
    EXPECT_TRUE(Fixture().ran.empty());
    EXPECT_EQ(Hooks("StartTestRun"), 0);
}

TEST_F(Startup, NoArgumentsRunNothingAndCloseSavesTheDefaultProfile) {
    frontEnd.PostClose();
    EXPECT_EQ(Run(""), 0u);
    EXPECT_TRUE(Fixture().ran.empty());
    EXPECT_EQ(Hooks("EndApp"), 1);
    EXPECT_NE(ReadFile(home.DefaultProfile()).find("Options=387"), std::string::npos);
}

TEST_F(Startup, ClosingDuringARunAbortsItAndQuitsWithoutSaving) {
    WriteFile(home.DefaultProfile(), Section({kPassing, kFailing}, "Options=1411\n"));  // Quiet
    Fixture().body = [this](const std::string& id) {
        if (id == "1") frontEnd.PostClose();
        return DWORD{TPR_PASS};
    };
    std::string before = ReadFile(home.DefaultProfile());
    EXPECT_EQ(Run("/R"), TPR_ABORTED);
    EXPECT_EQ(Fixture().ran, std::vector<std::string>{"1"});
    EXPECT_EQ(ReadFile(home.DefaultProfile()), before);
    EXPECT_EQ(Hooks("EndApp"), 0);
}

TEST_F(Startup, ClosingAfterAFailedRunEndsWithTheFailStatusUnlessAVerdictAnswers) {
    WriteFile(home.DefaultProfile(), Section({kFailing}));
    // Run once the window is up; close once the run is over.
    auto runThenClose = [this] {
        frontEnd.PostAction([this] { frontEnd.PostCommand(IDM_DORUN); });
        Fixture().onEndTestRun = [this] { frontEnd.PostClose(); };
    };
    runThenClose();
    EXPECT_EQ(Run(""), TPR_FAIL);
    EXPECT_EQ(Fixture().ran, std::vector<std::string>{"2"});

    // The file destination answers 0 when asked for the verdict.
    Fixture().Reset();
    runThenClose();
    EXPECT_EQ(Run("/V \"log file\""), 0u);
    EXPECT_EQ(Fixture().ran, std::vector<std::string>{"2"});
}

TEST_F(Startup, InitialUpdateFailureQuitsWithItsValueOrTheStatusWithZ) {
    Fixture().initialUpdateResult = 7;
    EXPECT_EQ(Run("/R"), 7u);
    EXPECT_TRUE(Fixture().ran.empty());  // the posted run is ignored once the quit is queued
    Fixture().initialUpdateResult = 7;
    EXPECT_EQ(Run("/Z"), 0u);
}

TEST_F(Startup, FatalErrorsAreReportedAndEndWithMinusOne) {
    struct Case { const char* message; std::function<void()> arrange; };
    const Case cases[] = {
        {"Brannock cannot create TestModule.", [] { Fixture().failFactory = true; }},
        {"Brannock cannot initialize test module.", [] { Fixture().initializeResult = 1; }},
        {"Brannock failed to create main window.", [this] { frontEnd.failCreate = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Fixture().Reset();
        frontEnd.failCreate = false;
        frontEnd.prompts.clear();
        c.arrange();
        EXPECT_EQ(Run(""), kStartupFailed);
        ASSERT_EQ(frontEnd.prompts.size(), 1u);
        EXPECT_EQ(frontEnd.prompts[0].text, c.message);
        EXPECT_EQ(frontEnd.prompts[0].caption, "Fatal Error");
        EXPECT_EQ(g_pTestModule, nullptr);
        EXPECT_EQ(g_pShell, nullptr);
    }
}

TEST_F(Startup, ASettingsFileIsFoundHereOrBesideTheProgramOrForgotten) {
    // Found in the current directory by the name given.
    std::string here = home.File("here.pro");
    WriteFile(here, Section({kPassing}));
    EXPECT_EQ(Run("/C \"" + here + "\""), TPR_PASS);
    EXPECT_EQ(Fixture().ran, std::vector<std::string>{"1"});
    EXPECT_EQ(frontEnd.title, "Fixture Module - here");

    // A relative name that exists only beside the program.
    std::string name = "startup-test-" + std::to_string(::getpid()) + ".pro";
    std::string beside = sys::ProgramDirectory() + "/" + name;
    WriteFile(beside, Section({kFailing}));
    Fixture().Reset();
    EXPECT_EQ(Run("/C " + name), TPR_FAIL);
    ::unlink(beside.c_str());
    EXPECT_EQ(Fixture().ran, std::vector<std::string>{"2"});
    EXPECT_EQ(frontEnd.title, "Fixture Module - " + name.substr(0, name.size() - 4));

    // "/AC" names a settings file C that is not there: nothing runs.
    Fixture().Reset();
    frontEnd.PostClose();
    EXPECT_EQ(Run("/AC"), 0u);
    EXPECT_TRUE(Fixture().ran.empty());
}

TEST_F(Startup, DroppedSettingsFilesRunInTurnWithRunOnDrop) {
    std::vector<std::string> files;
    const char* names[] = {kPassing, kFailing, "Fixture Root\\Nested\\Deeper\\Deep case"};
    for (int i = 0; i < 3; ++i) {
        files.push_back(home.File("drop" + std::to_string(i) + ".pro"));
        WriteFile(files.back(), Section({names[i]}, "Options=" + std::to_string(0x183 | SF_RUNONDROP | SF_QUIET) + "\n"));
    }
    CBrannock* shell = nullptr;
    frontEnd.PostAction([&] {
        shell = g_pShell;
        shell->OnDropFiles(files);
    });
    // After the three runs, close the window.
    Fixture().body = [this](const std::string& id) {
        if (id == "12") frontEnd.PostClose();
        return DWORD{TPR_PASS};
    };
    Run("");
    EXPECT_EQ(Fixture().ran, (std::vector<std::string>{"1", "2", "12"}));

    // Without the option only the first file is loaded and nothing runs.
    Fixture().Reset();
    for (int i = 0; i < 3; ++i) WriteFile(files[static_cast<std::size_t>(i)], Section({names[i]}));
    frontEnd.PostAction([&] { g_pShell->OnDropFiles(files); });
    frontEnd.PostAction([&] { frontEnd.PostClose(); });
    Run("");
    EXPECT_TRUE(Fixture().ran.empty());
    EXPECT_EQ(frontEnd.title, "Fixture Module - drop0");
}

}  // namespace
