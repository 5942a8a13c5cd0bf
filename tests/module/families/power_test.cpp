// The loopback power cases 90.1 and 90.2 on the reference device: they pass the
// healthy card with its cable, pass a card without hardware voices with the "not
// supported" line, and fail a card whose loopback or hardware mixing is wrong,
// leaving the recordings judged and their spectra beside the log file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "familysupport.h"
#include "fixture.h"
#include "module/families/power.h"
#include "module/host/wizard.h"
#include "module/support/evidence.h"
#include "module/support/random.h"

namespace {

using families::CaseRun;
using families::kFailBannerLine;
using families::PrintTo;
using families::RowName;
using families::RunCase;

constexpr DWORD kSeed = 4242;
constexpr const char* kSeparator = "______________________________________________________________________";
constexpr const char* kEvidence = "Evidence (";

// What a case left in the log file's directory while it ran: file name -> first
// bytes and size.
struct LeftFile {
    std::string head;
    std::uintmax_t size = 0;
};
using LeftFiles = std::map<std::string, LeftFile>;

// Runs `worker` with the cable flag as the cable wizard would have left it, and
// notes the files the case left beside the log file (which goes with the run).
CaseRun RunWithCable(DWORD (*worker)(), bool cable, const char* faults, const char* devices, LeftFiles* left) {
    return RunCase(
        [&] {
            const BOOL saved = g_fLoopbackCable;
            g_fLoopbackCable = cable ? TRUE : FALSE;
            const DWORD result = worker();
            g_fLoopbackCable = saved;
            const std::string directory = EvidenceDirectory();
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
                const std::string path = entry.path().string();
                std::ifstream in(path, std::ios::binary);
                char head[8] = {};
                in.read(head, sizeof head);
                (*left)[path] = LeftFile{std::string(head, static_cast<std::size_t>(in.gcount())),
                                         std::filesystem::file_size(entry.path(), ignored)};
            }
            return result;
        },
        faults, devices, kSeed);
}

// The creates, plays, stops and releases balance, and the sound library holds nothing.
void ExpectReleased(const CaseRun& run) {
    EXPECT_EQ(run.Count("tKavraCreate returned KAVRA_OK"), run.Count("IKavra::Release returned 0"));
    EXPECT_EQ(run.Count("tKavraCaptureCreate returned KAVRA_OK"), run.Count("IKavraCapture::Release returned 0"));
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer returned KAVRA_OK"), run.Count("IKavraBuffer::Release returned 0"));
    EXPECT_EQ(run.liveObjects, 0) << "the sound library still holds objects after the case";
}

std::vector<std::string> StartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

// Every evidence line names a WAV file of the whole two-second recording and a PNG
// that the case left, and follows a failure report.
void ExpectEvidence(const CaseRun& run, const LeftFiles& left, std::size_t recordings) {
    const std::vector<std::string> lines = StartingWith(run.log, kEvidence);
    EXPECT_EQ(lines.size(), recordings);
    for (const std::string& line : lines) {
        const auto wavAt = line.find(": recording ");
        const auto pngAt = line.find(", spectrum ");
        ASSERT_NE(wavAt, std::string::npos) << line;
        ASSERT_NE(pngAt, std::string::npos) << line;
        const std::string wav = line.substr(wavAt + 12, pngAt - wavAt - 12);
        const std::string png = line.substr(pngAt + 11);
        ASSERT_TRUE(left.count(wav)) << wav;
        ASSERT_TRUE(left.count(png)) << png;
        EXPECT_EQ(left.at(wav).head.substr(0, 4), "RIFF");
        EXPECT_EQ(left.at(wav).size, 44u + 2u * 44100u * 4u) << "the whole recording, 2 s of 44.1 kHz stereo";
        EXPECT_EQ(left.at(png).head, std::string("\x89PNG\r\n\x1a\n", 8));
    }
}

struct PowerCase {
    const char* name;
    DWORD (*worker)();
    bool cable;          // as the cable wizard left it
    const char* faults;
    const char* devices;
    DWORD result;
    const char* line;    // a line (or the start of one) the case logs
    std::size_t recordings;  // evidence lines
};

const PowerCase kPowerCases[] = {
    {"Healthy2D", Test_PowerEqual2D, true, nullptr, nullptr, TPR_PASS, "PASS: left and right amptitude is equal", 0},
    {"Healthy3D", Test_RMSPowerEqual3D, true, nullptr, nullptr, TPR_PASS, "PASS:", 0},
    {"NoHardwareVoices2D", Test_PowerEqual2D, true, nullptr, "voices=0;hwmem=0", TPR_PASS,
     "PASS: driver do not support 2D hardware acceleration, passing tests", 0},
    {"NoHardware3DVoices3D", Test_RMSPowerEqual3D, true, nullptr, "voices=0;hwmem=0", TPR_PASS,
     "PASS: 3D hardware acceleration is not supported", 0},
    {"NoCable2D", Test_PowerEqual2D, false, nullptr, "cable=none", TPR_FAIL, "FAIL: cannot detect loopback cable", 0},
    {"NoCable3D", Test_RMSPowerEqual3D, false, nullptr, "cable=none", TPR_FAIL, "FAIL: cannot detect loopback cable",
     0},
    {"HardwareSofter2D", Test_PowerEqual2D, true, "hw_level_offset=-3", nullptr, TPR_FAIL,
     "FAIL: left or right amptitude is not equal", 10},
    {"HardwareLouder3D", Test_RMSPowerEqual3D, true, "hw_level_offset=2", nullptr, TPR_FAIL,
     "RMS powers are not equal, hardware RMS power=", 38},
    {"RightChannelLost2D", Test_PowerEqual2D, true, "loopback_right_loss=120", nullptr, TPR_FAIL,
     "FAIL: signal is distorted, base frequency overdrift[", 1},
    {"Distorted2D", Test_PowerEqual2D, true, "loopback_distorts", nullptr, TPR_FAIL,
     "FAIL: signal is distorted, base frequency overdrift[", 1},
    {"UnpluggedCableUnnoticed2D", Test_PowerEqual2D, true, nullptr, "cable=none", TPR_FAIL,
     "FAIL: signal is distorted, base frequency overdrift[", 1},
};

class PowerCases : public testing::TestWithParam<PowerCase> {};

TEST_P(PowerCases, ReachTheirVerdictAndKeepWhatFailed) {
    const PowerCase& c = GetParam();
    LeftFiles left;
    const CaseRun run = RunWithCable(c.worker, c.cable, c.faults, c.devices, &left);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.Logged(kFailBannerLine), c.result != TPR_PASS);
    EXPECT_FALSE(StartingWith(run.log, c.line).empty()) << c.line;
    ExpectReleased(run);
    ExpectEvidence(run, left, c.recordings);
    if (c.recordings != 0) {
        // The evidence comes right after the failure's report.
        const std::vector<std::string>& log = run.log;
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i].rfind(kEvidence, 0) != 0 || (i > 0 && log[i - 1].rfind(kEvidence, 0) == 0)) continue;
            ASSERT_GT(i, 0u);
            const std::string& before = log[i - 1];
            EXPECT_TRUE(before == kFailBannerLine || before == kSeparator ||
                        before.rfind("FAIL: signal is distorted", 0) == 0)
                << before;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, PowerCases, testing::ValuesIn(kPowerCases), RowName());

// Where the settings file puts the log file, set by the case below.
std::string g_configuredLogDirectory;

// Case 90.1 after a settings file moved the log file away from the default profile.
DWORD PowerEqual2DWithTheLogFileElsewhere() {
    const std::string home = std::getenv("SORREL_HOME");
    g_configuredLogDirectory = home + "/elsewhere";
    std::filesystem::create_directory(g_configuredLogDirectory);
    const std::string settings = home + "/elsewhere.pro";
    WriteFile(settings,
              "[" + g_pShell->ModuleName() + "]\nLogFile.Log File=" + g_configuredLogDirectory + "/run.log\n");
    g_pShell->LogTypeSettings(TRUE, settings.c_str(), g_pShell->ModuleName().c_str());
    return Test_PowerEqual2D();
}

TEST(PowerEvidence, GoesBesideTheLogFileTheSettingsName) {
    LeftFiles left;
    const CaseRun run =
        RunWithCable(PowerEqual2DWithTheLogFileElsewhere, true, "loopback_right_loss=120", nullptr, &left);
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    ExpectEvidence(run, left, 1);
    for (const std::string& line : StartingWith(run.log, kEvidence)) {
        const auto wavAt = line.find(": recording ");
        const auto pngAt = line.find(", spectrum ");
        ASSERT_NE(pngAt, std::string::npos) << line;
        const std::filesystem::path wav = line.substr(wavAt + 12, pngAt - wavAt - 12);
        const std::filesystem::path png = line.substr(pngAt + 11);
        EXPECT_EQ(wav.parent_path(), g_configuredLogDirectory);
        EXPECT_EQ(png.parent_path(), g_configuredLogDirectory);
    }
}

}  // namespace

namespace {

constexpr const char* kPlayLooping = "IKavraBuffer::Play(0, 0, flags=0x00000001)";
constexpr const char* kStop = "IKavraBuffer::Stop()";
constexpr const char* kPause = "Sleep(100)";

// Each buffer plays while it is recorded, and a stopped buffer gets 100 ms to fall silent.
TEST(PowerPacing, EachStepRecordsTheHardwareThenTheSoftwareBufferAndPausesAfterEachStop) {
    LeftFiles left;
    const CaseRun run2D = RunWithCable(Test_PowerEqual2D, true, nullptr, nullptr, &left);
    std::vector<std::string> expected2D = families::Repeated({kPlayLooping, kStop, kPause, kPlayLooping, kStop, kPause}, 5);
    expected2D.insert(expected2D.end(), {kStop, kStop});  // both stopped again before release
    EXPECT_EQ(run2D.Only({kPlayLooping, kStop, kPause}), expected2D);

    const CaseRun run3D = RunWithCable(Test_RMSPowerEqual3D, true, nullptr, nullptr, &left);
    EXPECT_EQ(run3D.Only({kPlayLooping, kStop, kPause}),
              families::Repeated({kPause, kPlayLooping, kStop, kPause, kPlayLooping, kStop}, 19));
    // Between the status reads of a recording the case yields, and never sleeps otherwise.
    for (const CaseRun* run : {&run2D, &run3D}) {
        for (const std::string& line : run->Only({"Sleep("})) EXPECT_TRUE(line == kPause || line == "Sleep(1)") << line;
        EXPECT_GT(run->Count("Sleep(1)"), 0);
    }
}

}  // namespace
