// A run that selects a real device on a clock faster than real time (or on the
// virtual clock) stops at start-up with a message saying why. The private server's `pulse` PCM, named in
// SORREL_ALSA_PCMS, is listed before the reference device and so is the one
// selected; the harness runs on the fast clock of the module suites.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "framesupport.h"
#include "kavra/alsa/mixer.h"
#include "module/host/devices.h"
#include "sys/clock.h"

namespace {

TEST(AlsaStartup, ARealDeviceOnAFastClockStopsTheRunAtStartUp) {
    std::shared_ptr<kavra::alsa::AlsaMixer> mixer;
    if (kavra::alsa::AlsaMixer::Open("pulse", "pulse", &mixer) != MMSYSERR_NOERROR) {
        if (std::getenv("SORREL_REQUIRE_ALSA") != nullptr) FAIL() << "no sound server behind ALSA's pulse devices";
        GTEST_SKIP() << "no sound server behind ALSA's pulse devices";
    }
    UseReferenceDevice();  // the reference cards beside the real one
    ::setenv("SORREL_ALSA_PCMS", "pulse", 1);
    ASSERT_TRUE(sys::Clock::Factor() > 1.0 || sys::Clock::IsVirtual());
    SorrelSession session;
    EXPECT_FALSE(session.Start()) << "the run went on";
    ASSERT_GE(g_cKavraDevices, 2);
    EXPECT_STREQ(g_KavraDevices[g_nKavraDevice].szModule, "pulse");
    const std::string expected = std::string("FAIL: \"") + g_KavraDevices[g_nKavraDevice].szDescription +
                                 "\" is a real device, which runs at SORREL_TIME_FACTOR=1 only (" +
                                 (sys::Clock::IsVirtual() ? "the clock is virtual" : "the factor is 50") +
                                 "); set it to 1 or choose the reference device";
    EXPECT_TRUE(session.Logged(expected)) << expected;
    ::unsetenv("SORREL_ALSA_PCMS");
}

// The clock check judges the device chosen for the run, not the first one listed.
TEST(AlsaStartup, TheReferenceDeviceChosenByNameRunsOnTheFastClock) {
    std::shared_ptr<kavra::alsa::AlsaMixer> mixer;
    if (kavra::alsa::AlsaMixer::Open("pulse", "pulse", &mixer) != MMSYSERR_NOERROR) {
        if (std::getenv("SORREL_REQUIRE_ALSA") != nullptr) FAIL() << "no sound server behind ALSA's pulse devices";
        GTEST_SKIP() << "no sound server behind ALSA's pulse devices";
    }
    UseReferenceDevice();
    ::setenv("SORREL_ALSA_PCMS", "pulse", 1);
    ASSERT_TRUE(sys::Clock::Factor() > 1.0 || sys::Clock::IsVirtual());
    SorrelSession session(R"(/P "playback=reference/0 capture=reference/0")");
    EXPECT_TRUE(session.Start());
    ASSERT_GE(g_cKavraDevices, 2);
    EXPECT_STREQ(g_KavraDevices[0].szModule, "pulse");
    EXPECT_STREQ(g_KavraDevices[g_nKavraDevice].szModule, "kavraref");
    EXPECT_STREQ(g_KavraCDevices[g_nKavraCDevice].szModule, "kavraref");
    EXPECT_EQ(g_lpKavraGuid, &g_KavraDevices[g_nKavraDevice].guid);
    ::unsetenv("SORREL_ALSA_PCMS");
}

}  // namespace
