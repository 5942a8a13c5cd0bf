// Installing, addressing and ending log destinations and filters, built in or
// loaded from libraries.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "harness/filelog.h"
#include "harness/paths.h"
#include "harness/testshell.h"
#include "sys/profile.h"

namespace {

// Type strings are read up to 511 characters. Names from type procedures go into a 512-byte
// buffer.
constexpr std::size_t kTypeStringLimit = 511;
constexpr std::size_t kNameBufferSize = 512;

// Compares byte by byte after tolower, so it is ASCII case folding only.
bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && StartsWithIgnoringCase(a, b.c_str());
}

// The decimal number starting at the field's first digit, if the field has one.
bool NumberInField(const std::string& field, DWORD& value) {
    // Skips any leading non-digits and reads the first run of digits. For example, " level 12x"
    // gives 12. A field with no digit leaves `value` untouched.
    auto digit = field.find_first_of("0123456789");
    if (digit == std::string::npos) return false;
    DWORD n = 0;
    for (std::size_t i = digit; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i)
        n = n * 10 + static_cast<DWORD>(field[i] - '0');
    value = n;
    return true;
}

// Text between the first double quote at or after `from` and the next one.
bool QuotedAfter(const std::string& text, std::size_t from, std::string& value) {
    // For example, `, "Log File"` gives Log File. An opening quote with no closing quote fails.
    auto open = text.find('"', from);
    if (open == std::string::npos) return false;
    auto close = text.find('"', open + 1);
    if (close == std::string::npos) return false;
    value = text.substr(open + 1, close - open - 1);
    return true;
}

std::string NameFromTypeProc(SorrelTypeProc proc) {
    // The procedure gets INIT before NAME. The buffer is terminated afterwards in case the
    // procedure filled all of it.
    proc(SORREL_TYPE_INIT, nullptr);
    char buffer[kNameBufferSize] = {};
    proc(SORREL_TYPE_NAME, buffer);
    buffer[kNameBufferSize - 1] = '\0';
    return buffer;
}

// A pair list (name NUL value NUL ... empty name) copied through its end marker.
std::string CopyPairList(const char* list) {
    // Walks name/value pairs up to the empty name and includes that final NUL in the copy. For
    // example, "a\0b\0\0" copies 5 bytes. std::string keeps the embedded NULs.
    const char* p = list;
    while (*p != '\0') {
        p += std::strlen(p) + 1;  // name
        p += std::strlen(p) + 1;  // value
    }
    return std::string(list, static_cast<std::size_t>(p - list) + 1);
}

// Libraries load by bare name from the plug-in directories; a settings file, which
// travels between machines, may not point anywhere else.
bool OpenPlugin(const std::string& name, PluginSource source, sys::Library& library, std::string& why) {
    // Only names that come from a profile are refused when they contain '/'. Names given in any
    // other way may be paths.
    if (source == PluginSource::Profile && name.find('/') != std::string::npos) {
        why = "a library named in a settings file must be a bare name from the plug-in directories";
        return false;
    }
    if (library.Open(name, harness::PluginDirectories())) return true;
    why = library.Error();
    return false;
}

}  // namespace

void CTestShell::ReportUnloaded(const char* what, const std::string& specification, const std::string& why) {
    // Sets m_bOutputMissing, writes to standard error, and keeps the line so LogUnloaded can
    // replay it.
    m_bOutputMissing = true;
    std::string line = std::string("Error: ") + what + " \"" + specification + "\" not loaded: " + why + ".";
    std::fprintf(stderr, "sorrel: %s\n", line.c_str());
    m_unloaded.push_back(line);
    // Before the built-in destinations exist the line waits for them (InitLog).
    if (m_bDestinationsReady) Log(1, "%s", line.c_str());
}

void CTestShell::LogUnloaded() {
    // Called by InitLog once the built-in destinations exist, so failures from before that point
    // still reach the log.
    for (const auto& line : m_unloaded) Log(1, "%s", line.c_str());
}

// The block holds pointers only; it is valid while the caller's strings live.
SorrelInfoBlock CTestShell::InfoBlock(const char* text, const char* section, const char* ownName) {
    SorrelInfoBlock block{};
    block.instance = m_hInstance;
    block.mainWindow = m_frontEnd.MainWindow();
    block.text = text;
    block.moduleName = section;
    block.ownName = ownName;
    return block;
}

void CTestShell::RaiseMaxLevel(DWORD level) {
    DWORD current = m_dwMaxLevel.load();
    // Only ever raises the level. On failure, compare_exchange_weak reloads `current`, so if
    // another thread stores a higher level the loop stops without lowering it.
    while (level > current && !m_dwMaxLevel.compare_exchange_weak(current, level)) {
    }
}

void CTestShell::RecomputeMaxLevel() {
    // Rebuilt from scratch, with 1 as the floor even when there are no destinations.
    DWORD highest = 1;
    for (const auto& d : m_destinations) highest = d.level > highest ? d.level : highest;
    m_dwMaxLevel.store(highest);
}

long CTestShell::InstallLogProc(DWORD logType, DWORD level, const char* name, SorrelLogProc procedure) {
    if (procedure == nullptr) return 0;
    // Built in a one-element list and spliced in only after a successful install. A refused
    // destination is then simply dropped with `fresh`.
    std::list<LogDestination> fresh(1);
    LogDestination& d = fresh.front();
    RaiseMaxLevel(level);
    d.logType = logType;
    d.level = level;
    d.procedure = procedure;
    // The destination reports its capabilities first; only bits within LDF_CAPSMASK are kept.
    d.flags = static_cast<DWORD>(procedure(SORREL_LOG_CAPS, 0, 0, 0)) & LDF_CAPSMASK;
    d.name = name != nullptr ? name : "";
    SorrelInfoBlock block = InfoBlock(m_szDefaultProfile.c_str(), m_szModuleName.c_str(), d.name.c_str());
    // Install gets the address of privateData to store its own state. A non-zero return means
    // refusal.
    if (procedure(SORREL_LOG_INSTALL, reinterpret_cast<uintptr_t>(&d.privateData),
                  reinterpret_cast<uintptr_t>(&block), 0) != 0) {
        return 0;
    }
    // The destination whose name matches m_verdictName, ignoring case, is the one asked for the
    // verdict at the end.
    if (m_verdictName && EqualIgnoringCase(*m_verdictName, d.name)) d.flags |= LDF_VERDICT;
    // Newest first. Splicing moves the node without copying it, so the privateData address handed
    // to install stays valid.
    m_destinations.splice(m_destinations.begin(), fresh);
    return 1;
}

LogTypeSpecification ParseLogTypeSpecification(const char* destination) {
    LogTypeSpecification spec;
    if (destination == nullptr) return spec;
    // Form: library,number,level,"name". Padding to three commas makes the three finds below
    // always succeed. For example, `liblog.so,3,,"Net"` sets the library, number 3 and name Net,
    // and leaves the level unset.
    std::string text(destination, strnlen(destination, kTypeStringLimit));
    std::size_t commas = 0;
    for (char c : text) commas += c == ',' ? 1 : 0;
    while (commas++ < 3) text += ',';

    std::size_t first = text.find(',');
    std::size_t second = text.find(',', first + 1);
    std::size_t third = text.find(',', second + 1);
    spec.library = text.substr(0, first);
    DWORD value = 0;
    // An unset field stays empty, and InstallLogType then asks the type procedure for it.
    if (NumberInField(text.substr(first + 1, second - first - 1), value)) spec.number = value;
    if (NumberInField(text.substr(second + 1, third - second - 1), value)) spec.level = value;
    std::string name;
    if (QuotedAfter(text, third + 1, name)) spec.name = name;
    return spec;
}

FilterTypeSpecification ParseFilterTypeSpecification(const char* filter) {
    FilterTypeSpecification spec;
    if (filter == nullptr) return spec;
    // Form: library,"name". A missing comma is added so the quoted search has a start.
    std::string text(filter, strnlen(filter, kTypeStringLimit));
    if (text.find(',') == std::string::npos) text += ',';
    std::size_t comma = text.find(',');
    spec.library = text.substr(0, comma);
    std::string name;
    if (QuotedAfter(text, comma + 1, name)) spec.name = name;
    return spec;
}

// Returns 1 when the library can't be opened or lacks its procedure: the failure is reported, not
// treated as a refusal. Returns 0 only when the destination refuses to install.
long CTestShell::InstallLogType(const char* destination, PluginSource source) {
    if (destination == nullptr) return 0;
    const LogTypeSpecification spec = ParseLogTypeSpecification(destination);
    const std::string& libraryName = spec.library;
    sys::Library library;
    std::string why;
    if (!OpenPlugin(libraryName, source, library, why)) {
        ReportUnloaded("log type", libraryName, why);
        return 1;
    }
    auto proc = reinterpret_cast<SorrelTypeProc>(library.Symbol("LogTypeProc"));
    if (proc == nullptr) {
        ReportUnloaded("log type", libraryName, "the library has no LogTypeProc");
        return 1;
    }

    // Fields the specification leaves out are asked of the type procedure.
    const DWORD number = spec.number ? *spec.number : static_cast<DWORD>(proc(SORREL_TYPE_NUMBER, nullptr));
    const DWORD level = spec.level ? *spec.level : static_cast<DWORD>(proc(SORREL_TYPE_LEVEL, nullptr));
    const std::string name = spec.name ? *spec.name : NameFromTypeProc(proc);

    auto procedure = reinterpret_cast<SorrelLogProc>(proc(SORREL_TYPE_PROCEDURE, nullptr));
    if (InstallLogProc(number, level, name.c_str(), procedure) == 0) {
        library.Release();  // a refused destination leaves its library loaded
        ReportUnloaded("log type", libraryName, "the destination refused to install");
        return 0;
    }
    // The new destination is at the front because InstallLogProc splices there. The library moves
    // into it, stays loaded as long as the destination exists, and is marked with LDF_LIBRARY.
    LogDestination& d = m_destinations.front();
    d.flags |= LDF_LIBRARY;
    d.library = std::move(library);
    return 1;
}

long CTestShell::InstallFilterProc(const char* name, SorrelFilterProc procedure) {
    if (procedure == nullptr) return 0;
    // Same pattern as InstallLogProc, but the capability bits are kept unmasked and install also
    // receives an empty query record.
    std::list<LogFilter> fresh(1);
    LogFilter& f = fresh.front();
    f.procedure = procedure;
    f.flags = static_cast<DWORD>(procedure(SORREL_FILTER_CAPS, 0, 0, 0));
    f.name = name != nullptr ? name : "";
    SorrelInfoBlock block = InfoBlock(m_szDefaultProfile.c_str(), m_szModuleName.c_str(), f.name.c_str());
    SorrelFilterQuery record{};
    if (procedure(SORREL_FILTER_INSTALL, reinterpret_cast<uintptr_t>(&f.privateData),
                  reinterpret_cast<uintptr_t>(&block), reinterpret_cast<uintptr_t>(&record)) != 0) {
        return 0;
    }
    m_filters.splice(m_filters.begin(), fresh);
    return 1;
}

// Follows InstallLogType step for step, with FilterTypeProc and no number or level.
long CTestShell::InstallFilterType(const char* filter, PluginSource source) {
    if (filter == nullptr) return 0;
    const FilterTypeSpecification spec = ParseFilterTypeSpecification(filter);
    const std::string& libraryName = spec.library;
    sys::Library library;
    std::string why;
    if (!OpenPlugin(libraryName, source, library, why)) {
        ReportUnloaded("filter", libraryName, why);
        return 1;
    }
    auto proc = reinterpret_cast<SorrelTypeProc>(library.Symbol("FilterTypeProc"));
    if (proc == nullptr) {
        ReportUnloaded("filter", libraryName, "the library has no FilterTypeProc");
        return 1;
    }
    const std::string name = spec.name ? *spec.name : NameFromTypeProc(proc);
    auto procedure = reinterpret_cast<SorrelFilterProc>(proc(SORREL_TYPE_PROCEDURE, nullptr));
    if (InstallFilterProc(name.c_str(), procedure) == 0) {
        library.Release();
        ReportUnloaded("filter", libraryName, "the filter refused to install");
        return 0;
    }
    LogFilter& f = m_filters.front();
    f.flags |= LDF_LIBRARY;
    f.library = std::move(library);
    return 1;
}

namespace {

std::vector<std::string> ProfileValuesWithPrefix(const std::string& file, const std::string& section,
                                                 const char* prefix) {
    std::vector<std::string> values;
    for (const auto& key : sys::ProfileKeys(file, section)) {
        if (!StartsWithIgnoringCase(key, prefix)) continue;
        auto value = sys::ProfileRead(file, section, key);
        if (value) values.push_back(value->substr(0, 1023));
    }
    return values;
}

}  // namespace

// Order: the queue is set up, then command-line types, then the module's own InitLogType, then the
// profile's LogType.* entries, then the built-in Log File and Window. Each install goes to the
// front, so the built-ins end up first in the list.
BOOL CTestShell::InitLog() {
    m_bQueueMode = false;
    m_cbQueue = 0;
    m_queue = std::make_unique<std::array<char, kLogQueueSize>>();
    m_bLogReady = true;

    for (const auto& destination : m_logTypeList) InstallLogType(destination.c_str());
    m_logTypeList.clear();
    if (g_pTestModule != nullptr) g_pTestModule->InitLogType();
    // The settings file when one is set, else the default profile.
    std::string file = SettingsFile().empty() ? m_szDefaultProfile : SettingsFile();
    for (const auto& destination : ProfileValuesWithPrefix(file, m_szModuleName, "LogType."))
        InstallLogType(destination.c_str(), PluginSource::Profile);

    // This is never a debugging build of the system, so there is no "Debug" destination.
    InstallLogProc(0, 10, "Log File", FileLogMsgProc);
    if (SorrelLogProc window = m_frontEnd.WindowLogProcedure()) InstallLogProc(0, 1, "Window", window);
    // The verdict name is cleared after all installs, so only destinations installed up to here
    // can be marked for the verdict.
    m_verdictName.reset();
    // Set before LogUnloaded, so earlier failures are replayed once and later ones are logged at
    // once.
    m_bDestinationsReady = true;
    LogUnloaded();
    return TRUE;
}

BOOL CTestShell::InitFilter() {
    // Same order as InitLog: command-line types first, then the profile's FilterType.* entries.
    for (const auto& filter : m_filterTypeList) InstallFilterType(filter.c_str());
    m_filterTypeList.clear();
    std::string file = SettingsFile().empty() ? m_szDefaultProfile : SettingsFile();
    for (const auto& filter : ProfileValuesWithPrefix(file, m_szModuleName, "FilterType."))
        InstallFilterType(filter.c_str(), PluginSource::Profile);
    return TRUE;
}

// Ends destinations from the front, so newest first. With askVerdict, a verdict destination gets
// the run status mapped to 0, 4 or 1 (any other status), and its reply becomes the exit code with
// SF_VERDICT set.
void CTestShell::EndDestinations(bool askVerdict) {
    while (!m_destinations.empty()) {
        LogDestination& d = m_destinations.front();
        if (askVerdict && (d.flags & LDF_VERDICT) != 0) {
            DWORD verdict = m_dwStatus == 0 ? 0 : (m_dwStatus == 4 ? 4 : 1);
            m_dwVerdictExitCode = static_cast<DWORD>(d.procedure(SORREL_LOG_VERDICT, d.privateData, verdict, 0));
            SetFlags(SF_VERDICT);
        }
        SorrelInfoBlock block = InfoBlock(m_szDefaultProfile.c_str(), m_szModuleName.c_str(), d.name.c_str());
        d.procedure(SORREL_LOG_END, d.privateData, reinterpret_cast<uintptr_t>(&block), 0);
        m_destinations.pop_front();  // releases the library too
    }
}

BOOL CTestShell::EndLog() {
    // Destinations are ended before taking m_logLock. The queue is then dropped under the lock.
    EndDestinations(true);
    std::lock_guard<std::timed_mutex> guard(m_logLock);
    m_bLogReady = false;
    m_bQueueMode = false;
    m_cbQueue = 0;
    m_queue.reset();
    return TRUE;
}

BOOL CTestShell::EndFilter() {
    // Newest filter first. Each END message carries an empty query record.
    while (!m_filters.empty()) {
        LogFilter& f = m_filters.front();
        SorrelInfoBlock block = InfoBlock(m_szDefaultProfile.c_str(), m_szModuleName.c_str(), f.name.c_str());
        SorrelFilterQuery record{};
        f.procedure(SORREL_FILTER_END, f.privateData, reinterpret_cast<uintptr_t>(&block),
                    reinterpret_cast<uintptr_t>(&record));
        m_filters.pop_front();
    }
    return TRUE;
}

// The caller's file and section go to every destination, so a restore or save reads or writes that
// file instead of the default profile.
void CTestShell::LogTypeSettings(BOOL restore, const char* file, const char* section) {
    for (auto& d : m_destinations) {
        SorrelInfoBlock block = InfoBlock(file, section, d.name.c_str());
        d.procedure(restore ? SORREL_LOG_RESTORE : SORREL_LOG_SAVE, d.privateData,
                    reinterpret_cast<uintptr_t>(&block), 0);
    }
}

void CTestShell::NotifyPathUpdate() {
    for (auto& d : m_destinations) {
        // The pointers stay valid only until m_szSrcPath or m_szDstPath change.
        d.procedure(SORREL_LOG_PATHS, d.privateData, reinterpret_cast<uintptr_t>(m_szSrcPath.c_str()),
                    reinterpret_cast<intptr_t>(m_szDstPath.c_str()));
    }
}

BOOL CTestShell::QueryFilters(DWORD idMinor, const char* caseId, const char* fullName, const char* extraList,
                              DWORD count, DWORD flags, DWORD kind, DWORD position) {
    // Filters receive pointers to copies, so nothing they write reaches the caller's strings. A
    // null extra list stays null.
    if (fullName == nullptr) return FALSE;
    std::string id = caseId != nullptr ? caseId : "";
    std::string name = fullName;
    std::string extra = extraList != nullptr ? CopyPairList(extraList) : std::string();
    SorrelFilterQuery record{idMinor, id.data(), name.data(), extraList != nullptr ? extra.data() : nullptr,
                             count, flags, position};
    // Kind 0 asks filters with QUERY0. Any other kind asks those with QUERY1, and `kind` itself is
    // the message sent.
    DWORD capability = kind == 0 ? SORREL_FILTERCAP_QUERY0 : SORREL_FILTERCAP_QUERY1;
    SorrelInfoBlock block = InfoBlock(m_szDefaultProfile.c_str(), m_szModuleName.c_str(), nullptr);
    for (auto& f : m_filters) {
        if (f.procedure == nullptr || (f.flags & capability) == 0) continue;
        // The first filter that answers 0 rejects the case, and later filters are not asked. With
        // no filters, the answer is TRUE.
        if (f.procedure(kind, f.privateData, reinterpret_cast<uintptr_t>(&block),
                        reinterpret_cast<uintptr_t>(&record)) == 0)
            return FALSE;
    }
    return TRUE;
}

void CTestShell::FilterConfigMsg(const char* pairList) {
    // Every filter with a procedure is told, whatever its capabilities, and its answer is ignored.
    // The record holds only the minor ID and the copied list.
    if (pairList == nullptr) return;
    std::string copy = CopyPairList(pairList);
    SorrelFilterQuery record{};
    record.idMinor = m_dwIDMinor;
    record.extraList = copy.data();
    SorrelInfoBlock block = InfoBlock(m_szDefaultProfile.c_str(), m_szModuleName.c_str(), nullptr);
    for (auto& f : m_filters) {
        if (f.procedure == nullptr) continue;
        f.procedure(SORREL_FILTER_CONFIG_MSG, f.privateData, reinterpret_cast<uintptr_t>(&block),
                    reinterpret_cast<uintptr_t>(&record));
    }
}
