/*
 * Builds a report of one run from the harness's records and raw text, renders it as JUnit XML or
 * KTAP, and writes it to a file. RunCollector must see StartRun, then StartCase, Text and EndCase
 * for each case, and finally EndRun, which hands over the finished RunReport. ReportDestination
 * owns one collector behind m_mutex and takes its file path from the profile's directory or from a
 * ReportFile.<name> key. On the end-of-run record it renders the report through the derived type's
 * Format and writes it outside the lock. A failed write sets m_incomplete and removes any earlier
 * report at that path.
 */
#include "plugins/report/report.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace sorrel::report {

// Any result above kPending is counted as kFail, the same folding JUnitXml and Ktap use, so the
// totals agree with the elements and result lines they print.
std::size_t RunReport::Count(uint32_t result) const {
    std::size_t n = 0;
    for (const CaseResult& c : cases) {
        const uint32_t shown = c.result <= kPending ? c.result : kFail;
        if (shown == result) ++n;
    }
    return n;
}

std::vector<std::string> CaseResult::Diagnostics() const {
    // The case's own FAIL lines explain it when there are any; the wrapper's failed-call lines are
    // used only when there are none. moreLines counts lines dropped from any full list, notes
    // included.
    std::vector<std::string> lines = failLines.empty() ? failedCalls : failLines;
    if (moreLines != 0) lines.push_back("(" + std::to_string(moreLines) + " more lines in the log file)");
    return lines;
}

// Major 0, minor 7 and ID "abc" give "7:abc"; major 2 gives "2.7:abc". A null or empty case ID
// gives an empty string, with no prefix at all.
std::string CaseId(const logrecord_tag& record) {
    const char* caseId = record.szCaseID != nullptr ? record.szCaseID : "";
    if (*caseId == '\0') return {};
    char prefix[32];
    if (record.dwIDMajor != 0)
        std::snprintf(prefix, sizeof prefix, "%u.%u:", record.dwIDMajor, record.dwIDMinor);
    else
        std::snprintf(prefix, sizeof prefix, "%u:", record.dwIDMinor);
    return prefix + std::string(caseId);
}

void RunCollector::StartRun(const logrecord_tag& record, Clock::time_point now, const std::string& timestamp) {
    // Resetting the whole report drops cases left over from a run that never ended, and any case
    // still open.
    m_run = RunReport{};
    m_run.module = record.szName != nullptr ? record.szName : "";
    m_run.timestamp = timestamp;
    m_runStart = now;
    m_inCase = false;
}

void RunCollector::StartCase(const logrecord_tag& record, Clock::time_point now) {
    // A second start without an end discards the lines collected for the first case.
    m_case = CaseResult{};
    m_case.id = CaseId(record);
    m_case.fullName = record.szName != nullptr ? record.szName : "";
    m_caseStart = now;
    m_inCase = true;
}

namespace {

// The line begins with the word, as a word ("FAILED" is not "FAIL").
bool Begins(const std::string& line, const char* word) {
    const std::size_t n = std::strlen(word);
    if (line.compare(0, n, word) != 0) return false;
    return line.size() == n || std::isalnum(static_cast<unsigned char>(line[n])) == 0;
}

}  // namespace

void RunCollector::Text(const char* text) {
    // Only text that arrives while a case is open is kept. Each '\n'-separated piece is one line,
    // with trailing '\r' and the leading spaces removed before it is sorted.
    if (!m_inCase || text == nullptr) return;
    const char* p = text;
    while (*p != '\0') {
        const char* end = std::strchr(p, '\n');
        std::string line(p, end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p));
        while (!line.empty() && (line.back() == '\r')) line.pop_back();
        std::size_t first = line.find_first_not_of(' ');  // the harness indents by spaces
        line.erase(0, first == std::string::npos ? line.size() : first);
        // A banner counts when it says more than its word: "--- FAIL: why ---".
        const bool banner = !line.empty() && line.front() == '-';
        const std::size_t word = line.find_first_not_of("- ");
        const std::string body = word == std::string::npos ? std::string() : line.substr(word);
        // Position 4 is just past "FAIL" in the body. "--- FAIL ---" has only dashes and spaces
        // after it, so the line is dropped. "--- FAIL: why ---" has ':' there and counts. An
        // undashed "FAIL" is not a banner, so it always counts.
        const bool saysWhy = body.find_first_not_of("- ", 4) != std::string::npos;
        std::vector<std::string>* list = nullptr;
        // FAIL is matched after any dashes, but the note words are matched on the line itself. A
        // dashed "--- WARNING ---" is therefore not a note; it can only land in failedCalls if it
        // contains " failed: ".
        if (Begins(body, "FAIL") && (!banner || saysWhy))
            list = &m_case.failLines;
        else if (Begins(line, "WARNING") || Begins(line, "NOT IMPL") || Begins(line, "PENDING"))
            list = &m_case.notes;
        else if (line.find(" failed: ") != std::string::npos)
            list = &m_case.failedCalls;
        // Each list keeps at most kMaxLines lines. Diagnostics reports the overflow as one
        // trailing line.
        if (list != nullptr && list->size() < CaseResult::kMaxLines)
            list->push_back(line);
        else if (list != nullptr)
            ++m_case.moreLines;
        if (end == nullptr) break;
        p = end + 1;
    }
}

void RunCollector::EndCase(uint32_t result, const logrecord_tag& record, Clock::time_point now) {
    // With no start, m_caseStart is set to now, so the case is recorded with zero seconds.
    if (!m_inCase) {
        // An end without its start (a start lost to a full queue): the case still counts.
        m_case = CaseResult{};
        m_caseStart = now;
    }
    // The end record's ID always replaces the start's, and its name does too when it is not null.
    m_case.id = CaseId(record);
    if (record.szName != nullptr) m_case.fullName = record.szName;
    m_case.result = result;
    m_case.seconds = std::chrono::duration<double>(now - m_caseStart).count();
    m_run.cases.push_back(std::move(m_case));
    m_case = CaseResult{};
    m_inCase = false;
}

RunReport RunCollector::EndRun(uint32_t status, Clock::time_point now) {
    m_run.status = status;
    m_run.seconds = std::chrono::duration<double>(now - m_runStart).count();
    m_inCase = false;
    // Moving the report out and resetting m_run means each end of run hands over its cases only
    // once.
    RunReport done = std::move(m_run);
    m_run = RunReport{};
    return done;
}

namespace {

// The length of the UTF-8 sequence at `p` (at most `left` bytes), 0 when it is not one.
std::size_t Utf8Length(const unsigned char* p, std::size_t left) {
    // ASCII is one byte. The lead byte's high bits choose a length of 2 to 4, and a stray
    // continuation byte or a 0xF8-and-up lead byte is rejected.
    if (p[0] < 0x80) return 1;
    std::size_t n = 0;
    uint32_t code = 0;
    if ((p[0] & 0xE0) == 0xC0) n = 2, code = p[0] & 0x1F;
    else if ((p[0] & 0xF0) == 0xE0) n = 3, code = p[0] & 0x0F;
    else if ((p[0] & 0xF8) == 0xF0) n = 4, code = p[0] & 0x07;
    else return 0;
    // A sequence cut off by the end of the text is rejected, never read past.
    if (n > left) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // least[n] rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it returns 0.
    // Surrogates and values past U+10FFFF are rejected as well.
    if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code == 0xFFFE || code == 0xFFFF) return 0;  // not characters in XML
    return n;
}

// Each byte of a rejected sequence becomes one '?'. Control characters become a space, except tab
// (kept), '\r' (dropped) and '\n' (kept unless oneLine). With oneLine, "a\r\nb" becomes "a b".
std::string Clean(const std::string& text, bool xml, bool oneLine) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8Length(bytes + i, text.size() - i);
        if (n == 0) {
            out += '?';
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        const char c = text[i++];
        const bool keptBreak = !oneLine && (c == '\n');
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && !keptBreak) {
            if (c != '\r') out += ' ';
            continue;
        }
        if (c == 0x7F) {
            out += ' ';
            continue;
        }
        // Escaping happens only for single bytes, after the control-character pass, so all five
        // XML specials are safe inside both attributes and element text.
        if (xml) {
            switch (c) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '"': out += "&quot;"; continue;
            case '\'': out += "&apos;"; continue;
            default: break;
            }
        }
        out += c;
    }
    return out;
}

std::string Seconds(double seconds) {
    char text[32];
    // Negative durations are clamped to zero, and three decimals are kept: 1.23456 prints as
    // "1.235".
    std::snprintf(text, sizeof text, "%.3f", seconds < 0 ? 0.0 : seconds);
    return text;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

const char* ResultWord(uint32_t result) {
    static const char* const words[] = {"PASS", "FAIL", "ABORTED", "NOT IMPL", "PENDING"};
    // The word is indexed by the result itself; anything above kPending reads as "FAIL", matching
    // Count.
    return result <= kPending ? words[result] : "FAIL";
}

// Why a case was skipped: its NOT IMPL, PENDING or WARNING lines, else its result.
std::string SkipReason(const CaseResult& c) {
    return c.notes.empty() ? std::string(ResultWord(c.result)) : Join(c.notes);
}

// "Root\Group\Case" splits into the class "Root\Group" and the case "Case".
std::pair<std::string, std::string> SplitName(const std::string& fullName) {
    const std::size_t at = fullName.rfind('\\');
    // A name without a backslash serves as both class and case name.
    if (at == std::string::npos) return {fullName, fullName};
    return {fullName.substr(0, at), fullName.substr(at + 1)};
}

}  // namespace

std::string XmlText(const std::string& text) { return Clean(text, true, true); }
std::string OneLine(const std::string& text) { return Clean(text, false, true); }

std::string JUnitXml(const RunReport& run, const std::string& hostname) {
    // One counts string is shared by testsuites and testsuite, so both carry the same totals. NOT
    // IMPL and PENDING together make up skipped, and ABORTED makes up errors.
    const std::string tests = std::to_string(run.cases.size());
    const std::string failures = std::to_string(run.Count(kFail));
    const std::string errors = std::to_string(run.Count(kAborted));
    const std::string skipped = std::to_string(run.Count(kNotImpl) + run.Count(kPending));
    const std::string module = XmlText(run.module.empty() ? "Sorrel" : run.module);
    const std::string counts = " tests=\"" + tests + "\" failures=\"" + failures + "\" errors=\"" + errors +
                               "\" skipped=\"" + skipped + "\" time=\"" + Seconds(run.seconds) + "\"";
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites name=\"" + module + "\"" + counts + ">\n";
    out += "  <testsuite name=\"" + module + "\" package=\"" + module + "\" id=\"0\"" + counts + " timestamp=\"" +
           XmlText(run.timestamp) + "\" hostname=\"" + XmlText(hostname.empty() ? "localhost" : hostname) + "\">\n";
    out += "    <properties>\n";
    // The run status is shown through the same word table, so an unknown status prints as FAIL.
    out += "      <property name=\"status\" value=\"" + std::string(ResultWord(run.status)) + "\"/>\n";
    out += "    </properties>\n";
    for (const CaseResult& c : run.cases) {
        const auto [group, leaf] = SplitName(c.fullName);
        // With ID "7:abc" and name "Root\Group\Case", the testcase is "7:abc Case" in class
        // "Root\Group".
        const std::string name = c.id.empty() ? leaf : c.id + " " + leaf;
        out += "    <testcase name=\"" + XmlText(name) + "\" classname=\"" + XmlText(group) + "\" time=\"" +
               Seconds(c.seconds) + "\"";
        const uint32_t result = c.result <= kPending ? c.result : kFail;
        if (result == kPass) {
            out += "/>\n";
            continue;
        }
        out += ">\n";
        if (result == kFail || result == kAborted) {
            const char* element = result == kFail ? "failure" : "error";
            const auto lines = c.Diagnostics();
            // The attribute gets the first diagnostic line, or the result word when there are
            // none. The element body gets all the lines joined with their line breaks kept.
            const std::string message = lines.empty() ? ResultWord(result) : lines.front();
            out += std::string("      <") + element + " message=\"" + XmlText(message) + "\" type=\"" +
                   ResultWord(result) + "\">" + Clean(Join(lines), true, false) + "</" + element + ">\n";
        } else {
            // Notes joined by '\n' pass through XmlText, which turns the breaks into spaces inside
            // the attribute.
            out += "      <skipped message=\"" + XmlText(SkipReason(c)) + "\"/>\n";
        }
        out += "    </testcase>\n";
    }
    out += "    <system-out/>\n";
    out += "    <system-err/>\n";
    out += "  </testsuite>\n";
    out += "</testsuites>\n";
    return out;
}

std::string Ktap(const RunReport& run) {
    std::string out = "KTAP version 1\n";
    out += "# " + OneLine(run.module.empty() ? "Sorrel" : run.module) + "\n";
    // The plan line "1..N" comes first, and result lines are numbered from 1 in collection order.
    out += "1.." + std::to_string(run.cases.size()) + "\n";
    std::size_t number = 0;
    for (const CaseResult& c : run.cases) {
        ++number;
        const uint32_t result = c.result <= kPending ? c.result : kFail;
        if (result == kFail || result == kAborted)
            for (const std::string& line : c.Diagnostics()) out += "# " + OneLine(line) + "\n";
        if (result == kAborted) out += "# ABORTED\n";
        // '#' starts a directive on a result line, so a name may not hold one.
        std::string name = OneLine(c.id.empty() ? c.fullName : c.id + " " + c.fullName);
        for (char& ch : name)
            if (ch == '#') ch = '_';
        // An aborted case is "not ok" and is counted under error in the totals, not under fail.
        out += (result == kFail || result == kAborted) ? "not ok " : "ok ";
        out += std::to_string(number) + " " + name;
        if (result == kNotImpl || result == kPending) {
            std::string reason = OneLine(SkipReason(c));
            for (char& ch : reason)
                if (ch == '#') ch = '_';
            // A skipped case's result line becomes "ok N name # SKIP reason", with any '#' in the
            // reason replaced by '_' as in the name.
            out += " # SKIP " + reason;
        }
        out += "\n";
    }
    // xfail and xpass are always 0, since the collector has no such results.
    out += "# Totals: pass:" + std::to_string(run.Count(kPass)) + " fail:" + std::to_string(run.Count(kFail)) +
           " xfail:0 xpass:0 skip:" + std::to_string(run.Count(kNotImpl) + run.Count(kPending)) +
           " error:" + std::to_string(run.Count(kAborted)) + "\n";
    return out;
}

// Returns an empty string on success and the error text otherwise. The temporary file sits beside
// the target, so the rename replaces the target in one step.
std::string WriteAtomically(const std::string& path, const std::string& content) {
    if (path.empty()) return "no file name";
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    std::string error;
    ::fchmod(fd, 0644);  // a report is for others to read (mkostemp makes it private)
    // A write interrupted by a signal is retried. A write that returns zero bytes stops the loop
    // as an error rather than looping forever.
    for (std::size_t done = 0; done < content.size() && error.empty();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? std::strerror(errno) : "nothing written";
        else done += static_cast<std::size_t>(n);
    }
    // fsync before rename ensures the renamed file already holds the full content.
    if (error.empty() && ::fsync(fd) != 0) error = std::strerror(errno);
    if (::close(fd) != 0 && error.empty()) error = std::strerror(errno);
    if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) error = std::strerror(errno);
    // On any failure the temporary file is removed, and the target is not renamed over.
    if (!error.empty()) ::unlink(temporary.c_str());
    return error;
}

namespace {

std::string LocalTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    // Local time with no zone suffix, to the second, as the run's timestamp attribute.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

std::string Directory(const std::string& path) {
    const std::size_t at = path.rfind('/');
    // The trailing slash is kept: "dir/profile.ini" gives "dir/", and a bare file name gives an
    // empty string.
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

}  // namespace

ReportDestination::ReportDestination(const SorrelInfoBlock* block, const char* defaultFile, const char* what)
    : m_what(what) {
    // Beside the default profile, where the program keeps its own files; none without one.
    if (block != nullptr && block->text != nullptr && *block->text != '\0') {
        const std::string directory = Directory(block->text);
        // Without a directory part, m_path stays empty and the end-of-run write reports that no
        // file name is set.
        if (!directory.empty()) m_path = directory + defaultFile;
    }
}

namespace {

std::string Trimmed(std::string text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// One key of an INI profile, read as the program's profile code reads it: sections and
// keys ignore case, ';' and '#' start comments, values are trimmed and lose one pair
// of enclosing double quotes, the first match counts. (A plug-in links nothing of the
// program, so it reads the file itself.)
std::string ReadProfileKey(const char* path, const char* section, const std::string& key) {
    FILE* file = std::fopen(path, "re");
    if (file == nullptr) return {};
    std::string current;
    std::string found;
    char buffer[2048];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        std::string text(buffer);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        text = Trimmed(text);
        if (text.empty() || text.front() == ';' || text.front() == '#') continue;
        if (text.front() == '[') {
            const std::size_t close = text.find(']');
            // A header missing its ']' takes the rest of the line as its section name.
            current = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            continue;
        }
        const std::size_t equals = text.find('=');
        // Keys before any section header have an empty current section, so they match only an
        // empty section argument.
        if (equals == std::string::npos || strcasecmp(current.c_str(), section) != 0) continue;
        if (strcasecmp(Trimmed(text.substr(0, equals)).c_str(), key.c_str()) != 0) continue;
        found = Trimmed(text.substr(equals + 1));
        if (found.size() >= 2 && found.front() == '"' && found.back() == '"') found = found.substr(1, found.size() - 2);
        break;
    }
    std::fclose(file);
    return found;
}

}  // namespace

void ReportDestination::Restore(const SorrelInfoBlock& block) {
    if (block.text == nullptr || block.moduleName == nullptr || block.ownName == nullptr) return;
    // The key is looked up in the section named after the module. A missing or empty key keeps the
    // default path.
    std::string path = ReadProfileKey(block.text, block.moduleName, std::string("ReportFile.") + block.ownName);
    if (path.empty()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = std::move(path);
}

void ReportDestination::Record(uint32_t kind, uintptr_t value, const logrecord_tag& record) {
    const auto now = RunCollector::Clock::now();
    std::string content;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        switch (kind) {
        case SORREL_LOG_START_RUN:
            m_incomplete = false;
            m_collector.StartRun(record, now, LocalTimestamp());
            return;
        case SORREL_LOG_START_CASE: m_collector.StartCase(record, now); return;
        case SORREL_LOG_END_CASE: m_collector.EndCase(static_cast<uint32_t>(value), record, now); return;
        case SORREL_LOG_END_RUN:
            content = Format(m_collector.EndRun(static_cast<uint32_t>(value), now));
            path = m_path;
            break;
        // Records other than start and end of run and of case return here, so SORREL_LOG_NOT_RUN
        // leaves the collector untouched.
        default: return;  // cases not executed are not part of the run's statistics
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "sorrel: %s report not written: no file name (set ReportFile.<name>)\n", m_what.c_str());
        m_incomplete = true;
        return;
    }
    const std::string error = WriteAtomically(path, content);
    if (error.empty()) return;
    m_incomplete = true;
    // An earlier run's report left in place would read as this run's.
    std::string stale;
    // A missing earlier report (ENOENT) needs no remark. Any other unlink error means an older
    // report stays, and the message says so.
    if (::unlink(path.c_str()) == 0) {
        stale = "; the earlier run's report there was removed";
    } else if (errno != ENOENT) {
        stale = std::string("; the report there is an earlier run's (it cannot be removed: ") + std::strerror(errno) + ")";
    }
    std::fprintf(stderr, "sorrel: %s report \"%s\" not written: %s%s.\n", m_what.c_str(), path.c_str(), error.c_str(),
                 stale.c_str());
}

bool ReportDestination::OutputIncomplete() { return m_incomplete; }

void ReportDestination::Text(uint32_t kind, const char* text) {
    // Summaries are ignored; only raw text carries the FAIL, note and failed-call lines.
    if (kind != SORREL_LOG_RAW) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_collector.Text(text);
}

}  // namespace sorrel::report
