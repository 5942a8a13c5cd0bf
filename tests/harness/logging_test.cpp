// The logging core: formatting, indents, levels, types, line ends, the record
// texts of a run and the queue that carries a worker's lines.
#include <gtest/gtest.h>

#include <regex>

#include "fixture.h"
#include "sys/clock.h"
#include "sys/event.h"

namespace {

// This replaces each bracketed weekday, month, day, time and year stamp with "[T]", so expected
// texts do not depend on the clock.
std::string NormaliseTimes(const std::string& text) {
    static const std::regex time(R"(\[(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4}\])");
    return std::regex_replace(text, time, "[T]");
}


void SetLevel(CBrannock& shell, const std::string& name, DWORD level) {
    for (auto& d : shell.Destinations())
        if (d.name == name) d.level = level;
    // The maximum is recomputed so that Log's early drop uses the new levels.
    shell.RecomputeMaxLevel();
}

// Members are built in order, so home sets the harness home variable before the session exists and
// is destroyed after it. Reset runs before Start. The recorder is cleared after Start so that
// start-up messages are not counted.
class Logging : public ::testing::Test {
protected:
    void SetUp() override {
        Fixture().Reset();
        ASSERT_TRUE(session.Start());
        SetLevel(shell(), "Window", 10);
        Recorder::Instance().Clear();
    }
    CBrannock& shell() { return *session.shell; }
    ScratchHome home;
    HarnessSession session;
};

TEST_F(Logging, LineBreaksBecomeCrLfWithTheIndentOnEveryLine) {
    shell().IncrementIndent();
    shell().IncrementIndent();
    // Log returns the length of the formatted text, which is three characters for "a\nb". Two
    // indents give eight spaces on each line, so one indent is four spaces. A trailing line break
    // opens an indented empty line.
    EXPECT_EQ(shell().Log(1, "a\nb"), 3);
    shell().Log(1, "x\r\n");
    shell().Log(1, "x\n");
    shell().DecrementIndent();
    shell().DecrementIndent();
    shell().Log(1, "%s=%u", "n", 7u);
    EXPECT_EQ(Recorder::Instance().Texts(LOG_RAW),
              (std::vector<std::string>{"        a\r\n        b\r\n", "        x\r\n        \r\n",
                                        "        x\r\n        \r\n", "n=7\r\n"}));
}

TEST_F(Logging, OverlongTextsAreCutToTheFormatBuffer) {
    std::string longText(3000, 'y');
    // 3000 characters are cut to 1023, and the last two of those are the CR LF.
    EXPECT_EQ(shell().Log(1, "%s", longText.c_str()), 1023);
    auto texts = Recorder::Instance().Texts(LOG_RAW);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].size(), 1023u);
    EXPECT_EQ(texts[0].substr(1021), "\r\n");
}

TEST_F(Logging, LevelsDropMessagesNoDestinationWants) {
    SetLevel(shell(), "Window", 1);
    SetLevel(shell(), "Log File", 0);
    // Window is at level 1 and the file at level 0, so nothing wants level 3 or the level 2
    // summary, and both return 0.
    EXPECT_EQ(shell().Log(3, "dropped"), 0);
    EXPECT_EQ(shell().LogSummary(2, "dropped"), 0u);
    EXPECT_EQ(shell().Log(0, "kept"), 4);
    EXPECT_EQ(Recorder::Instance().Texts(LOG_RAW), std::vector<std::string>{"kept\r\n"});
}

std::vector<std::string> g_typed;
intptr_t TypedProcedure(uint32_t message, uintptr_t, uintptr_t second, intptr_t) {
    if (message == SORREL_LOG_RAW) g_typed.emplace_back(reinterpret_cast<const char*>(second));
    return 0;
}

TEST_F(Logging, LogTypesRouteRawTextOnlyAndAreNotIndented) {
    g_typed.clear();
    // TypedProcedure answers 0 to the caps query, so its text comes without CR LF. The plain line
    // still carries one indent of four spaces.
    ASSERT_EQ(shell().InstallLogProc(5, 10, "Typed", TypedProcedure), 1);
    shell().IncrementIndent();
    shell().LogEx(5, 1, "typed");
    shell().Log(1, "plain");
    shell().DecrementIndent();
    EXPECT_EQ(g_typed, std::vector<std::string>{"typed"});  // no line-end capability: no CR LF
    EXPECT_EQ(Recorder::Instance().Texts(LOG_RAW), std::vector<std::string>{"    plain\r\n"});
}

TEST_F(Logging, StatusBarTextNeedsTheStatusBar) {
    EXPECT_EQ(shell().LogStatusBar("busy %d", 1), 6);
    EXPECT_EQ(session.frontEnd.StatusTexts(0).back(), "busy 1");
    shell().ClearFlags(SF_STATUSBAR);
    // Once the status bar flag is cleared, the call returns 0 and the last status text stays "busy
    // 1".
    EXPECT_EQ(shell().LogStatusBar("hidden"), 0);
    EXPECT_EQ(session.frontEnd.StatusTexts(0).back(), "busy 1");
}

TEST_F(Logging, SystemErrorTextsAreLoggedAtLevelZero) {
    shell().LogStdErrorString(2);
    EXPECT_EQ(Recorder::Instance().Texts(LOG_RAW),
              std::vector<std::string>{" [ GetLastError() returned 2 (0x2) - No such file or directory ].\r\n"});
}

TEST_F(Logging, RunRecordsAndStatisticsHaveTheirExactTexts) {
    shell().Selection() = {kPassingRow, kDeepRow};
    // Only the deep case, whose ID "prefix:12  " is read as "12", fails. This gives one pass and
    // one fail in the statistics.
    Fixture().body = [](const std::string& id) { return id == "12" ? DWORD{TPR_FAIL} : DWORD{TPR_PASS}; };
    session.Command(IDM_DORUN);
    const std::string expected =
        "Start Tests:Fixture Module:[T]\r\n\r\n"
        "Start Case: ID 16.4:1 : Fixture Root\\Automatic\\Passing case:[T]\r\n"
        "End Case: ID 16.4:1 : PASS : Fixture Root\\Automatic\\Passing case : [T]\r\n\r\n"
        "Start Case: ID 16.4:12 : Fixture Root\\Nested\\Deeper\\Deep case:[T]\r\n"
        "End Case: ID 16.4:12 : FAIL : Fixture Root\\Nested\\Deeper\\Deep case : [T]\r\n\r\n"
        "Fixture Root:[PASS:1]:[FAIL:1]\r\n"
        " Automatic:[PASS:1]\r\n"
        "  16.4:1 Passing case:[PASS:1]\r\n"
        " Nested:[FAIL:1]\r\n"
        "  Deeper:[FAIL:1]\r\n"
        "   16.4:12 Deep case:[FAIL:1]\r\n"
        "\r\n"
        "\r\nTotal:\r\n"
        "     ======================================================================\r\n"
        "               PASS          FAIL       ABORTED      NOT IMPL       PENDING\r\n"
        "     ----------------------------------------------------------------------\r\n"
        "                  1             1             0             0             0\r\n"
        "     ======================================================================\r\n"
        "\r\nStatus: FAIL\r\n\r\n"
        "End Tests:Fixture Module:FAIL:[T]\r\n";
    EXPECT_EQ(NormaliseTimes(Recorder::Instance().Transcript()), expected);

    // The configuration block comes between the statistics and the totals.
    auto messages = Recorder::Instance().Messages();
    // The recorder stores the pair list as "name=value;", so each find looks for whole pairs, with
    // the neighbouring separators pinning their order.
    auto config = std::find_if(messages.begin(), messages.end(), [](const Recorded& m) { return m.kind == LOG_CONFIG; });
    ASSERT_NE(config, messages.end());
    EXPECT_NE(config->text.find("Application Name=Fixture Module;"), std::string::npos);
    EXPECT_NE(config->text.find(";Pass=1;Fail=1;Aborted=0;Not Implemented=0;Pending=0;Total=2;Status=FAIL;OS=Linux;"),
              std::string::npos);
    EXPECT_NE(config->text.find(";Debug/Retail=Retail;"), std::string::npos);
    EXPECT_EQ((config + 1)->kind, LOG_CONFIG);
    EXPECT_EQ((config + 1)->title, "Configuration (Test Specific):");
}

TEST(LoggingRecords, WithoutAMajorNumberAndWithoutLineEnds) {
    ScratchHome home;
    Fixture().Reset();
    Fixture().idMajor = 0;
    HarnessSession session;
    // This is set after the session's constructor, whose Clear would reset it, and before Start,
    // where the destination is installed.
    Recorder::Instance().wantLineEnds = false;
    ASSERT_TRUE(session.Start());
    Recorder::Instance().Clear();
    Recorder::Instance().wantLineEnds = false;  // the capability was read at install
    session.shell->Selection() = {kOtherRow};
    session.Command(IDM_DORUN);
    auto starts = Recorder::Instance().Texts(LOG_STARTCASE);
    ASSERT_EQ(starts.size(), 1u);
    // With idMajor 0 the ID shows only the minor number, "4:6". The record also has no CR LF.
    EXPECT_EQ(NormaliseTimes(starts[0]), "Start Case: ID 4:6 : Second Root\\Other case:[T]");
    auto ends = Recorder::Instance().Texts(LOG_ENDRUN);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(NormaliseTimes(ends[0]), "End Tests:Fixture Module:PASS:[T]");
    // Reset here keeps idMajor 0 from leaking into later tests.
    Fixture().Reset();
}

// The raw lines of the run are exactly `count` lines of `format` numbered from 0, in order.
void ExpectNumberedLines(const char* format, int count) {
    // Each raw line is expected with the four spaces of indent that a case's lines carry, then CR
    // LF.
    auto raw = Recorder::Instance().Texts(LOG_RAW);
    ASSERT_EQ(raw.size(), static_cast<std::size_t>(count));
    char text[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, format, i);
        ASSERT_EQ(raw[static_cast<std::size_t>(i)], std::string("    ") + text + "\r\n");
    }
}

TEST_F(Logging, AWorkersLinesArriveCompleteAndInOrder) {
    constexpr int kLines = 20000;
    // 20000 lines pass through the queue that carries a worker's lines to the harness, and every
    // one must arrive, complete and in order.
    Fixture().body = [this](const std::string&) {
        for (int i = 0; i < kLines; ++i) g_IShell->Log(1, "line %05d of the worker", i);
        g_IShell->LogStatusBar("worker status");
        return DWORD{TPR_PASS};
    };
    shell().Selection() = {kPassingRow};
    session.Command(IDM_DORUN);
    ExpectNumberedLines("line %05d of the worker", kLines);
    EXPECT_EQ(session.frontEnd.StatusTexts(0).back(), "worker status");
}

// A dialog on the user-interface thread may log while a case waits for it; the queue
// it fills is the one that thread drains, so it must not wait for itself.
TEST_F(Logging, TheUserInterfaceThreadLogsPastAFullQueueWhileTheCaseWaits) {
    constexpr int kLines = 20000;
    Fixture().body = [this](const std::string&) {
        // Shared: the action may still be inside Set when the case wakes and returns.
        const auto done = sys::Event::Create(sys::Event::ResetMode::Manual);
        // The user-interface thread runs the action while the case waits. If its Log calls waited
        // for the queue to drain, the case would time out and fail.
        session.frontEnd.PostAction([done] {
            for (int i = 0; i < kLines; ++i) g_IShell->Log(1, "dialog line %05d", i);
            done->Set();
        });
        return DWORD{done->Wait(60000) == sys::WaitResult::Signaled ? TPR_PASS : TPR_FAIL};
    };
    shell().Selection() = {kPassingRow};
    session.Command(IDM_DORUN);
    ExpectNumberedLines("dialog line %05d", kLines);
}

TEST_F(Logging, TheRunLoopSleepsWhileACaseSleeps) {
    Fixture().body = [](const std::string&) {
        sys::Clock::Sleep(300);
        return DWORD{TPR_PASS};
    };
    shell().Selection() = {kPassingRow};
    session.Command(IDM_DORUN);
    // Each wait ends on an event, a queued line or the worker's end; a spinning loop
    // would have waited (or polled) thousands of times.
    EXPECT_LE(session.frontEnd.waits.load(), 3);
}

TEST_F(Logging, DeferredLoggingMessagesReachEveryDestination) {
    std::vector<uint32_t> seen;
    // A captureless lambda is needed to pass as a plain procedure, so it reaches the test's vector
    // through this static pointer.
    static std::vector<uint32_t>* s_seen = nullptr;
    s_seen = &seen;
    auto procedure = [](uint32_t message, uintptr_t, uintptr_t, intptr_t third) -> intptr_t {
        if (message >= SORREL_LOG_COMMIT) s_seen->push_back(message * 10 + static_cast<uint32_t>(third));
        return 0;
    };
    // The destination is installed at level 0 and still gets the deferral messages.
    ASSERT_EQ(shell().InstallLogProc(0, 0, "Off", procedure), 1);
    shell().SetDeferredLogging(TRUE);
    shell().CommitLog();
    shell().DiscardDeferredLog();
    shell().SetDeferredLogging(FALSE);
    // Each entry is the message times ten plus third, so 181 is message 18 with third 1. The order
    // follows the four calls.
    EXPECT_EQ(seen, (std::vector<uint32_t>{181, 170, 190, 180}));
}

}  // namespace

namespace {

TEST(LoggingDeferral, AWorkersDiscardDropsItsEarlierLinesStillInTheQueue) {
    ScratchHome home;
    Fixture().Reset();
    HarnessSession session;
    ASSERT_TRUE(session.Start());
    // Discard runs on the worker while the earlier line may still wait in the queue. The log file
    // must contain neither that line nor any misordering of the later two.
    Fixture().body = [](const std::string&) {
        g_IShell->SetDeferredLogging(TRUE);
        g_IShell->Log(1, "held then dropped");
        g_IShell->DiscardDeferredLog();
        g_IShell->Log(1, "held then kept");
        g_IShell->CommitLog();
        g_IShell->SetDeferredLogging(FALSE);
        g_IShell->Log(1, "written at once");
        return DWORD{TPR_PASS};
    };
    session.shell->Selection() = {kPassingRow};
    session.Command(IDM_DORUN);
    std::string log = ReadFile(home.DefaultLog());
    EXPECT_EQ(log.find("held then dropped"), std::string::npos);
    auto kept = log.find("held then kept");
    auto direct = log.find("written at once");
    ASSERT_NE(kept, std::string::npos);
    ASSERT_NE(direct, std::string::npos);
    EXPECT_LT(kept, direct);
    Fixture().Reset();
}

}  // namespace
