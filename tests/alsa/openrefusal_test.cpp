// What the user reads when a device cannot be opened: which card and device a name
// stands for, which processes hold its substreams (from a made-up /proc), and the
// notice itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "kavra/alsa/openrefusal.h"

namespace {

using namespace kavra::alsa;
namespace fs = std::filesystem;

struct NameCase {
    const char* name;
    bool hardware;
    const char* card;
    int device;
};

TEST(AlsaOpenRefusal, TellsTheCardAndDeviceOfHardwareNames) {
    // Hardware names yield card and device. The device defaults to 0, SUBDEV is ignored and quotes
    // around the card are dropped. 'hw:' alone or a non-numeric device is refused.
    const NameCase cases[] = {
        {"hw:CARD=Loopback,DEV=1", true, "Loopback", 1},
        {"hw:CARD=Loopback,DEV=0,SUBDEV=3", true, "Loopback", 0},
        {"plughw:1,2", true, "1", 2},
        {"hw:Intel", true, "Intel", 0},
        {"hw:CARD=\"I82801AAICH\",DEV=0", true, "I82801AAICH", 0},
        {"default", false, "", 0},
        {"pulse", false, "", 0},
        {"dmix:CARD=0", false, "", 0},
        {"hw:", false, "", 0},
        {"hw:0,x", false, "", 0},
    };
    for (const NameCase& c : cases) {
        std::string card;
        // -1 shows whether the call filled the device; only hardware cases check it.
        int device = -1;
        EXPECT_EQ(HardwarePcmOf(c.name, &card, &device), c.hardware) << c.name;
        if (!c.hardware) continue;
        EXPECT_EQ(card, c.card) << c.name;
        EXPECT_EQ(device, c.device) << c.name;
    }
}

class AlsaOpenRefusalProc : public testing::Test {
protected:
    void SetUp() override {
        // The pid keeps parallel test processes apart; remove_all clears leftovers from an earlier
        // run.
        root_ = fs::path(testing::TempDir()) / ("proc-" + std::to_string(::getpid()));
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    void Write(const fs::path& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        // The temporary stream closes at the end of the statement, so each file is complete before
        // it is read.
        std::ofstream(root_ / relative) << text;
    }
    fs::path root_;
};

TEST_F(AlsaOpenRefusalProc, NamesEveryProcessThatHoldsASubstreamOfThatStream) {
    Write("asound/card1/pcm0p/sub0/status", "state: RUNNING\nowner_pid   : 412\ntrigger_time: 1.0\n");
    Write("asound/card1/pcm0p/sub1/status", "closed\n");
    Write("asound/card1/pcm0p/sub2/status", "state: PREPARED\nowner_pid   : 977\n");
    Write("asound/card1/pcm0c/sub0/status", "state: RUNNING\nowner_pid   : 555\n");
    // Only 412 has a comm file, so only it gets a command name in the text.
    Write("412/comm", "aplay\n");
    // 977 has ended since: its pid is still named
    EXPECT_EQ(HoldersOf(root_.string(), {1, 0}, SND_PCM_STREAM_PLAYBACK), "pid 412 (aplay), pid 977");
    // Capture reads pcm0c, so 555 appears only there. Device {1,1} and card 0 have no status files
    // and give empty text.
    EXPECT_EQ(HoldersOf(root_.string(), {1, 0}, SND_PCM_STREAM_CAPTURE), "pid 555");
    EXPECT_EQ(HoldersOf(root_.string(), {1, 1}, SND_PCM_STREAM_PLAYBACK), "");
    EXPECT_EQ(HoldersOf(root_.string(), {0, 0}, SND_PCM_STREAM_PLAYBACK), "");
}

TEST(AlsaOpenRefusal, SaysWhoHoldsABusyDeviceAndHowToFreeIt) {
    // A busy hardware name gets its holders named and a way to free the device.
    const std::string busy = OpenRefusalText("hw:CARD=I82801AAICH,DEV=0", SND_PCM_STREAM_PLAYBACK, -EBUSY,
                                             "pid 412 (aplay)");
    EXPECT_NE(busy.find("hw:CARD=I82801AAICH,DEV=0 (playback) is busy: pid 412 (aplay) holds it"), std::string::npos)
        << busy;
    EXPECT_NE(busy.find("pactl suspend-sink"), std::string::npos) << busy;
    EXPECT_NE(OpenRefusalText("pulse", SND_PCM_STREAM_CAPTURE, -EBUSY, "").find("(capture) is busy: another program"),
              std::string::npos);
    EXPECT_NE(OpenRefusalText("hw:CARD=Gone,DEV=0", SND_PCM_STREAM_PLAYBACK, -ENOENT, "").find("cannot be opened"),
              std::string::npos);
    EXPECT_NE(OpenRefusalText("pulse", SND_PCM_STREAM_PLAYBACK, -ECONNREFUSED, "").find("sound server"),
              std::string::npos);
    // An error with no notice of its own gives empty text.
    EXPECT_EQ(OpenRefusalText("hw:0,0", SND_PCM_STREAM_PLAYBACK, -EINVAL, ""), "");
}

}  // namespace
