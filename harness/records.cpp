// The fixed-format records of a run: start and end of run, of each case, cases not
// executed, and the configuration message.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "harness/testshell.h"

namespace {

// Indexed by status code 0 to 4.
const char* const kStatusStrings[] = {"PASS", "FAIL", "ABORTED", "NOT IMPL", "PENDING"};

// Two passes. The first vsnprintf measures on a va_copy, because formatting consumes the argument
// list; the second fills a buffer of length + 1. An encoding error (negative length) yields an
// empty string.
std::vector<char> Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    return text;
}

}  // namespace

// Codes above 4 give null, so callers must substitute a text or normalise the code first.
const char* StringStatus(DWORD code) { return code <= 4 ? kStatusStrings[code] : nullptr; }

// `buffer` must hold 25 bytes. The day and month names carry their own trailing space, giving 24
// characters plus the NUL. An out-of-range weekday or month becomes four spaces, keeping the
// width. The year is taken modulo 10000 so it stays four digits.
void GetTime(char* buffer) {
    static const char* const days[] = {"Sun ", "Mon ", "Tue ", "Wed ", "Thu ", "Fri ", "Sat "};
    static const char* const months[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                         "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const char* day = local.tm_wday >= 0 && local.tm_wday < 7 ? days[local.tm_wday] : "    ";
    const char* month = local.tm_mon >= 0 && local.tm_mon < 12 ? months[local.tm_mon] : "    ";
    std::snprintf(buffer, 25, "%s%s%02u %02u:%02u:%02u %04u", day, month, unsigned(local.tm_mday),
                  unsigned(local.tm_hour), unsigned(local.tm_min), unsigned(local.tm_sec),
                  unsigned(local.tm_year + 1900) % 10000u);
}

const char* GetConfigLabel(DWORD index) {
    static const char* const labels[] = {"Application Name", "Machine Name", "Date", "Time", "Pass",
                                         "Fail", "Aborted", "Not Implemented", "Pending", "Total",
                                         "Status", "OS", "OS Version", "Debug/Retail"};
    // Indices 0 to 13 have labels; any other index gives "Unknown".
    return index < 14 ? labels[index] : "Unknown";
}

UINT GetMachineName(char* buffer, UINT size) {
    char name[256] = {};
    // Returns 0 for a null buffer, a zero size, or a gethostname failure. Passing sizeof - 1 keeps
    // the zeroed last byte as a terminator.
    if (buffer == nullptr || size == 0 || ::gethostname(name, sizeof name - 1) != 0) return 0;
    name[15] = '\0';  // the classic computer name is at most 15 characters
    UINT n = 0;
    // Lowercases and stops at size - 1, so the result is always terminated. For example, host
    // "BUILD-SERVER-NUMBER-7" with size 64 gives "build-server-nu" and returns 16, which counts
    // the NUL.
    for (; name[n] != '\0' && n + 1 < size; ++n) {
        buffer[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[n])));
    }
    buffer[n] = '\0';
    return n + 1 <= size ? n + 1 : size;
}

namespace {

// Packs the text, names and IDs into a logrecord_tag and hands its address to LogMsg as the last
// argument, with `second` as the one before. The record points into `text` and the caller's
// strings, so it is valid only during the LogMsg call.
void Deliver(CTestShell& shell, DWORD kind, uintptr_t second, std::vector<char>& text, const char* name,
             DWORD minor, const char* caseId, const char* time, DWORD major) {
    logrecord_tag record{};
    record.szText = text.data();
    std::size_t length = std::strlen(text.data());
    // pEnd points at the last two characters, which is the final "\r\n" of every record built
    // here.
    record.pEnd = text.data() + (length >= 2 ? length - 2 : 0);
    record.szName = name;
    record.dwIDMinor = minor;
    record.szCaseID = caseId;
    record.szTime = time;
    record.dwIDMajor = major;
    shell.LogMsg(kind, 0, 1, second, reinterpret_cast<intptr_t>(&record));
}

}  // namespace

void CTestShell::LogStartRun() {
    char time[32];
    GetTime(time);
    // The run's start is followed by a blank line: two CR-LF pairs.
    auto text = Format("Start Tests:%s:[%s]\r\n\r\n", m_szModuleName.c_str(), time);
    Deliver(*this, LOG_STARTRUN, 0, text, m_szModuleName.c_str(), m_dwIDMinor, nullptr, time, m_dwIDMajor);
}

void CTestShell::LogConfigMsg(char* pairList) {
    static char title[] = "Configuration (Test Specific):";
    // The configuration record is not a logrecord_tag: the title and the raw pair list travel as
    // the two data arguments.
    LogMsg(LOG_CONFIG, 0, 1, reinterpret_cast<uintptr_t>(title), reinterpret_cast<intptr_t>(pairList));
}

void CTestShell::LogStartTest(const char* fullName, const char* caseId) {
    char time[32];
    GetTime(time);
    std::vector<char> text;
    // With a case ID, the ID is shown as "major.minor" when a major ID is set, else as the minor
    // alone. Without an ID, only the name is shown.
    if (caseId != nullptr && *caseId != '\0') {
        text = m_dwIDMajor != 0
                   ? Format("Start Case: ID %u.%u:%s : %s:[%s]\r\n", m_dwIDMajor, m_dwIDMinor, caseId, fullName, time)
                   : Format("Start Case: ID %u:%s : %s:[%s]\r\n", m_dwIDMinor, caseId, fullName, time);
    } else {
        text = Format("Start Case: %s:[%s]\r\n", fullName, time);
    }
    Deliver(*this, LOG_STARTCASE, 0, text, fullName, m_dwIDMinor, caseId, time, m_dwIDMajor);
}

void CTestShell::LogNotRunTest(const testiteminfo_tag* item, BOOL manualInAutomated) {
    char time[32];
    GetTime(time);
    const char* name = item != nullptr && item->szName != nullptr ? item->szName : "";
    auto text = manualInAutomated
                    ? Format("Case Not Executed:%s:Manual Test in Automated Mode:[%s]\r\n\r\n", name, time)
                    : Format("Case Not Executed:%s:Automated Test in Manual Mode:[%s]\r\n\r\n", name, time);
    // Not-run records carry zero IDs.
    Deliver(*this, LOG_NOTRUN, 0, text, name, 0, nullptr, time, 0);
}

void CTestShell::LogEndTest(const char* fullName, const char* caseId, DWORD result) {
    char time[32];
    GetTime(time);
    // An unknown result is written as FAIL, but the raw result still goes to the destinations as
    // `second`.
    const char* status = StringStatus(result) != nullptr ? StringStatus(result) : "FAIL";
    std::vector<char> text;
    if (caseId != nullptr && *caseId != '\0') {
        text = m_dwIDMajor != 0 ? Format("End Case: ID %u.%u:%s : %s : %s : [%s]\r\n\r\n", m_dwIDMajor,
                                         m_dwIDMinor, caseId, status, fullName, time)
                                : Format("End Case: ID %u:%s : %s : %s : [%s]\r\n\r\n", m_dwIDMinor, caseId,
                                         status, fullName, time);
    } else {
        text = Format("End Case: %s : %s : [%s]\r\n\r\n", fullName, status, time);
    }
    Deliver(*this, LOG_ENDCASE, result, text, fullName, m_dwIDMinor, caseId, time, m_dwIDMajor);
}

void CTestShell::LogEndRun(DWORD status) {
    // Any status other than 0 (PASS), 2 (ABORTED) or 4 (PENDING) becomes 1 (FAIL), so StringStatus
    // below never returns null.
    if (status != 0 && status != 2 && status != 4) status = 1;
    char time[32];
    GetTime(time);
    auto text = Format("End Tests:%s:%s:[%s]\r\n", m_szModuleName.c_str(), StringStatus(status), time);
    Deliver(*this, LOG_ENDRUN, status, text, m_szModuleName.c_str(), m_dwIDMinor, nullptr, time, m_dwIDMajor);
}
