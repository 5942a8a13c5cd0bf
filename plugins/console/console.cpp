// The console log type: shows the log on standard output so that unattended runs
// can be followed as they go. Lines end in "\n"; results are coloured only when
// standard output is a terminal, so redirected logs stay plain text.
//
// Installed without a level (/L "console") it shows what a person reads: every
// record (start and verdict of each case, start and end of the run), the
// configuration blocks and summaries, and of the raw lines only those that say
// FAIL, WARNING, NOT IMPL or PENDING, the program's "Error: " lines, the lines naming a failed case's evidence
// ("Evidence (<what>): ..." or "Evidence (<what>) not kept: ...") and the wrapper's
// lines saying why a call failed ("<call> failed: <status name> (0x<8 hex digits>)"),
// these within a case only when one of the other lines follows them or the case does
// not pass (personlines.h); the log file keeps every line. Given a level
// (/L "console,0,10") it shows every line that level lets through.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "plugins/console/personlines.h"
#include "plugins/destination.h"

namespace {

constexpr const char* kGreen = "\033[32m";
constexpr const char* kRed = "\033[31m";
constexpr const char* kYellow = "\033[33m";
constexpr const char* kPlain = "\033[0m";

const char* ResultWord(uintptr_t code) {
    static const char* const words[] = {"PASS", "FAIL", "ABORTED", "NOT IMPL", "PENDING"};
    return code < 5 ? words[code] : "FAIL";
}

const char* ColourOf(const std::string& word) {
    if (word == "PASS") return kGreen;
    if (word == "PENDING" || word == "NOT IMPL") return kYellow;
    return kRed;
}

// The harness's CR LF line ends become "\n"; the text arrives without its final line end.
std::string Lines(const char* text) {
    std::string out;
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        if (p[0] == '\r' && p[1] == '\n') continue;
        out += *p;
    }
    out += '\n';
    return out;
}

// Wraps the occurrence of `word` found at `at` (npos: none) in its colour.
void Colour(std::string& text, std::size_t at, const std::string& word) {
    if (at == std::string::npos) return;
    text.insert(at + word.size(), kPlain);
    text.insert(at, ColourOf(word));
}

// "End Case: ID 16.4:1 : PASS : name : [time]" or "End Case: name : PASS : [time]".
void ColourEndCase(std::string& text, const std::string& word) {
    const std::string field = " : " + word + " : ";
    std::size_t at = text.rfind(field + "[");
    if (at == std::string::npos) at = text.find(field);
    Colour(text, at == std::string::npos ? at : at + 3, word);
}

// "End Tests:module:PASS:[time]".
void ColourEndRun(std::string& text, const std::string& word) {
    std::size_t at = text.rfind(":" + word + ":[");
    Colour(text, at == std::string::npos ? at : at + 1, word);
}

// The statistics end with a "Status: PASS" line.
void ColourStatusLine(std::string& text) {
    const std::string label = "Status: ";
    std::size_t at = text.find(label);
    if (at == std::string::npos || (at != 0 && text[at - 1] != '\n')) return;
    for (const char* word : {"PASS", "FAIL", "ABORTED", "PENDING"}) {
        if (text.compare(at + label.size(), std::strlen(word), word) == 0) {
            Colour(text, at + label.size(), word);
            return;
        }
    }
}

std::string ConfigurationBlock(const char* title, const char* list) {
    std::string out = title != nullptr ? title : "Configuration:";
    out += '\n';
    for (const sorrel::NameValue& pair : sorrel::ParsePairList(list, sorrel::PairListEnd::EmptyName)) {
        out += pair.name;
        out += " = ";
        out += pair.value;
        out += '\n';
    }
    out += '\n';
    return out;
}

// Writes to standard output; a reader that went away (`sorrel | head`) stops the
// console, not the program: SIGPIPE is held back on this thread for the write and
// taken away again if the write raised it (the C library drops what the failed
// write did not get out, so the program's exit does not try it again).
class Output {
public:
    void Write(const std::string& text) {
        if (text.empty() || closed_.load()) return;
        sigset_t pipeOnly, previous;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
        sigset_t pendingBefore;
        sigpending(&pendingBefore);
        const bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;

        errno = 0;
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);  // unattended runs show their progress as it happens
        if (std::ferror(stdout) != 0 && errno == EPIPE) {
            closed_.store(true);
            std::clearerr(stdout);
            if (!wasPending) {
                const timespec none{};
                sigtimedwait(&pipeOnly, nullptr, &none);
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

private:
    std::atomic<bool> closed_{false};
};

bool SameTerminal(int one, int other) {
    struct stat a {}, b {};
    return ::isatty(other) == 1 && ::fstat(one, &a) == 0 && ::fstat(other, &b) == 0 && a.st_rdev == b.st_rdev;
}

// Set by the entry point when the harness asks for the default level (the
// specification named none); the next install takes it. Installs happen one at a
// time on the user-interface thread.
std::atomic<bool> g_defaultLevelAsked{false};
std::atomic<bool> g_nextInstallForAPerson{false};

// Deferral is ignored: the console shows progress, the log file keeps the record.
class Console final : public sorrel::Destination {
public:
    static constexpr intptr_t kCapabilities = 0;  // texts without their final line end
    static constexpr const char* kDefaultName = "Console";
    static constexpr intptr_t kDefaultLevel = 10;
    static constexpr intptr_t kDefaultLogType = 0;

    static std::unique_ptr<Console> Install(const SorrelInfoBlock*) {
        auto console = std::make_unique<Console>();
        console->terminal_ = ::isatty(STDOUT_FILENO) == 1;
        console->sharesProgressLine_ = console->terminal_ && SameTerminal(STDOUT_FILENO, STDERR_FILENO);
        console->forAPerson_ = g_nextInstallForAPerson.exchange(false);
        return console;
    }

    void Record(uint32_t kind, uintptr_t value, const logrecord_tag& record) override {
        std::string text = Lines(record.szText);
        if (terminal_ && kind == SORREL_LOG_END_CASE) ColourEndCase(text, ResultWord(value));
        if (terminal_ && kind == SORREL_LOG_END_RUN) ColourEndRun(text, ResultWord(value));
        Show(forAPerson_ ? personLines_.Record(kind, value) + text : text);
    }
    void Text(uint32_t kind, const char* text) override {
        std::string lines = Lines(text);
        if (kind == SORREL_LOG_RAW && forAPerson_) lines = personLines_.Filter(lines);
        if (terminal_ && kind == SORREL_LOG_SUMMARY) ColourStatusLine(lines);
        Show(lines);
    }
    void Configuration(const char* title, const char* pairs) override { Show(ConfigurationBlock(title, pairs)); }
    // The run status becomes the exit code.
    intptr_t Verdict(uintptr_t status) override { return static_cast<intptr_t>(status); }

private:
    void Show(const std::string& text) {
        if (text.empty()) return;
        // The terminal's last line may hold the run's progress (on standard error): clear it first.
        output_.Write(sharesProgressLine_ ? "\r\033[K" + text : text);
    }

    Output output_;
    bool terminal_ = false;
    bool sharesProgressLine_ = false;
    bool forAPerson_ = false;
    console::PersonLines personLines_;
};

}  // namespace

extern "C" intptr_t LogTypeProc(uint32_t request, void* buffer) {
    if (request == SORREL_TYPE_LEVEL) g_defaultLevelAsked.store(true);
    if (request == SORREL_TYPE_PROCEDURE) g_nextInstallForAPerson.store(g_defaultLevelAsked.exchange(false));
    return sorrel::LogTypeEntry<Console>(request, buffer);
}
