#pragma once
// The run's progress on standard error while it goes, when that is a terminal: one
// line, redrawn at the start of each case, with the case's number of the run's total,
// its name, the time since the run started and an estimate of what remains (the
// mean time of the cases done so far times the cases left). Wall time, not the
// test clock: it is what the person at the terminal waits.
#include <chrono>
#include <cstddef>
#include <string>

namespace harness {

class RunProgress {
public:
    using Clock = std::chrono::steady_clock;

    // Draws on `fd` only when it is a terminal.
    explicit RunProgress(int fd);

    // `total` 0: not known in advance (stress runs); no estimate then.
    void Start(std::size_t total, Clock::time_point now);
    void Case(const std::string& fullName, Clock::time_point now);
    // Clears the line.
    void Finish();

    // The line for case `number` of `total`, cut to `width` columns.
    static std::string Line(std::size_t number, std::size_t total, const std::string& fullName,
                            Clock::duration elapsed, std::size_t width);

private:
    void Draw(const std::string& text);

    int m_fd;
    bool m_terminal;
    bool m_shown = false;
    std::size_t m_total = 0;
    std::size_t m_number = 0;
    Clock::time_point m_start{};
};

}  // namespace harness
