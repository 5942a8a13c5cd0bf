// The run engine: passes, order, filters, abort, counters and the overall status.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <regex>

#include "fixture.h"

namespace {

// Each test starts from a reset Fixture and a started session with SF_QUIET set, and TearDown
// resets Fixture again so recorded ids, hooks and answers never carry into the next test.
class RunEngine : public ::testing::Test {
protected:
    void SetUp() override {
        Fixture().Reset();
        // ASSERT_TRUE inside SetUp ends the test before its body when the session cannot start, so
        // no test runs against a missing shell.
        ASSERT_TRUE(session.Start());
        // Quiet mode matters to AnEmptySelectionIsAnErrorLineWhenQuiet, which expects a raw error
        // line for an empty selection.
        shell().SetFlags(SF_QUIET);
    }
    void TearDown() override { Fixture().Reset(); }
    CBrannock& shell() { return *session.shell; }
    std::vector<std::string>& ran() { return Fixture().ran; }
    // Replaces the whole selection, then issues IDM_DORUN through the session, so each call runs
    // exactly the rows given, in the order given.
    void Run(std::vector<DWORD> selection) {
        shell().Selection() = std::move(selection);
        session.Command(IDM_DORUN);
    }
    // Searches every text ever recorded for status part 0, not just the latest one, so a refusal
    // that a later status text covered still counts.
    bool StatusSaid(const std::string& line) {
        const auto texts = session.frontEnd.StatusTexts(0);
        return std::find(texts.begin(), texts.end(), line) != texts.end();
    }
    // Takes Fixture().mutex because hooks can be appended from the thread a case runs on; the test
    // at 224 shows non-inline cases run off this thread.
    int Hooks(const std::string& name) {
        std::lock_guard<std::mutex> lock(Fixture().mutex);
        return static_cast<int>(std::count(Fixture().hooks.begin(), Fixture().hooks.end(), name));
    }
    // Copies the five counters of rgdwResults, indexed by result code: a PASS adds to index 0, the
    // unknown code 7 to index 1, NOT IMPL to 3 and PENDING to 4, as the tests below show. Item
    // must return a non-null entry.
    std::vector<DWORD> Results(DWORD item) {
        const auto* info = shell().Item(item);
        return std::vector<DWORD>(info->rgdwResults, info->rgdwResults + 5);
    }
    ScratchHome home;
    HarnessSession session;
};

TEST_F(RunEngine, RunCountGivesThatManyPassesInSelectionOrder) {
    shell().SetRunCount(3);
    // Selection order wins over table order: kOtherRow ("6") runs before kPassingRow ("1") in each
    // of the three passes.
    Run({kOtherRow, kPassingRow});
    EXPECT_EQ(ran(), (std::vector<std::string>{"6", "1", "6", "1", "6", "1"}));
    EXPECT_EQ(Fixture().newIterations, (std::vector<int>{0, 1, 2}));
    // Without SF_VARITER the module is never asked EndIteration, but NewIteration is told each
    // pass number, 0 through 2.
    EXPECT_TRUE(Fixture().endIterations.empty());
    EXPECT_EQ(shell().RunStatus(), TPR_PASS);
}

TEST_F(RunEngine, RunAllTakesEveryCaseInTableOrderOnceAndClearsItself) {
    shell().ClearFlags(SF_MANUAL);  // automated cases only: the manual one is written as not executed
    session.Command(IDM_RUNALL);
    EXPECT_EQ(ran(), (std::vector<std::string>{"1", "2", "12", "5", "6"}));
    EXPECT_EQ(shell().Flags() & SF_RUNALL, 0u);
    auto notRun = Recorder::Instance().Texts(LOG_NOTRUN);
    ASSERT_EQ(notRun.size(), 1u);
    // rfind(prefix, 0) == 0 is a starts-with check; whatever follows the opening bracket is not
    // compared.
    EXPECT_EQ(notRun[0].rfind("Case Not Executed:Manual case:Manual Test in Automated Mode:[", 0), 0u);
}

TEST_F(RunEngine, ManualFilterSkipsAutomatedCasesAndCountsNothingForThem) {
    shell().ClearFlags(SF_AUTOMATED);
    Run({kPassingRow, kManualRow});
    EXPECT_EQ(ran(), std::vector<std::string>{"3"});
    // The skipped automated case also gets no run count, not just no result.
    EXPECT_EQ(shell().Item(kPassingRow)->dwRunCount, 0u);
    auto notRun = Recorder::Instance().Texts(LOG_NOTRUN);
    ASSERT_EQ(notRun.size(), 1u);
    EXPECT_NE(notRun[0].find(":Automated Test in Manual Mode:"), std::string::npos);
}

TEST_F(RunEngine, RandomOrderVisitsEveryEntryOncePerPassAndRepeatsFromASeed) {
    shell().SetFlags(SF_RANDOM);
    shell().SetRunCount(4);
    shell().SetRandomSeed(99);
    const std::vector<DWORD> all = {kPassingRow, kFailingRow, kDeepRow, kInlineRow, kOtherRow};
    Run(all);
    // Four passes times five entries gives 20 ids, and the slices below cut them into passes of
    // five.
    ASSERT_EQ(ran().size(), 20u);
    std::vector<std::string> orders;
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<std::string> one(ran().begin() + pass * 5, ran().begin() + pass * 5 + 5);
        std::string order;
        for (const auto& id : one) order += id + ",";
        orders.push_back(order);
        // Sorting compares strings, so "12" comes before "2" in the expected list.
        std::sort(one.begin(), one.end());
        EXPECT_EQ(one, (std::vector<std::string>{"1", "12", "2", "5", "6"}));
    }
    // Requires only that not all four passes used the same order; two passes may still match.
    EXPECT_GT(std::set<std::string>(orders.begin(), orders.end()).size(), 1u);

    // The first run is kept so that reseeding with 99 can be shown to reproduce the exact 20-id
    // sequence; the seed must be set again before the second run.
    auto first = ran();
    ran().clear();
    shell().SetRandomSeed(99);
    Run(all);
    EXPECT_EQ(ran(), first);

    ran().clear();
    // SF_RANDOM is still set here, and a lone entry just repeats once per pass.
    shell().SetRunCount(3);
    Run({kOtherRow});
    EXPECT_EQ(ran(), (std::vector<std::string>{"6", "6", "6"}));
}

TEST_F(RunEngine, RandomOrderTickedDuringAPassCountsFromTheNextPass) {
    // Ticked by the first case of the run (as the menu can while a case runs): the
    // first pass goes on in table order, the second is random over every entry.
    shell().SetRunCount(2);
    shell().SetRandomSeed(7);
    Fixture().body = [this](const std::string& id) {
        // The flag is raised while case "1" of the first pass runs; the expectations show the rest
        // of that pass stays in table order ("1","2","12","5","6").
        if (id == "1") shell().SetFlags(SF_RANDOM);
        return DWORD{TPR_PASS};
    };
    const std::vector<DWORD> all = {kPassingRow, kFailingRow, kDeepRow, kInlineRow, kOtherRow};
    Run(all);
    shell().ClearFlags(SF_RANDOM);
    ASSERT_EQ(ran().size(), 10u);
    EXPECT_EQ(std::vector<std::string>(ran().begin(), ran().begin() + 5),
              (std::vector<std::string>{"1", "2", "12", "5", "6"}));
    std::vector<std::string> second(ran().begin() + 5, ran().end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(second, (std::vector<std::string>{"1", "12", "2", "5", "6"}));
}

TEST_F(RunEngine, VariableIterationsAskTheModuleAfterEachPass) {
    shell().SetFlags(SF_VARITER);
    // Answers are taken one per pass: 0 and 0 let the run go on, and 1 after the third pass ends
    // it. That gives three passes, and EndIteration is called with 0, 1 and 2.
    Fixture().endIterationAnswers = {0, 0, 1};
    Run({kPassingRow});
    EXPECT_EQ(ran().size(), 3u);
    EXPECT_EQ(Fixture().endIterations, (std::vector<int>{0, 1, 2}));
}

TEST_F(RunEngine, StressRepeatsUntilTheModuleStopsANewPass) {
    shell().SetFlags(SF_STRESS | SF_VARITER);
    // The module stops a new pass at the fifth, so five passes run even though no run count was
    // set.
    Fixture().newIterationStopAt = 5;
    Run({kPassingRow});
    EXPECT_EQ(ran().size(), 5u);
    EXPECT_TRUE(Fixture().endIterations.empty());  // Stress wins over Variable Iterations
}

TEST_F(RunEngine, EscapeDuringACaseStopsTheRunAfterItEscapeBeforeDoesNot) {
    session.frontEnd.PressEscape();  // pressed before the run: discarded when the case starts
    shell().SetRunCount(2);
    Fixture().body = [this](const std::string& id) {
        // Pressed inside case "2", so "2" finishes and is counted. "6" and the whole second pass
        // never run.
        if (id == "2") session.frontEnd.PressEscape();
        return DWORD{TPR_PASS};
    };
    // The first abort poll (before any pass) sees that early press, so clear it.
    session.frontEnd.TakeEscapePressed();
    Run({kPassingRow, kFailingRow, kOtherRow});
    EXPECT_EQ(ran(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(shell().RunStatus(), TPR_ABORTED);
    EXPECT_EQ(Results(kFailingRow), (std::vector<DWORD>{1, 0, 0, 0, 0}));  // logged and counted as its own result
    // SF_ABORT is expected to be cleared once the run ends, so the next run is not aborted by it.
    EXPECT_EQ(shell().Flags() & SF_ABORT, 0u);
    auto ends = Recorder::Instance().Texts(LOG_ENDRUN);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NE(ends[0].find(":ABORTED:"), std::string::npos);
}

TEST_F(RunEngine, EscapeBeforeACaseStartsIsForgotten) {
    shell().SetRunCount(2);
    // Pressed between passes, after the engine's last abort check and before the case.
    Fixture().onNewIteration = [this](int pass) {
        // The hook fires at the start of pass 1, so the press lands after the abort check; the
        // second pass still runs and the status stays PASS.
        if (pass == 1) session.frontEnd.PressEscape();
    };
    Run({kPassingRow});
    EXPECT_EQ(ran(), (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(shell().RunStatus(), TPR_PASS);
}

TEST_F(RunEngine, EscapeBeforeTheRunAbortsAtTheFirstCheck) {
    // Queued as a front-end action instead of being pressed directly, so the press happens only
    // when the queued events are handled. The test then expects no case at all, ABORTED, and still
    // one end-run line.
    session.frontEnd.PostAction([this] { session.frontEnd.PressEscape(); });
    Run({kPassingRow});
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(shell().RunStatus(), TPR_ABORTED);
    EXPECT_EQ(Recorder::Instance().Texts(LOG_ENDRUN).size(), 1u);
}

TEST_F(RunEngine, ACaseReturningAbortedEndsOnlyItsPass) {
    shell().SetRunCount(2);
    // Case "1" returning ABORTED skips "6" in its pass, yet the second pass runs. The overall
    // status is ABORTED, unlike a pass that finishes normally.
    Fixture().body = [](const std::string& id) { return id == "1" ? DWORD{TPR_ABORTED} : DWORD{TPR_PASS}; };
    Run({kPassingRow, kOtherRow});
    EXPECT_EQ(ran(), (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(shell().RunStatus(), TPR_ABORTED);
}

TEST_F(RunEngine, ResultsFoldIntoTheStatusAndCountersAccumulateAcrossRuns) {
    struct Step { DWORD result; DWORD status; };
    // FAIL beats everything; PENDING after FAIL stays FAIL; unknown codes count as FAIL.
    Fixture().body = [](const std::string& id) {
        if (id == "1") return DWORD{TPR_PENDING};
        if (id == "2") return DWORD{7};
        return DWORD{TPR_NOTIMPL};
    };
    Run({kPassingRow});
    EXPECT_EQ(shell().RunStatus(), TPR_PENDING);
    // kFailingRow gives 7 (counted as FAIL), kPassingRow PENDING and kOtherRow NOT IMPL; FAIL
    // dominates, so the status is FAIL.
    Run({kFailingRow, kPassingRow, kOtherRow});
    EXPECT_EQ(shell().RunStatus(), TPR_FAIL);
    EXPECT_EQ(Results(kFailingRow), (std::vector<DWORD>{0, 1, 0, 0, 0}));
    auto ends = Recorder::Instance().Texts(LOG_ENDCASE);
    // ends[0] comes from the first run's single case, so ends[1] is the end line of kFailingRow,
    // the case that returned 7.
    EXPECT_NE(ends[1].find(" : FAIL : "), std::string::npos);  // the 7 is written as FAIL

    // A later run of passing cases keeps the earlier FAIL; the statistics show both runs.
    Fixture().body = [](const std::string&) { return DWORD{TPR_PASS}; };
    // The recorder is cleared so that the summaries checked below come only from the third run.
    Recorder::Instance().Clear();
    Run({kPassingRow});
    EXPECT_EQ(shell().RunStatus(), TPR_FAIL);
    EXPECT_EQ(Results(kPassingRow), (std::vector<DWORD>{1, 0, 0, 0, 2}));
    // The root row sums its children across all three runs: kPassingRow three times (PENDING,
    // PENDING, PASS) plus kFailingRow once (FAIL) gives {1,1,0,0,2} and a run count of 4.
    // kOtherRow's NOT IMPL counts under kSecondRootRow.
    EXPECT_EQ(Results(kRootRow), (std::vector<DWORD>{1, 1, 0, 0, 2}));
    EXPECT_EQ(Results(kSecondRootRow), (std::vector<DWORD>{0, 0, 0, 1, 0}));
    EXPECT_EQ(shell().Item(kRootRow)->dwRunCount, 4u);
    auto summaries = Recorder::Instance().Texts(LOG_SUMMARY);
    EXPECT_NE(std::find(summaries.begin(), summaries.end(), "\r\nStatus: FAIL\r\n\r\n"), summaries.end());
}

TEST_F(RunEngine, StartTestCaseRefusalIsTheResultAndSkipsTheCase) {
    // A non-zero answer from StartTestCase stands as the case's result. Here 4 lands in index 4,
    // the body never runs, and EndTestCase is not called.
    Fixture().startTestCaseResult = 4;
    Run({kPassingRow});
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(Results(kPassingRow), (std::vector<DWORD>{0, 0, 0, 0, 1}));
    auto& hooks = Fixture().hooks;
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "EndTestCase"), 0);
}

TEST_F(RunEngine, HooksComeInRunOrderAndInlineCasesRunOnThisThread) {
    std::thread::id caseThread;
    Fixture().body = [&caseThread](const std::string&) {
        caseThread = std::this_thread::get_id();
        return DWORD{TPR_PASS};
    };
    Fixture().hooks.clear();
    Run({kInlineRow});
    // The inline row's body ran on the test's own thread, while kPassingRow's body below runs on
    // another.
    EXPECT_EQ(caseThread, std::this_thread::get_id());
    Run({kPassingRow});
    EXPECT_NE(caseThread, std::this_thread::get_id());
    // Hooks were cleared first, so exactly two runs' worth appears, each as StartTestRun,
    // StartTestCase, EndTestCase, EndTestRun.
    EXPECT_EQ(Fixture().hooks, (std::vector<std::string>{"StartTestRun", "StartTestCase", "EndTestCase", "EndTestRun",
                                                         "StartTestRun", "StartTestCase", "EndTestCase", "EndTestRun"}));
}

TEST_F(RunEngine, ToolbarIsDisabledForTheRunAndTheStatusBarShowsTheCase) {
    Run({kDeepRow});
    // One disable call when the run starts and one enable call at its end, recorded in that order.
    EXPECT_EQ(session.frontEnd.toolbarEnabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(session.frontEnd.StatusTexts(1).back(), "ID: 16.4:12");
    EXPECT_EQ(session.frontEnd.StatusTexts(2).back(), "Path: Fixture Root\\Nested\\Deeper");
    EXPECT_EQ(session.frontEnd.StatusTexts(3).back(), "Test: Deep case");
}

TEST_F(RunEngine, AnEmptySelectionIsAnErrorLineWhenQuiet) {
    Run({});
    auto raw = Recorder::Instance().Texts(LOG_RAW);
    ASSERT_EQ(raw.size(), 1u);
    // With SF_QUIET the empty selection becomes this one raw line, and no run is started.
    EXPECT_EQ(raw[0], "Error: No test cases selected.\r\n");
    EXPECT_TRUE(Recorder::Instance().Texts(LOG_STARTRUN).empty());
}

TEST_F(RunEngine, ConfigurationOfEachPassGoesToDestinationsAndFilters) {
    // The length 17 keeps both embedded NULs, so the text holds two NUL-ended parts, which the log
    // writes as the single line "Device=Reference;".
    Fixture().configText = std::string("Device\0Reference\0", 17);
    for (auto& d : shell().Destinations())
        if (d.name == "Window") d.level = 3;  // the statistics' copy is written at level 3
    // Called after raising the window destination's level so that the shell uses the new level
    // when it writes to the window destination.
    shell().RecomputeMaxLevel();
    shell().SetRunCount(2);
    Run({kPassingRow});
    auto messages = Recorder::Instance().Messages();
    int perPass = 0;
    for (const auto& m : messages)
        if (m.kind == LOG_CONFIG && m.text == "Device=Reference;") ++perPass;
    EXPECT_EQ(perPass, 3);  // once per pass and once with the statistics
}

// What the user may ask for while a case runs, given on the window's thread as the
// window gives it (the menus stay enabled during a run); each would start a second run,
// or load other settings or module devices under the one under way.
constexpr UINT kParameters = 5102;
// Settings that select the failing case and run on drop.
std::string OtherSettings() {
    // Options is written as the decimal value of the combined flags, and the one test is named by
    // its full path.
    return "[Fixture Module]\nOptions=" + std::to_string(SF_INITIAL | SF_RUNONDROP | SF_QUIET) +
           "\nNumTests=1\ntestcasename0000=Fixture Root\\Automatic\\Failing case\n";
}

// One request that would begin a second run or load other settings: name labels the test instance,
// give performs the request, and refused is the text expected after "Refused while a run is in
// progress: ".
struct DuringARun {
    const char* name;
    std::function<void(CBrannock& shell, const std::string& otherSettings)> give;
    const char* refused;  // as the status line names it
};

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const DuringARun& request, std::ostream* out) { *out << request.name; }

// Wraps a command id as a request sent through OnCommand to the main window; the settings path
// argument is ignored.
std::function<void(CBrannock&, const std::string&)> Choose(int command) {
    return [command](CBrannock& shell, const std::string&) {
        shell.OnCommand(shell.FrontEnd().MainWindow(), command, nullptr, 0);
    };
}

// Eight requests, each giving one instance of IsRefusedWithAStatusLineAndTheRunGoesOnAlone. Only
// DroppedFiles uses the settings path directly; the file choosers answer LoadSettings through
// chosenFile.
const DuringARun kDuringARun[] = {
    {"RunTests", Choose(IDM_RUNTESTS), "Run Tests"},
    {"PostedRun", Choose(IDM_DORUN), "Run Tests"},
    {"MinimizeAndRun", Choose(IDM_MINIMIZEANDRUN), "Minimize and Run Tests"},
    {"RunAll", Choose(IDM_RUNALL), "Run All Tests"},
    {"TheRunEngineItself", [](CBrannock& shell, const std::string&) { shell.RunTests(0); }, "Run Tests"},
    {"LoadSettings", Choose(IDM_LOADSETTINGS), "Load Settings"},
    {"DroppedFiles", [](CBrannock& shell, const std::string& other) { shell.OnDropFiles({other}); },
     "dropped settings files"},
    {"ModuleCommand", Choose(kParameters), "Parameters!"},
};

class RequestDuringARun : public RunEngine, public ::testing::WithParamInterface<DuringARun> {};

TEST_P(RequestDuringARun, IsRefusedWithAStatusLineAndTheRunGoesOnAlone) {
    const std::string other = home.File("other.pro");
    WriteFile(other, OtherSettings());
    session.frontEnd.chosenFile = other;
    // Installs the module's menu item so that kParameters names a real command; refusal rather
    // than an unknown id is what gets tested.
    ASSERT_TRUE(shell().InstallMenuItem("Parameters!", nullptr, kParameters));
    const std::string title = session.frontEnd.title;

    // Atomics because the body runs on the case thread while the posted action runs on the
    // window's thread. inCase rises above 1 only if a second case starts while the first is still
    // inside.
    std::atomic<int> inCase{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> runningAfter{false};
    std::atomic<int> calls{0};
    Fixture().body = [&](const std::string&) {
        if (++inCase > 1) overlapped = true;
        // Only the first call posts the request and blocks, so the request is handled while
        // exactly one case is in progress.
        if (++calls == 1) {
            // The window's thread handles the request while this case waits for it.
            auto handled = std::make_shared<std::promise<void>>();
            std::future<void> done = handled->get_future();
            session.frontEnd.PostAction([this, &runningAfter, &other, handled] {
                GetParam().give(shell(), other);
                // Read right after the request is handled, to show that the request did not clear
                // the running flag.
                runningAfter = (shell().Flags() & SF_RUNNING) != 0;
                handled->set_value();
            });
            // Blocks the case until the window's thread has run the action. If the queue were
            // never drained during the run, this wait would not return.
            done.wait();
        }
        --inCase;
        return DWORD{TPR_PASS};
    };
    Fixture().hooks.clear();
    Run({kPassingRow});
    // Drains anything still queued after the run; the expectations below show nothing was held
    // back and run late.
    session.Pump();  // nothing was kept for after the run

    EXPECT_EQ(ran(), std::vector<std::string>{"1"});
    EXPECT_EQ(Recorder::Instance().Texts(LOG_STARTRUN).size(), 1u);
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(runningAfter);
    EXPECT_TRUE(StatusSaid(std::string("Refused while a run is in progress: ") + GetParam().refused));
    // No LoadSettings or Menu5102 hook means the module never saw the refused request.
    EXPECT_EQ(Hooks("LoadSettings"), 0);
    EXPECT_EQ(Hooks("Menu5102"), 0);
    EXPECT_EQ(session.frontEnd.title, title);
    // The settings file stays empty, so neither the chooser's file nor the dropped file was
    // loaded.
    EXPECT_EQ(shell().SettingsFile(), "");
    EXPECT_FALSE(shell().RunInProgress());
}

// The lambda names each instance after its request, so a failure reads as
// RunEngine/RequestDuringARun.IsRefused…/RunAll and so on.
INSTANTIATE_TEST_SUITE_P(RunEngine, RequestDuringARun, ::testing::ValuesIn(kDuringARun),
                         [](const ::testing::TestParamInfo<DuringARun>& info) { return std::string(info.param.name); });

TEST_F(RunEngine, ADropStillToLoadWhenARunStartsIsRefusedAndLeavesTheSettingsFile) {
    const std::string other = home.File("other.pro");
    WriteFile(other, OtherSettings());
    shell().Selection() = {kPassingRow};
    // The drop is only queued here. Posting IDM_DORUN straight through OnCommand means the run
    // begins before the queue is drained, so the run's first dispatch meets the drop and must
    // refuse it.
    shell().OnDropFiles({other});  // loaded on the next dispatch, the run's first
    Fixture().hooks.clear();
    shell().OnCommand(session.frontEnd.MainWindow(), IDM_DORUN, nullptr, 0);
    session.Pump();
    EXPECT_EQ(ran(), std::vector<std::string>{"1"});
    EXPECT_EQ(shell().SettingsFile(), "");
    EXPECT_EQ(Hooks("LoadSettings"), 0);
    EXPECT_TRUE(StatusSaid("Refused while a run is in progress: dropped settings files"));
}

TEST(RunEngineStrings, StatusStrings) {
    // Codes 0, 3 and 4 map to their names, and 5 is past the last code, so it yields nullptr.
    EXPECT_STREQ(StringStatus(0), "PASS");
    EXPECT_STREQ(StringStatus(3), "NOT IMPL");
    EXPECT_STREQ(StringStatus(4), "PENDING");
    EXPECT_EQ(StringStatus(5), nullptr);
}

}  // namespace
