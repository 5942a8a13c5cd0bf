/*
 * Implements the terminal progress line declared in the header. Start records the total and the
 * start time, each Case advances the count and, only on a terminal, redraws one line built by the
 * static Line, and Finish erases that line. Every draw is a carriage return plus
 * erase-to-end-of-line followed by the text. m_shown records whether a non-empty line is on
 * screen, so Finish writes only when there is something to clear.
 */
#include "harness/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace harness {

namespace {

// "0:42", "12:05", "1:02:03".
std::string Duration(RunProgress::Clock::duration span) {
    // Negative spans count as 0. For example, 725 s gives "12:05" and 3723 s gives "1:02:03".
    long seconds = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(span).count());
    if (seconds < 0) seconds = 0;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return text;
}

}  // namespace

// Whether to draw is decided once, here, from isatty.
RunProgress::RunProgress(int fd) : m_fd(fd), m_terminal(::isatty(fd) == 1) {}

void RunProgress::Start(std::size_t total, Clock::time_point now) {
    m_total = total;
    m_number = 0;
    m_start = now;
}

void RunProgress::Case(const std::string& fullName, Clock::time_point now) {
    ++m_number;
    if (!m_terminal) return;
    winsize size{};
    // Width comes from the terminal's column count. It falls back to 80 when the ioctl fails or
    // reports 0 columns.
    const std::size_t width = ::ioctl(m_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    Draw(Line(m_number, m_total, fullName, now - m_start, width));
}

void RunProgress::Finish() {
    if (m_shown) Draw("");
    m_shown = false;
}

std::string RunProgress::Line(std::size_t number, std::size_t total, const std::string& fullName,
                              Clock::duration elapsed, std::size_t width) {
    const std::size_t cut = fullName.rfind('\\');
    // Only the text after the last backslash is shown: "Suite\\Group\\Case" shows "Case".
    const std::string name = cut == std::string::npos ? fullName : fullName.substr(cut + 1);
    std::string line = "case " + std::to_string(number);
    if (total != 0) line += " of " + std::to_string(total);
    line += ": " + name + " | " + Duration(elapsed) + " elapsed";
    // An estimate needs a known total and at least one finished case. number - 1 cases are done,
    // and the current one counts as left. For example, case 5 of 20 after 80 s gives 80 / 4 × 16 =
    // 320 s, shown as "about 5:20 left".
    if (total != 0 && number > 1 && number <= total) {
        const auto done = static_cast<Clock::rep>(number - 1);
        const auto left = static_cast<Clock::rep>(total - number + 1);
        line += ", about " + Duration(Clock::duration(elapsed.count() / done * left)) + " left";
    }
    // A line wider than the terminal would wrap, and the next redraw could not clear it.
    if (width > 1 && line.size() > width - 1) line.resize(width - 1);
    return line;
}

void RunProgress::Draw(const std::string& text) {
    // "\r" returns to column 0 and "\033[K" erases to the end of the line, so a shorter line
    // leaves none of the previous one behind.
    const std::string out = "\r\033[K" + text;
    // Loops over partial writes and retries calls interrupted by a signal (EINTR).
    for (std::size_t done = 0; done < out.size();) {
        const ssize_t n = ::write(m_fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // progress is a courtesy: a failing terminal is left alone
        done += static_cast<std::size_t>(n);
    }
    m_shown = !text.empty();
}

}  // namespace harness
