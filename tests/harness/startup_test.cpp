// The whole program on a scripted window: start-up failures, automatic runs, closing,
// exit codes, settings-file resolution and dropped settings files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "fixture.h"
#include "sys/library.h"

namespace {

// When selected by these full names, the fixture records the passing case as "1" and the failing
// one as "2" in Fixture().ran, as the tests below expect.
const char* kPassing = "Fixture Root\\Automatic\\Passing case";
const char* kFailing = "Fixture Root\\Automatic\\Failing case";

// Builds a settings section: the extra lines first, then NumTests and one testcasename key per
// case. So {kPassing} gives NumTests=1 and testcasename0000 holding the passing name.
std::string Section(const std::vector<std::string>& cases, const std::string& extra = "") {
    std::string text = "[Fixture Module]\n" + extra + "NumTests=" + std::to_string(cases.size()) + "\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "testcasename%04u=", static_cast<unsigned>(i % 10000));
        text += key + cases[i] + "\n";
    }
    return text;
}

// Each test resets the shared fixture and the log recorder, and routes the window procedure to
// Recorder::Procedure. The tests read its raw lines through Recorder::Instance().Texts(LOG_RAW).
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        Fixture().Reset();
        Recorder::Instance().Clear();
        frontEnd.windowProcedure = Recorder::Procedure;
    }
    void TearDown() override { Fixture().Reset(); }
    // Runs the whole program on the scripted window with the fixture module's factory and returns
    // its exit status.
    DWORD Run(const std::string& commandLine) {
        return RunBrannock(frontEnd, NewFixtureModule, nullptr, commandLine.c_str());
    }
    // Counts how often the module hook of that name was called.
    int Hooks(const std::string& name) {
        return static_cast<int>(std::count(Fixture().hooks.begin(), Fixture().hooks.end(), name));
    }
    ScratchHome home;
    ScriptedFrontEnd frontEnd;
};

// With /C the selected cases run and the program quits with the run's status, TPR_FAIL because one
// case failed. EndApp and SaveSettings are skipped, but Uninitialize still runs once.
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

// -a runs every case, in the order the fixture records as 1, 2, 3, 12, 5, 6, and the run must
// start after OnInitialUpdate.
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
    // Every command line is tried with the first paint after 0, 1, 2 and 5 events. A fresh front
    // end and profile for each pair keep one try from affecting the next.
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
            // Checked first because an absent StartTestRun would give hooks.end(), which would
            // pass the order check on its own.
            EXPECT_NE(run, hooks.end());
            EXPECT_LT(update, run);
        }
    }
}

// The first paint is delayed, so the run is still waiting when the first update fails. The program
// quits with the update's value, 9, and never starts the run.
TEST_F(Startup, AFailedFirstUpdateQuitsWithoutTheRunItWasWaitingFor) {
    frontEnd.exposeAfterEvents = 2;
    Fixture().initialUpdateResult = 9;
    EXPECT_EQ(Run("/A /C"), 9u);
    EXPECT_TRUE(Fixture().ran.empty());
    EXPECT_EQ(Hooks("StartTestRun"), 0);
}

// The close is queued before the program starts, so the window closes at once. With no arguments
// nothing runs, EndApp is called once, and the default profile is written with Options=387.
TEST_F(Startup, NoArgumentsRunNothingAndCloseSavesTheDefaultProfile) {
    frontEnd.PostClose();
    EXPECT_EQ(Run(""), 0u);
    EXPECT_TRUE(Fixture().ran.empty());
    EXPECT_EQ(Hooks("EndApp"), 1);
    EXPECT_NE(ReadFile(home.DefaultProfile()).find("Options=387"), std::string::npos);
}

// Case 1 closes the window while the run is under way. The run is aborted after that case, the
// program quits with TPR_ABORTED, the profile is left as it was, and EndApp is not called.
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
    // Only the failing case is selected, so the close after the run gives TPR_FAIL.
    runThenClose();
    EXPECT_EQ(Run(""), TPR_FAIL);
    EXPECT_EQ(Fixture().ran, std::vector<std::string>{"2"});

    // The file destination answers 0 when asked for the verdict.
    Fixture().Reset();
    runThenClose();
    EXPECT_EQ(Run("/V \"log file\""), 0u);
    EXPECT_EQ(Fixture().ran, std::vector<std::string>{"2"});
}

// A failed first update quits with its value, 7, and the /R run it was waiting for never starts.
// With /Z the program ends with 0 instead.
TEST_F(Startup, InitialUpdateFailureQuitsWithItsValueOrTheStatusWithZ) {
    Fixture().initialUpdateResult = 7;
    EXPECT_EQ(Run("/R"), 7u);
    EXPECT_TRUE(Fixture().ran.empty());  // the posted run is ignored once the quit is queued
    Fixture().initialUpdateResult = 7;
    EXPECT_EQ(Run("/Z"), 0u);
}

// Each start-up failure shows exactly one prompt captioned Fatal Error, ends with kStartupFailed,
// and leaves both g_pTestModule and g_pShell null.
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
        // frontEnd is a fixture member that outlives each case, so its flag and prompts are reset
        // by hand along with Fixture().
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
    // The process id keeps this name apart from other runs that may write beside the same program
    // directory at the same time.
    std::string beside = sys::ProgramDirectory() + "/" + name;
    WriteFile(beside, Section({kFailing}));
    Fixture().Reset();
    EXPECT_EQ(Run("/C " + name), TPR_FAIL);
    ::unlink(beside.c_str());
    EXPECT_EQ(Fixture().ran, std::vector<std::string>{"2"});
    // The title drops the four characters of ".pro".
    EXPECT_EQ(frontEnd.title, "Fixture Module - " + name.substr(0, name.size() - 4));

    // "/AC" names a settings file C that is not there: said so, and the default
    // profile (nothing selected) runs nothing.
    Fixture().Reset();
    // /AC is read as a settings file named C. The queued close lets the program end with 0 after
    // it has reported the missing file on standard error and in the log.
    frontEnd.PostClose();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run("/AC"), 0u);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Fixture().ran.empty());
    EXPECT_NE(err.find("sorrel: the settings file \"C\" was not found (as given, nor beside the program); "
                       "the default profile is used"),
              std::string::npos)
        << err;
    const auto raw = Recorder::Instance().Texts(LOG_RAW);
    EXPECT_NE(std::find(raw.begin(), raw.end(),
                        "Error: the settings file \"C\" was not found; the default profile is used.\r\n"),
              raw.end());

    // Misspelt on an unattended run: the run of nothing ends with its own status, not PASS.
    Fixture().Reset();
    testing::internal::CaptureStderr();
    // On an unattended run the missing file leaves nothing selected, so the status is
    // kExitNothingRan and standard error names the file.
    EXPECT_EQ(Run("/C misspelt.pro"), DWORD{kExitNothingRan});
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"misspelt.pro\" was not found"), std::string::npos) << err;
}

// Each file selects one case and sets SF_RUNONDROP and SF_QUIET on top of 0x183. Dropping all
// three runs them in turn, recorded as 1, 2 and 12, and the body closes the window after case 12.
TEST_F(Startup, DroppedSettingsFilesRunInTurnWithRunOnDrop) {
    std::vector<std::string> files;
    const char* names[] = {kPassing, kFailing, "Fixture Root\\Nested\\Deeper\\Deep case"};
    for (int i = 0; i < 3; ++i) {
        files.push_back(home.File("drop" + std::to_string(i) + ".pro"));
        WriteFile(files.back(), Section({names[i]}, "Options=" + std::to_string(0x183 | SF_RUNONDROP | SF_QUIET) + "\n"));
    }
    CBrannock* shell = nullptr;
    // The lambdas hold files and shell by reference. Both outlive Run, which returns only after
    // the window closes.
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
    // The files are rewritten without the Options line, so the second drop loads only drop0, as
    // the title shows, and starts nothing.
    for (int i = 0; i < 3; ++i) WriteFile(files[static_cast<std::size_t>(i)], Section({names[i]}));
    frontEnd.PostAction([&] { g_pShell->OnDropFiles(files); });
    frontEnd.PostAction([&] { frontEnd.PostClose(); });
    Run("");
    EXPECT_TRUE(Fixture().ran.empty());
    EXPECT_EQ(frontEnd.title, "Fixture Module - drop0");
}

TEST_F(Startup, CloseAfterRunWithNothingSelectedQuitsAtOnceWithTheEmptyRunsStatus) {
    // No profile: nothing is selected. An unattended session must still end, with a
    // status that cannot read as a PASS.
    testing::internal::CaptureStderr();
    // The program returns kExitNothingRan at once. StartTestRun is never called, and the reason
    // appears on standard error and in the log.
    EXPECT_EQ(Run("/C"), DWORD{kExitNothingRan});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Fixture().ran.empty());
    EXPECT_NE(err.find("no test cases selected; nothing to run, quitting"), std::string::npos) << err;
    const auto raw = Recorder::Instance().Texts(LOG_RAW);
    EXPECT_NE(std::find(raw.begin(), raw.end(), "Error: No test cases selected; nothing to run, quitting.\r\n"), raw.end());
    EXPECT_EQ(Hooks("StartTestRun"), 0);
}

// Options=128 lets only automatic cases through, so the single manual case is filtered out and the
// run ends with kExitNothingRan. The second run shows that the status comes from each run, not
// from the earlier one.
TEST_F(Startup, AnUnattendedRunWhoseCasesAreAllFilteredOutRanNothing) {
    // Only the manual case selected, and only automatic cases let through.
    WriteFile(home.DefaultProfile(), Section({"Fixture Root\\Automatic\\Manual case"}, "Options=128\n"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run("/C"), DWORD{kExitNothingRan});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Fixture().ran.empty());
    EXPECT_NE(err.find("sorrel: no case ran: every selected case was filtered out"), std::string::npos) << err;
    // A case that runs clears it.
    Fixture().Reset();
    WriteFile(home.DefaultProfile(), Section({kPassing}));
    EXPECT_EQ(Run("/C"), TPR_PASS);
}

// An interrupt during case 1 lets that case finish, stops the run before case 2, and quits with
// TPR_ABORTED. Outside a run, the program quits at once with the status passed to Interrupt, 130
// here.
TEST_F(Startup, InterruptedARunEndsAfterItsCaseAndQuitsWithItsStatusOtherwiseAtOnce) {
    WriteFile(home.DefaultProfile(), Section({kPassing, kFailing}));
    // Told to stop during the first case: the second never starts, the run is ABORTED.
    Fixture().body = [this](const std::string& id) {
        // Posted from inside the body, so the interrupt is handled while the run is still going.
        if (id == "1") frontEnd.PostAction([] { g_pShell->Interrupt("SIGTERM", 143); });
        return DWORD{TPR_PASS};
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run("/A"), TPR_ABORTED);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Fixture().ran, std::vector<std::string>{"1"});
    auto raw = Recorder::Instance().Texts(LOG_RAW);
    // Indented when it came while the case was still under way.
    EXPECT_NE(std::find_if(raw.begin(), raw.end(),
                           [](std::string line) {
                               line.erase(0, line.find_first_not_of(' '));
                               return line == "Interrupted by SIGTERM: the run ends after the case under way.\r\n";
                           }),
              raw.end())
        << testing::PrintToString(raw);
    EXPECT_NE(err.find("sorrel: interrupted by SIGTERM"), std::string::npos) << err;

    // Outside a run: the program quits at once with the status it was given.
    Fixture().Reset();
    Recorder::Instance().Clear();
    frontEnd.PostAction([] { g_pShell->Interrupt("SIGINT", 130); });
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(""), 130u);
    err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Fixture().ran.empty());
    raw = Recorder::Instance().Texts(LOG_RAW);
    EXPECT_NE(std::find(raw.begin(), raw.end(), "Interrupted by SIGINT.\r\n"), raw.end());
}

// The argument-vector form of RunBrannock passes each argument whole. The parameter after /P keeps
// its trailing backslash, and a file name containing quotes still loads and runs case 1.
TEST_F(Startup, TheProgramsArgumentsReachTheModuleWhole) {
    const std::string file = home.File("a \"quoted\" name.pro");
    WriteFile(file, Section({kPassing}));
    std::optional<std::string> seen;
    Fixture().body = [&seen](const std::string&) {
        seen = g_pShell->ParameterString();
        return DWORD{TPR_PASS};
    };
    const std::vector<std::string> arguments{"/P", "ends in \\", file, "-c"};
    EXPECT_EQ(RunBrannock(frontEnd, NewFixtureModule, nullptr, arguments), TPR_PASS);
    EXPECT_EQ(Fixture().ran, std::vector<std::string>{"1"});
    EXPECT_EQ(seen, std::optional<std::string>("ends in \\"));
}

// A run that quits by itself tells by its exit status, on standard error and in its
// log that a log type or filter it asked for is missing.
struct MissingOutput {
    // Used as the generated test's name.
    const char* name;
    std::string commandLine;
    std::string profileExtra;
    // The expected exit status: the run's TPR_FAIL, raised by kExitOutputMissing when a log type
    // or filter is missing.
    DWORD exitCode;
    std::string line;  // "" = nothing is reported
};

class MissingOutputs : public Startup, public ::testing::WithParamInterface<MissingOutput> {};

// Both cases run in every variant. A reported line must appear on standard error after "sorrel: ",
// in the default log after the Start Tests record, and at the start of a raw log line.
TEST_P(MissingOutputs, AreReportedAndSetTheExitStatus) {
    const MissingOutput& c = GetParam();
    WriteFile(home.DefaultProfile(), Section({kPassing, kFailing}, c.profileExtra));
    testing::internal::CaptureStderr();
    const DWORD exitCode = Run(c.commandLine);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, c.exitCode);
    EXPECT_EQ(Fixture().ran, (std::vector<std::string>{"1", "2"}));
    const std::string log = ReadFile(home.DefaultLog());
    if (c.line.empty()) {
        // With nothing missing, "not loaded" must appear neither on standard error nor in the log.
        EXPECT_EQ(err.find("not loaded"), std::string::npos) << err;
        EXPECT_EQ(log.find("not loaded"), std::string::npos);
        return;
    }
    EXPECT_NE(err.find("sorrel: " + c.line), std::string::npos) << err;
    // In this run's log file, after its start record.
    const auto start = log.find("Start Tests:");
    const auto line = log.find(c.line);
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_GT(line, start);
    const auto raw = Recorder::Instance().Texts(LOG_RAW);
    EXPECT_TRUE(std::any_of(raw.begin(), raw.end(), [&](const std::string& t) { return t.find(c.line) == 0; }));
}

// Each of these adds kExitOutputMissing to the fail status: a log type or filter that cannot be
// found, a log type given in the profile as a path rather than a bare name, and a library without
// LogTypeProc. With /Z the addition still applies.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingOutputs,
    ::testing::Values(
        MissingOutput{"AllLoaded", "/L \"console,0,1\" /C", "", TPR_FAIL, ""},
        MissingOutput{"LogTypeNotFound", "/L \"nosuchlog\" /C", "", TPR_FAIL + kExitOutputMissing,
                      "Error: log type \"nosuchlog\" not loaded: library not found: nosuchlog (looked in "},
        MissingOutput{"FilterNotFound", "/F \"nosuchfilter\" /C", "", TPR_FAIL + kExitOutputMissing,
                      "Error: filter \"nosuchfilter\" not loaded: library not found: nosuchfilter (looked in "},
        MissingOutput{"PathInTheProfile", "/C", "LogType.x=./libprobelog.so\n", TPR_FAIL + kExitOutputMissing,
                      "Error: log type \"./libprobelog.so\" not loaded: a library named in a settings file must "
                      "be a bare name from the plug-in directories."},
        MissingOutput{"RawResultToo", "/L \"probenoentry\" /C /Z", "", TPR_FAIL + kExitOutputMissing,
                      "Error: log type \"probenoentry\" not loaded: the library has no LogTypeProc."}),
    [](const auto& info) { return std::string(info.param.name); });

// The settings files a careless or hostile sender could mail: the unattended program
// runs its selection, keeps every file it was not asked to write, and says what it
// refused, on standard error or in its log.
struct HostileFile {
    // Used as the generated test's name.
    const char* name;
    std::string lines;   // $HOME stands for the scratch directory
    // The expected exit status: kExitOutputMissing where an output was refused, TPR_PASS where
    // only a range warning is given.
    DWORD exitCode;
    std::string said;    // on standard error, or else among the logged lines
};

class HostileFiles : public Startup, public ::testing::WithParamInterface<HostileFile> {};

// A file and a symbolic link to it, link.log, are made in the scratch directory, and the run must
// leave the file's text as it was whatever the settings ask. $HOME is replaced in both the lines
// and the expected text, and the settings file is passed before /C.
TEST_P(HostileFiles, RunUnattendedAndEndWithAClearMessage) {
    const HostileFile& c = GetParam();
    WriteFile(home.File("thesis.txt"), "years of work\n");
    ::symlink(home.File("thesis.txt").c_str(), home.File("link.log").c_str());
    std::string lines = c.lines;
    for (auto at = lines.find("$HOME"); at != std::string::npos; at = lines.find("$HOME"))
        lines.replace(at, 5, home.Path());
    const std::string pro = home.File("mailed.pro");
    WriteFile(pro, Section({kPassing}, lines));
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunBrannock(frontEnd, NewFixtureModule, nullptr, std::vector<std::string>{pro, "/C"}), c.exitCode);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Fixture().ran, std::vector<std::string>{"1"});
    EXPECT_EQ(ReadFile(home.File("thesis.txt")), "years of work\n");
    std::string said = c.said;
    for (auto at = said.find("$HOME"); at != std::string::npos; at = said.find("$HOME"))
        said.replace(at, 5, home.Path());
    const auto raw = Recorder::Instance().Texts(LOG_RAW);
    // The expected text may be on standard error or may begin a raw log line; either one satisfies
    // the check.
    const bool logged = std::any_of(raw.begin(), raw.end(), [&](const std::string& t) { return t.find(said) == 0; });
    EXPECT_TRUE(err.find(said) != std::string::npos || logged) << err;
}

// Library names with a path, whether in the current directory or absolute, are refused with
// kExitOutputMissing, and so is a log file that is a symbolic link. Out-of-range Position and
// FontAttr values only give warnings and leave the status at TPR_PASS.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileFiles,
    ::testing::Values(
        HostileFile{"LibraryInTheCurrentDirectory", "LogType.x=./libx.so\n", kExitOutputMissing,
                    "Error: log type \"./libx.so\" not loaded: a library named in a settings file must be a bare name"},
        HostileFile{"FilterByAbsolutePath", "FilterType.x=$HOME/libx.so,\"X\"\n", kExitOutputMissing,
                    "Error: filter \"$HOME/libx.so\" not loaded: a library named in a settings file must be a bare"},
        // The log file refused: the run's report is incomplete.
        HostileFile{"LogFileThroughALink", "LogFile.Log File=$HOME/link.log\n", kExitOutputMissing,
                    "Error: log file \"$HOME/link.log\" not opened: it is a symbolic link."},
        HostileFile{"PositionOverflow", "Position=2147483647, 0, 2147483648, 0\n", TPR_PASS,
                    "Warning: settings value Position=\"2147483647, 0, 2147483648, 0\""},
        HostileFile{"FontHeightOverflow", "FontName=Mono\nFontAttr=-2147483648 400 0 16908593\n", TPR_PASS,
                    "Warning: settings value FontAttr=\"-2147483648 400 0 16908593\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
