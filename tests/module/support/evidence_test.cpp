// What a failed loopback judgement leaves beside the log file: a WAV file of the
// recording and a PNG of the analysed stretch's spectrum, named on one log line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "module/support/evidence.h"
#include "module/support/formats.h"
#include "tests/module/supportfakes.h"

namespace {

// Reads in binary mode so no newline translation alters the bytes; a file that cannot be opened
// gives an empty vector, which then fails the size checks instead of crashing.
std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the little-endian 32-bit field at byte offset at, as the WAV header stores it. The top
// byte is widened to DWORD before the 24-bit shift so it cannot shift into an int's sign bit.
// Example: bytes 22 56 00 00 give 0x5622 = 22050.
DWORD LE32(const std::vector<BYTE>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<DWORD>(b[at + 3]) << 24);
}
// The 16-bit counterpart, for fields such as the channel count at offset 22.
WORD LE16(const std::vector<BYTE>& b, std::size_t at) { return static_cast<WORD>(b[at] | (b[at + 1] << 8)); }

// A second of a 1 kHz tone, stereo 16-bit at 22050 Hz.
std::vector<BYTE> Tone(const tWAVEFORMATEX& format) {
    // One second is nAvgBytesPerSec bytes. The writes assume 4-byte frames of two 16-bit channels,
    // so this fits only the format the fixture builds: 22050 frames × 4 = 88200 bytes, exactly the
    // vector.
    std::vector<BYTE> data(format.nAvgBytesPerSec);
    for (DWORD i = 0; i < format.nSamplesPerSec; ++i) {
        // Amplitude 10000 of a possible 32767. Both channels get the same value, stored low byte
        // first as 16-bit PCM requires.
        const auto v = static_cast<std::int16_t>(10000 * std::sin(2 * M_PI * 1000.0 * i / format.nSamplesPerSec));
        for (int c = 0; c < 2; ++c) {
            data[i * 4 + c * 2] = static_cast<BYTE>(v & 0xFF);
            data[i * 4 + c * 2 + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
        }
    }
    return data;
}

// Each test gets a fresh stereo 16-bit 22050 Hz format and a log whose lines Take returns and
// clears.
class Evidence : public testing::Test {
protected:
    void SetUp() override { FillPcmWfx(&format_, 2, 22050, 16); }
    ModuleLog log_;  // the log file's directory is a scratch one for the test
    tWAVEFORMATEX format_{};
};

TEST_F(Evidence, GoesBesideTheLogFile) {
    // SORREL_HOME must be set by the test environment. With the default log settings, the evidence
    // directory is that path unchanged.
    const char* home = std::getenv("SORREL_HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(EvidenceDirectory(), home);
}

// The log file a settings file names (LogFile.Log File), or none at all.
struct LogFileCase {
    // Besides labelling the case, name becomes the generated test name, so it may hold only
    // letters, digits and underscores.
    const char* name;
    const char* logFile;    // "~" stands for the scratch home
    DWORD level;            // of the "Log File" destination
    const char* directory;  // where evidence goes ("~" as above), "" for nowhere
};

// Makes gtest print a case as its name in failure messages instead of the struct's raw bytes.
void PrintTo(const LogFileCase& c, std::ostream* os) { *os << c.name; }

// Replaces a leading ~ with SORREL_HOME and leaves other text as it is. Example: "~/logs" under
// home /tmp/h gives "/tmp/h/logs"; "/run.log" and "" come back unchanged.
std::string InHome(const std::string& text) {
    return text.rfind('~', 0) == 0 ? std::getenv("SORREL_HOME") + text.substr(1) : text;
}

class EvidenceBesideLogFile : public testing::TestWithParam<LogFileCase> {
protected:
    ModuleLog log_;
};

TEST_P(EvidenceBesideLogFile, FollowsTheLogFileInUse) {
    const LogFileCase& c = GetParam();
    ASSERT_NE(std::getenv("SORREL_HOME"), nullptr);
    const std::string settings = InHome("~/configured.pro");
    // The settings file holds a section named after the module with one LogFile.Log File key; the
    // shell then loads it for that module.
    WriteFile(settings, "[" + g_pShell->ModuleName() + "]\nLogFile.Log File=" + InHome(c.logFile) + "\n");
    g_pShell->LogTypeSettings(TRUE, settings.c_str(), g_pShell->ModuleName().c_str());
    // The level is set after loading the settings. Level 0 switches the file destination off, and
    // evidence then has nowhere to go.
    for (LogDestination& d : g_pShell->Destinations()) {
        if (d.name == "Log File") d.level = c.level;
    }
    // The cases trace the rule: "~/logs/run.log" gives "~/logs", "/run.log" gives "/", a bare
    // "run.log" gives ".", and an empty name or a level of 0 gives "".
    EXPECT_EQ(EvidenceDirectory(), InHome(c.directory));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, EvidenceBesideLogFile,
    testing::Values(LogFileCase{"ConfiguredPath", "~/logs/run.log", 10, "~/logs"},
                    LogFileCase{"AtTheRoot", "/run.log", 10, "/"},
                    LogFileCase{"RelativeToTheWorkingDirectory", "run.log", 10, "."},
                    LogFileCase{"NoFileName", "", 10, ""},
                    LogFileCase{"LogFileSwitchedOff", "~/logs/run.log", 0, ""}),
    [](const testing::TestParamInfo<LogFileCase>& info) { return std::string(info.param.name); });

TEST_F(Evidence, WithoutALogFileNothingIsKeptAndTheLineSaysSo) {
    // Level 0 on "Log File" stands for running without a log file: KeepEvidence returns false and
    // writes only its explanatory line.
    for (LogDestination& d : g_pShell->Destinations()) {
        if (d.name == "Log File") d.level = 0;
    }
    const std::vector<BYTE> data = Tone(format_);
    JudgedRecording judged;
    judged.format = &format_;
    judged.data = data.data();
    judged.bytes = static_cast<DWORD>(data.size());
    // 11025 frames is half a second at 22050 Hz; the offset keeps its default.
    judged.analysedFrames = 11025;
    EXPECT_FALSE(KeepEvidence("recording", judged));
    EXPECT_EQ(log_.Take(),
              std::vector<std::string>{"Evidence (recording) not kept: the program runs without a log file"});
}

TEST_F(Evidence, TheWaveFileHoldsTheRecordingAsItWas) {
    const std::vector<BYTE> data = Tone(format_);
    const std::string path = EvidenceDirectory() + "/judged.wav";
    std::string error;
    ASSERT_TRUE(WriteWaveFile(path, format_, data.data(), static_cast<DWORD>(data.size()), &error)) << error;
    const std::vector<BYTE> file = ReadAll(path);
    // The header is the plain 44-byte PCM layout: RIFF id and size, WAVE, a 16-byte fmt chunk,
    // then the data id and size.
    ASSERT_EQ(file.size(), 44 + data.size());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    // The RIFF size counts everything after its first 8 bytes: 44 − 8 + data = 36 + data.
    EXPECT_EQ(LE32(file, 4), 36 + data.size());
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(LE32(file, 16), 16u);
    EXPECT_EQ(LE16(file, 20), WAVE_FORMAT_PCM);
    EXPECT_EQ(LE16(file, 22), 2);
    EXPECT_EQ(LE32(file, 24), 22050u);
    // Byte rate 22050 × 4 = 88200 and block align 4 follow from 2 channels of 2 bytes.
    EXPECT_EQ(LE32(file, 28), 22050u * 4);
    EXPECT_EQ(LE16(file, 32), 4);
    EXPECT_EQ(LE16(file, 34), 16);
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(LE32(file, 40), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 44));

    // Never over a file that is already there.
    EXPECT_FALSE(WriteWaveFile(path, format_, data.data(), 4, &error));
    // The second write, with only 4 data bytes, is refused, and the unchanged size shows the first
    // file was neither replaced nor truncated.
    EXPECT_EQ(ReadAll(path).size(), 44 + data.size());
}

TEST_F(Evidence, OneLineNamesTheRecordingAndItsSpectrum) {
    const std::vector<BYTE> data = Tone(format_);
    JudgedRecording judged;
    judged.format = &format_;
    judged.data = data.data();
    judged.bytes = static_cast<DWORD>(data.size());
    // The offset is 2205 frames of 4 bytes, a tenth of a second in. The stretch then ends at frame
    // 2205 + 11025 = 13230, inside the 22050-frame recording.
    judged.analysedOffset = 2205 * 4;
    judged.analysedFrames = 11025;
    ASSERT_TRUE(KeepEvidence("hardware buffer", judged));
    const std::vector<std::string> lines = log_.Take();
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "Evidence (hardware buffer): recording ";
    ASSERT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    // The line is split into prefix, WAV path, ", spectrum " (11 characters, hence +11) and PNG
    // path.
    const auto spectrumAt = lines[0].find(", spectrum ");
    ASSERT_NE(spectrumAt, std::string::npos);
    const std::string wav = lines[0].substr(prefix.size(), spectrumAt - prefix.size());
    const std::string png = lines[0].substr(spectrumAt + 11);
    EXPECT_EQ(std::filesystem::path(wav).parent_path(), EvidenceDirectory());
    EXPECT_EQ(std::filesystem::path(png).parent_path(), EvidenceDirectory());
    EXPECT_EQ(ReadAll(wav).size(), 44 + data.size());
    const std::vector<BYTE> picture = ReadAll(png);
    ASSERT_GE(picture.size(), 8u);
    // The fixed 8-byte PNG signature is enough to show a PNG was written; its pixels are not
    // checked.
    EXPECT_EQ(std::string(picture.begin(), picture.begin() + 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(Evidence, AStretchOutsideTheRecordingKeepsTheRecordingAndSaysWhyThereIsNoSpectrum) {
    const std::vector<BYTE> data = Tone(format_);
    JudgedRecording judged;
    judged.format = &format_;
    judged.data = data.data();
    judged.bytes = static_cast<DWORD>(data.size());
    // The stretch starts at the last frame (byte 88196). Two frames need up to byte 88204, past
    // the 88200 bytes, so the WAV is still kept but no spectrum is drawn and the call returns
    // false.
    judged.analysedOffset = judged.bytes - 4;
    judged.analysedFrames = 2;
    EXPECT_FALSE(KeepEvidence("recording", judged));
    const std::vector<std::string> lines = log_.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("spectrum not written: the analysed stretch lies outside the recording"),
              std::string::npos)
        << lines[0];
}

}  // namespace
