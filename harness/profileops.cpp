// The module's profile operations: its section of the default profile, or of the
// settings file while a restore or save of that file is in progress.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "harness/testshell.h"
#include "sys/profile.h"

namespace {

constexpr UINT kBytesPerLine = 30;

std::string LineKey(const char* key, UINT line) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".Hex%04x", line);
    return std::string(key) + suffix;
}

// Key that holds the value's byte count as decimal text.
std::string SizeKey(const char* key) { return std::string(key) + ".Size"; }

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Returns -1 for any non-hex character. Callers treat that as a damaged line or as a name that is
// not a line key.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Whether `name` is the line key of value `key` for some line number (ignoring case).
bool LineNumber(const std::string& name, const char* key, UINT& line) {
    const std::string prefix = Lower(std::string(key) + ".Hex");
    // At most 8 hex digits after the prefix, so the number fits a 32-bit UINT.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 8) return false;
    if (Lower(name.substr(0, prefix.size())) != prefix) return false;
    UINT value = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        int digit = HexValue(name[i]);
        if (digit < 0) return false;
        value = value * 16 + static_cast<UINT>(digit);
    }
    if (Lower(name) != Lower(LineKey(key, value))) return false;
    line = value;
    return true;
}

}  // namespace

// Re-evaluated on every profile call. While SF_USEFILE is set and a settings file is listed, all
// the calls below go to the first settings file; otherwise they go to the default profile.
std::string CTestShell::ProfileFile() const {
    return (m_dwFlags.load() & SF_USEFILE) != 0 && !m_settingsFiles.empty() ? m_settingsFiles.front()
                                                                              : m_szDefaultProfile;
}

// A null key lists the section's key names, as the classic call does.
int CTestShell::GetProfileStringA(const char* key, const char* defaultValue, char* buffer, UINT size) {
    // The module name is the section, so each module sees only its own keys.
    return static_cast<int>(sys::GetPrivateProfileStringA(m_szModuleName.c_str(), key, defaultValue, buffer, size,
                                                          ProfileFile().c_str()));
}

int CTestShell::WriteProfileStringA(const char* key, const char* value) {
    // Unlike the read above, a null key is refused here rather than passed to the profile call.
    if (key == nullptr) return FALSE;
    return sys::WritePrivateProfileStringA(m_szModuleName.c_str(), key, value, ProfileFile().c_str());
}

UINT CTestShell::GetProfileIntA(const char* key, UINT defaultValue) {
    // A null key yields the default without any profile read.
    if (key == nullptr) return defaultValue;
    return sys::GetPrivateProfileIntA(m_szModuleName.c_str(), key, defaultValue, ProfileFile().c_str());
}

int CTestShell::WriteProfileInt(const char* key, UINT value) {
    // Stored as decimal text, which GetProfileIntA parses back.
    return WriteProfileStringA(key, std::to_string(value).c_str());
}

UINT CTestShell::GetProfileBinarySize(const char* key) {
    // Reads "<key>.Size". Gives 0 when that key is absent or the key is null.
    return key != nullptr ? GetProfileIntA(SizeKey(key).c_str(), 0) : 0;
}

UINT CTestShell::GetProfileBinary(const char* key, BYTE* buffer, UINT size) {
    if (key == nullptr || buffer == nullptr) return 0;
    UINT wanted = std::min(GetProfileBinarySize(key), size);
    UINT read = 0;
    for (UINT line = 0; read < wanted; ++line) {
        char text[512] = {};
        GetProfileStringA(LineKey(key, line).c_str(), "", text, sizeof text);
        // A missing line ends the value early, so the result can be less than the stored size.
        if (text[0] == '\0') break;
        // The p[1] test drops a trailing odd digit instead of reading past the text.
        for (const char* p = text; read < wanted && p[0] != '\0' && p[1] != '\0'; p += 2) {
            int high = HexValue(p[0]);
            int low = HexValue(p[1]);
            if (high < 0 || low < 0) return read;  // a damaged line ends the value
            buffer[read++] = static_cast<BYTE>(high * 16 + low);
        }
    }
    return read;
}

int CTestShell::WriteProfileBinary(const char* key, const BYTE* data, UINT size) {
    if (key == nullptr) return FALSE;
    if (data == nullptr) {
        // The size is read before its key is deleted, because afterwards it would read as 0.
        const UINT stored = GetProfileBinarySize(key);
        if (!WriteProfileStringA(SizeKey(key).c_str(), nullptr)) return FALSE;
        // The stored size may be anything: only the line keys that are there are
        // deleted, last line first.
        std::vector<UINT> lines;
        for (const auto& name : sys::ProfileKeys(ProfileFile(), m_szModuleName)) {
            UINT line = 0;
            if (LineNumber(name, key, line) && line <= stored / kBytesPerLine) lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end(), std::greater<UINT>());
        for (UINT line : lines) {
            if (!WriteProfileStringA(LineKey(key, line).c_str(), nullptr)) return FALSE;
        }
        return TRUE;
    }
    // The size is written first. An empty value writes Size 0 and no line keys.
    if (!WriteProfileInt(SizeKey(key).c_str(), size)) return FALSE;
    // Written in uppercase; the reader above accepts either case.
    static const char digits[] = "0123456789ABCDEF";
    for (UINT offset = 0, line = 0; offset < size; offset += kBytesPerLine, ++line) {
        std::string text;
        for (UINT i = offset; i < size && i < offset + kBytesPerLine; ++i) {
            text += digits[data[i] >> 4];
            text += digits[data[i] & 0xF];
        }
        // Line keys left over from an earlier, longer value stay in the profile. Reads ignore them
        // because reading stops at the new size.
        if (!WriteProfileStringA(LineKey(key, line).c_str(), text.c_str())) return FALSE;
    }
    return TRUE;
}
