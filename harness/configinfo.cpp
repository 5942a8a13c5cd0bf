// The configuration block written with the statistics.
#include <sys/utsname.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "harness/brannock.h"

// Sums runs and per-result counts over items without a parent only, each count indexed by its TPR_
// code. It then logs two configuration blocks: the harness's fourteen labelled values and the
// module's own.
void CBrannock::LogConfigInfo() {
    DWORD runs = 0;
    DWORD totals[5] = {};
    for (const auto& item : m_items) {
        if (item.dwParent != kNoParent) continue;
        runs += item.dwRunCount;
        for (int code = 0; code < 5; ++code) totals[code] += item.rgdwResults[code];
    }

    char machine[64] = {};
    // A missing or empty machine name becomes one blank, since a destination may read an empty
    // value as the end of the pair list.
    if (GetMachineName(machine, sizeof machine) == 0 || machine[0] == '\0') std::snprintf(machine, sizeof machine, " ");
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    char time[32];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    struct utsname system {};
    bool known = ::uname(&system) == 0;

    const std::string values[14] = {
        m_szModuleName,
        machine,
        date,
        time,
        std::to_string(totals[TPR_PASS]),
        std::to_string(totals[TPR_FAIL]),
        std::to_string(totals[TPR_ABORTED]),
        std::to_string(totals[TPR_NOTIMPL]),
        std::to_string(totals[TPR_PENDING]),
        std::to_string(runs),
        m_dwStatus == TPR_PASS ? "PASS" : (m_dwStatus == TPR_PENDING ? "PENDING" : "FAIL"),
        known ? system.sysname : "Unknown",
        known ? system.release : "Unknown",
        "Retail",
    };
    // Each label and each value is followed by a NUL, and one more NUL closes the list;
    // std::string keeps the embedded NULs, and data() is passed as the record's last word.
    std::string list;
    for (DWORD i = 0; i < 14; ++i) {
        list += GetConfigLabel(i);
        list += '\0';
        list += values[i];
        list += '\0';
    }
    list += '\0';
    LogMsg(LOG_CONFIG, 0, 3, 0, reinterpret_cast<intptr_t>(list.data()));

    DWORD size = g_pTestModule != nullptr ? g_pTestModule->GetConfigSize() : 0;
    // Two zero bytes beyond the module's size keep its block terminated even when the module
    // reports no size or writes nothing.
    std::vector<char> module(static_cast<std::size_t>(size) + 2, '\0');
    if (size != 0) g_pTestModule->GetConfigMsg(module.data());
    static char title[] = "Configuration (Test Specific):";
    LogMsg(LOG_CONFIG, 0, 3, reinterpret_cast<uintptr_t>(title), reinterpret_cast<intptr_t>(module.data()));
}
