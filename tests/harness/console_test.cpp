// The console log type: what an unattended run shows on standard output, and that
// colour appears on a terminal only.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "fixture.h"
#include "sys/library.h"

namespace {

// Standard output goes to another descriptor until Restore (or the end of scope).
class RedirectedStdout {
public:
    // Flushing first sends anything stdio still buffers to the old destination, not the new one.
    explicit RedirectedStdout(int target) {
        std::fflush(stdout);
        // The duplicate keeps the original output open so Restore can put it back.
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(target, STDOUT_FILENO);
    }
    ~RedirectedStdout() { Restore(); }
    // Flushes again so text written while redirected reaches the target before the switch back.
    // Setting saved_ to -1 turns a second call, such as the destructor's after an explicit
    // Restore, into nothing.
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

private:
    int saved_ = -1;
};

// Time stamps such as "Fri Dec 11 19:48:53 2026" read as TIME.
std::string WithoutTimes(std::string text) {
    // 24 characters; each position is a character class, or a literal for the blanks and colons.
    static const std::string shape = "Aaa Aaa 00 00:00:00 0000";  // A upper, a lower, 0 digit
    // The loop below keeps at + 24 within the text, so no index runs past its end.
    auto fits = [&](std::size_t at) {
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[at + i]);
            const bool ok = shape[i] == 'A'   ? std::isupper(c) != 0
                            : shape[i] == 'a' ? std::islower(c) != 0
                            : shape[i] == '0' ? std::isdigit(c) != 0
                                              : c == static_cast<unsigned char>(shape[i]);
            if (!ok) return false;
        }
        return true;
    };
    // A replacement shortens the text by 20 characters. The bound is recomputed on each pass, and
    // scanning goes on from the same position over the shortened text. Traced: "[Fri Dec 11
    // 19:48:53 2026]" becomes "[TIME]".
    for (std::size_t at = 0; at + shape.size() <= text.size(); ++at)
        if (fits(at)) text.replace(at, shape.size(), "TIME");
    return text;
}

struct Session : HarnessSession {
    using HarnessSession::HarnessSession;
    // Runs before HarnessSession's own destructor, so filtering and logging end while the base
    // part is still whole.
    ~Session() {
        shell->EndFilter();
        shell->EndLog();
    }
};

// Installed without a level the console shows what a person reads (a call that
// failed only when it explains something); with one, every line that level lets
// through.
struct ViewCase {
    const char* name;
    const char* specification;
    // The level the installed console destination must report; both cases expect 10.
    DWORD level;
    std::string caseLines;         // what the passing case's raw lines show as
    std::string failingCaseLines;  // what the failing case's raw lines show as
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class ConsoleRun : public ::testing::TestWithParam<ViewCase> {};

// The output goes to a file, not a terminal, so no colour codes may appear, and both the console's
// view and the log file are checked after one run.
TEST_P(ConsoleRun, AnUnattendedRunShowsPlainLinesOnStandardOutput) {
    const ViewCase& c = GetParam();
    ScratchHome home;
    Fixture().Reset();
    // Case "2" is the failing row and logs one failed-call line. Every other case passes after
    // logging a mix of lines, some of which the default view shows and some it hides.
    Fixture().body = [](const std::string& id) {
        if (id == "2") {
            g_IShell->Log(4, "IKavra::CreateSoundBuffer failed: KAVRAERR_ALLOCATED (0x8878000a)");
            return DWORD{TPR_FAIL};
        }
        g_IShell->Log(1, "hello\nworld");
        g_IShell->Log(4, "FAIL: wrong\n  --- FAIL banner ---\nFAILED as expected");
        g_IShell->Log(1, "WARNING: no cable");
        g_IShell->Log(4, "tKavraCreate failed: KAVRAERR_ALLOCATED (0x8878000a)");
        g_IShell->Log(4, "tKavraCreate returned KAVRAERR_ALLOCATED (0x8878000a)");
        g_IShell->Log(1, "Evidence (recording): recording /tmp/a.wav, spectrum /tmp/a.png");
        g_IShell->Log(4, "IKavra3DListener::SetOrientation failed: KAVRAERR_INVALIDPARAM (0x80070057)");
        return DWORD{TPR_PASS};
    };
    const std::string path = home.File("stdout.txt");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<std::string> names;
    // type starts at 99, so if the run never reached the console the check against 0 fails.
    DWORD level = 0, type = 99;
    {
        RedirectedStdout redirect(fd);
        Session session(std::string("/L \"") + c.specification + "\"");
        bool started = session.Start();
        if (started) {
            session.shell->SetFlags(SF_QUIET);
            session.shell->Selection() = {kPassingRow, kFailingRow};
            session.Command(IDM_DORUN);
            // The test takes the console to be the third destination the shell lists.
            const LogDestination& console = *std::next(session.shell->Destinations().begin(), 2);
            names = {console.name};
            level = console.level;
            type = console.logType;
        }
        // Restored before ASSERT_TRUE, so a failed start is reported on the real standard output
        // and not in the file.
        redirect.Restore();
        ASSERT_TRUE(started);
    }
    ::close(fd);
    Fixture().Reset();
    EXPECT_EQ(names, std::vector<std::string>{"Console"});
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(type, 0u);

    // Time stamps differ on every run, so they are reduced to TIME before any comparison.
    const std::string out = WithoutTimes(ReadFile(path));
    const std::string opening =
        "Start Tests:Fixture Module:[TIME]\n"
        "\n"
        "Start Case: ID 16.4:1 : Fixture Root\\Automatic\\Passing case:[TIME]\n" +
        c.caseLines +
        "End Case: ID 16.4:1 : PASS : Fixture Root\\Automatic\\Passing case : [TIME]\n"
        "\n"
        "Start Case: ID 16.4:2 : Fixture Root\\Automatic\\Failing case:[TIME]\n" +
        c.failingCaseLines +
        "End Case: ID 16.4:2 : FAIL : Fixture Root\\Automatic\\Failing case : [TIME]\n"
        "\n";
    // Only the start and end of the output are compared exactly; the configuration block contains
    // the machine's name, so it is only searched for.
    EXPECT_EQ(out.substr(0, opening.size()), opening);
    EXPECT_NE(out.find("Configuration:\nApplication Name = Fixture Module\nMachine Name = "), std::string::npos);
    EXPECT_NE(out.find("\nStatus: FAIL\n"), std::string::npos);
    const std::string closing = "End Tests:Fixture Module:FAIL:[TIME]\n";
    ASSERT_GE(out.size(), closing.size());
    EXPECT_EQ(out.substr(out.size() - closing.size()), closing);
    // Console lines end in LF alone, while the log file keeps CR LF.
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_EQ(out.find('\033'), std::string::npos) << "no colour when not on a terminal";

    // The log file keeps every line whatever the console shows.
    const std::string log = ReadFile(home.DefaultLog());
    // The log file keeps the four-space indent and CR LF, and it includes lines that the default
    // console view hides.
    EXPECT_NE(log.find("    hello\r\n    world\r\n"), std::string::npos);
    EXPECT_NE(log.find("    FAILED as expected\r\n"), std::string::npos);
    EXPECT_NE(log.find("    IKavra3DListener::SetOrientation failed: KAVRAERR_INVALIDPARAM (0x80070057)\r\n"),
              std::string::npos);
}

// In the default view the passing case shows the FAIL line and its banner, the warning, the
// tKavraCreate failed-call line and the evidence line. It hides plain text, "FAILED as expected",
// the "returned" line and the SetOrientation failure. With "console,0,10" every line appears. Each
// line of a multi-line text gets the same four-space indent.
INSTANTIATE_TEST_SUITE_P(
    Views, ConsoleRun,
    ::testing::Values(ViewCase{"DefaultLevelShowsWhatAPersonReads", "console", 10,
                               "    FAIL: wrong\n"
                               "      --- FAIL banner ---\n"
                               "    WARNING: no cable\n"
                               "    tKavraCreate failed: KAVRAERR_ALLOCATED (0x8878000a)\n"
                               "    Evidence (recording): recording /tmp/a.wav, spectrum /tmp/a.png\n",
                               "    IKavra::CreateSoundBuffer failed: KAVRAERR_ALLOCATED (0x8878000a)\n"},
                      ViewCase{"AGivenLevelShowsEveryLine", "console,0,10", 10,
                               "    hello\n"
                               "    world\n"
                               "    FAIL: wrong\n"
                               "      --- FAIL banner ---\n"
                               "    FAILED as expected\n"
                               "    WARNING: no cable\n"
                               "    tKavraCreate failed: KAVRAERR_ALLOCATED (0x8878000a)\n"
                               "    tKavraCreate returned KAVRAERR_ALLOCATED (0x8878000a)\n"
                               "    Evidence (recording): recording /tmp/a.wav, spectrum /tmp/a.png\n"
                               "    IKavra3DListener::SetOrientation failed: KAVRAERR_INVALIDPARAM (0x80070057)\n",
                               "    IKavra::CreateSoundBuffer failed: KAVRAERR_ALLOCATED (0x8878000a)\n"}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// The console's procedure driven by hand, the way the harness calls it.
std::string Drive(SorrelLogProc procedure) {
    // Filled by the procedure at install and passed back as the second argument of every later
    // call.
    uintptr_t word = 0;
    SorrelInfoBlock block{};
    block.ownName = "Console";
    if (procedure(SORREL_LOG_INSTALL, reinterpret_cast<uintptr_t>(&word), reinterpret_cast<uintptr_t>(&block), 0) != 0)
        return "refused";
    // Texts arrive without their final CR LF: the console does not ask for it.
    char endCase[] = "End Case: ID 1:7 : FAIL : Root\\Case : [Fri Dec 11 19:48:53 2026]\r\n";
    char endRun[] = "End Tests:Module:PASS:[Fri Dec 11 19:48:53 2026]";
    char status[] = "\r\nStatus: PENDING\r\n";
    char raw[] = "FAIL: not a result, just text";
    // One record carries both end texts in turn; the result travels separately as TPR_FAIL or
    // TPR_PASS.
    logrecord_tag record{};
    record.szText = endCase;
    procedure(SORREL_LOG_END_CASE, word, TPR_FAIL, reinterpret_cast<intptr_t>(&record));
    record.szText = endRun;
    procedure(SORREL_LOG_END_RUN, word, TPR_PASS, reinterpret_cast<intptr_t>(&record));
    // A summary and a raw line are passed as a bare pointer in the third argument, not inside a
    // record.
    procedure(SORREL_LOG_SUMMARY, word, reinterpret_cast<uintptr_t>(status), 0);
    procedure(SORREL_LOG_RAW, word, reinterpret_cast<uintptr_t>(raw), 0);
    procedure(SORREL_LOG_END, word, reinterpret_cast<uintptr_t>(&block), 0);
    return "";
}

// Stops at end of file, or at -1 when a non-blocking descriptor has nothing waiting. Everything
// was written before reading starts, so it must already sit in the pipe's or the terminal's
// buffer.
std::string ReadAvailable(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

// Raw lines the console installed without a level shows, and near misses it hides.
struct RawLine {
    const char* name;
    const char* text;
    // Whether the console prints the text followed by one LF, or prints nothing.
    bool shown;
};

void PrintTo(const RawLine& line, std::ostream* os) { *os << line.name; }

class ConsoleForAPerson : public ::testing::TestWithParam<RawLine> {};

// Loads the console library directly and installs it as "/L console" would, without a level, to
// see what happens to one raw line.
TEST_P(ConsoleForAPerson, ShowsARawLineOnlyWhenAPersonReadsIt) {
    const RawLine& line = GetParam();
    sys::Library library;
    ASSERT_TRUE(library.Open("console"));
    auto entry = reinterpret_cast<SorrelTypeProc>(library.Symbol("LogTypeProc"));
    ASSERT_NE(entry, nullptr);
    // As the harness installs "/L console": it asks for the default level, then the procedure.
    entry(SORREL_TYPE_LEVEL, nullptr);
    auto procedure = reinterpret_cast<SorrelLogProc>(entry(SORREL_TYPE_PROCEDURE, nullptr));
    ASSERT_NE(procedure, nullptr);

    int pipeEnds[2];
    // Non-blocking, so ReadAvailable returns once the pipe is drained. The write end is closed
    // before reading, so read also sees end of file.
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
    intptr_t refused = 0;
    {
        RedirectedStdout redirect(pipeEnds[1]);
        uintptr_t word = 0;
        SorrelInfoBlock block{};
        block.ownName = "Console";
        refused = procedure(SORREL_LOG_INSTALL, reinterpret_cast<uintptr_t>(&word),
                            reinterpret_cast<uintptr_t>(&block), 0);
        if (refused == 0) {
            // A writable copy, because the procedure receives the text as a bare address.
            std::string text = line.text;
            procedure(SORREL_LOG_RAW, word, reinterpret_cast<uintptr_t>(text.data()), 0);
            procedure(SORREL_LOG_END, word, reinterpret_cast<uintptr_t>(&block), 0);
        }
    }
    ::close(pipeEnds[1]);
    const std::string shown = ReadAvailable(pipeEnds[0]);
    ::close(pipeEnds[0]);
    // Checked only after stdout is restored and both ends are closed, so an early return leaves no
    // descriptor open.
    ASSERT_EQ(refused, 0);
    EXPECT_EQ(shown, line.shown ? std::string(line.text) + "\n" : std::string());
}

// Shown lines start with "FAIL:", "NOT IMPL:", "PENDING:" or "Error: " with its space, or are the
// FAIL banner. A whole line of the form Name failed: STATUS (0x and eight hex digits) is shown,
// with Name one word or Class::Method. So is "Evidence (what)" followed by ":" or " not kept".
// Leading blanks are allowed. Text after the code, a short code, a missing status, prose before
// the name, ":::" or an empty "()" hides the line.
INSTANTIATE_TEST_SUITE_P(
    RawLines, ConsoleForAPerson,
    ::testing::Values(
        RawLine{"FailLine", "FAIL: wrong", true},
        RawLine{"FailBanner", "------------- FAIL --------------", true},
        RawLine{"NotImplLine", "NOT IMPL: hardware 3D", true},
        RawLine{"PendingLine", "PENDING: the operator did not answer", true},
        RawLine{"WordThatStartsWithFail", "FAILED as expected", false},
        // The wrapper's line saying why a call failed.
        RawLine{"FailedCall", "tKavraCreate failed: KAVRAERR_ALLOCATED (0x8878000a)", true},
        RawLine{"FailedMethod", "IKavraBuffer::Play failed: KAVRAERR_INVALIDCALL (0x88780032)", true},
        RawLine{"FailedWithUnknownStatus",
                "IKavraCapture::CreateCaptureBuffer failed: An Unknown Error Code (0x80000001)", true},
        RawLine{"IndentedFailedCall", "      IKavra::Compact failed: KAVRAERR_GENERIC (0x80004005)", true},
        RawLine{"CallReturned", "tKavraCreate returned KAVRAERR_ALLOCATED (0x8878000a)", false},
        RawLine{"FailedWithoutCode", "tKavraCreate failed: KAVRAERR_ALLOCATED", false},
        RawLine{"FailedWithShortCode", "tKavraCreate failed: KAVRAERR_ALLOCATED (0x8878)", false},
        RawLine{"FailedThenMore", "tKavraCreate failed: KAVRAERR_ALLOCATED (0x8878000a), retrying", false},
        RawLine{"FailedWithoutStatusName", "tKavraCreate failed:  (0x8878000a)", false},
        RawLine{"FailedInProse", "the device failed: KAVRAERR_GENERIC (0x80004005)", false},
        RawLine{"FailedWithReason", "Opening the mixer failed: no such control", false},
        RawLine{"CallWithBrokenScope", "IKavra:::Compact failed: KAVRAERR_GENERIC (0x80004005)", false},
        // The line naming a failed case's evidence.
        RawLine{"EvidenceKept",
                "Evidence (hardware buffer): recording /log/loopback-1.wav, spectrum /log/loopback-1.png", true},
        RawLine{"EvidenceNotKept", "Evidence (recording) not kept: the program runs without a log file", true},
        RawLine{"IndentedEvidence", "    Evidence (clipping): recording /log/loopback-2.wav, spectrum not written: x",
                true},
        RawLine{"EvidenceInProse", "No Evidence (recording): recording /log/a.wav", false},
        RawLine{"EvidenceWithoutWhat", "Evidence (): recording /log/a.wav", false},
        RawLine{"EvidenceUnclosed", "Evidence (recording: recording /log/a.wav", false},
        RawLine{"EvidenceThenOther", "Evidence (recording) was looked at", false},
        RawLine{"EvidenceWithoutParenthesis", "Evidence: recording /log/a.wav", false},
        // The program's own problems.
        RawLine{"ProgramError", "Error: log file \"/home/s/sorrel.log\" not fully written: No space left on device.",
                true},
        RawLine{"ErrorInProse", "Error rate within bounds", false},
        RawLine{"ErrorWithoutSpace", "Error:1", false}),
    [](const ::testing::TestParamInfo<RawLine>& info) { return std::string(info.param.name); });

// The same texts are driven twice: once into a pipe, where they stay plain, and once into a
// terminal, where the result words get colour.
TEST(Console, ColourMarksResultsOnlyOnATerminal) {
    sys::Library library;
    ASSERT_TRUE(library.Open("console"));
    auto entry = reinterpret_cast<SorrelTypeProc>(library.Symbol("LogTypeProc"));
    ASSERT_NE(entry, nullptr);
    char name[512] = {};
    entry(SORREL_TYPE_NAME, name);
    EXPECT_STREQ(name, "Console");
    EXPECT_EQ(entry(SORREL_TYPE_NUMBER, nullptr), 0);
    auto procedure = reinterpret_cast<SorrelLogProc>(entry(SORREL_TYPE_PROCEDURE, nullptr));
    ASSERT_NE(procedure, nullptr);
    EXPECT_EQ(procedure(SORREL_LOG_CAPS, 0, 0, 0), 0) << "texts come without their final line end";

    // A CR LF inside a text becomes LF, and the console adds one LF after each text. So
    // "...2026]\r\n" ends in two LFs, and "\r\nStatus: PENDING\r\n" becomes "\nStatus:
    // PENDING\n\n".
    const std::string plain = "End Case: ID 1:7 : FAIL : Root\\Case : [Fri Dec 11 19:48:53 2026]\n\n"
                              "End Tests:Module:PASS:[Fri Dec 11 19:48:53 2026]\n"
                              "\nStatus: PENDING\n\n"
                              "FAIL: not a result, just text\n";

    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
    std::string refused;
    {
        RedirectedStdout redirect(pipeEnds[1]);
        refused = Drive(procedure);
    }
    ::close(pipeEnds[1]);
    EXPECT_EQ(refused, "");
    EXPECT_EQ(ReadAvailable(pipeEnds[0]), plain);
    ::close(pipeEnds[0]);

    // The console writes to the terminal end of this pseudo-terminal pair as its stdout, and the
    // test reads what arrived from the master end.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    termios mode{};
    ::tcgetattr(terminal, &mode);
    ::cfmakeraw(&mode);  // the bytes as written, without "\n" turned into "\r\n"
    ::tcsetattr(terminal, TCSANOW, &mode);
    {
        RedirectedStdout redirect(terminal);
        refused = Drive(procedure);
    }
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    const std::string coloured = ReadAvailable(master);
    ::close(terminal);
    ::close(master);
    EXPECT_EQ(refused, "");
    // Only the result word in End Case, End Tests and Status is coloured: red FAIL, green PASS and
    // yellow PENDING, each followed by a reset. The raw "FAIL:" line stays plain.
    const std::string expected = "End Case: ID 1:7 : \033[31mFAIL\033[0m : Root\\Case : [Fri Dec 11 19:48:53 2026]\n\n"
                                 "End Tests:Module:\033[32mPASS\033[0m:[Fri Dec 11 19:48:53 2026]\n"
                                 "\nStatus: \033[33mPENDING\033[0m\n\n"
                                 "FAIL: not a result, just text\n";
    EXPECT_EQ(coloured, expected);
}

// Writing to a pipe whose read end is closed fails with EPIPE and raises SIGPIPE; the console must
// get through its whole sequence all the same.
TEST(Console, AReaderThatWentAwayEndsTheOutputNotTheProgram) {
    sys::Library library;
    ASSERT_TRUE(library.Open("console"));
    auto entry = reinterpret_cast<SorrelTypeProc>(library.Symbol("LogTypeProc"));
    ASSERT_NE(entry, nullptr);
    auto procedure = reinterpret_cast<SorrelLogProc>(entry(SORREL_TYPE_PROCEDURE, nullptr));
    ASSERT_NE(procedure, nullptr);

    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    ::close(pipeEnds[0]);  // `sorrel | head` after head has quit
    std::string refused;
    {
        RedirectedStdout redirect(pipeEnds[1]);
        refused = Drive(procedure);  // the process dies here if SIGPIPE gets through
    }
    ::close(pipeEnds[1]);
    EXPECT_EQ(refused, "");
    // A SIGPIPE that was blocked rather than ignored would stay in the pending set, so an empty
    // set shows the console left none behind.
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE left to strike later";
}

}  // namespace
