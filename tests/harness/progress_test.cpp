// The run's progress line on a terminal: what it says, and that it is drawn on a
// terminal only and cleared when the run ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "fixture.h"
#include "harness/progress.h"

namespace {

using harness::RunProgress;
using namespace std::chrono_literals;

// One row of the line table: the case number, the total (0 when unknown, which drops the "of N"
// part and the estimate), the elapsed time, the terminal width and the exact line expected.
struct LineCase {
    const char* name;
    std::size_t number;
    std::size_t total;
    RunProgress::Clock::duration elapsed;
    std::size_t width;
    std::string expected;
};

// Lets gtest name a failing row by its name field instead of dumping the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ProgressLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ProgressLine, SaysWhereTheRunIsAndWhatRemains) {
    const LineCase& c = GetParam();
    // Only the last backslash-separated part of the case path, "Play a sound", appears in the
    // line.
    EXPECT_EQ(RunProgress::Line(c.number, c.total, "Root\\Group\\Play a sound", c.elapsed, c.width), c.expected);
}

// Worked numbers: case 4 of 11 at 30 s means 3 cases done at 10 s each and 8 left, so 80 s or
// 1:20; case 2 of 3 at 3723 s means one case of 1:02:03 done and 2 left, 7446 s or 2:04:06. With
// width 20 the expected text is 19 characters long.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLine,
    ::testing::Values(
        LineCase{"FirstCaseHasNoEstimate", 1, 90, 0s, 200, "case 1 of 90: Play a sound | 0:00 elapsed"},
        // 3 cases took 30 s: 10 s each, 8 left (this one included).
        LineCase{"MeanOfTheCasesDone", 4, 11, 30s, 200, "case 4 of 11: Play a sound | 0:30 elapsed, about 1:20 left"},
        LineCase{"Hours", 2, 3, 3723s, 200, "case 2 of 3: Play a sound | 1:02:03 elapsed, about 2:04:06 left"},
        LineCase{"UnknownTotal", 7, 0, 65s, 200, "case 7: Play a sound | 1:05 elapsed"},
        LineCase{"CutToTheTerminal", 4, 11, 30s, 20, "case 4 of 11: Play "}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A pseudo-terminal that passes bytes as written; Read takes what has arrived.
class Terminal {
public:
    // Opens a pseudo-terminal pair; if any step fails side_ stays -1 and Open reports false. Raw
    // mode keeps the line discipline from turning \n into \r\n or echoing input, and the
    // non-blocking master lets Read return instead of waiting for more.
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        side_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode{};
        ::tcgetattr(side_, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(side_, TCSANOW, &mode);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~Terminal() {
        if (side_ >= 0) ::close(side_);
        if (master_ >= 0) ::close(master_);
    }
    bool Open() const { return side_ >= 0; }
    int Fd() const { return side_; }
    std::string Read() const;

private:
    int master_ = -1;
    int side_ = -1;
};

// Reads until read returns 0 or fails; on a non-blocking descriptor with nothing left it fails
// with EAGAIN, which ends the loop, so fd must be non-blocking or this call waits.
std::string ReadAvailable(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

TEST(Progress, IsDrawnOnATerminalOnlyAndClearedAtTheEnd) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
    {
        // A pipe is not a terminal, so the progress object must write nothing at all to it.
        RunProgress progress(pipeEnds[1]);
        progress.Start(2, RunProgress::Clock::time_point{});
        progress.Case("A\\one", RunProgress::Clock::time_point{});
        progress.Finish();
    }
    EXPECT_EQ(ReadAvailable(pipeEnds[0]), "") << "nothing on a pipe";
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    Terminal terminal;
    ASSERT_TRUE(terminal.Open());
    {
        RunProgress progress(terminal.Fd());
        const RunProgress::Clock::time_point start{};
        progress.Start(2, start);
        progress.Case("A\\one", start);
        // Five seconds after the start, one case has taken 5 s and one is left, which gives "about
        // 0:05 left".
        progress.Case("A\\two", start + 5s);
        progress.Finish();
    }
    const std::string shown = terminal.Read();
    EXPECT_EQ(shown,
              "\r\033[Kcase 1 of 2: one | 0:00 elapsed"
              "\r\033[Kcase 2 of 2: two | 0:05 elapsed, about 0:05 left"
              "\r\033[K");
}

std::string Terminal::Read() const { return ReadAvailable(master_); }

// Two passes over the two automated cases give 4 starts in all, so every line must say "of 4" and
// no "case 5" may appear.
TEST(Progress, ARunCountsTheCasesItWillStartOncePerPass) {
    ScratchHome home;
    Fixture().Reset();
    Terminal terminal;
    ASSERT_TRUE(terminal.Open());
    {
        HarnessSession session;
        ASSERT_TRUE(session.Start());
        session.shell->SetFlags(SF_QUIET | SF_AUTOMATED);
        session.shell->ClearFlags(SF_MANUAL);  // the manual case is not started
        session.shell->SetRunCount(2);
        session.shell->Selection() = {kPassingRow, kManualRow, kFailingRow};
        // stderr points at the terminal only for the run and is then restored from the saved
        // duplicate, so later output reaches the original stderr again.
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(terminal.Fd(), STDERR_FILENO);
        session.Command(IDM_DORUN);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        session.shell->EndFilter();
        session.shell->EndLog();
    }
    Fixture().Reset();
    const std::string shown = terminal.Read();
    for (const char* line : {"\r\033[Kcase 1 of 4: Passing case | ", "\r\033[Kcase 2 of 4: Failing case | ",
                             "\r\033[Kcase 3 of 4: Passing case | ", "\r\033[Kcase 4 of 4: Failing case | "})
        EXPECT_NE(shown.find(line), std::string::npos) << line << " in " << shown;
    EXPECT_EQ(shown.find("case 5"), std::string::npos);
    // The last 4 bytes are carriage return, escape, '[' and 'K'; the size check keeps substr in
    // range when the output is shorter than that.
    EXPECT_EQ(shown.substr(shown.size() >= 4 ? shown.size() - 4 : 0), "\r\033[K") << "cleared when the run ends";
}

}  // namespace
