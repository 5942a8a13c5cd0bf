// The module's profile operations: its section of the default profile, or of the
// settings file while a restore or save of that file is in progress.
#include <algorithm>
#include <cstdio>
#include <string>

#include "harness/testshell.h"
#include "sys/profile.h"

namespace {

constexpr UINT kBytesPerLine = 30;

std::string LineKey(const char* key, UINT line) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".Hex%04x", line);
    return std::string(key) + suffix;
}

std::string SizeKey(const char* key) { return std::string(key) + ".Size"; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string CTestShell::ProfileFile() const {
    return (m_dwFlags.load() & SF_USEFILE) != 0 && !m_settingsFiles.empty() ? m_settingsFiles.front()
                                                                              : m_szDefaultProfile;
}

int CTestShell::GetProfileStringA(const char* key, const char* defaultValue, char* buffer, UINT size) {
    if (key == nullptr) return 0;
    return static_cast<int>(sys::GetPrivateProfileStringA(m_szModuleName.c_str(), key, defaultValue, buffer, size,
                                                          ProfileFile().c_str()));
}

int CTestShell::WriteProfileStringA(const char* key, const char* value) {
    if (key == nullptr) return FALSE;
    return sys::WritePrivateProfileStringA(m_szModuleName.c_str(), key, value, ProfileFile().c_str());
}

UINT CTestShell::GetProfileIntA(const char* key, UINT defaultValue) {
    if (key == nullptr) return defaultValue;
    return sys::GetPrivateProfileIntA(m_szModuleName.c_str(), key, defaultValue, ProfileFile().c_str());
}

int CTestShell::WriteProfileInt(const char* key, UINT value) {
    return WriteProfileStringA(key, std::to_string(value).c_str());
}

UINT CTestShell::GetProfileBinarySize(const char* key) {
    return key != nullptr ? GetProfileIntA(SizeKey(key).c_str(), 0) : 0;
}

UINT CTestShell::GetProfileBinary(const char* key, BYTE* buffer, UINT size) {
    if (key == nullptr || buffer == nullptr) return 0;
    UINT wanted = std::min(GetProfileBinarySize(key), size);
    UINT read = 0;
    for (UINT line = 0; read < wanted; ++line) {
        char text[512] = {};
        GetProfileStringA(LineKey(key, line).c_str(), "", text, sizeof text);
        if (text[0] == '\0') break;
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
        UINT stored = GetProfileBinarySize(key);
        if (!WriteProfileStringA(SizeKey(key).c_str(), nullptr)) return FALSE;
        for (UINT line = stored / kBytesPerLine + 1; line-- > 0;) {
            if (!WriteProfileStringA(LineKey(key, line).c_str(), nullptr)) return FALSE;
        }
        return TRUE;
    }
    if (!WriteProfileInt(SizeKey(key).c_str(), size)) return FALSE;
    static const char digits[] = "0123456789ABCDEF";
    for (UINT offset = 0, line = 0; offset < size; offset += kBytesPerLine, ++line) {
        std::string text;
        for (UINT i = offset; i < size && i < offset + kBytesPerLine; ++i) {
            text += digits[data[i] >> 4];
            text += digits[data[i] & 0xF];
        }
        if (!WriteProfileStringA(LineKey(key, line).c_str(), text.c_str())) return FALSE;
    }
    return TRUE;
}
