// The file destination and its writer: blocks held back and committed or dropped,
// write failures, the file's name and mode from the settings, and what a run leaves
// in the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "fixture.h"
#include "harness/filelog.h"
#include "sys/profile.h"

namespace {

namespace fs = std::filesystem;

// Deleter that hands a buffer back through Release, so each test's buffer is released at scope end
// even when an ASSERT returns early.
struct Releaser {
    void operator()(ILogBuffer* buffer) const {
        if (buffer != nullptr) buffer->Release();
    }
};
using Buffer = std::unique_ptr<ILogBuffer, Releaser>;

// Assumes the buffer is a CLogBuffer, whose count of bytes held back is not part of the interface.
std::size_t HeldBytes(const Buffer& buffer) { return static_cast<CLogBuffer*>(buffer.get())->HeldBytes(); }

// Bytes that differ from their neighbours, so a repeated or skipped stretch shows.
std::string Pattern(std::size_t length) {
    std::string data(length, '\0');
    // Characters step by 7 through 89 values starting at '!', so bytes 0, 1 and 2 are '!', '(' and
    // '/'; since 89 is prime, the pattern repeats only every 89 bytes.
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>('!' + (i * 7) % 89);
    return data;
}

bool Exists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> Listing(const std::string& directory) {
    std::vector<std::string> names;
    // directory_iterator yields no set order, so names are sorted before two listings are
    // compared.
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Lowers the file size limit of the process for a while; writes past it stop short.
class FileSizeLimit {
public:
    // The old limit is saved for Lift; ignoring SIGXFSZ makes a write past the limit fail or stop
    // short instead of ending the process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered; the hard limit stays, so Lift can raise the soft limit
        // back.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { Lift(); }
    void Lift() {
        // lifted_ lets a test restore the limit early and turns the destructor into a no-op
        // afterwards.
        if (lifted_) return;
        lifted_ = true;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    sighandler_t previous_ = SIG_DFL;
    bool lifted_ = false;
};

class LogBuffer : public ::testing::Test {
protected:
    ScratchHome home;
    // Built after home, because members are initialised in declaration order.
    const std::string file = home.File("buffer.log");
};

TEST_F(LogBuffer, BlockSizeZeroGivesNoBuffer) {
    // A block size of 0 yields no buffer; 1 is already accepted.
    EXPECT_EQ(LogBufferCreate(0), nullptr);
    Buffer buffer(LogBufferCreate(1));
    EXPECT_NE(buffer, nullptr);
}

TEST_F(LogBuffer, OverwriteStartsEmptyAndAppendKeepsWhatWasThere) {
    struct Case { BOOL append; const char* expected; };
    // The same steps run in both modes: overwrite drops the old line, append writes the new line
    // after it.
    for (const Case& c : {Case{FALSE, "new\r\n"}, Case{TRUE, "old\r\nnew\r\n"}}) {
        SCOPED_TRACE(c.append ? "append" : "overwrite");
        WriteFile(file, "old\r\n");
        Buffer buffer(LogBufferCreate(4096));
        ASSERT_TRUE(buffer->Open(file.c_str(), c.append));
        ASSERT_TRUE(buffer->Log("new\r\n", 5, FALSE));
        // A write that isn't held goes straight to the file.
        EXPECT_EQ(ReadFile(file), c.expected);  // written at once, before any close
    }
}

TEST_F(LogBuffer, CallsOutOfOrderOrWithoutDataFail) {
    Buffer buffer(LogBufferCreate(4096));
    EXPECT_FALSE(buffer->Log("x", 1, FALSE)) << "nothing open";
    EXPECT_FALSE(buffer->Close()) << "nothing open";
    EXPECT_FALSE(buffer->Open(nullptr, FALSE));
    ASSERT_TRUE(buffer->Open(file.c_str(), FALSE));
    // A second Open on an open buffer fails and keeps the first file.
    EXPECT_FALSE(buffer->Open(file.c_str(), FALSE)) << "already open";
    EXPECT_FALSE(buffer->Log(nullptr, 3, FALSE));
    // A zero length fails even for a held write.
    EXPECT_FALSE(buffer->Log("x", 0, TRUE));
    ASSERT_TRUE(buffer->Log("one", 3, FALSE));
    EXPECT_TRUE(buffer->Close());
    EXPECT_FALSE(buffer->Log("x", 1, FALSE)) << "closed";
    EXPECT_FALSE(buffer->Close());
    // A closed buffer opens again.
    ASSERT_TRUE(buffer->Open(file.c_str(), TRUE));
    ASSERT_TRUE(buffer->Log("two", 3, FALSE));
    EXPECT_EQ(ReadFile(file), "onetwo");
}

TEST_F(LogBuffer, HeldPiecesSpanSeveralBlocksAndReachTheFileInOrderOnCommit) {
    const std::string data = Pattern(10000);  // two full 4096-byte blocks and part of a third
    Buffer buffer(LogBufferCreate(4096));
    ASSERT_TRUE(buffer->Open(file.c_str(), FALSE));
    // Steps of 999 bytes give eleven pieces, the last only 10 bytes (10000 − 9990), so pieces
    // straddle the block boundaries at 4096 and 8192.
    for (std::size_t at = 0; at < data.size(); at += 999) {
        std::size_t n = std::min<std::size_t>(999, data.size() - at);
        ASSERT_TRUE(buffer->Log(data.data() + at, static_cast<DWORD>(n), TRUE));
    }
    // Held pieces leave the file empty until Commit.
    EXPECT_EQ(ReadFile(file), "");
    EXPECT_EQ(HeldBytes(buffer), data.size());
    ASSERT_TRUE(buffer->Commit());
    EXPECT_EQ(ReadFile(file), data);
    EXPECT_EQ(HeldBytes(buffer), 0u);

    // An immediate write lets what is held go first.
    ASSERT_TRUE(buffer->Log("held", 4, TRUE));
    // The immediate write first commits "held", so the file keeps the call order.
    ASSERT_TRUE(buffer->Log("+now", 4, FALSE));
    EXPECT_EQ(ReadFile(file), data + "held+now");
}

TEST_F(LogBuffer, DiscardDropsOnlyWhatIsHeld) {
    Buffer buffer(LogBufferCreate(4096));
    ASSERT_TRUE(buffer->Open(file.c_str(), FALSE));
    ASSERT_TRUE(buffer->Log("kept ", 5, FALSE));
    const std::string dropped = Pattern(5000);
    ASSERT_TRUE(buffer->Log(dropped.data(), static_cast<DWORD>(dropped.size()), TRUE));
    // Only the 5000 held bytes go; "kept " was already in the file.
    buffer->DiscardDeferredLog();
    EXPECT_EQ(HeldBytes(buffer), 0u);
    // Commit with nothing held still succeeds.
    EXPECT_TRUE(buffer->Commit());
    ASSERT_TRUE(buffer->Log("after", 5, TRUE));
    // Close commits the held "after" before it closes.
    EXPECT_TRUE(buffer->Close()) << "closing commits";
    EXPECT_EQ(ReadFile(file), "kept after");
}

TEST_F(LogBuffer, ReleaseWritesWhatIsStillHeld) {
    Buffer buffer(LogBufferCreate(16));
    ASSERT_TRUE(buffer->Open(file.c_str(), FALSE));
    ASSERT_TRUE(buffer->Log("spans three small blocks", 24, TRUE));
    // Dropping the last reference must write out bytes still held.
    buffer.reset();
    EXPECT_EQ(ReadFile(file), "spans three small blocks");
}

TEST_F(LogBuffer, ASecondWriterIsRefusedWithoutTouchingTheFile) {
    Buffer first(LogBufferCreate(4096));
    ASSERT_TRUE(first->Open(file.c_str(), FALSE));
    ASSERT_TRUE(first->Log("first writer", 12, FALSE));
    Buffer second(LogBufferCreate(4096));
    // Neither mode opens a file another buffer holds, and overwrite mode must not empty it first.
    EXPECT_FALSE(second->Open(file.c_str(), FALSE));
    EXPECT_FALSE(second->Open(file.c_str(), TRUE));
    EXPECT_EQ(ReadFile(file), "first writer");
    ASSERT_TRUE(first->Close());
    // Once the first writer closes, the same file opens for the second.
    EXPECT_TRUE(second->Open(file.c_str(), TRUE));
}

TEST_F(LogBuffer, OpenInAMissingDirectoryFailsAndCreatesNothing) {
    Buffer buffer(LogBufferCreate(4096));
    // Open must not create the missing directories on the way.
    const std::string missing = home.File("missing/dir/x.log");
    EXPECT_FALSE(buffer->Open(missing.c_str(), FALSE));
    // After a failed Open, both kinds of write fail as on a buffer never opened.
    EXPECT_FALSE(buffer->Log("x", 1, FALSE));
    EXPECT_FALSE(buffer->Log("x", 1, TRUE));
    EXPECT_FALSE(Exists(home.File("missing")));
}

TEST_F(LogBuffer, AFailingCommitKeepsEverythingHeld) {
    Buffer buffer(LogBufferCreate(4096));
    ASSERT_TRUE(buffer->Open(file.c_str(), FALSE));
    const std::string data = Pattern(5000);
    ASSERT_TRUE(buffer->Log(data.data(), static_cast<DWORD>(data.size()), TRUE));
    // A 0-byte limit makes every write fail.
    FileSizeLimit full(0);  // every write fails, as on a full disk
    EXPECT_FALSE(buffer->Commit());
    EXPECT_EQ(HeldBytes(buffer), data.size());
    EXPECT_FALSE(buffer->Log("x", 1, FALSE)) << "an immediate write commits first";
    EXPECT_FALSE(buffer->Close()) << "a close that can't commit keeps the file open";
    EXPECT_EQ(HeldBytes(buffer), data.size());
    // Restores the limit before the end of the test; the file stays empty because no write got
    // through.
    full.Lift();
    EXPECT_EQ(ReadFile(file), "");
}

TEST_F(LogBuffer, ACommitCutShortResumesWhereItStopped) {
    const std::string data = Pattern(10000);
    Buffer buffer(LogBufferCreate(4096));
    ASSERT_TRUE(buffer->Open(file.c_str(), FALSE));
    // Ten held pieces of 1000 bytes, spread across three 4096-byte blocks.
    for (std::size_t at = 0; at < data.size(); at += 1000)
        ASSERT_TRUE(buffer->Log(data.data() + at, 1000, TRUE));
    {
        // The second block is written only in part before the writes fail.
        FileSizeLimit limit(6000);
        EXPECT_FALSE(buffer->Commit());
        limit.Lift();
    }
    EXPECT_EQ(ReadFile(file), data.substr(0, 6000));
    // 10000 − 6000 = 4000 bytes stay held, and the next Commit resumes at byte 6000 without
    // repeating any.
    EXPECT_EQ(HeldBytes(buffer), 4000u);
    ASSERT_TRUE(buffer->Commit());
    EXPECT_EQ(ReadFile(file), data);
}

TEST(IsValidLogFile, AcceptsWhatCanBeOpenedOrCreatedAndLeavesNothingBehind) {
    ScratchHome home;
    WriteFile(home.File("exists.log"), "content");
    fs::create_symlink(home.File("exists.log"), home.File("link.log"));
    ASSERT_EQ(::mkfifo(home.File("fifo.log").c_str(), 0600), 0);
    struct Case { std::string name; BOOL valid; bool existsAfter; };
    // Only an existing regular file or a new name in an existing directory passes; links, fifos,
    // directories and the empty name fail.
    const Case cases[] = {
        {home.File("exists.log"), TRUE, true},
        {home.File("link.log"), FALSE, true},
        {home.File("fifo.log"), FALSE, true},
        {home.File("new.log"), TRUE, false},
        {home.File("missing/new.log"), FALSE, false},
        {home.Path(), FALSE, true},
        {"", FALSE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidLogFile(c.name.c_str()), c.valid);
        // The check must create nothing that lasts and remove nothing that was there.
        EXPECT_EQ(Exists(c.name), c.existsAfter);
    }
    // Validating an existing file leaves its contents as they were.
    EXPECT_EQ(ReadFile(home.File("exists.log")), "content");
    EXPECT_FALSE(Exists(home.File("missing")));
    EXPECT_FALSE(IsValidLogFile(nullptr));
}

// The destination driven by hand, as the registry would: install, settings, one
// start of run, then the message under test.
class DirectFileLog {
public:
    DirectFileLog(const std::string& profile, const std::string& section) : profile_(profile), section_(section) {
        SorrelInfoBlock block = Block();
        // Install writes the destination's word into word_ and returns 0 on success; Restore gets
        // the same block, with the profile and the module's section, for its settings.
        installed_ = FileLogMsgProc(SORREL_LOG_INSTALL, reinterpret_cast<uintptr_t>(&word_),
                                    reinterpret_cast<uintptr_t>(&block), 0) == 0;
        FileLogMsgProc(SORREL_LOG_RESTORE, word_, reinterpret_cast<uintptr_t>(&block), 0);
    }
    ~DirectFileLog() {
        SorrelInfoBlock block = Block();
        // Only a destination that installed is ended.
        if (installed_) FileLogMsgProc(SORREL_LOG_END, word_, reinterpret_cast<uintptr_t>(&block), 0);
    }
    bool Installed() const { return installed_; }
    void StartRun() {
        char text[] = "Start\r\n";
        logrecord_tag record{};
        record.szText = text;
        // pEnd points at the CR, so the text is "Start" and its line break lies just past the end.
        record.pEnd = text + 5;
        FileLogMsgProc(SORREL_LOG_START_RUN, word_, 0, reinterpret_cast<intptr_t>(&record));
    }
    void Configuration(const char* title, const std::string& list) {
        // The list is NUL-terminated name and value strings ended by an empty one; the added NUL
        // together with c_str's own supply that empty entry.
        std::string terminated = list + '\0';
        FileLogMsgProc(SORREL_LOG_CONFIG, word_, reinterpret_cast<uintptr_t>(title),
                       reinterpret_cast<intptr_t>(terminated.c_str()));
    }

private:
    // The block points into profile_ and section_, so it is valid only while this object lives.
    SorrelInfoBlock Block() {
        SorrelInfoBlock block{};
        block.text = profile_.c_str();
        block.moduleName = section_.c_str();
        block.ownName = "Log File";
        return block;
    }
    std::string profile_;
    std::string section_;
    uintptr_t word_ = 0;
    bool installed_ = false;
};

TEST(FileLogConfiguration, NamesAreRightAlignedFourPastTheLongestAndAnEmptyValueEndsTheList) {
    struct Case { const char* title; std::string list; std::string expected; };
    using namespace std::string_literals;
    // Names are right-aligned to the longest plus four: "Application Name" (16) sets width 20, so
    // "Machine Name" (12) gets 8 spaces; an empty value ends the list, so "Third" is never
    // written; a null title prints "Configuration:".
    const Case cases[] = {
        {nullptr, "Application Name\0Fixture\0Machine Name\0box\0"s,
         "Configuration:\r\n    Application Name = Fixture\r\n        Machine Name = box\r\n\r\n\r\n"},
        {"Configuration (Test Specific):", "A\0" "1\0Long name\0" "2\0"s,
         "Configuration (Test Specific):\r\n            A = 1\r\n    Long name = 2\r\n\r\n\r\n"},
        {"T", "First\0" "1\0Second\0\0Third\0" "3\0"s, "T\r\n     First = 1\r\n    Second = \r\n\r\n\r\n"},
        {"T", "", "T\r\n\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScratchHome home;
        {
            // The inner scope ends the destination, so the file is released before it is read.
            DirectFileLog log(home.DefaultProfile(), "Fixture Module");
            ASSERT_TRUE(log.Installed());
            log.StartRun();
            log.Configuration(c.title, c.list);
        }
        // The Start record's text comes first in the file.
        EXPECT_EQ(ReadFile(home.DefaultLog()), "Start\r\n" + c.expected);
    }
}

// Sessions end their destinations when the test is over, as closing the window
// would, so the file destination lets go of its file.
struct Session : HarnessSession {
    using HarnessSession::HarnessSession;
    // Ending the filter and the log lets the file destination close its file while the scratch
    // home still exists.
    ~Session() {
        shell->EndFilter();
        shell->EndLog();
    }
};

class FileLogDestination : public ::testing::Test {
protected:
    // Resetting both before and after keeps fixture state from crossing tests.
    void SetUp() override { Fixture().Reset(); }
    void TearDown() override { Fixture().Reset(); }

    std::unique_ptr<Session> Start(const std::string& profileLines = "") {
        // Settings lines go under the module's section in the default profile; with none, no
        // profile is written.
        if (!profileLines.empty()) WriteFile(home.DefaultProfile(), "[Fixture Module]\n" + profileLines);
        auto session = std::make_unique<Session>();
        EXPECT_TRUE(session->Start());
        session->shell->SetFlags(SF_QUIET);
        return session;
    }
    static void Run(Session& session, std::vector<DWORD> cases) {
        // Replaces the selection with the given rows, then issues the run command.
        session.shell->Selection() = std::move(cases);
        session.Command(IDM_DORUN);
    }
    static std::size_t Count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        // Each search restarts one past the last hit, so overlapping matches are counted too.
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    ScratchHome home;
};

TEST_F(FileLogDestination, WithoutSettingsTheDefaultLogHoldsTheRunFromItsStart) {
    auto session = Start();
    EXPECT_FALSE(fs::exists(home.DefaultLog())) << "nothing is written before the first run";
    Fixture().body = [](const std::string&) {
        g_IShell->Log(1, "line from the case");
        return DWORD{TPR_PASS};
    };
    Run(*session, {kPassingRow});
    const std::string log = ReadFile(home.DefaultLog());
    const auto start = log.find("Start Tests:Fixture Module:[");
    const auto startCase = log.find("Start Case: ID 16.4:1 : Fixture Root\\Automatic\\Passing case:[");
    const auto line = log.find("    line from the case\r\n");
    const auto endCase = log.find("End Case: ID 16.4:1 : PASS : Fixture Root\\Automatic\\Passing case : [");
    const auto status = log.find("\r\nStatus: PASS\r\n");
    const auto end = log.find("End Tests:Fixture Module:PASS:[");
    // The markers must appear in this order, with the run header at offset 0.
    EXPECT_EQ(start, 0u);
    EXPECT_LT(start, startCase);
    EXPECT_LT(startCase, line);
    EXPECT_LT(line, endCase);
    EXPECT_LT(endCase, status);
    EXPECT_LT(status, end);
    EXPECT_NE(end, std::string::npos);
    // Equal counts mean every LF belongs to a CR LF pair.
    EXPECT_EQ(Count(log, "\n"), Count(log, "\r\n")) << "every line ends in CR LF";
}

TEST_F(FileLogDestination, OverwriteKeepsOnlyTheLastRunAndAppendKeepsBoth) {
    struct Case { const char* profile; bool append; };
    // Both key and value are matched ignoring case, and only the whole value "yes" selects append.
    const Case cases[] = {
        {"", false},
        {"Append.Log File=yes\n", true},
        {"APPEND.log file=YES\n", true},
        {"Append.Log File=no\n", false},
        {"Append.Log File=yes please\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        Fixture().Reset();
        std::remove(home.DefaultLog().c_str());
        // Cases with no Append line still write a profile with an unrelated key, so the Append key
        // is the only thing that differs between cases.
        auto session = Start(c.profile[0] != '\0' ? c.profile : "Search=x\n");
        int run = 1;
        // run is captured by reference, so the second run logs marker 2.
        Fixture().body = [&run](const std::string&) {
            g_IShell->Log(1, "marker of run %d", run);
            return DWORD{TPR_PASS};
        };
        Run(*session, {kPassingRow});
        run = 2;
        Run(*session, {kPassingRow});
        const std::string log = ReadFile(home.DefaultLog());
        EXPECT_EQ(Count(log, "Start Tests:"), c.append ? 2u : 1u);
        EXPECT_EQ(log.find("marker of run 1") != std::string::npos, c.append);
        EXPECT_NE(log.find("marker of run 2"), std::string::npos);
        // The file is removed before each case, so even in append mode the first header is at
        // offset 0.
        EXPECT_EQ(log.find("Start Tests:"), 0u);
    }
}

TEST_F(FileLogDestination, OutputHeldByTheModuleWaitsForCommitAndDiscardDropsIt) {
    auto session = Start();
    std::vector<std::string> seen;  // the file as the case saw it at each step
    const std::string path = home.DefaultLog();
    // The inline case runs on the user-interface thread, so each step lands at once.
    Fixture().body = [&](const std::string& id) {
        // Only the inline case (ID 5) goes through the steps; every other case passes at once.
        if (id != "5") return DWORD{TPR_PASS};
        g_IShell->SetDeferredLogging(TRUE);
        g_IShell->Log(1, "held until commit");
        // After the held line, the file already shows the case's start but not that line.
        seen.push_back(ReadFile(path));
        g_IShell->CommitLog();
        seen.push_back(ReadFile(path));
        g_IShell->Log(1, "dropped by discard");
        g_IShell->DiscardDeferredLog();
        g_IShell->SetDeferredLogging(FALSE);
        g_IShell->Log(1, "written at once");
        seen.push_back(ReadFile(path));
        return DWORD{TPR_PASS};
    };
    Run(*session, {kInlineRow});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].find("held until commit"), std::string::npos);
    EXPECT_NE(seen[0].find("Start Case: ID 16.4:5"), std::string::npos);
    EXPECT_NE(seen[1].find("held until commit"), std::string::npos);
    EXPECT_NE(seen[2].find("written at once"), std::string::npos);
    const std::string log = ReadFile(path);
    EXPECT_EQ(log.find("dropped by discard"), std::string::npos);
    EXPECT_LT(log.find("held until commit"), log.find("written at once"));
    EXPECT_LT(log.find("written at once"), log.find("End Case: ID 16.4:5"));
}

// Every third line (i % 3 == 0) is written at once and the rest are held; commits fall on every
// seventh, and summaries on i = 0, 50 … 250, six in all.
TEST_F(FileLogDestination, DeferralSwitchedOnTheWorkerThreadLosesAndRepeatsNoLine) {
    auto session = Start();
    constexpr int kLines = 300;
    // The worker switches deferral and commits while the user-interface thread
    // delivers its queued lines and a summary arrives on the worker itself.
    Fixture().body = [](const std::string&) {
        for (int i = 0; i < kLines; ++i) {
            g_IShell->SetDeferredLogging(i % 3 != 0);
            g_IShell->Log(1, "line %03d", i);
            if (i % 7 == 0) g_IShell->CommitLog();
            if (i % 50 == 0) g_IShell->LogSummary(1, "summary %03d", i);
        }
        g_IShell->SetDeferredLogging(FALSE);
        return DWORD{TPR_PASS};
    };
    Run(*session, {kPassingRow});
    const std::string log = ReadFile(home.DefaultLog());
    std::size_t previous = 0;
    for (int i = 0; i < kLines; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "    line %03d\r\n", i);
        const auto at = log.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        // Each line appears exactly once and no earlier than the line before it.
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << line;
        EXPECT_GE(at, previous) << line;
        previous = at;
    }
    EXPECT_EQ(Count(log, "summary "), 6u);
    // Every line lands before the case's end record.
    EXPECT_LT(previous, log.find("End Case: ID 16.4:1"));
}

TEST_F(FileLogDestination, TheModulesConfigurationIsWrittenAsABlock) {
    using namespace std::string_literals;
    // Names and values alternate; "Sample Rate" (11) sets width 15, so "Driver" gets 9 spaces.
    Fixture().configText = "Driver\0Kavra\0Sample Rate\0" "44100\0"s;
    auto session = Start();
    Run(*session, {kPassingRow});
    const std::string log = ReadFile(home.DefaultLog());
    const std::string block =
        "Configuration (Test Specific):\r\n         Driver = Kavra\r\n    Sample Rate = 44100\r\n\r\n\r\n";
    EXPECT_NE(log.find(block), std::string::npos);
    // The statistics' block has no title of its own.
    EXPECT_NE(log.find("Configuration:\r\n    Application Name = Fixture Module\r\n        Machine Name = "),
              std::string::npos);
}

TEST_F(FileLogDestination, NameAndModeComeFromTheSettingsAndAreSavedBack) {
    const std::string chosen = home.File("chosen.log");
    // Both the file name and append mode come from the profile.
    auto session = Start("LogFile.Log File=" + chosen + "\nAppend.Log File=yes\n");
    Run(*session, {kPassingRow});
    Run(*session, {kPassingRow});
    // With a name set, the default log is never created.
    EXPECT_FALSE(fs::exists(home.DefaultLog()));
    EXPECT_EQ(Count(ReadFile(chosen), "Start Tests:"), 2u);

    // Saving writes both keys back; Overwrite removes the Append key.
    const std::string pro = home.File("saved.pro");
    session->shell->SetSettingsFile(pro);
    session->shell->SaveCurrentSettings(FALSE);
    EXPECT_EQ(sys::ProfileRead(pro, "Fixture Module", "LogFile.Log File"), chosen);
    EXPECT_EQ(sys::ProfileRead(pro, "Fixture Module", "Append.Log File"), "yes");

    // This profile has the name key only; restoring and saving it must leave no Append key.
    WriteFile(pro, "[Fixture Module]\nLogFile.Log File=" + chosen + "\n");
    session->shell->RestorePreviousSettings(FALSE);
    session->shell->SaveCurrentSettings(FALSE);
    EXPECT_EQ(sys::ProfileRead(pro, "Fixture Module", "Append.Log File"), std::nullopt);
}

TEST_F(FileLogDestination, ASettingsFileWithoutTheAppendKeySelectsOverwrite) {
    auto session = Start("Append.Log File=yes\n");
    Run(*session, {kPassingRow});
    const std::string pro = home.File("plain.pro");
    WriteFile(pro, "[Fixture Module]\nSearch=anything\n");
    // Restoring a settings file that lacks the Append key switches an append-mode destination back
    // to overwrite, so the two later runs leave one header.
    session->shell->SetSettingsFile(pro);
    session->shell->RestorePreviousSettings(FALSE);
    Run(*session, {kPassingRow});
    Run(*session, {kPassingRow});
    EXPECT_EQ(Count(ReadFile(home.DefaultLog()), "Start Tests:"), 1u);
}

TEST_F(FileLogDestination, ALogFileInAMissingDirectoryIsSkippedAndNothingIsWrittenElsewhere) {
    const std::string missing = home.File("missing/sub/run.log");
    auto session = Start("LogFile.Log File=" + missing + "\n");
    // Taken before the run, so anything the run creates shows as a difference.
    const auto before = Listing(home.Path());
    Run(*session, {kPassingRow, kFailingRow});
    // Both cases still run when the log file can't open.
    EXPECT_EQ(Fixture().ran, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Recorder::Instance().Texts(SORREL_LOG_END_RUN).size(), 1u) << "the other destinations still log";
    EXPECT_EQ(Listing(home.Path()), before);
    EXPECT_FALSE(fs::exists(home.File("missing")));
    EXPECT_FALSE(fs::exists(home.DefaultLog()));
    // The bare file name must not be tried in the working directory either.
    EXPECT_FALSE(fs::exists(fs::current_path() / "run.log"));
}

// A log file name from a settings file can't make the writes (or Overwrite's
// emptying) land anywhere but in a regular file of that name.
struct UnsafeLogFile {
    const char* name;
    // Builds the file system object in the scratch home and returns the name to log to.
    std::function<std::string(const ScratchHome&)> make;  // makes it, returns the name to log to
    const char* reason;
};

// Each instance is named by its case's name field, the last argument below.
class UnsafeLogFiles : public FileLogDestination, public ::testing::WithParamInterface<UnsafeLogFile> {};

TEST_P(UnsafeLogFiles, AreRefusedWithALineInTheLogAndOnStandardError) {
    const UnsafeLogFile& c = GetParam();
    // A file whose contents must survive the run.
    WriteFile(home.File("thesis.txt"), "years of work\n");
    const std::string name = c.make(home);
    auto session = Start("LogFile.Log File=" + name + "\n");
    testing::internal::CaptureStderr();
    Run(*session, {kPassingRow});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Fixture().ran, std::vector<std::string>{"1"});
    EXPECT_EQ(ReadFile(home.File("thesis.txt")), "years of work\n");
    EXPECT_FALSE(fs::exists(home.File("made.txt")));
    // The refusal names the file and the reason; standard error gets it with the "sorrel: "
    // prefix, and the raw log record gets it with CR LF.
    const std::string line = "Error: log file \"" + name + "\" not opened: " + c.reason + ".";
    EXPECT_NE(err.find("sorrel: " + line), std::string::npos) << err;
    const auto raw = Recorder::Instance().Texts(SORREL_LOG_RAW);
    EXPECT_NE(std::find(raw.begin(), raw.end(), line + "\r\n"), raw.end());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsafeLogFiles,
    ::testing::Values(
        UnsafeLogFile{"LinkToAFile",
                      [](const ScratchHome& h) {
                          // A link to an existing file, which writing through would change.
                          fs::create_symlink(h.File("thesis.txt"), h.File("run.log"));
                          return h.File("run.log");
                      },
                      "it is a symbolic link"},
        UnsafeLogFile{"DanglingLink",
                      [](const ScratchHome& h) {
                          // A link to a missing file, which opening through would create.
                          fs::create_symlink(h.File("made.txt"), h.File("run.log"));
                          return h.File("run.log");
                      },
                      "it is a symbolic link"},
        UnsafeLogFile{"Fifo",
                      [](const ScratchHome& h) {
                          ::mkfifo(h.File("run.log").c_str(), 0600);
                          // A fifo, which opening for writing could block on.
                          return h.File("run.log");
                      },
                      "it is not a regular file"},
        UnsafeLogFile{"Directory", [](const ScratchHome& h) { return h.Path(); }, "Is a directory"},
        UnsafeLogFile{"Device", [](const ScratchHome&) { return std::string("/dev/null"); },
                      "it is not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
