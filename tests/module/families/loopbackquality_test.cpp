// The loopback quality cases 400 to 405 on the reference device, each after the
// cable wizard as the dispatcher runs them: the healthy card passes all six, each
// loopback fault fails its own case and no other, glitches are placed to a frame,
// the latency to a frame, THD+N to half a dB, crosstalk, gain steps and the frequency
// response to a tenth of a dB, and the limits come from the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "familysupport.h"
#include "module/families/loopbackquality.h"
#include "module/host/analysisbinding.h"
#include "module/host/devices.h"
#include "module/host/mixermap.h"
#include "module/host/tkavrabinding.h"
#include "module/host/wizard.h"
#include "module/support/evidence.h"

namespace {

using families::CaseRun;
using families::kFailBannerLine;
using families::PrintTo;
using families::RowName;
using families::RunCase;

// Every suite runs a case through RunAfterWizard, which hands a lambda and the fault and device
// strings to families::RunCase. Inside it the analyzer starts, ChosenDevices lists and picks
// devices, the wizard's answer sets g_fLoopbackCable, and any setting is written before the worker
// and removed after it. The files in the evidence directory are then recorded with their sizes.
// The suites judge only the returned CaseRun: its result, its count of live objects and its log
// lines, picked out by prefix with StartingWith and read with sscanf. kRate, 48000 frames a
// second, turns the seconds in faults and log lines into frames.
constexpr std::int64_t kRate = 48000;

// The position of a case in kCases is the index used into VerdictRow::failLines, so the two orders
// must stay the same.
struct Case {
    const char* id;
    DWORD (*worker)();
};
constexpr Case kCases[] = {{"400", Test_LoopbackGlitches},
                           {"401", Test_LoopbackLatency},
                           {"402", Test_LoopbackDistortion},
                           {"403", Test_LoopbackChannels},
                           {"404", Test_LoopbackGain},
                           {"405", Test_LoopbackResponse}};
// This sizes VerdictRow::failLines. A row that gives fewer lists gets empty vectors for the
// remaining cases, and an empty list means the case must pass.
constexpr std::size_t kCaseCount = std::size(kCases);

// The settings keys a run sets for its case, removed again after it.
struct Setting {
    // A null key means no setting, and RunAfterWizard then writes nothing before or after the
    // worker.
    const char* key = nullptr;
    const char* value = nullptr;
};

// What the module's start-up gives the cable wizard: the devices listed, the first
// of each side chosen and its mixer mapped; the tables are emptied again afterwards.
struct ChosenDevices {
    // The tables are cleared first so that nothing from an earlier run stays listed. Both sides
    // are enumerated before either is selected, because each selection takes the first entry of a
    // table that has just been filled.
    ChosenDevices() {
        ClearDeviceTables();
        fptKavraEnumerateA(CallbackOutputDevices, nullptr);
        fptKavraCaptureEnumerateA(CallbackInputDevices, nullptr);
        SelectOutputDevice();
        SelectInputDevice();
    }
    // The mixer handles are reset here as well. Otherwise the next run would start with a mixer
    // mapped for a device that is no longer listed.
    ~ChosenDevices() {
        ClearDeviceTables();
        g_uintPlaybackMixer = g_uintRecordMixer = kNoMixer;
    }
    // A copy's destructor would clear the tables and mixers while the original is still in use.
    ChosenDevices(const ChosenDevices&) = delete;
    ChosenDevices& operator=(const ChosenDevices&) = delete;
};

// Files the case left beside the log file (which goes with the run), by path: their sizes.
using LeftFiles = std::map<std::string, std::uintmax_t>;

// Runs `worker` after the cable wizard, with the cable flag as the wizard left it.
CaseRun RunAfterWizard(DWORD (*worker)(), const char* faults, const char* devices = nullptr, Setting setting = {},
                       LeftFiles* left = nullptr) {
    // The lambda captures by reference, so RunCase must call it before this function returns. The
    // faults and devices strings go to RunCase unchanged, and null means none.
    return RunCase(
        [&] {
            // If the analyzer fails to start, only a failure is recorded. The case still runs, so
            // its log shows what followed.
            EXPECT_EQ(InitAnalyzer(), 1);
            // This object lives until the lambda returns, so the worker runs with devices chosen
            // and its destructor has emptied the tables before RunCase gets the result.
            const ChosenDevices chosen;
            // The flag is saved and restored so that each case sees only its own wizard's answer:
            // LaunchWizard returning 0 gives TRUE, and any other value gives FALSE.
            const BOOL saved = g_fLoopbackCable;
            g_fLoopbackCable = LaunchWizard(0) == 0 ? TRUE : FALSE;
            // The setting is written after the wizard and before the worker, so only the case
            // reads it. The null write after the worker removes it again.
            if (setting.key != nullptr) g_IShell->WriteProfileStringA(setting.key, setting.value);
            const DWORD result = worker();
            if (setting.key != nullptr) g_IShell->WriteProfileStringA(setting.key, nullptr);
            g_fLoopbackCable = saved;
            std::error_code ignored;
            // Errors are ignored. A missing evidence directory yields no entries, and a size that
            // cannot be read is stored as file_size's error value, static_cast<uintmax_t>(-1).
            // Paths are kept as full strings, the same form the evidence log lines give.
            for (const auto& entry : std::filesystem::directory_iterator(EvidenceDirectory(), ignored)) {
                if (left != nullptr) (*left)[entry.path().string()] = std::filesystem::file_size(entry.path(), ignored);
            }
            return result;
        },
        faults, devices);
}

// rfind at position 0 matches only at the start of a line. The result keeps every matching line in
// log order, and an empty prefix keeps every line.
std::vector<std::string> StartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

// ---- Verdicts: each fault fails its case and only its case ----

struct VerdictRow {
    const char* name;
    const char* faults;
    const char* devices;
    // Per case: the starts of the FAIL lines it logs (every one it logs starts with one of
    // them, and each is logged), none when it passes.
    std::vector<std::string> failLines[kCaseCount];
};

// When the wizard finds no cable, every case logs this line, so the NoCable row expects it, and
// only it, from all six.
constexpr const char* kNoCableLine = "FAIL: cannot detect loopback cable";

// Expected lines are starts, so text may follow the numbers. Late adds 4800 frames, which is 100
// ms, to the healthy 0.98 ms, giving 100.98 ms, just above the 100 ms default. FaintCrosstalk at
// -50 dB lies beyond the default 40 dB, so it passes. GainFallsWithLevel moves a -12 dB step by
// -12 × 1.05 = -12.60 dB, which is 0.60 off. LowPassAboveTheBand passes because its worst judged
// tone is -0.81 dB, inside the default 1 dB.
const VerdictRow kVerdictRows[] = {
    {"Healthy", nullptr, nullptr, {}},
    {"FrameDropped", "loopback_drop=6000", nullptr, {{"FAIL: 1 glitch(es) in 10.00 s"}}},
    {"Pop", "loopback_pop=0.05:6000", nullptr, {{"FAIL: 1 glitch(es) in 10.00 s"}}},
    {"Late", "loopback_latency=4800", nullptr, {{}, {"FAIL: the round-trip latency of 100.98 ms"}}},
    {"Noisy", "loopback_noise=-50", nullptr,
     {{}, {}, {"FAIL: THD+N of the -1 dBFS tone is", "FAIL: SNR of the -1 dBFS tone is",
               "FAIL: THD+N of the -20 dBFS tone is", "FAIL: SNR of the -20 dBFS tone is"}}},
    {"Harmonic", "loopback_harmonic=-40", nullptr, {{}, {}, {"FAIL: THD+N of the -1 dBFS tone is -40.0"}}},
    {"Swapped", "loopback_channels=swapped", nullptr,
     {{}, {}, {}, {"FAIL: the left and right channels are swapped: the left channel carries the right channel's 1499 Hz tone"}}},
    {"LeftOnBoth", "loopback_channels=left_on_both", nullptr,
     {{}, {}, {},
      {"FAIL: the right channel is dead: its own 1499 Hz tone did not come back",
       "FAIL: the left channel leaks into the right channel: its 997 Hz tone is heard there "}}},
    {"Crosstalk", "loopback_crosstalk=-30", nullptr,
     {{}, {}, {},
      {"FAIL: the left channel leaks into the right channel: its 997 Hz tone is heard there 30.00 dB below its own",
       "FAIL: the right channel leaks into the left channel: its 1499 Hz tone is heard there 30.00 dB below its own"}}},
    {"FaintCrosstalk", "loopback_crosstalk=-50", nullptr, {}},
    {"RightSofter", "loopback_right_loss=6", nullptr,
     {{}, {}, {}, {"FAIL: the right channel's own tone came back 6.00 dB below the left channel's own"}}},
    {"GainFallsWithLevel", "loopback_gain_error=1", nullptr,
     {{}, {}, {}, {},
      {"FAIL: at a buffer volume of -12.00 dB the tone on the left channel moved -12.60 dB, 0.60 dB off",
       "FAIL: at a buffer volume of -12.00 dB the tone on the right channel moved -12.60 dB, 0.60 dB off",
       "FAIL: at a buffer volume of -20.00 dB the tone on the left channel moved -21.00 dB, 1.00 dB off",
       "FAIL: at a buffer volume of -20.00 dB the tone on the right channel moved -21.00 dB, 1.00 dB off"}}},
    {"GainRisesWithLevel", "loopback_gain_error=-1", nullptr,
     {{}, {}, {}, {},
      {"FAIL: at a buffer volume of -12.00 dB the tone on the left channel moved -11.40 dB",
       "FAIL: at a buffer volume of -12.00 dB the tone on the right channel moved -11.40 dB",
       "FAIL: at a buffer volume of -20.00 dB the tone on the left channel moved -19.00 dB",
       "FAIL: at a buffer volume of -20.00 dB the tone on the right channel moved -19.00 dB"}}},
    {"LowPass8k", "loopback_lowpass=8000", nullptr,
     {{}, {}, {}, {}, {},
      {"FAIL: 6 tone(s) came back on the left channel more than 1 dB off the 997 Hz tone (LoopbackResponseToleranceDb), "
       "the worst first: 15859 Hz -9.78 dB, 12589 Hz -6.48 dB",
       "FAIL: 6 tone(s) came back on the right channel more than 1 dB off the 997 Hz tone (LoopbackResponseToleranceDb), "
       "the worst first: 15859 Hz -9.78 dB, 12589 Hz -6.48 dB"}}},
    {"LowPassAboveTheBand", "loopback_lowpass=20000", nullptr, {}},
    {"NoCable", nullptr, "cable=none",
     {{kNoCableLine}, {kNoCableLine}, {kNoCableLine}, {kNoCableLine}, {kNoCableLine}, {kNoCableLine}}},
    {"RecordingEndsAtOnce", "capture_never_capturing", nullptr,
     {{"FAIL: no 997 Hz tone came back"},
      {"FAIL: the coded pulse did not come back"},
      {"FAIL: no 997 Hz tone came back"},
      {"FAIL: the left channel is dead: its own 997 Hz tone did not come back",
       "FAIL: the right channel is dead: its own 1499 Hz tone did not come back"},
      {"FAIL: no 997 Hz tone came back"},
      {"FAIL: no 997 Hz tone came back"}}},
};

class LoopbackVerdicts : public testing::TestWithParam<VerdictRow> {};

// Each row runs all six cases one after another, each in its own RunAfterWizard with a fresh
// wizard and fresh devices.
TEST_P(LoopbackVerdicts, EachFaultFailsItsOwnCaseOnly) {
    const VerdictRow& row = GetParam();
    for (std::size_t i = 0; i < kCaseCount; ++i) {
        SCOPED_TRACE(std::string("case ") + kCases[i].id);
        const CaseRun run = RunAfterWizard(kCases[i].worker, row.faults, row.devices);
        const std::vector<std::string>& expected = row.failLines[i];
        // An empty list means the case must pass and log exactly one PASS line.
        if (expected.empty()) {
            families::ExpectPasses(run);
            EXPECT_EQ(StartingWith(run.log, "PASS: ").size(), 1u) << families::Joined(run.log);
        } else {
            EXPECT_EQ(run.result, DWORD{TPR_FAIL});
            EXPECT_TRUE(run.Logged(kFailBannerLine));
            // What is wrong is named, and nothing else.
            const std::vector<std::string> fails = StartingWith(run.log, "FAIL: ");
            // Every expected start must match some FAIL line, and every FAIL line must match some
            // start. A fail for a measure the row does not name is therefore an error.
            for (const std::string& start : expected) {
                EXPECT_FALSE(StartingWith(fails, start).empty()) << start << "\n" << families::Joined(run.log);
            }
            for (const std::string& fail : fails) {
                EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                        [&](const std::string& start) { return fail.rfind(start, 0) == 0; }))
                    << "not expected: " << fail;
            }
            // A failed case logs no PASS line at all, not even for the measures it found within
            // limits.
            EXPECT_TRUE(StartingWith(run.log, "PASS: ").empty());
        }
        // This is checked after every case, whether it passed or failed.
        EXPECT_EQ(run.liveObjects, 0) << "the sound library still holds objects after the case";
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, LoopbackVerdicts, testing::ValuesIn(kVerdictRows), RowName());

// ---- Glitches, placed ----

struct ExpectedGlitch {
    // The frame is counted from the start of the 10 s recording of 480000 frames, as the
    // clean-stretch sum below assumes.
    std::int64_t frame;
    // The text the glitch line must carry after "both channels: ".
    const char* what;
};

struct GlitchRow {
    const char* name;
    const char* faults;
    std::vector<ExpectedGlitch> glitches;
};

// Every returns the multiples of frames below until, starting at frames itself and never at 0.
// Every(48000, 480000, …) gives 48000 to 432000, which is nine glitches. frames must be positive
// or the loop never ends.
std::vector<ExpectedGlitch> Every(std::int64_t frames, std::int64_t until, const char* what) {
    std::vector<ExpectedGlitch> list;
    for (std::int64_t at = frames; at < until; at += frames) list.push_back({at, what});
    return list;
}

// Each fault's millisecond figure becomes a frame at 48 frames per ms, so 6000 gives frame 288000.
constexpr const char* kDropped = "1 frame(s) dropped";
constexpr const char* kPop = "a pop of 1 sample(s)";

// Drops every 2500 ms land at 120000, 240000 and 360000. Pops every 1700 ms land at 81600, 163200,
// 244800, 326400 and 408000. Together that makes eight glitches.
std::vector<GlitchRow> GlitchRows() {
    std::vector<ExpectedGlitch> mixed = Every(120000, 480000, kDropped);
    for (const ExpectedGlitch& pop : Every(81600, 480000, kPop)) mixed.push_back(pop);
    // The log numbers glitches in frame order and the check compares by index, so the merged list
    // has to be sorted.
    std::sort(mixed.begin(), mixed.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
    return {
        {"OneDroppedFrame", "loopback_drop=6000", {{288000, kDropped}}},
        {"OnePop", "loopback_pop=0.05:6000", {{288000, kPop}}},
        {"AFrameDroppedEverySecond", "loopback_drop=1000", Every(48000, 480000, kDropped)},
        {"APopEvery1500ms", "loopback_pop=0.05:1500", Every(72000, 480000, kPop)},
        {"DropsAndPops", "loopback_drop=2500,loopback_pop=0.05:1700", mixed},
    };
}

class LoopbackGlitches : public testing::TestWithParam<GlitchRow> {};

TEST_P(LoopbackGlitches, AreEachFoundWithinAFrameOfWhereTheyAre) {
    const GlitchRow& row = GetParam();
    LeftFiles left;
    const CaseRun run = RunAfterWizard(Test_LoopbackGlitches, row.faults, nullptr, {}, &left);
    // Every row has at least one glitch, so the case must fail.
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    const std::vector<std::string> lines = StartingWith(run.log, "Glitch ");
    // This is an ASSERT so that the loop below never indexes past the expected list.
    ASSERT_EQ(lines.size(), row.glitches.size()) << families::Joined(run.log);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        unsigned number = 0;
        long long frame = -1;
        // Both fields must be read. The number must be i + 1, so the glitches are numbered from 1
        // in frame order.
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "Glitch %u at frame %lld", &number, &frame), 2) << lines[i];
        EXPECT_EQ(number, i + 1);
        // The found frame may differ from the planned one by at most one frame either way.
        EXPECT_LE(std::llabs(frame - row.glitches[i].frame), 1) << lines[i];
        EXPECT_NE(lines[i].find("both channels: " + std::string(row.glitches[i].what)), std::string::npos) << lines[i];
    }
    // The longest clean stretch is the widest gap between them, the ends included.
    std::int64_t longest = 0;
    std::int64_t previous = 0;
    for (const ExpectedGlitch& g : row.glitches) {
        longest = std::max(longest, g.frame - previous);
        previous = g.frame;
    }
    // For OneDroppedFrame the stretches are 288000 frames before the glitch and 192000 after it,
    // so the longest is 288000.
    longest = std::max(longest, 10 * kRate - previous);
    const std::vector<std::string> summary = StartingWith(run.log, "Glitches in 10.00 s of a 997 Hz tone: ");
    ASSERT_EQ(summary.size(), 1u);
    long long clean = -1;
    // Only the frame count in the parentheses after the seconds is read. It may be off by 2 ×
    // 48000 / 100 = 960 frames, which is 20 ms.
    const auto open = summary[0].find(" s (");
    ASSERT_NE(open, std::string::npos);
    ASSERT_EQ(std::sscanf(summary[0].c_str() + open, " s (%lld frames)", &clean), 1) << summary[0];
    EXPECT_LE(std::llabs(clean - longest), 2 * static_cast<long long>(kRate) / 100) << summary[0];
    // A snippet of 100 ms around each of the first eight, beside the log file.
    const std::vector<std::string> evidence = StartingWith(run.log, "Evidence (glitch ");
    // At most eight snippets are kept, so AFrameDroppedEverySecond, with nine glitches, gets
    // eight.
    EXPECT_EQ(evidence.size(), std::min<std::size_t>(row.glitches.size(), 8));
    for (const std::string& line : evidence) {
        const auto wavAt = line.find(": recording ");
        const auto pngAt = line.find(", spectrum ");
        ASSERT_NE(pngAt, std::string::npos) << line;
        // The recording's path lies between ": recording " (12 characters) and ", spectrum " (11
        // characters).
        const std::string wav = line.substr(wavAt + 12, pngAt - wavAt - 12);
        ASSERT_TRUE(left.count(wav)) << wav;
        // The file is a 44-byte header plus 4 bytes for each of 4800 frames, which is 100 ms at 48
        // kHz: 19244 bytes.
        EXPECT_EQ(left.at(wav), 44u + 4u * 4800u) << wav;
        // The spectrum's path is the rest of the line and must also be among the left files.
        EXPECT_TRUE(left.count(line.substr(pngAt + 11))) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, LoopbackGlitches, testing::ValuesIn(GlitchRows()), RowName());

// ---- Latency, to a frame ----

// Frames of round-trip latency per channel as case 401 logged them.
std::vector<long long> LatencyFrames(const CaseRun& run) {
    // For each channel this reads the frame count and the confidence, skipping the milliseconds
    // with %*f. A channel with no line, several lines or an unreadable line adds a failure and is
    // left out, so callers must check for two entries before indexing.
    std::vector<long long> frames;
    for (const char* channel : {"left", "right"}) {
        const std::string prefix = std::string("Round-trip latency, ") + channel + " channel: ";
        const std::vector<std::string> lines = StartingWith(run.log, prefix);
        long long value = 0;
        double confidence = 0;
        if (lines.size() != 1 || std::sscanf(lines[0].c_str() + prefix.size(), "%lld frames (%*f ms), confidence %lf",
                                             &value, &confidence) != 2) {
            ADD_FAILURE() << "no latency for the " << channel << " channel:\n" << families::Joined(run.log);
            continue;
        }
        // A latency is accepted only when its confidence is above 0.99.
        EXPECT_GT(confidence, 0.99) << lines[0];
        frames.push_back(value);
    }
    return frames;
}

TEST(LoopbackLatency, IsPositiveOnTheHealthyCardAndMeasuresTheFaultToAFrame) {
    const std::vector<long long> healthy = LatencyFrames(RunAfterWizard(Test_LoopbackLatency, nullptr));
    ASSERT_EQ(healthy.size(), 2u);
    // Heard after it was played, and within the card's analog path and render period.
    EXPECT_GT(healthy[0], 0);
    EXPECT_LE(healthy[0], 529);
    EXPECT_EQ(healthy[0], healthy[1]);
    // The fault values are frame counts: 333 frames is about 6.9 ms and 4800 frames is 100 ms.
    // Each must be measured within a frame of the healthy latency plus the added frames.
    for (long long added : {1LL, 333LL, 4800LL}) {
        const std::string fault = "loopback_latency=" + std::to_string(added);
        SCOPED_TRACE(fault);
        const std::vector<long long> late = LatencyFrames(RunAfterWizard(Test_LoopbackLatency, fault.c_str()));
        ASSERT_EQ(late.size(), 2u);
        for (std::size_t c = 0; c < 2; ++c) EXPECT_LE(std::llabs(late[c] - healthy[c] - added), 1);
    }
}

// ---- THD+N, to half a dB ----

struct HarmonicRow {
    const char* name;
    int levelDb;
    bool softerToo;  // also at -20 dBFS, where the noise floor is not yet near it
};

// For Minus55 the harmonic of the -20 dBFS tone would lie at -75 dBFS, so only the -1 dBFS tone is
// read.
const HarmonicRow kHarmonicRows[] = {{"Minus30", -30, true}, {"Minus40", -40, true}, {"Minus55", -55, false}};

class LoopbackHarmonic : public testing::TestWithParam<HarmonicRow> {};

TEST_P(LoopbackHarmonic, GivesTheThdNoiseOfItsSetting) {
    const HarmonicRow& row = GetParam();
    const std::string fault = "loopback_harmonic=" + std::to_string(row.levelDb);
    const CaseRun run = RunAfterWizard(Test_LoopbackDistortion, fault.c_str());
    // Each tone and channel must log exactly one THD+N line, and its value must be within 0.5 dB
    // of the harmonic's level.
    for (const char* tone : {"-1", "-20"}) {
        if (std::string(tone) == "-20" && !row.softerToo) continue;
        for (const char* channel : {"left", "right"}) {
            const std::string prefix = std::string(tone) + " dBFS tone, " + channel + " channel: THD+N ";
            const std::vector<std::string> lines = StartingWith(run.log, prefix);
            ASSERT_EQ(lines.size(), 1u) << prefix << "\n" << families::Joined(run.log);
            double thdNoise = 0;
            ASSERT_EQ(std::sscanf(lines[0].c_str() + prefix.size(), "%lf", &thdNoise), 1) << lines[0];
            EXPECT_NEAR(thdNoise, row.levelDb, 0.5) << lines[0];
        }
    }
    // Below the default limit of -50 dB at -1 dBFS, the harmonic passes.
    EXPECT_EQ(run.result, DWORD{row.levelDb < kDefaultThdNoiseLimitDb ? TPR_PASS : TPR_FAIL});
}

INSTANTIATE_TEST_SUITE_P(Reference, LoopbackHarmonic, testing::ValuesIn(kHarmonicRows), RowName());

// ---- Crosstalk, to a tenth of a dB ----

// Per channel as case 403 logged them: its own tone's level and the other channel's
// (dBFS; nullopt for "none", nothing at all).
struct HeardTones {
    std::optional<double> own;
    std::optional<double> other;
};

// Any leading number is returned, whether or not " dBFS" follows it. Any other text must start
// with "none" and gives nullopt. Other text also fails the test but still gives nullopt.
std::optional<double> LevelOf(const std::string& text) {
    double value = 0;
    if (std::sscanf(text.c_str(), "%lf dBFS", &value) == 1) return value;
    EXPECT_EQ(text.rfind("none", 0), 0u) << text;
    return std::nullopt;
}

// The left channel's line names the right channel's 1499 Hz tone after its own, and the right
// channel's line names the left channel's 997 Hz tone. The text before the middle is the channel's
// own level and the text after it is the other tone's level. Any missing, repeated or unsplittable
// line gives an empty result, so callers ASSERT on a size of two.
std::vector<HeardTones> ChannelTones(const CaseRun& run) {
    std::vector<HeardTones> heard;
    const char* prefixes[] = {"Left channel: its own 997 Hz tone at ", "Right channel: its own 1499 Hz tone at "};
    const char* middles[] = {", the right channel's 1499 Hz tone at ", ", the left channel's 997 Hz tone at "};
    for (int c = 0; c < 2; ++c) {
        const std::vector<std::string> lines = StartingWith(run.log, prefixes[c]);
        if (lines.size() != 1) {
            ADD_FAILURE() << "no levels for channel " << c << ":\n" << families::Joined(run.log);
            return {};
        }
        const std::string rest = lines[0].substr(std::strlen(prefixes[c]));
        const auto middle = rest.find(middles[c]);
        if (middle == std::string::npos) {
            ADD_FAILURE() << lines[0];
            return {};
        }
        heard.push_back({LevelOf(rest.substr(0, middle)), LevelOf(rest.substr(middle + std::strlen(middles[c])))});
    }
    return heard;
}

TEST(LoopbackChannels, HearOnlyTheNoiseFloorOfTheOtherToneOnTheHealthyCard) {
    const CaseRun run = RunAfterWizard(Test_LoopbackChannels, nullptr);
    const std::vector<HeardTones> heard = ChannelTones(run);
    ASSERT_EQ(heard.size(), 2u);
    for (const HeardTones& channel : heard) {
        ASSERT_TRUE(channel.own.has_value() && channel.other.has_value());
        // Both channels' own tones must come back within 0.01 dB of the left channel's level.
        EXPECT_NEAR(*channel.own, *heard[0].own, 0.01);
        // Only the noise floor at the other channel's frequency.
        EXPECT_LT(*channel.other, *channel.own - 100.0);
    }
}

struct CrosstalkRow {
    const char* name;
    int levelDb;  // the fault's
};

// The rows straddle the default 40 dB: -39 is a gap of 39 dB and fails, while -41 is 41 dB and
// passes.
const CrosstalkRow kCrosstalkRows[] = {{"Minus30", -30}, {"Minus39", -39}, {"Minus41", -41}, {"Minus70", -70}};

class LoopbackCrosstalk : public testing::TestWithParam<CrosstalkRow> {};

TEST_P(LoopbackCrosstalk, IsMeasuredBelowEachChannelsOwnTone) {
    const CrosstalkRow& row = GetParam();
    const std::string fault = "loopback_crosstalk=" + std::to_string(row.levelDb);
    const CaseRun run = RunAfterWizard(Test_LoopbackChannels, fault.c_str());
    const std::vector<HeardTones> heard = ChannelTones(run);
    ASSERT_EQ(heard.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        // Channel c hears the other channel's tone, and its level is compared with that tone on
        // its own channel. With -30, the left channel hears the 1499 Hz tone 30 dB below the right
        // channel's own level.
        ASSERT_TRUE(heard[c].other.has_value() && heard[1 - c].own.has_value());
        EXPECT_NEAR(*heard[c].other - *heard[1 - c].own, row.levelDb, 0.1);
    }
    // The default limit: 40 dB below.
    EXPECT_EQ(run.result, DWORD{-row.levelDb < kDefaultCrosstalkLimitDb ? TPR_FAIL : TPR_PASS});
    // Only the left-into-right line is counted, and exactly one is expected when the case fails.
    EXPECT_EQ(StartingWith(run.log, "FAIL: the left channel leaks into the right channel").size(),
              -row.levelDb < kDefaultCrosstalkLimitDb ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Reference, LoopbackCrosstalk, testing::ValuesIn(kCrosstalkRows), RowName());

// ---- Gain steps, to a twentieth of a dB ----

struct GainRow {
    const char* name;
    int errorDb;  // loopback_gain_error's (0: the healthy card)
};

// With RisesTwoDbPer20, a step of -20 dB moves -20 × 0.9 = -18 dB, which is 2 dB off.
const GainRow kGainRows[] = {{"Healthy", 0}, {"FallsOneDbPer20", 1}, {"RisesTwoDbPer20", -2}};

class LoopbackGainSteps : public testing::TestWithParam<GainRow> {};

TEST_P(LoopbackGainSteps, MoveAsTheCardsPathMovesThem) {
    const GainRow& row = GetParam();
    const std::string fault = "loopback_gain_error=" + std::to_string(row.errorDb);
    // The healthy row passes no faults at all rather than loopback_gain_error=0.
    const CaseRun run = RunAfterWizard(Test_LoopbackGain, row.errorDb != 0 ? fault.c_str() : nullptr);
    const std::vector<std::string> lines = StartingWith(run.log, "Buffer volume ");
    ASSERT_EQ(lines.size(), 8u) << families::Joined(run.log);
    double worst = 0;
    for (const std::string& line : lines) {
        double set = 1;
        // %7s leaves room for the terminating null in the eight-byte buffer.
        char channel[8] = "";
        double level = 0;
        double moved = 1;
        ASSERT_EQ(std::sscanf(line.c_str(), "Buffer volume %lf dB, %7s channel: the tone at %lf dBFS, %lf dB", &set, channel,
                              &level, &moved),
                  4)
            << line;
        // The card's path gives a tone s dB down s (1 + D / 20) dB down.
        EXPECT_NEAR(moved, set * (1.0 + row.errorDb / 20.0), 0.05) << line;
        // The worst deviation over every volume and channel decides whether the verdict should be
        // pass or fail against the default tolerance.
        worst = std::max(worst, std::fabs(moved - set));
    }
    EXPECT_EQ(run.result, DWORD{worst <= kDefaultGainToleranceDb ? TPR_PASS : TPR_FAIL});
    if (row.errorDb == 0) {
        EXPECT_LE(worst, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, LoopbackGainSteps, testing::ValuesIn(kGainRows), RowName());

// ---- Frequency response, to a tenth of a dB ----

struct ResponseRow {
    const char* name;
    int cornerHz;  // loopback_lowpass's (0: the healthy card)
};

const ResponseRow kResponseRows[] = {{"Flat", 0}, {"LowPass2k", 2000}, {"LowPass8k", 8000}};

// A first-order low-pass's gain at `hz`, its corner at `cornerHz`, on a 48 kHz card
// (the bilinear transform of 1 / (1 + s / wc), the corner prewarped); 1 without one.
double LowPassGain(double hz, int cornerHz) {
    if (cornerHz == 0) return 1.0;
    const double ratio = std::tan(M_PI * hz / kRate) / std::tan(M_PI * cornerHz / kRate);
    return 1.0 / std::sqrt(1.0 + ratio * ratio);
}

class LoopbackResponse : public testing::TestWithParam<ResponseRow> {};

TEST_P(LoopbackResponse, FollowsTheCablesFilterAgainstThe997HzTone) {
    const ResponseRow& row = GetParam();
    const std::string fault = "loopback_lowpass=" + std::to_string(row.cornerHz);
    LeftFiles left;
    const CaseRun run = RunAfterWizard(Test_LoopbackResponse, row.cornerHz != 0 ? fault.c_str() : nullptr, nullptr, {},
                                       &left);
    const std::vector<std::string> lines = StartingWith(run.log, "Tone ");
    // The tones must come in rising frequency, which the comparison with previous checks.
    ASSERT_EQ(lines.size(), 31u) << families::Joined(run.log);
    double previous = 0;
    bool judgedOutside = false;
    for (const std::string& line : lines) {
        int hz = 0;
        double response[2] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "Tone %d Hz: left %lf dB, right %lf dB", &hz, &response[0], &response[1]), 3)
            << line;
        EXPECT_GT(hz, previous) << line;
        previous = hz;
        // The response is relative to the 997 Hz tone. For the 8000 Hz corner, 15859 Hz gives
        // -9.83 dB less -0.06 dB, which is -9.78 dB, the figure the verdict table expects.
        const double expected = 20.0 * std::log10(LowPassGain(hz, row.cornerHz) / LowPassGain(997, row.cornerHz));
        for (double db : response) EXPECT_NEAR(db, expected, 0.1) << line;
        // Only tones from 40 Hz to 16000 Hz are judged, and every other tone line must say "(not
        // judged)".
        const bool judged = hz >= 40 && hz <= 16000;
        EXPECT_EQ(line.find("(not judged)") == std::string::npos, judged) << line;
        // Flat never leaves the tolerance, and LowPass8k leaves it at 15859 Hz with -9.78 dB.
        if (judged && std::fabs(expected) > kDefaultResponseToleranceDb) judgedOutside = true;
    }
    EXPECT_EQ(run.result, DWORD{judgedOutside ? TPR_FAIL : TPR_PASS});
    // A failed response keeps the whole second it judged beside the log file, with its spectrum.
    const std::vector<std::string> evidence = StartingWith(run.log, "Evidence (frequency response): recording ");
    // A recording is kept only when the response fails.
    ASSERT_EQ(evidence.size(), judgedOutside ? 1u : 0u) << families::Joined(run.log);
    for (const std::string& line : evidence) {
        const auto pngAt = line.find(", spectrum ");
        ASSERT_NE(pngAt, std::string::npos) << line;
        const std::string wav = line.substr(std::strlen("Evidence (frequency response): recording "),
                                            pngAt - std::strlen("Evidence (frequency response): recording "));
        ASSERT_TRUE(left.count(wav)) << wav;
        // The recording is one whole second: 44 + 4 × 48000 = 192044 bytes.
        EXPECT_EQ(left.at(wav), 44u + 4u * static_cast<std::uintmax_t>(kRate)) << wav;
        EXPECT_TRUE(left.count(line.substr(pngAt + 11))) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, LoopbackResponse, testing::ValuesIn(kResponseRows), RowName());

// ---- Limits from the settings ----

struct LimitRow {
    const char* name;
    DWORD (*worker)();
    Setting setting;
    DWORD result;
    const char* line;
    // A row without faults runs on the healthy card.
    const char* faults = nullptr;
};

// StricterCrosstalk's -50 dB passes the default 40 dB limit but fails 60 dB. The unreadable "soon"
// and "loud" fall back to the 100 ms and 40 dB defaults. The 0.5 ms latency limit lies below the
// healthy 0.98 ms. LooserGain's worst 1.00 dB lies within 1.5 dB. StricterResponse's -0.81 dB at
// 15859 Hz lies outside 0.5 dB.
const LimitRow kLimitRows[] = {
    {"LatencyBelowTheHealthyCards", Test_LoopbackLatency, {kLatencyLimitKey, "0.5"}, TPR_FAIL,
     "FAIL: the round-trip latency of 0.98 ms on the left channel is above the limit of 0.5 ms"},
    {"LatencyNotANumber", Test_LoopbackLatency, {kLatencyLimitKey, "soon"}, TPR_PASS,
     "PASS: the round-trip latency is within 100 ms"},
    {"ThdNoiseBelowTheNoiseFloor", Test_LoopbackDistortion, {kThdNoiseLimitKey, "-90"}, TPR_FAIL,
     "FAIL: THD+N of the -1 dBFS tone is"},
    {"SnrAboveTheNoiseFloor", Test_LoopbackDistortion, {kSnrLimitKey, "95"}, TPR_FAIL,
     "FAIL: SNR of the -1 dBFS tone is"},
    {"LooserSnr", Test_LoopbackDistortion, {kSnrLimitKey, "20"}, TPR_PASS, "PASS: THD+N at most -50.00 dB and SNR at least 20.00 dB"},
    {"StricterCrosstalk", Test_LoopbackChannels, {kCrosstalkLimitKey, "60"}, TPR_FAIL,
     "FAIL: the left channel leaks into the right channel: its 997 Hz tone is heard there 50.00 dB below its own, "
     "less than the limit of 60 dB (LoopbackCrosstalkLimitDb)",
     "loopback_crosstalk=-50"},
    {"CrosstalkNotANumber", Test_LoopbackChannels, {kCrosstalkLimitKey, "loud"}, TPR_FAIL,
     "FAIL: the left channel leaks into the right channel: its 997 Hz tone is heard there 30.00 dB below its own, "
     "less than the limit of 40 dB",
     "loopback_crosstalk=-30"},
    {"LooserGain", Test_LoopbackGain, {kGainToleranceKey, "1.5"}, TPR_PASS,
     "PASS: the tone followed the buffer volume from +0 to -20 dB within 1.5 dB at every step", "loopback_gain_error=1"},
    {"LooserResponse", Test_LoopbackResponse, {kResponseToleranceKey, "10"}, TPR_PASS,
     "PASS: every tone from 40 Hz to 16000 Hz came back within 10 dB of the 997 Hz tone on both channels",
     "loopback_lowpass=8000"},
    {"StricterResponse", Test_LoopbackResponse, {kResponseToleranceKey, "0.5"}, TPR_FAIL,
     "FAIL: 1 tone(s) came back on the left channel more than 0.5 dB off the 997 Hz tone (LoopbackResponseToleranceDb), "
     "the worst first: 15859 Hz -0.81 dB",
     "loopback_lowpass=20000"},
};

class LoopbackLimits : public testing::TestWithParam<LimitRow> {};

// Only the result and one line's start are checked, so any other lines the case logs are free to
// vary.
TEST_P(LoopbackLimits, ComeFromTheSettings) {
    const LimitRow& row = GetParam();
    const CaseRun run = RunAfterWizard(row.worker, row.faults, nullptr, row.setting);
    EXPECT_EQ(run.result, row.result);
    EXPECT_FALSE(StartingWith(run.log, row.line).empty()) << row.line << "\n" << families::Joined(run.log);
}

INSTANTIATE_TEST_SUITE_P(Reference, LoopbackLimits, testing::ValuesIn(kLimitRows), RowName());

}  // namespace
