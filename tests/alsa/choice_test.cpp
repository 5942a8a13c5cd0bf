// An unattended run on the private server's `pulse` PCM, chosen by its ALSA name, at
// clock factor 1 (the environment sets it: the clock reads it once per process).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framesupport.h"
#include "kavra/alsa/mixer.h"
#include "module/host/devices.h"
#include "module/host/mixermap.h"
#include "module/host/wizard.h"
#include "module/support/testsupport.h"
#include "sys/clock.h"

namespace {

bool ServerThere() {
    std::shared_ptr<kavra::alsa::AlsaMixer> mixer;
    return kavra::alsa::AlsaMixer::Open("pulse", "pulse", &mixer) == MMSYSERR_NOERROR;
}

TEST(AlsaChoice, ThePulsePcmChosenByNameIsTheDeviceOfTheRun) {
    std::shared_ptr<kavra::alsa::AlsaMixer> mixer;
    if (kavra::alsa::AlsaMixer::Open("pulse", "pulse", &mixer) != MMSYSERR_NOERROR) {
        if (std::getenv("SORREL_REQUIRE_ALSA") != nullptr) FAIL() << "no sound server behind ALSA's pulse devices";
        GTEST_SKIP() << "no sound server behind ALSA's pulse devices";
    }
    mixer.reset();
    UseReferenceDevice("cards=2");
    ASSERT_EQ(sys::Clock::Factor(), 1.0) << "run with SORREL_TIME_FACTOR=1";
    // The reference cards are listed after the PCM; the settings name two of them,
    // the command line names the PCM and wins.
    ::setenv("SORREL_ALSA_PCMS", "pulse", 1);
    SorrelSession session(R"(/P "playback=pulse capture=pulse")",
                          "PlaybackDevice=reference/0\nCaptureDevice=reference/1\n");
    ASSERT_TRUE(session.Start());
    ASSERT_EQ(g_cKavraDevices, 3);
    ASSERT_EQ(g_cKavraCDevices, 3);
    EXPECT_STREQ(g_szKavraInterfaces[g_nKavraDevice], "pulse");
    EXPECT_STREQ(g_szKavraCInterfaces[g_nKavraCDevice], "pulse");
    EXPECT_STREQ(g_KavraDevices[g_nKavraDevice].szModule, "pulse");
    EXPECT_EQ(g_lpKavraGuid, &g_KavraDevices[g_nKavraDevice].guid);
    EXPECT_EQ(g_lpKavraCGuid, &g_KavraCDevices[g_nKavraCDevice].guid);
    // Its mixer is the server's control device, not a reference card's.
    EXPECT_FALSE(g_fNoMixer);
    EXPECT_EQ(g_uintPlaybackMixer, 0u);
    EXPECT_EQ(g_uintRecordMixer, 0u);
    ::unsetenv("SORREL_ALSA_PCMS");
}

// The server's null sink feeds its monitor, which is the capture side: a loopback
// cable the wizard must find, headless, on the real clock.
TEST(AlsaWizard, TheCableWizardDetectsTheServersLoopback) {
    if (!ServerThere()) {
        if (std::getenv("SORREL_REQUIRE_ALSA") != nullptr) FAIL() << "no sound server behind ALSA's pulse devices";
        GTEST_SKIP() << "no sound server behind ALSA's pulse devices";
    }
    UseReferenceDevice("");
    ::setenv("SORREL_ALSA_PCMS", "pulse", 1);
    SorrelSession session(R"(/P "playback=pulse capture=pulse")", "");
    ASSERT_TRUE(session.Start());
    session.Lines();
    EXPECT_EQ(LaunchWizard(0), S_OK);
    const std::vector<std::string> lines = session.Lines();
    const auto has = [&](const char* line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("Loopback cable detected")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has("Clipping Done.")) << ::testing::PrintToString(lines);
    ::unsetenv("SORREL_ALSA_PCMS");
}

}  // namespace
