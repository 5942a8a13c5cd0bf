// Status names in the log, verdict masks, string helpers and random orientations.
#include <gtest/gtest.h>

#include <cmath>

#include "module/support/random.h"
#include "module/support/testsupport.h"
#include "tests/module/modulelog.h"

namespace {

// Log_HR prints a status's table name with its value as eight hex digits, and prints a status
// absent from the table as the generic unknown text; Log_MMRESULT prints its value in decimal with
// an L suffix.
TEST(Support, StatusCodesAreLoggedByName) {
    ModuleLog log;
    Log_HR(1, "Play", KAVRA_OK);
    Log_HR(1, "CreateSoundBuffer", KAVRAERR_INVALIDPARAM);
    Log_HR(1, "Probe", E_PENDING);  // not in the table
    Log_MMRESULT(1, "mixerOpen", 2);
    Log_MMRESULT(1, "mixerOpen", 21);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{
                              "Play returned KAVRA_OK (0x00000000)",
                              "CreateSoundBuffer returned KAVRAERR_INVALIDPARAM (0x80070057)",
                              "Probe returned An Unknown Error Code (0x8000000a)",
                              "mixerOpen returned MMSYSERR_BADDEVICEID (2L)",
                              "mixerOpen returned An Unknown Error Code (21L)"}));
}

TEST(Support, ListenerParametersAreLoggedLineByLine) {
    ModuleLog log;
    KAVRA3DLISTENER listener{64, {1, 2, 3}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, 2.5f, 0.5f};
    // The dump is 20 lines: dwSize, then a heading and three component lines for each of the four
    // vectors, then the three floats, so index 18 is the second float.
    Log_KAVRA3DLAllParameters(4, listener);
    auto lines = log.Take();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "  dwSize               = 64");
    EXPECT_EQ(lines[1], "  vPosition:");
    EXPECT_EQ(lines[2], "            1.000000000");
    EXPECT_EQ(lines[18], "  flRolloffFactor     =         2.500000000");
    // SKIP(2) followed by SKIP(0) leaves exactly two empty lines in the log.
    SKIP(2);
    SKIP(0);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"", ""}));
}

TEST(Support, VerdictMasksAndStrings) {
    // A zero mask passes, the pending bit alone stays pending, and the failed bit outranks
    // pending.
    EXPECT_EQ(GetReturnStatus(0), TPR_PASS);
    EXPECT_EQ(GetReturnStatus(kVerdictPending), TPR_PENDING);
    EXPECT_EQ(GetReturnStatus(kVerdictPending | kVerdictFailed), TPR_FAIL);
    char name[6] = {};
    // With a size of 6, only four characters of the source survive, and the result is still
    // terminated.
    FillInString(name, "Reference card", sizeof name);
    EXPECT_STREQ(name, "Refe");
    char ansi[8];
    ConvertToAnsi(ansi, L"Card\u0141");
    EXPECT_STREQ(ansi, "CardA");  // the low byte of U+0141 is 0x41
}

TEST(Support, RandomOrientationsAreUnitAndPerpendicular) {
    g_dwSeed = 12345;
    for (int i = 0; i < 50; ++i) {
        TARNVECTOR front{}, top{};
        GetRandomOrientFrontTop(&front, &top);
        float dot = front.x * top.x + front.y * top.y + front.z * top.z;
        EXPECT_NEAR(dot, 0.0f, 1e-5f);
        EXPECT_NEAR(std::sqrt(front.x * front.x + front.y * front.y + front.z * front.z), 1.0f, 1e-5f);
        EXPECT_NEAR(std::sqrt(top.x * top.x + top.y * top.y + top.z * top.z), 1.0f, 1e-5f);
    }
    DWORD next = 0;
    // Seed 0 steps to 0 * 214013 + 2531011 = 2531011, and 2531011 % 10 = 1, so the call returns 1
    // and reports the new seed through next.
    EXPECT_EQ(GetRandomDWORD(0, 10, &next), 1u);
    EXPECT_EQ(next, 2531011u);
}

}  // namespace
