// The cursor and drift cases 35.1 to 35.4: each passes the healthy reference device
// and fails with its own message under the faults aimed at it; the cursor rules
// and the rate arithmetic they judge by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "familysupport.h"
#include "module/families/cursors.h"
#include "module/support/random.h"
#include "module/support/waveres.h"
#include "sys/clock.h"
#include "sys/virtualclock.h"
#include "tests/module/supportfakes.h"

namespace {

using families::CaseRun;
using families::ExpectPasses;
using families::ExpectReleasedAndStoppedAtFailure;
using families::kFailBannerLine;
using families::PrintTo;
using families::RowName;
using families::RunCase;

// The embedded files as the cases see them.
constexpr DWORD kDataBytes[kWaveFileCount] = {11934, 242572, 242572, 132300, 185592};
constexpr DWORD kBlockAlign[kWaveFileCount] = {1, 2, 4, 2, 4};
constexpr DWORD kRate[kWaveFileCount] = {11025, 22050, 22050, 44100, 44100};

// Every cursor case that loads a file draws it first: the first seed that picks `file`.
DWORD SeedForFile(int file) {
    for (DWORD seed = 1;; ++seed) {
        DWORD next = 0;
        if (GetRandomDWORD(seed, kWaveFileCount, &next) == static_cast<DWORD>(file)) return seed;
    }
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Index of the first module line beginning with `prefix`, or -1.
int FindLine(const CaseRun& run, const std::string& prefix) {
    for (std::size_t i = 0; i < run.log.size(); ++i) {
        if (StartsWith(run.log[i], prefix)) return static_cast<int>(i);
    }
    return -1;
}

// The numbers that follow `prefix` on the module lines beginning with it.
std::vector<long> Numbers(const CaseRun& run, const std::string& prefix) {
    std::vector<long> values;
    for (const std::string& line : run.log) {
        if (StartsWith(line, prefix)) values.push_back(std::strtol(line.c_str() + prefix.size(), nullptr, 10));
    }
    return values;
}

// The cursors each successful GetCurrentPosition reported, from the wrapper's details.
struct Cursors {
    long play;
    long write;
};
std::vector<Cursors> ReportedCursors(const CaseRun& run) {
    std::vector<Cursors> cursors;
    for (const std::string& line : run.wrapper) {
        Cursors c{};
        if (std::sscanf(line.c_str(), "  play=%ld write=%ld", &c.play, &c.write) == 2) cursors.push_back(c);
    }
    return cursors;
}

long Median(std::vector<long> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Every interval the rate case measured was within its own tolerance.
bool AllIntervalsAccurate(const CaseRun& run) {
    const auto accurate = std::count(run.log.begin(), run.log.end(), "Accurate play cursor position (100% tolerance)");
    return accurate == static_cast<long>(Numbers(run, "Percentage       :   ").size());
}

// Case 35.3 measures the cursor against the tick count: on the virtual clock no time
// passes between a cursor read and its tick count, so one run is judged as it comes.
CaseRun RunCursorCase(const char* fault, DWORD seed) { return RunCase(Test_PlayCursorPosition, fault, nullptr, seed); }

// ---- Each case against the healthy device and the faults aimed at it ----

enum class Banner { None, After, Before };  // where the FAIL banner stands to the case's line

struct Verdict {
    const char* name;
    DWORD (*entry)();
    const char* fault;
    int file;  // the file the seed makes the case draw; -1: any
    DWORD result;
    const char* line;  // the case's own line (its beginning), for a failure
    Banner banner;
};

const Verdict kVerdicts[] = {
    {"PositionalDriftHealthy", Test_PlayPositionalDrift, nullptr, -1, TPR_PASS, nullptr, Banner::None},
    {"PositionalDriftRounded", Test_PlayPositionalDrift, "position_rounded", -1, TPR_FAIL,
     "FAIL: IKavraBuffer::SetCurrentPosition = ", Banner::After},
    {"PlayWriteHealthy", Test_PlayWritePositionalDrift, nullptr, 1, TPR_PASS, nullptr, Banner::None},
    {"PlayWriteStalled", Test_PlayWritePositionalDrift, "cursor_stall", 1, TPR_FAIL,
     "FAIL: both play and write cursors did not change after 250ms", Banner::After},
    {"PlayWriteWriteBehind", Test_PlayWritePositionalDrift, "write_behind", 1, TPR_FAIL,
     "play cursor is greater than write cursor, dwPlay: ", Banner::Before},
    {"AccuracyHealthy", Test_PlayCursorPosition, nullptr, 3, TPR_PASS, nullptr, Banner::None},
    {"AccuracyStalled", Test_PlayCursorPosition, "cursor_stall", 3, TPR_FAIL,
     "The Play cursor is not moving after 100 ms", Banner::None},
    {"AccuracySlowOnAverage", Test_PlayCursorPosition, "cursor_drift=-30", 3, TPR_FAIL,
     "Average Percentage       :   ", Banner::After},
    {"AccuracyFastInAnInterval", Test_PlayCursorPosition, "cursor_drift=150", 1, TPR_FAIL,
     "Inaccurate play cursor position", Banner::None},
    {"ResetHealthy", Test_PlayCursorPositionReset, nullptr, -1, TPR_PASS, nullptr, Banner::None},
    {"ResetCursorKept", Test_PlayCursorPositionReset, "primary_cursor_kept", -1, TPR_FAIL,
     "FAIL: after stop 2 seconds, the cursor position is not reset", Banner::After},
    {"ResetLateStart", Test_PlayCursorPositionReset, "primary_cursor_late=30", -1, TPR_FAIL,
     "FAIL: after 2 seconds, the buffer is still not playing", Banner::After},
};

class CursorCase : public testing::TestWithParam<Verdict> {};

TEST_P(CursorCase, ReachesItsVerdictWithItsOwnLine) {
    const Verdict& v = GetParam();
    const DWORD seed = v.file < 0 ? 12345 : SeedForFile(v.file);
    CaseRun run = RunCase(v.entry, v.fault, nullptr, seed);
    if (v.result == TPR_PASS) {
        ExpectPasses(run);
        return;
    }
    EXPECT_EQ(run.result, v.result);
    const int at = FindLine(run, v.line);
    ASSERT_GE(at, 0) << "missing: " << v.line;
    const auto banner = std::find(run.log.begin(), run.log.end(), kFailBannerLine);
    switch (v.banner) {
        case Banner::None:
            EXPECT_EQ(banner, run.log.end());
            break;
        case Banner::After:
            ASSERT_LT(at + 1, static_cast<int>(run.log.size()));
            EXPECT_EQ(run.log[at + 1], kFailBannerLine);
            break;
        case Banner::Before:
            ASSERT_GT(at, 0);
            EXPECT_EQ(run.log[at - 1], kFailBannerLine);
            break;
    }
    ExpectReleasedAndStoppedAtFailure(run);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CursorCase, testing::ValuesIn(kVerdicts), RowName());

// ---- 35.1: positions set on a stopped buffer ----

// The file and the 26 positions the case draws from `seed`.
std::vector<DWORD> DrawnPositions(DWORD seed, int* file) {
    *file = static_cast<int>(GetRandomDWORD(seed, kWaveFileCount, &seed));
    std::vector<DWORD> positions;
    for (int i = 0; i < 26; ++i) {
        positions.push_back(GetRandomDWORD(seed, kDataBytes[*file], &seed) / kBlockAlign[*file] * kBlockAlign[*file]);
    }
    return positions;
}

// A read that stalls after the device took its position (the wrapper's logging, a busy
// machine) is timed by the ticks around it and made again, so that its tick is the tick
// the position belongs to; a read that does not stall is taken as it is.
TEST(TimedCursorRead, TheTickIsTheOneThePositionWasTakenAt) {
    sys::ClockParticipant self("cursor reader");
    const DWORD start = sys::Clock::TickCount();
    int calls = 0;
    bool stall = false;
    support_fakes::FakeBuffer buffer;
    // One byte per millisecond; a stalling call waits 20 ms after the position is taken.
    buffer.position = [&](DWORD* play, DWORD*) {
        ++calls;
        *play = sys::Clock::TickCount() - start;
        if (std::exchange(stall, false)) sys::Clock::Sleep(20);
        return KAVRA_OK;
    };
    for (int read = 0; read < 4; ++read) {
        sys::Clock::Sleep(100);
        stall = read % 2 == 0;
        DWORD play = 0;
        DWORD tick = 0;
        ASSERT_EQ(TimedCursorRead(&buffer, &play, &tick), KAVRA_OK);
        EXPECT_EQ(tick - start, play) << "read " << read;
    }
    EXPECT_EQ(calls, 6) << "the stalled reads, and only they, are made again";
    buffer.position = [](DWORD*, DWORD*) { return KAVRAERR_BUFFERLOST; };
    DWORD play = 0;
    DWORD tick = 0;
    EXPECT_EQ(TimedCursorRead(&buffer, &play, &tick), KAVRAERR_BUFFERLOST);
}

TEST(PositionalDrift, EachBlockAlignedPositionSetReadsBackExactlyWithoutPlaying) {
    const DWORD seed = 4242;
    CaseRun run = RunCase(Test_PlayPositionalDrift, nullptr, nullptr, seed);
    ExpectPasses(run);
    int file = 0;
    const std::vector<DWORD> positions = DrawnPositions(seed, &file);
    EXPECT_EQ(families::LoadedFiles(run), std::vector<std::string>{g_aszWaveFiles[file]});
    std::vector<std::string> sets;
    for (DWORD p : positions) sets.push_back("IKavraBuffer::SetCurrentPosition(" + std::to_string(p) + ")");
    EXPECT_EQ(run.Matching("IKavraBuffer::SetCurrentPosition("), sets);
    // 25 reads, each after the set before it.
    const std::vector<Cursors> reads = ReportedCursors(run);
    ASSERT_EQ(reads.size(), 25u);
    for (std::size_t i = 0; i < reads.size(); ++i) EXPECT_EQ(reads[i].play, static_cast<long>(positions[i]));
    EXPECT_EQ(run.Count("IKavraBuffer::Play("), 0);
    EXPECT_TRUE(run.Only({"Sleep("}).empty());  // nothing to wait for on a stopped buffer
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00010002"), 1);
    const std::vector<std::string> levels = run.Matching("IKavra::SetCooperativeLevel(");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_NE(levels[0].find(", 2)"), std::string::npos) << levels[0];
}

TEST(PositionalDrift, ARoundedPositionNamesTheValueSetAndTheValueReadAndEndsTheChecks) {
    const DWORD seed = 4242;
    CaseRun run = RunCase(Test_PlayPositionalDrift, "position_rounded", nullptr, seed);
    int file = 0;
    const std::vector<DWORD> positions = DrawnPositions(seed, &file);
    const DWORD page = 64 * kBlockAlign[file];
    std::size_t first = 0;
    while (first < 25 && positions[first] % page == 0) ++first;
    ASSERT_LT(first, 25u) << "the seed draws only whole pages";
    const std::string line = "FAIL: IKavraBuffer::SetCurrentPosition = " + std::to_string(positions[first]) +
                             ", IKavraBuffer::GetCurrentPosition = " + std::to_string(positions[first] / page * page);
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    EXPECT_EQ(Numbers(run, "FAIL: IKavraBuffer::SetCurrentPosition = ").size(), 1u);
    EXPECT_TRUE(run.Follows(line, kFailBannerLine)) << line;
    // No read after the one that failed.
    EXPECT_EQ(ReportedCursors(run).size(), first + 1);
}

// ---- 35.2: play and write cursors of a playing buffer ----

struct Step {
    const char* name;
    DWORD playOld, play, write, bytes;
    CursorStep expected;
};

const Step kSteps[] = {
    {"WriteAhead", 100, 200, 300, 1000, CursorStep::Moved},
    {"WriteAtPlay", 100, 200, 200, 1000, CursorStep::Moved},
    {"PlayStill", 200, 200, 300, 1000, CursorStep::Moved},
    {"WriteJustBehind", 100, 500, 499, 1000, CursorStep::WriteBehind},
    {"WriteBehindByLessThanHalf", 100, 600, 101, 1000, CursorStep::WriteBehind},
    {"WriteWrappedByHalf", 100, 600, 100, 1000, CursorStep::Moved},
    {"WriteWrappedNearEnd", 900, 990, 10, 1000, CursorStep::Moved},
    {"PlayBackByHalf", 800, 300, 400, 1000, CursorStep::Wrapped},
    {"PlayBackByLessThanHalf", 800, 301, 400, 1000, CursorStep::Backwards},
    {"PlayBackOneByte", 800, 799, 900, 1000, CursorStep::Backwards},
};

class CursorOrder : public testing::TestWithParam<Step> {};

TEST_P(CursorOrder, IsJudgedAgainstHalfTheBuffer) {
    const Step& s = GetParam();
    EXPECT_EQ(JudgeCursorStep(s.playOld, s.play, s.write, s.bytes), s.expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, CursorOrder, testing::ValuesIn(kSteps), RowName());

TEST(PlayWritePositionalDrift, PollsEveryFiveMillisecondsUntilTheSoundEnds) {
    CaseRun run = RunCase(Test_PlayWritePositionalDrift, nullptr, nullptr, SeedForFile(1));
    ExpectPasses(run);
    EXPECT_EQ(run.Matching("IKavraBuffer::Play("), std::vector<std::string>{"IKavraBuffer::Play(0, 0, flags=0x00000000)"});
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00010002"), 1);
    EXPECT_EQ(run.Count("IKavraBuffer::GetCaps("), 1);
    // The sound plays 100 ms before the first status, then one read of both cursors
    // and one status every 5 ms.
    const std::vector<std::string> sleeps = run.Only({"Sleep("});
    const std::vector<Cursors> polls = ReportedCursors(run);
    ASSERT_GT(polls.size(), 50u);  // a 5.5-second sound
    ASSERT_EQ(sleeps.size(), polls.size() + 1);
    EXPECT_EQ(sleeps.front(), "Sleep(100)");
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), "Sleep(5)"), static_cast<long>(polls.size()));
    EXPECT_EQ(run.Count("IKavraBuffer::GetStatus("), static_cast<int>(polls.size()) + 1);
    // The play cursor only moves on and the write cursor leads it (or has wrapped).
    for (std::size_t i = 1; i < polls.size(); ++i) {
        EXPECT_GE(polls[i].play, polls[i - 1].play);
        EXPECT_TRUE(polls[i].write >= polls[i].play || polls[i].play - polls[i].write >= long{kDataBytes[1] / 2});
    }
    // It ended because the buffer stopped.
    const std::vector<std::string> statuses = run.Matching("  status=");
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(std::strtoul(statuses.back().c_str() + 9, nullptr, 16) & KAVRABSTATUS_PLAYING, 0u);
}

TEST(PlayWritePositionalDrift, PassesUnsaidWithoutStaticHardwareBuffers) {
    CaseRun run = RunCase(Test_PlayWritePositionalDrift, "write_behind", "voices=0;hwmem=0");
    EXPECT_EQ(run.result, DWORD{TPR_PASS});
    EXPECT_TRUE(run.log.empty());
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer("), 0);
    ExpectReleasedAndStoppedAtFailure(run);
}

// Every poll of the case's thread takes about 110 ms of clock, as on a machine too
// loaded to poll every 5 ms: fifty polls would outlast the sound.
sys::Clock::SleepObserver g_keepSleep = nullptr;
void SlowPoll(std::uint32_t milliseconds) {
    if (g_keepSleep != nullptr) g_keepSleep(milliseconds);
    if (milliseconds != 5) return;
    // The clock moves on as it would while a loaded machine kept the thread waiting.
    const sys::Clock::SleepObserver self = sys::Clock::ObserveSleeps(nullptr);
    sys::Clock::Sleep(105);
    sys::Clock::ObserveSleeps(self);
}

TEST(PlayWritePositionalDrift, AStalledCursorIsCaughtOnASlowMachineBeforeTheSoundEnds) {
    CaseRun run = RunCase(
        [] {
            g_keepSleep = sys::Clock::ObserveSleeps(SlowPoll);
            const DWORD result = Test_PlayWritePositionalDrift();
            sys::Clock::ObserveSleeps(g_keepSleep);
            return result;
        },
        "cursor_stall", nullptr, SeedForFile(1));
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    EXPECT_TRUE(run.Logged("FAIL: both play and write cursors did not change after 250ms"));
    EXPECT_LT(ReportedCursors(run).size(), 50u);
}

TEST(PlayWritePositionalDrift, AStalledCursorIsGivenFiftyUnchangedPolls) {
    CaseRun run = RunCase(Test_PlayWritePositionalDrift, "cursor_stall", nullptr, SeedForFile(1));
    // The first poll sees the write cursor move ahead; 51 more see nothing move.
    const std::vector<Cursors> polls = ReportedCursors(run);
    ASSERT_EQ(polls.size(), 52u);
    for (const Cursors& c : polls) EXPECT_EQ(c.play, 0);
    EXPECT_EQ(run.Only({"Sleep("}).size(), 53u);
}

// ---- 35.3: the play cursor's rate ----

struct Interval {
    const char* name;
    WORD channels;
    DWORD rate;
    WORD bits;
    DWORD lastPlay, play, elapsedMs;
    DWORD percentage;
};

const Interval kIntervals[] = {
    // 100 ms, 10 % fast: the percentage counts the samples of every channel.
    {"Mono16TenPercentFast", 1, 44100, 16, 0, 9702, 100, 10},
    {"Stereo16TenPercentFast", 2, 44100, 16, 0, 19404, 100, 20},
    {"Mono8TenPercentFast", 1, 11025, 8, 1000, 1000 + 1213, 100, 10},
    {"Mono16ThirtyPercentSlow", 1, 44100, 16, 8820, 8820 + 6174, 100, 30},
    {"Stereo16ThirtyPercentSlow", 2, 44100, 16, 0, 12348, 100, 60},
    {"Exact", 2, 44100, 16, 17640, 35280, 100, 0},
    // A second off: far beyond any tolerance, not wrapped round into a small number.
    {"StereoASecondAhead", 2, 44100, 16, 0, 17640 + 176400, 100, 2000},
};

class RateInterval : public testing::TestWithParam<Interval> {};

TEST_P(RateInterval, CountsTheDriftInSamplesPerInterval) {
    const Interval& i = GetParam();
    tWAVEFORMATEX wfx{};
    wfx.wFormatTag = 1;
    wfx.nChannels = i.channels;
    wfx.nSamplesPerSec = i.rate;
    wfx.wBitsPerSample = i.bits;
    wfx.nBlockAlign = static_cast<WORD>(i.channels * i.bits / 8);
    wfx.nAvgBytesPerSec = i.rate * wfx.nBlockAlign;
    const CursorInterval m = MeasureCursorInterval(wfx, i.lastPlay, i.play, i.elapsedMs);
    EXPECT_EQ(m.dwExpected, wfx.nAvgBytesPerSec * i.elapsedMs / 1000 + i.lastPlay);
    EXPECT_EQ(m.dwByteDrift, i.play > m.dwExpected ? i.play - m.dwExpected : m.dwExpected - i.play);
    EXPECT_EQ(m.dwSampleDrift, m.dwByteDrift * 8 / i.bits);
    EXPECT_EQ(m.dwTimingMs, m.dwSampleDrift * 1000 / i.rate);
    EXPECT_EQ(m.dwPercentage, i.percentage);
}

INSTANTIATE_TEST_SUITE_P(Formats, RateInterval, testing::ValuesIn(kIntervals), RowName());

struct AccuracyFile {
    const char* name;
    int file;
    DWORD bufferMs;
};

const AccuracyFile kAccuracyFiles[] = {
    {"File0Mono8", 0, 1000}, {"File1Mono16", 1, 5000}, {"File2Stereo16", 2, 2000},
    {"File3Mono16", 3, 1000}, {"File4Stereo16", 4, 1000},
};

class CursorAccuracyFile : public testing::TestWithParam<AccuracyFile> {};

TEST_P(CursorAccuracyFile, MeasuresInWholeSecondsEveryHundredMilliseconds) {
    const AccuracyFile& f = GetParam();
    CaseRun run = RunCursorCase(nullptr, SeedForFile(f.file));
    ExpectPasses(run);
    EXPECT_EQ(families::LoadedFiles(run), std::vector<std::string>{g_aszWaveFiles[f.file]});
    EXPECT_EQ(Numbers(run, "Buffer Milliseconds:\t"), std::vector<long>{static_cast<long>(f.bufferMs)});
    EXPECT_EQ(Numbers(run, "Buffer Size   :\t"), std::vector<long>{static_cast<long>(kDataBytes[f.file])});
    EXPECT_TRUE(run.Logged("Sleep time    :\t100"));
    EXPECT_TRUE(run.Logged("Tolerance     :\t100%"));
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00010000"), 1);
    // A first read after 100 ms, then one read per 100 ms until the last 100 ms of
    // the whole seconds are reached (each interval lasts at least its sleep).
    const std::vector<std::string> sleeps = run.Only({"Sleep("});
    const int polls = run.Count("IKavraBuffer::GetCurrentPosition(") - 1;
    EXPECT_EQ(sleeps, families::Repeated({"Sleep(100)"}, polls + 1));
    EXPECT_GE(polls, 1);
    EXPECT_LE(polls, static_cast<int>(f.bufferMs / 100) - 2);
    EXPECT_EQ(static_cast<int>(Numbers(run, "Percentage       :   ").size()) + (run.Logged("Finished.") ? 1 : 0), polls);
}

INSTANTIATE_TEST_SUITE_P(Files, CursorAccuracyFile, testing::ValuesIn(kAccuracyFiles), RowName());

enum class Expect { Pass, Fail, ByAverage };

struct Drift {
    const char* name;
    const char* fault;
    int file;
    long lowest, highest;  // where the intervals' median percentage must lie
    Expect verdict;
};

const Drift kDrifts[] = {
    {"Mono16TenPercentFast", "cursor_drift=10", 3, 7, 13, Expect::Pass},
    {"Mono8TenPercentFast", "cursor_drift=10", 0, 7, 13, Expect::Pass},
    // Twice the mono figure: right at the average tolerance, decided by the rounding.
    {"Stereo16TenPercentFast", "cursor_drift=10", 2, 16, 24, Expect::ByAverage},
    {"Mono16ThirtyPercentSlow", "cursor_drift=-30", 3, 26, 34, Expect::Fail},
    {"Stereo16ThirtyPercentSlow", "cursor_drift=-30", 2, 55, 65, Expect::Fail},
};

class CursorDrift : public testing::TestWithParam<Drift> {};

TEST_P(CursorDrift, EveryIntervalPassesAndTheAverageDecides) {
    const Drift& d = GetParam();
    auto median = [](const CaseRun& r) { return Median(Numbers(r, "Percentage       :   ")); };
    CaseRun run = RunCursorCase(d.fault, SeedForFile(d.file));
    const std::vector<long> percentages = Numbers(run, "Percentage       :   ");
    ASSERT_FALSE(percentages.empty());
    EXPECT_GE(median(run), d.lowest);
    EXPECT_LE(median(run), d.highest);
    // No interval is beyond its own tolerance.
    EXPECT_TRUE(AllIntervalsAccurate(run));
    // The average over every poll, the one that found the end included.
    long sum = 0;
    for (long p : percentages) sum += p;
    const long polls = static_cast<long>(percentages.size()) + (run.Logged("Finished.") ? 1 : 0);
    const long average = sum / polls;
    const bool fails = average > 20;
    if (d.verdict == Expect::Pass) {
        EXPECT_FALSE(fails) << "average " << average;
    }
    if (d.verdict == Expect::Fail) {
        EXPECT_TRUE(fails) << "average " << average;
    }
    if (fails) {
        EXPECT_EQ(run.result, DWORD{TPR_FAIL});
        EXPECT_TRUE(run.Follows("Inaccurate play cursor position",
                                "Average Percentage       :   " + std::to_string(average) + "%"));
        EXPECT_TRUE(run.Follows("Average Percentage       :   " + std::to_string(average) + "%", kFailBannerLine));
    } else {
        ExpectPasses(run);
    }
    ExpectReleasedAndStoppedAtFailure(run);
}

INSTANTIATE_TEST_SUITE_P(Drifts, CursorDrift, testing::ValuesIn(kDrifts), RowName());

TEST(PlayCursorAccuracy, ASoundThatEndsEarlyIsFinishedAndPasses) {
    // 15 % fast, the 5.5-second file ends before the 4.9 seconds of measuring are up.
    CaseRun run = RunCursorCase("cursor_drift=15", SeedForFile(1));
    ExpectPasses(run);
    const int finished = FindLine(run, "Finished.");
    ASSERT_GE(finished, 0);
    // Only the rate line follows.
    ASSERT_EQ(finished + 2, static_cast<int>(run.log.size()));
    EXPECT_TRUE(StartsWith(run.log.back(), "Play cursor rate over "));
}

TEST(PlayCursorAccuracy, AnEmulatedDriverGetsASecondToStart) {
    CaseRun run = RunCase(Test_PlayCursorPosition, "emulated,cursor_stall", nullptr, SeedForFile(3));
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    EXPECT_EQ(run.Only({"Sleep("}), std::vector<std::string>{"Sleep(1000)"});
    EXPECT_EQ(run.log.back(), "The Play cursor is not moving after 1000 ms");
    ExpectReleasedAndStoppedAtFailure(run);
}

TEST(PlayCursorAccuracy, AnIntervalBeyondItsToleranceEndsTheMeasurementWithItsFigures) {
    CaseRun run = RunCursorCase("cursor_drift=150", SeedForFile(1));
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    EXPECT_EQ(run.Count("IKavraBuffer::GetCurrentPosition("), 2);
    const int at = FindLine(run, "Inaccurate play cursor position");
    ASSERT_GE(at, 0);
    const char* figures[] = {"Expected:            ", "Actual  :            ", "Byte Drift       :   ",
                             "Sample Drift     :   ", "Timing Difference:   ", "Percentage       :   "};
    ASSERT_GE(run.log.size(), static_cast<std::size_t>(at + 8));
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(StartsWith(run.log[at + 1 + i], figures[i])) << run.log[at + 1 + i];
    const long percentage = std::strtol(run.log[at + 6].c_str() + 21, nullptr, 10);
    EXPECT_GT(percentage, 100);
    EXPECT_FALSE(run.Logged("Average Percentage"));
}

struct RateLine {
    const char* name;
    const char* fault;
    double factor;  // of the format's rate
};

const RateLine kRateLines[] = {
    {"Healthy", nullptr, 1.0},
    {"TenPercentFast", "cursor_drift=10", 1.1},
    {"ThirtyPercentSlow", "cursor_drift=-30", 0.7},
};

class CursorRateLine : public testing::TestWithParam<RateLine> {};

// The figures of the rate line, when the run's last line is one.
struct RateFigures {
    unsigned spanMs = 0;
    double framesPerSecond = 0;
    long ppm = 0;
    unsigned formatRate = 0;
};
bool ReadRateLine(const CaseRun& run, RateFigures* f) {
    return !run.log.empty() &&
           std::sscanf(run.log.back().c_str(),
                       "Play cursor rate over %u ms: %lf frames per second, %ld ppm from the format's %u", &f->spanMs,
                       &f->framesPerSecond, &f->ppm, &f->formatRate) == 4;
}

TEST_P(CursorRateLine, ComesLastWithTheRunsRateAndItsDeviationInPartsPerMillion) {
    const RateLine& r = GetParam();
    const double ppm = (r.factor - 1.0) * 1e6;
    CaseRun run = RunCursorCase(r.fault, SeedForFile(1));
    RateFigures f;
    ASSERT_TRUE(ReadRateLine(run, &f)) << (run.log.empty() ? "" : run.log.back());
    EXPECT_EQ(f.formatRate, kRate[1]);
    EXPECT_NEAR(static_cast<double>(f.ppm), ppm, 30000);
    EXPECT_NEAR(f.framesPerSecond, kRate[1] * r.factor, kRate[1] * 0.03);
    EXPECT_NEAR(static_cast<double>(f.ppm), (f.framesPerSecond - kRate[1]) * 1e6 / kRate[1], 5.0);
    EXPECT_GT(f.spanMs, 1000u);
    // After the verdict lines: the FAIL banner, when there is one, comes before it.
    if (r.factor < 1.0) {
        EXPECT_EQ(run.result, DWORD{TPR_FAIL});
        EXPECT_EQ(run.log[run.log.size() - 2], kFailBannerLine);
    } else {
        EXPECT_EQ(run.result, DWORD{TPR_PASS});
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CursorRateLine, testing::ValuesIn(kRateLines), RowName());

// ---- 35.4: the primary buffer's cursor at its start and after its stop ----

struct Start {
    const char* name;
    const char* fault;
    int polls;  // sleeps of 50 ms while the cursor reads 0
    DWORD result;
};

const Start kStarts[] = {
    {"Healthy", nullptr, 0, TPR_PASS},
    {"MovesAtThe29thPoll", "primary_cursor_late=29", 29, TPR_PASS},
    {"MovesAtThe30thPoll", "primary_cursor_late=30", 30, TPR_FAIL},
    {"NeverMoves", "primary_cursor_late=1000", 40, TPR_FAIL},
};

class PrimaryStart : public testing::TestWithParam<Start> {};

TEST_P(PrimaryStart, IsLateFromTheThirtiethPollOn) {
    const Start& s = GetParam();
    CaseRun run = RunCase(Test_PlayCursorPositionReset, s.fault);
    EXPECT_EQ(run.result, s.result);
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00000001, dwBufferBytes=0, lpwfxFormat=(nil)"), 1);
    const std::vector<std::string> levels = run.Matching("IKavra::SetCooperativeLevel(");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_NE(levels[0].find(", 4)"), std::string::npos) << levels[0];
    // On the healthy device the first read may come before the fast clock has moved the
    // cursor (a loaded machine); the second, 50 ms later, finds it moving.
    const int polls = s.fault == nullptr ? std::min(1, run.Count("Sleep(50)")) : s.polls;
    std::vector<std::string> paced = {"IKavraBuffer::Play(0, 0, flags=0x00000001)"};
    for (int i = 0; i < polls; ++i) paced.push_back("Sleep(50)");
    if (s.result == TPR_PASS) paced.insert(paced.end(), {"IKavraBuffer::Stop()", "Sleep(2000)"});
    EXPECT_EQ(run.Only({"IKavraBuffer::Play(", "IKavraBuffer::Stop(", "Sleep("}), paced);
    if (s.result == TPR_PASS) {
        ExpectPasses(run);
        // The read after the stop found the cursor back at 0.
        ASSERT_FALSE(ReportedCursors(run).empty());
        EXPECT_EQ(ReportedCursors(run).back().play, 0);
    } else {
        EXPECT_EQ(run.log, (std::vector<std::string>{"FAIL: after 2 seconds, the buffer is still not playing",
                                                     kFailBannerLine}));
        ExpectReleasedAndStoppedAtFailure(run);
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, PrimaryStart, testing::ValuesIn(kStarts), RowName());

TEST(PlayCursorPositionReset, ARefusedPlayFailsOnlyThroughTheBanner) {
    CaseRun run = RunCase(Test_PlayCursorPositionReset, "play_fail=1");
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    EXPECT_EQ(run.log, std::vector<std::string>{kFailBannerLine});
    EXPECT_EQ(run.Count("Sleep("), 0);
    ExpectReleasedAndStoppedAtFailure(run);
}

}  // namespace
