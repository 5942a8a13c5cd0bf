// What the machine-readable report destinations share: the run's cases gathered from
// the log messages, written as one file at the end of each run (replaced atomically,
// so a reader never sees half a report). The JUnit and KTAP log types differ only
// in how they format a run.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/destination.h"

namespace sorrel::report {

// Result codes as the harness passes them with the end of a case.
enum Result : uint32_t { kPass = 0, kFail = 1, kAborted = 2, kNotImpl = 3, kPending = 4 };

struct CaseResult {
    std::string id;        // "16.4:1" (major.minor:case), "4:1" without a major number, "" without a case ID
    std::string fullName;  // "Root\Group\Case"
    uint32_t result = kFail;
    double seconds = 0;
    std::vector<std::string> failLines;    // the case's lines that begin with "FAIL" (banners left out)
    std::vector<std::string> failedCalls;  // the wrapper's lines of calls that failed ("X failed: ...")
    std::vector<std::string> notes;        // lines that begin with "WARNING", "NOT IMPL" or "PENDING"
    std::size_t moreLines = 0;             // lines beyond kMaxLines per list, not kept

    static constexpr std::size_t kMaxLines = 50;  // a case that fails in a loop must not swell the report

    // What explains a failure: the FAIL lines, or without them the failed calls, then
    // a line saying how many more the log file holds.
    std::vector<std::string> Diagnostics() const;
};

struct RunReport {
    std::string module;
    std::string timestamp;  // local start time, "2026-12-13T07:17:35"
    double seconds = 0;
    uint32_t status = 0;
    std::vector<CaseResult> cases;

    // Cases whose result is that code; results outside 0..4 count as FAIL.
    std::size_t Count(uint32_t result) const;
};

// Gathers a run from the messages, in the order the harness sends them.
class RunCollector {
public:
    using Clock = std::chrono::steady_clock;

    void StartRun(const logrecord_tag& record, Clock::time_point now, const std::string& timestamp);
    void StartCase(const logrecord_tag& record, Clock::time_point now);
    // A raw text of one or more lines (CR LF or LF apart); kept only while a case runs.
    void Text(const char* text);
    void EndCase(uint32_t result, const logrecord_tag& record, Clock::time_point now);
    // The finished run; the collector starts afresh.
    RunReport EndRun(uint32_t status, Clock::time_point now);

private:
    RunReport m_run;
    Clock::time_point m_runStart{};
    Clock::time_point m_caseStart{};
    bool m_inCase = false;
    CaseResult m_case;
};

// "major.minor:case" as the case records show it.
std::string CaseId(const logrecord_tag& record);

// Text made fit for an XML document or a one-line report: bytes that are not UTF-8
// become '?', control characters other than tab become spaces (newlines too when
// `oneLine`), and for XML the five markup characters become entities.
std::string XmlText(const std::string& text);
std::string OneLine(const std::string& text);

std::string JUnitXml(const RunReport& run, const std::string& hostname);
std::string Ktap(const RunReport& run);

// Writes `content` to a new file beside `path` and renames it over `path`; "" when
// done, otherwise why not (the old file, if any, is left as it was).
std::string WriteAtomically(const std::string& path, const std::string& content);

// A log type that writes a report file at the end of every run. The file is named by
// the profile key "ReportFile.<display name>", else `defaultFile` in the directory of
// the default profile.
class ReportDestination : public Destination {
public:
    static constexpr intptr_t kCapabilities = 0;
    static constexpr intptr_t kDefaultLevel = 10;  // FAIL lines are logged at several levels
    static constexpr intptr_t kDefaultLogType = 0;

    void Restore(const SorrelInfoBlock& block) override;
    void Record(uint32_t kind, uintptr_t value, const logrecord_tag& record) override;
    void Text(uint32_t kind, const char* text) override;
    // True when the last run's report could not be written.
    bool OutputIncomplete() override;

    const std::string& Path() const { return m_path; }

protected:
    ReportDestination(const SorrelInfoBlock* block, const char* defaultFile, const char* what);
    virtual std::string Format(const RunReport& run) const = 0;

private:
    std::mutex m_mutex;  // raw text and records may come from different threads
    RunCollector m_collector;
    std::string m_path;
    std::string m_what;
    bool m_incomplete = false;  // records arrive on one thread: no lock needed
};

}  // namespace sorrel::report
