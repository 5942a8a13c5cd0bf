// The device tables filled by the enumeration callbacks.
#include <gtest/gtest.h>

#include <string>

#include "module/host/devices.h"

namespace {

// Only the first field varies, so entry n's GUID text begins with n in eight hex digits, as entry
// 1's shows.
GUID Numbered(std::uint32_t n) { return GUID{n, 0x1C1B, 0x11D2, {0x94, 0xF5, 0, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}}; }

TEST(Devices, CallbacksFillTheTablesSkipTheDefaultAndStopAt64) {
    ClearDeviceTables();
    // A call with a null GUID and the name Default returns TRUE but adds no entry.
    EXPECT_TRUE(CallbackOutputDevices(nullptr, "Default", "", nullptr));
    EXPECT_EQ(g_cKavraDevices, 0);
    std::string longName(400, 'n');
    for (std::uint32_t i = 0; i < 70; ++i) {
        GUID guid = Numbered(i);
        // Every call returns TRUE, including the six past the 64-entry limit, whose entries are
        // dropped.
        EXPECT_TRUE(CallbackOutputDevices(&guid, i == 0 ? longName.c_str() : "Card", "refcard", nullptr));
    }
    EXPECT_EQ(g_cKavraDevices, 64);
    // The 400-character description is cut to 255 characters.
    EXPECT_EQ(std::string(g_KavraDevices[0].szDescription), longName.substr(0, 255));
    EXPECT_STREQ(g_KavraDevices[1].szGuid, "{00000001-1C1B-11D2-94F5-00C04FC28ACA}");
    EXPECT_STREQ(g_KavraDevices[63].szModule, "refcard");

    GUID capture = Numbered(99);
    EXPECT_TRUE(CallbackInputDevicesW(&capture, L"Line In\u00e9", L"refcard", nullptr));
    EXPECT_EQ(g_cKavraCDevices, 1);
    // The wide callback stores narrow text, and the é arrives as the single byte 0xE9.
    EXPECT_STREQ(g_KavraCDevices[0].szDescription, "Line In\xe9");
    EXPECT_TRUE(g_KavraCDevices[0].guid == capture);
    ClearDeviceTables();
    EXPECT_EQ(g_cKavraDevices, 0);
    EXPECT_EQ(g_lpKavraGuid, nullptr);
}

}  // namespace
