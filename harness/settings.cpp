// Restoring and saving the harness's settings: the default profile or a settings
// file, one section named after the module.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "harness/brannock.h"
#include "harness/paths.h"
#include "harness/settingsvalues.h"
#include "sys/profile.h"

namespace {

// String values read from the file (Options, SrcPath, DstPath, Search and case names) are cut to
// this many characters before use.
constexpr std::size_t kStringLimit = 255;
// A destination's level above this is reported as out of range, and the level it already had is
// kept.
constexpr DWORD kMaxLogLevel = 10;
constexpr const char* kDefaultFontAttr = "-13 400 0 16908593";

// One past the largest 32-bit value. NumbersIn clamps to it, so any number that reads as kTooBig
// or more did not fit in 32 bits.
constexpr std::uint64_t kTooBig = 0xFFFFFFFFull + 1;

// The numbers of a text, each found by skipping non-digits; anything above 32 bits
// reads as kTooBig, so no later arithmetic can overflow.
std::vector<std::uint64_t> NumbersIn(const std::string& text) {
    // Example: "12, -5 x7" gives {12, 5, 7}. The minus sign is skipped as a non-digit, so signs
    // never reach the numbers.
    std::vector<std::uint64_t> numbers;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::uint64_t n = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // Clamping at every digit keeps n at most 2^32, so n * 10 + 9 stays far inside 64 bits
            // however long the run of digits is.
            n = std::min<std::uint64_t>(n * 10u + static_cast<std::uint64_t>(text[i++] - '0'), kTooBig);
        }
        numbers.push_back(n);
    }
    return numbers;
}

// A coordinate as stored: unsigned decimal wrapping to 32 bits, so a negative one
// saved as "%u" comes back unchanged.
std::int64_t Coordinate(std::uint64_t stored) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(stored)); }

// Each char goes through unsigned char first, because passing a negative char to tolower is
// undefined.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Numbers are zero-padded to at least four digits. For example, 7 gives "testcasename0007", while
// 12345 gives "testcasename12345".
std::string CaseKey(int number) {
    char key[32];
    std::snprintf(key, sizeof key, "testcasename%04d", number);
    return key;
}

// Whether a key is the name key "testcasename%04d" of some number (ignoring case).
bool CaseNumber(const std::string& key, std::size_t& number) {
    constexpr std::size_t kPrefix = 12;  // "testcasename"
    // The key needs the prefix plus one to ten digits, which is enough for any number up to
    // 0x7FFFFFFF.
    if (key.size() <= kPrefix || key.size() > kPrefix + 10) return false;
    if (Lower(key.substr(0, kPrefix)) != "testcasename") return false;
    std::size_t value = 0;
    for (std::size_t i = kPrefix; i < key.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(key[i]))) return false;
        value = value * 10 + static_cast<std::size_t>(key[i] - '0');
    }
    // The round trip through CaseKey accepts only the spelling CaseKey writes, apart from case.
    // "testcasename7" and "testcasename00007" are refused, while "TestCaseName0007" gives 7.
    if (value > 0x7FFFFFFF || Lower(key) != CaseKey(static_cast<int>(value))) return false;
    number = value;
    return true;
}

// Window sizes and font heights beyond these are damage, not settings.
constexpr std::int64_t kMaxWindowExtent = 1 << 16;
constexpr std::uint64_t kMaxFontHeight = 1 << 12;
constexpr std::uint64_t kMaxFontWeight = 1000;

}  // namespace

// The font is written only after every check passes, so a false return leaves it as it was.
bool ParseFontAttr(const std::string& text, FontDescription& font) {
    // The first character, the stored height's minus sign, is dropped before the numbers are read.
    // A text shorter than two characters has nothing after it.
    if (text.size() < 2) return false;
    std::vector<std::uint64_t> numbers = NumbersIn(text.substr(1));
    if (numbers.size() < 4) return false;
    // The height is stored with its minus sign; a height of 0 would be saved as "0",
    // whose first digit the next read skips.
    if (numbers[0] == 0 || numbers[0] > kMaxFontHeight || numbers[1] > kMaxFontWeight || numbers[2] >= kTooBig ||
        numbers[3] >= kTooBig)
        return false;
    // Example: "-13 400 0 16908593" reads as {13, 400, 0, 16908593}, giving height -13 and weight
    // 400. The last two numbers are copied as they stand.
    font.height = -static_cast<int>(numbers[0]);
    font.weight = static_cast<int>(numbers[1]);
    font.styleAndCharset = static_cast<DWORD>(numbers[2]);
    font.precisionAndFamily = static_cast<DWORD>(numbers[3]);
    return true;
}

PositionValue ParsePosition(const std::string& text, WindowRect& rect) {
    std::vector<std::uint64_t> n = NumbersIn(text);
    if (n.size() < 4) return PositionValue::Incomplete;
    // Each number is wrapped back to a signed 32-bit value. For example, "4294967286, 10, 90, 210"
    // gives left -10 and top 10, so the width is 100 and the height is 200.
    const std::int64_t left = Coordinate(n[0]), top = Coordinate(n[1]);
    const std::int64_t width = Coordinate(n[2]) - left, height = Coordinate(n[3]) - top;
    // A clamped kTooBig value would wrap to 0 in Coordinate, so numbers above 32 bits have to be
    // caught here instead.
    const bool stored = n[0] < kTooBig && n[1] < kTooBig && n[2] < kTooBig && n[3] < kTooBig;
    if (!stored || width < 0 || width > kMaxWindowExtent || height < 0 || height > kMaxWindowExtent)
        return PositionValue::OutOfRange;
    // The rect is only assigned on the Valid path. For Incomplete and OutOfRange it keeps what the
    // caller had.
    rect = WindowRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width),
                      static_cast<int>(top + height)};
    return PositionValue::Valid;
}

void CBrannock::RestorePreviousSettings(BOOL fromDefault) {
    // fromDefault reads the default profile; otherwise the chosen settings file is read. Both use
    // the section named after the module.
    const std::string file = fromDefault ? m_szDefaultProfile : SettingsFile();
    const std::string& section = m_szModuleName;
    if (!fromDefault) {
        m_frontEnd.SetWindowTitle(m_szModuleName + " - " +
                                  harness::ReplaceExtension(harness::FileNamePart(file), "").erase(
                                      harness::ReplaceExtension(harness::FileNamePart(file), "").size() - 1));
        // SF_USEFILE is set only for a chosen file, and it is cleared again at the end of this
        // function.
        SetFlags(SF_USEFILE);
    }
    // A key that is missing leaves the matching setting at its current value, because each step
    // below runs only when read finds the key.
    auto read = [&](const char* key) { return sys::ProfileRead(file, section, key); };

    LogTypeSettings(TRUE, file.c_str(), section.c_str());
    // The module restores its own keys before the harness reads its keys.
    if (g_pTestModule != nullptr) g_pTestModule->LoadSettings(file.c_str(), section.c_str());

    auto outOfRange = [&](const char* key, const std::string& value, const char* fallback) {
        Log(1, "Warning: settings value %s=\"%s\" in \"%s\" is out of range; %s.", key, value.c_str(),
            file.c_str(), fallback);
    };
    if (auto position = read("Position")) {
        WindowRect rect;
        switch (ParsePosition(*position, rect)) {
        case PositionValue::Valid:
            m_frontEnd.MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
            break;
        case PositionValue::OutOfRange: outOfRange("Position", *position, "the window stays where it is"); break;
        // Fewer than four numbers is ignored without a warning. Only numbers that are present but
        // bad are reported.
        case PositionValue::Incomplete: break;
        }
    }
    if (auto options = read("Options")) {
        // Text that is not a number reads as 0, which clears every option bit.
        DWORD value = static_cast<DWORD>(std::strtoul(options->substr(0, kStringLimit).c_str(), nullptr, 10));
        // Only the bits in SF_OPTIONSMASK come from the file. All other flags keep their current
        // value.
        m_dwFlags.store((Flags() & ~SF_OPTIONSMASK) | (value & SF_OPTIONSMASK));
    }
    // Restoring only ever turns the bars on. A cleared bit neither hides a bar nor unchecks its
    // menu item.
    if (Flags() & SF_STATUSBAR) {
        m_frontEnd.CheckMenuItem(IDM_STATUSBAR, true);
        m_frontEnd.ShowStatusBar(true);
    }
    if (Flags() & SF_TOOLBAR) {
        m_frontEnd.CheckMenuItem(IDM_TOOLBAR, true);
        m_frontEnd.ShowToolbar(true);
    }
    // If RunCount is missing, the current count is passed as the default and so stays the same.
    m_dwRunCount = sys::GetPrivateProfileIntA(section.c_str(), "RunCount", m_dwRunCount, file.c_str());
    if (auto src = read("SrcPath")) m_szSrcPath = src->substr(0, kStringLimit);
    if (auto dst = read("DstPath")) m_szDstPath = dst->substr(0, kStringLimit);
    // The path update is sent once, after both paths are read.
    NotifyPathUpdate();
    if (auto search = read("Search")) m_szSearch = search->substr(0, kStringLimit);

    // The maximum level starts at 1 and is then raised by each destination's level. It ends as the
    // larger of 1 and every level.
    m_dwMaxLevel.store(1);
    for (auto& d : m_destinations) {
        std::string key = "Log" + d.name + "Level";
        const DWORD level = sys::GetPrivateProfileIntA(section.c_str(), key.c_str(), d.level, file.c_str());
        if (level <= kMaxLogLevel)
            d.level = level;
        else
            outOfRange(key.c_str(), read(key.c_str()).value_or(""), "the level stays as it was");
        RaiseMaxLevel(d.level);
    }

    // Font settings apply only when FontName exists. The face name is cut to 31 characters.
    if (auto face = read("FontName")) {
        FontDescription font;
        font.faceName = face->substr(0, 31);
        // If FontAttr is missing, the default attributes are used with no warning.
        const std::string attributes = read("FontAttr").value_or(kDefaultFontAttr);
        if (!ParseFontAttr(attributes, font)) {
            outOfRange("FontAttr", attributes, "the default font attributes are used");
            // The default text always passes ParseFontAttr, so the font is always filled in before
            // it is applied.
            ParseFontAttr(kDefaultFontAttr, font);
        }
        m_frontEnd.SetUserFont(font);
    }

    if (auto numTests = read("NumTests")) {
        long requested = std::strtol(numTests->c_str(), nullptr, 10);
        // A negative or non-numeric NumTests gives 0, so no key matches and the selection becomes
        // empty.
        const std::size_t n = requested > 0 ? static_cast<std::size_t>(requested) : 0;
        // The count may be anything; only the names that are there can be found, so
        // walk the keys once instead of looking up every number below the count.
        std::map<std::size_t, std::string> keys;
        for (const auto& key : sys::ProfileKeys(file, section)) {
            std::size_t number = 0;
            // Only keys numbered below NumTests are used. The map orders them by number, whatever
            // order the file lists them in.
            if (CaseNumber(key, number) && number < n) keys.emplace(number, key);
        }
        // If reserving fails, m_selection keeps its old contents.
        if (ReserveSelection(keys.size())) {
            std::vector<DWORD> selection;
            selection.reserve(m_selectionCapacity);
            for (const auto& [number, key] : keys) {
                auto name = read(key.c_str());
                if (!name) continue;
                DWORD item = GetTestID(name->substr(0, kStringLimit).c_str());
                // Names that match no test item are dropped, so the selection can be shorter than
                // the number of keys.
                if (item != kNoParent) selection.push_back(item);
            }
            m_selection = std::move(selection);
        }
    }
    ClearFlags(SF_USEFILE);
}

void CBrannock::SaveCurrentSettings(BOOL toDefault) {
    const std::string file = toDefault ? m_szDefaultProfile : SettingsFile();
    const std::string& section = m_szModuleName;
    if (!toDefault) {
        std::string stem = harness::FileNamePart(file);
        // Everything from the last dot on is removed. For example, "run.ini" shows as "run".
        if (auto dot = stem.rfind('.'); dot != std::string::npos) stem.erase(dot);
        m_frontEnd.SetWindowTitle(m_szModuleName + " - " + stem);
        SetFlags(SF_USEFILE);
    }
    // Everything below, the destinations' and the module's keys included, reaches the
    // file in one atomic write: a crash or a full disk leaves the old settings whole.
    sys::ProfileTransaction transaction(file);
    auto write = [&](const std::string& key, const std::string& value) {
        sys::ProfileWrite(file, section, key, value);
    };

    LogTypeSettings(FALSE, file.c_str(), section.c_str());
    // The module writes its keys first, inside the same transaction as the harness's keys.
    if (g_pTestModule != nullptr) g_pTestModule->SaveSettings(file.c_str(), section.c_str());

    WindowRect rect;
    char text[128];
    if (m_frontEnd.GetWindowPlacement(rect)) {
        // Negative coordinates are printed through unsigned, so -10 becomes 4294967286.
        // ParsePosition wraps that back to -10.
        std::snprintf(text, sizeof text, "%u, %u, %u, %u", static_cast<unsigned>(rect.left),
                      static_cast<unsigned>(rect.top), static_cast<unsigned>(rect.right),
                      static_cast<unsigned>(rect.bottom));
        write("Position", text);
    }
    // Only the bits in SF_OPTIONSMASK are stored, the same bits that RestorePreviousSettings takes
    // back.
    write("Options", std::to_string(Flags() & SF_OPTIONSMASK));
    write("RunCount", std::to_string(m_dwRunCount));
    // Paths that are the program's own directory are not stored.
    if (m_szSrcPath == m_szProgramDir)
        sys::ProfileDelete(file, section, "SrcPath");
    else
        write("SrcPath", m_szSrcPath);
    if (m_szDstPath == m_szProgramDir)
        sys::ProfileDelete(file, section, "DstPath");
    else
        write("DstPath", m_szDstPath);
    write("Search", m_szSearch);
    for (const auto& d : m_destinations) write("Log" + d.name + "Level", std::to_string(static_cast<int>(d.level)));

    FontDescription font;
    if (m_frontEnd.DescribeFont(font)) {
        write("FontName", font.faceName.substr(0, 31));
        // The height is negative, so the text starts with its minus sign. ParseFontAttr drops that
        // first character when reading.
        std::snprintf(text, sizeof text, "%i %i %lu %lu", font.height, font.weight,
                      static_cast<unsigned long>(font.styleAndCharset),
                      static_cast<unsigned long>(font.precisionAndFamily));
        write("FontAttr", text);
    }

    const int present = static_cast<int>(m_selection.size());
    // Names numbered from the present count up to the stored one are stale. The
    // stored count may be anything, so only the keys that are there are visited.
    const DWORD stored = sys::GetPrivateProfileIntA(section.c_str(), "NumTests", 0, file.c_str());
    for (const auto& key : sys::ProfileKeys(file, section)) {
        std::size_t number = 0;
        if (CaseNumber(key, number) && number >= static_cast<std::size_t>(present) && number < stored)
            sys::ProfileDelete(file, section, key);
    }
    write("NumTests", std::to_string(present));
    // The names are written from the highest number down to 0, one key per selected case whose
    // name can be found.
    for (int j = present; j-- > 0;) {
        char name[256] = {};
        if (GetTestName(m_selection[static_cast<std::size_t>(j)], name, sizeof name)) write(CaseKey(j), name);
    }
    // A failed commit writes nothing, so the file keeps the settings it had before.
    if (!transaction.Commit() && !file.empty()) {  // no file at all was said at start-up
        Log(1, "Error: settings not saved: \"%s\" can't be written.", file.c_str());
        std::fprintf(stderr, "sorrel: settings not saved: \"%s\" can't be written\n", file.c_str());
    }
    // SF_USEFILE was set only when a chosen file was written, and it is cleared on every path that
    // reaches this line.
    ClearFlags(SF_USEFILE);
}

void CBrannock::LoadSettings(HWND) {
    std::string path;
    // Cancelling the dialog changes nothing. The file is set first so that SettingsFile() returns
    // it during the restore.
    if (!m_frontEnd.ChooseOpenSettingsFile(path)) return;
    SetSettingsFile(path);
    RestorePreviousSettings(FALSE);
    m_frontEnd.Repaint();
}

void CBrannock::SaveSettings(HWND, BOOL choose) {
    // The user is asked for a file when choose is set or when no settings file is set yet.
    // Cancelling saves nothing.
    if (choose || SettingsFile().empty()) {
        std::string path;
        if (!m_frontEnd.ChooseSaveSettingsFile(path)) return;
        SetSettingsFile(path);
    }
    SaveCurrentSettings(FALSE);
}
