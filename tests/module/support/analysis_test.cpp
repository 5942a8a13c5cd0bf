// Judging a loopback recording: the analysis library's answers are scripted, so each
// judgement is shown at its edges (frequency tolerance, silence threshold, balance).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "module/host/analysisbinding.h"
#include "module/support/analysis.h"
#include "module/support/formats.h"
#include "tests/module/supportfakes.h"

namespace {

// What the scripted library answers, per channel 0..2.
struct Scripted {
    // What FakeAnalyze returns: LUMET_OK unless a test scripts an error code.
    int analyzeResult = LUMET_OK;
    double baseFreq[3] = {};
    double totalPower[3] = {};
    double dbPower[3] = {};
    // A copy of the last parameters passed in, so tests can check the data pointer and frame count
    // after the call.
    LUMET_ANALYZE_PARAM lastParam{};
    int analyses = 0;
};
Scripted g_script;

int FakeAnalyze(const LUMET_ANALYZE_PARAM* param) {
    g_script.lastParam = *param;
    ++g_script.analyses;
    return g_script.analyzeResult;
}
// The CHANNEL value indexes the three-entry arrays directly: 0 for mono, 1 for left, 2 for right.
double FakeBaseFreq(CHANNEL c) { return g_script.baseFreq[c]; }
double FakeTotalPower(CHANNEL c) { return g_script.totalPower[c]; }
double FakeDbPower(CHANNEL c) { return g_script.dbPower[c]; }
// snprintf keeps the text within size and always terminates it.
void FakeErrorString(int code, char* text, uint32_t size) { std::snprintf(text, size, "scripted error %d", code); }

class AnalyzeSound : public testing::Test {
protected:
    // Swaps the library entry points for the fakes, saving the real ones for TearDown. Both
    // formats are 22050 Hz, 16-bit. The data is one second of stereo silence: 22050 × 4 = 88200
    // bytes.
    void SetUp() override {
        saved_ = {g_fxnAnalyze, g_fxnGetBaseFreq, g_fxnGetPower, g_fxnGetDBPower, g_fxnGetErrorString};
        g_fxnAnalyze = FakeAnalyze;
        g_fxnGetBaseFreq = FakeBaseFreq;
        g_fxnGetPower = FakeTotalPower;
        g_fxnGetDBPower = FakeDbPower;
        g_fxnGetErrorString = FakeErrorString;
        g_script = Scripted{};
        FillPcmWfx(&stereo_, 2, 22050, 16);
        FillPcmWfx(&mono_, 1, 22050, 16);
        data_.assign(stereo_.nAvgBytesPerSec, 0);
    }
    // Puts back the saved entry points so later tests see the real binding.
    void TearDown() override {
        g_fxnAnalyze = saved_.analyze;
        g_fxnGetBaseFreq = saved_.baseFreq;
        g_fxnGetPower = saved_.power;
        g_fxnGetDBPower = saved_.db;
        g_fxnGetErrorString = saved_.error;
    }

    struct Saved {
        LPFNSNDANALYZE analyze;
        LPFNSNDGETCHANNELVALUE baseFreq, power, db;
        LPFNSNDGETERRORSTRING error;
    } saved_{};
    // ModuleLog starts its own harness session and clears the recorder before SetUp runs, so Take
    // returns only this test's lines.
    ModuleLog log_;
    tWAVEFORMATEX stereo_{};
    tWAVEFORMATEX mono_{};
    std::vector<BYTE> data_;
};

struct Judgement {
    const char* name;
    bool mono;
    CHANNEL channel;
    UINT expected;
    double left, right;            // measured base frequencies
    double leftPower, rightPower;  // total powers
    double leftDb, rightDb;
    bool secondFormat;
    int verdict;
    const char* line;  // logged (empty: no failure or warning line)
};

// Makes gtest print the case name instead of the struct's bytes.
void PrintTo(const Judgement& j, std::ostream* os) { *os << j.name; }

// Worked edges: 25 Hz off passes (1025 and 975) and 26 Hz fails. 1025.9 passes because the
// frequency is truncated to 1025. A channel that is not judged passes with a warning at power 99
// and fails at 100. Balance is checked only with a second format: -3 against -6 dB fails, -3
// against -5 passes, and -1 against -11 is reported as almost silent. An expected frequency of 0
// asks for silence.
const Judgement kJudgements[] = {
    {"ExactlyTwentyFiveHertzOff", false, CHANNEL_STEREO, 1000, 1025, 975, 5e8, 5e8, -1, -1, false, 1, ""},
    {"TruncatedToTheBound", false, CHANNEL_STEREO, 1000, 1025.9, 1000, 5e8, 5e8, -1, -1, false, 1, ""},
    {"TwentySixHertzOff", false, CHANNEL_STEREO, 1000, 1026, 1000, 5e8, 5e8, -1, -1, false, 0,
     "FAIL : Left Channel  -  Expected : 1000 Hz   Recorded : 1026 Hz"},
    {"RightOffTooFar", false, CHANNEL_STEREO, 1000, 1000, 970, 5e8, 5e8, -1, -1, false, 0,
     "FAIL : Right Channel  -  Expected : 1000 Hz   Recorded :  970 Hz"},
    {"QuietRightWhileLeftJudged", false, CHANNEL_LEFT, 1000, 1000, 3000, 5e8, 99, -1, -90, false, 1,
     "WARNING : Right Passing because of Threshold : 100 500000000 99"},
    {"AudibleRightWhileLeftJudged", false, CHANNEL_LEFT, 1000, 1000, 3000, 5e8, 100, -1, -90, false, 0,
     "FAIL : Right Channel  -  Expected :    0 Hz   Recorded : 3000 Hz"},
    {"QuietLeftWhileRightJudged", false, CHANNEL_RIGHT, 800, 50, 800, 10, 5e8, -90, -1, false, 1,
     "WARNING : Left Passing because of Threshold : 100 10 500000000"},
    {"SilenceOnBothChannels", false, CHANNEL_STEREO, 0, 440, 3000, 50, 60, -90, -90, true, 1,
     "WARNING : Right Passing because of Threshold : 100 50 60"},
    {"SoundWhereSilenceWasExpected", false, CHANNEL_STEREO, 0, 440, 3000, 50, 6000, -90, -50, false, 0,
     "FAIL : Left Channel  -  Expected :    0 Hz   Recorded :  440 Hz"},
    {"OneChannelAlmostSilent", false, CHANNEL_STEREO, 1000, 1000, 1000, 5e8, 5e6, -1, -11, true, 0,
     "FAIL : One of the channels is almost silent   -1dB  -11dB"},
    {"LevelsThreeDecibelsApart", false, CHANNEL_STEREO, 1000, 1000, 1000, 5e8, 2.5e8, -3, -6, true, 0,
     "Left Channel :    -3dB     Right Channel :    -6dB"},
    {"LevelsTwoDecibelsApart", false, CHANNEL_STEREO, 1000, 1000, 1000, 5e8, 2.5e8, -3, -5, true, 1, ""},
    {"NoBalanceWithoutSecondFormat", false, CHANNEL_STEREO, 1000, 1000, 1000, 5e8, 2.5e8, -3, -9, false, 1, ""},
    {"MonoOnTheTone", true, CHANNEL_MONO, 1000, 975, -1, 5e8, -1, -1, -1000, false, 1, ""},
    {"MonoOffTheTone", true, CHANNEL_MONO, 1000, 1030, -1, 5e8, -1, -1, -1000, false, 0,
     "FAIL : Expected : 1000 Hz   Recorded : 1030 Hz"},
    {"MonoSilence", true, CHANNEL_MONO, 0, 5000, -1, 99, -1, -90, -1000, false, 1,
     "WARNING : Silence Passing because of Threshold : 100 99"},
};

class AnalyzeSoundJudgement : public AnalyzeSound, public testing::WithParamInterface<Judgement> {};

TEST_P(AnalyzeSoundJudgement, JudgesWhatTheLibraryMeasured) {
    const Judgement& j = GetParam();
    // Channel 0 is the mono channel; channels 1 and 2 left and right.
    g_script.baseFreq[0] = g_script.baseFreq[1] = j.left;
    g_script.baseFreq[2] = j.right;
    g_script.totalPower[0] = g_script.totalPower[1] = j.leftPower;
    g_script.totalPower[2] = j.rightPower;
    g_script.dbPower[1] = j.leftDb;
    g_script.dbPower[2] = j.rightDb;
    const tWAVEFORMATEX& format = j.mono ? mono_ : stereo_;
    // -7 is a sentinel, so the checks below show that both outputs were written.
    int left = -7, right = -7;
    double leftPower = 0, rightPower = 0;
    const int verdict = AnalyzeSoundEx(&format, j.secondFormat ? &stereo_ : nullptr, data_.data(),
                                       static_cast<DWORD>(data_.size()), j.expected, j.channel, &left, &right,
                                       &leftPower, &rightPower);
    const std::vector<std::string> lines = log_.Take();
    EXPECT_EQ(verdict, j.verdict);
    // Both frequencies are reported truncated to int whatever the verdict. Even for mono, the
    // right output comes from channel 2, hence -1.
    EXPECT_EQ(left, static_cast<int>(j.left));
    EXPECT_EQ(right, static_cast<int>(j.right));
    EXPECT_EQ(leftPower, j.leftPower);
    EXPECT_EQ(rightPower, j.rightPower);
    // An empty line in the table checks nothing about the log.
    if (j.line[0] != '\0') {
        EXPECT_NE(std::find(lines.begin(), lines.end(), j.line), lines.end()) << j.line;
    }
    // A failed judgement keeps the recording; a passing one leaves nothing.
    bool evidence = false;
    // rfind with position 0 tests for a prefix: the line must start with the evidence text.
    for (const std::string& line : lines) evidence |= line.rfind("Evidence (recording): recording ", 0) == 0;
    EXPECT_EQ(evidence, j.verdict == 0);
}

INSTANTIATE_TEST_SUITE_P(Edges, AnalyzeSoundJudgement, testing::ValuesIn(kJudgements),
                         [](const testing::TestParamInfo<Judgement>& info) { return std::string(info.param.name); });

TEST_F(AnalyzeSound, AnalysesHalfASecondFromATenthOfASecondInAtARisingZeroCrossing) {
    g_script.baseFreq[1] = g_script.baseFreq[2] = 1000;
    g_script.totalPower[1] = g_script.totalPower[2] = 5e8;
    // Positive samples for 30 steps (two frames each), then negative ones for 10 more.
    const DWORD start = stereo_.nAvgBytesPerSec / 40 * 4;
    // Writes one little-endian 16-bit sample at the frame start, which sets the left sample only.
    auto put = [&](DWORD at, std::int16_t v) {
        data_[at] = static_cast<BYTE>(v & 0xFF);
        data_[at + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
    };
    // Positive from step 0 to 29, negative from 30 to 39, then silence. The first non-negative
    // sample after the negatives is step 40, which is the rising crossing.
    for (DWORD step = 0; step < 40; ++step) put(start + step * 2 * stereo_.nBlockAlign, step < 30 ? 1000 : -1000);
    int left = 0, right = 0;
    double lp = 0, rp = 0;
    EXPECT_EQ(AnalyzeSoundEx(&stereo_, nullptr, data_.data(), static_cast<DWORD>(data_.size()), 1000, CHANNEL_STEREO,
                             &left, &right, &lp, &rp),
              1);
    const std::vector<std::string> lines = log_.Take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Sample shifted 40 samples for better FFT results"), lines.end());
    EXPECT_EQ(g_script.lastParam.dwSize, sizeof(LUMET_ANALYZE_PARAM));
    // The start moves 40 steps: 40 × 2 × 4 = 320 bytes past the tenth-second mark.
    EXPECT_EQ(g_script.lastParam.pData, data_.data() + start + 40 * 2 * stereo_.nBlockAlign);
    // Half a second: 22050 / 2 = 11025 frames.
    EXPECT_EQ(g_script.lastParam.dwFrames, stereo_.nSamplesPerSec / 2);
    EXPECT_EQ(g_script.lastParam.dwReserved1, 0u);
    EXPECT_EQ(g_script.lastParam.dwReserved2, 0u);
}

TEST_F(AnalyzeSound, KeepsTheStartWhenNoCrossingComesWithinTwoHundredSteps) {
    const DWORD start = stereo_.nAvgBytesPerSec / 40 * 4;
    // Only the low byte is set, giving +5 on 250 steps. No negative sample comes within 200 steps,
    // so no crossing is found.
    for (DWORD step = 0; step < 250; ++step) data_[start + step * 2 * stereo_.nBlockAlign] = 5;  // positive
    int left = 0, right = 0;
    double lp = 0, rp = 0;
    AnalyzeSoundEx(&stereo_, nullptr, data_.data(), static_cast<DWORD>(data_.size()), 0, CHANNEL_STEREO, &left,
                   &right, &lp, &rp);
    EXPECT_EQ(g_script.lastParam.pData, data_.data() + start);
    for (const std::string& line : log_.Take()) EXPECT_EQ(line.find("Sample shifted"), std::string::npos);
}

TEST_F(AnalyzeSound, NeverAsksForMoreThanTheRecordingHolds) {
    // A recording shorter than half a second after its first tenth.
    data_.resize(stereo_.nAvgBytesPerSec / 4);
    int left = 0, right = 0;
    double lp = 0, rp = 0;
    AnalyzeSoundEx(&stereo_, nullptr, data_.data(), static_cast<DWORD>(data_.size()), 0, CHANNEL_STEREO, &left,
                   &right, &lp, &rp);
    const auto* first = static_cast<const BYTE*>(g_script.lastParam.pData);
    // The last requested frame must end within the buffer, so the frame count is cut to what
    // remains.
    EXPECT_LE(first + std::size_t{g_script.lastParam.dwFrames} * stereo_.nBlockAlign, data_.data() + data_.size());
}

TEST_F(AnalyzeSound, AnAnalysisErrorFailsWithTheLibrarysTextAndStillReportsTheValues) {
    // An analysis error makes the verdict 0 and logs the library's text. The frequencies and
    // powers are still read and reported: left 1000, right power 8.
    g_script.analyzeResult = LUMET_E_TOO_FEW_FRAMES;
    g_script.baseFreq[1] = 1000;
    g_script.baseFreq[2] = 1000;
    g_script.totalPower[1] = 7;
    g_script.totalPower[2] = 8;
    int left = 0, right = 0;
    double lp = 0, rp = 0;
    EXPECT_EQ(AnalyzeSoundEx(&stereo_, nullptr, data_.data(), static_cast<DWORD>(data_.size()), 1000, CHANNEL_STEREO,
                             &left, &right, &lp, &rp),
              0);
    const std::vector<std::string> lines = log_.Take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "FAIL : Lumet.DLL scripted error -12 "), lines.end());
    EXPECT_EQ(left, 1000);
    EXPECT_EQ(rp, 8);
}

TEST(TstLof, LogsTheFormattedTextAsItStands) {
    ModuleLog log;
    // The %s inside the argument is printed as it stands and is not expanded a second time.
    tstLof(1, "value %d and a %s", 7, "%s that is not a format");
    EXPECT_EQ(log.Take(), std::vector<std::string>{"value 7 and a %s that is not a format"});
}

}  // namespace
