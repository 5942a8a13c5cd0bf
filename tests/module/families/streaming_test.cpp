// The streaming and format-cycling cases 11, 12, 15.1, 15.2, 18 and 19, and the two
// playback workers under them: each case passes the healthy reference device and
// reaches its verdict under the faults aimed at it; the streaming ring is checked
// byte for byte against what it should hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "familysupport.h"
#include "module/families/streaming.h"
#include "module/host/devices.h"
#include "module/host/shellwindow.h"
#include "module/support/formats.h"
#include "module/support/random.h"
#include "module/support/waveres.h"
#include "module/support/wrappersetup.h"

namespace {

using families::CaseRun;
using families::ExpectPasses;
using families::ExpectReleasedAndStoppedAtFailure;
using families::kFailBannerLine;
using families::kPendingBannerLine;
using families::LoadedFiles;
using families::PrintTo;
using families::Repeated;
using families::RowName;
using families::RunCase;

constexpr DWORD kSeed = 4242;
constexpr const char* kStallLine = "FAIL: cursor did not change after 250ms";
constexpr const char* kZeroCursorsLine =
    "FAIL: Buffer status is KAVRABSTATUS_PLAYING, but the play and write cursors are still zero";
constexpr const char* kStillPlayingLine =
    "FAIL: Buffer status is still KAVRABSTATUS_PLAYING. It should be stopped by now";
constexpr const char* kPoll = "Sleep(5)";
constexpr const char* kPosition = "IKavraBuffer::GetCurrentPosition(";
constexpr const char* kLock = "IKavraBuffer::Lock(";
constexpr const char* kPlayLooping = "IKavraBuffer::Play(0, 0, flags=0x00000001)";
constexpr const char* kStop = "IKavraBuffer::Stop()";
constexpr DWORD kGenericFailure = 0x80004005;
constexpr DWORD kBadFormat = 0x88780064;
constexpr BYTE kUntouched = 0xAB;  // what a buffer holds before a worker writes it

// The embedded files as the cases see them.
struct FileFacts {
    int channels;
    int rate;
    int bits;
    DWORD bytesPerSecond;
    DWORD dataBytes;
};
constexpr FileFacts kFiles[kWaveFileCount] = {{1, 11025, 8, 11025, 11934},
                                              {1, 22050, 16, 44100, 242572},
                                              {2, 22050, 16, 88200, 242572},
                                              {1, 44100, 16, 88200, 132300},
                                              {2, 44100, 16, 176400, 185592}};

int FileFor(bool random, DWORD seed) {
    return random ? static_cast<int>(GetRandomDWORD(seed, kWaveFileCount, &seed)) : kFixedWaveFile;
}

// Quarters written while the sound plays: the first half of the ring goes in before
// Play, then one quarter per lock until a lock finds less than a quarter left.
int ExpectedLocks(DWORD dataBytes, DWORD bufferBytes) {
    const DWORD q = bufferBytes / 4;
    return static_cast<int>((dataBytes - 2 * q) / q) + 1;
}

// What the wrapper saw of one streaming playback.
struct StreamTrace {
    std::vector<std::string> locks;  // the quarter locks after Play, in order
    std::vector<long> plays;         // every play cursor read
    bool endsWithStop = false;
};

StreamTrace Trace(const CaseRun& run) {
    StreamTrace t;
    bool playing = false;
    std::string lastCall;
    for (const std::string& line : run.wrapper) {
        if (line == kPlayLooping) playing = true;
        // A call line names the call and opens its arguments before any blank.
        if (line.rfind("IKavra", 0) == 0 && line.find('(') < line.find(' ')) lastCall = line;
        if (playing && line.rfind(kLock, 0) == 0) t.locks.push_back(line);
        long play = 0;
        long write = 0;
        if (std::sscanf(line.c_str(), "  play=%ld write=%ld", &play, &write) == 2) t.plays.push_back(play);
    }
    t.endsWithStop = lastCall == kStop;
    return t;
}

std::string LockLine(DWORD offset, DWORD bytes) {
    return std::string(kLock) + std::to_string(offset) + ", " + std::to_string(bytes) + ", flags=0x00000000)";
}

// Wrapper lines that begin with any of `prefixes`, without what changes from run
// to run: the pointers of a cursor read and of a buffer description.
std::vector<std::string> Steps(const CaseRun& run, std::initializer_list<const char*> prefixes) {
    std::vector<std::string> steps = run.Only(prefixes);
    for (std::string& line : steps) {
        if (line.rfind(kPosition, 0) == 0) line = kPosition;
        const std::size_t format = line.find(", lpwfxFormat=");
        if (line.rfind("IKavra::CreateSoundBuffer(", 0) == 0 && format != std::string::npos) line.resize(format);
    }
    return steps;
}

// Long expected runs of steps, reported at the first difference.
void ExpectSteps(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    const std::size_t n = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "step " << i << ": " << actual[i] << "\n expected: " << expected[i];
            return;
        }
    }
    EXPECT_EQ(actual.size(), expected.size());
}

// The quarter locks a streaming playback of `locks` quarters makes, and where the
// next one would have gone.
std::vector<std::string> QuarterLocks(DWORD bufferBytes, int locks, DWORD* next) {
    const DWORD q = bufferBytes / 4;
    std::vector<std::string> lines;
    DWORD w = 2 * q;
    for (int i = 0; i < locks; ++i, w = (w + q) % (4 * q)) lines.push_back(LockLine(w, q));
    *next = w;
    return lines;
}

// Each quarter is written right after a poll that read the cursor, never two in one
// poll, and every poll waits 5 ms first.
void ExpectPaced(const CaseRun& run) {
    const std::vector<std::string> steps = run.Only({"Sleep(", kPosition, kLock, "IKavraBuffer::Play("});
    const auto play = std::find(steps.begin(), steps.end(), kPlayLooping);
    ASSERT_NE(play, steps.end());
    ASSERT_LT(play + 1, steps.end());
    EXPECT_EQ(play[1].rfind(kPosition, 0), 0u) << "the first cursor read comes before any pause";
    for (auto it = play + 2; it < steps.end(); ++it) {
        if (it->rfind("Sleep(", 0) == 0) {
            EXPECT_EQ(*it, kPoll);
        } else if (it->rfind(kLock, 0) == 0) {
            EXPECT_EQ(it[-1].rfind(kPosition, 0), 0u);
            EXPECT_EQ(it[-2], kPoll);
        } else if (it->rfind(kPosition, 0) == 0) {
            EXPECT_EQ(it[-1], kPoll);
        }
    }
}

// ---- The catalogue cases on the healthy device ----

struct StreamingCase {
    const char* id;
    DWORD (*entry)();
    bool random;
    bool primary;
};

const StreamingCase kStreamingCases[] = {
    {"11", Test_PlayInPrimaryBuffer, false, true},
    {"12", Test_PlayStreamInSecondaryBuffer, false, false},
    {"18", Test_PlayInPrimaryBufferRandom, true, true},
    {"19", Test_PlayStreamInSecondaryBufferRandom, true, false},
};

class StreamingCatalogue : public testing::TestWithParam<StreamingCase> {};

TEST_P(StreamingCatalogue, StreamsTheWholeFileItChoseThenStops) {
    const StreamingCase& c = GetParam();
    CaseRun run = RunCase(c.entry, nullptr, nullptr, kSeed);
    ExpectPasses(run);
    const FileFacts& file = kFiles[FileFor(c.random, kSeed)];
    DWORD bufferBytes = 0;
    if (c.primary) {
        // The primary buffer takes the file's format at the write-primary level,
        // and its size is what its caps say once the format is set.
        const int fileIndex = FileFor(c.random, kSeed);
        EXPECT_EQ(LoadedFiles(run), std::vector<std::string>{g_aszWaveFiles[fileIndex]});
        EXPECT_EQ(run.Count("IKavra::SetCooperativeLevel("), 1);
        EXPECT_NE(run.Matching("IKavra::SetCooperativeLevel(").front().find(", 4)"), std::string::npos);
        EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00010001, dwBufferBytes=0,"), 1);
        char format[96];
        std::snprintf(format, sizeof format, "IKavraBuffer::SetFormat(tag 1, %d channels, %d Hz, %d bits)",
                      file.channels, file.rate, file.bits);
        const int setFormat = run.First(format);
        ASSERT_GE(setFormat, 0);
        const int caps = run.First("IKavraBuffer::GetCaps(");
        ASSERT_GT(caps, setFormat);
        for (std::size_t i = static_cast<std::size_t>(caps); i < run.wrapper.size() && bufferBytes == 0; ++i) {
            unsigned flags = 0;
            unsigned bytes = 0;
            if (std::sscanf(run.wrapper[i].c_str(), "  dwFlags=0x%x dwBufferBytes=%u", &flags, &bytes) == 2) {
                bufferBytes = bytes;
            }
        }
    } else {
        // One second of the file's format; the file is chosen without the load line.
        EXPECT_TRUE(LoadedFiles(run).empty());
        bufferBytes = file.bytesPerSecond;
        EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00010008, dwBufferBytes=" +
                            std::to_string(bufferBytes) + ","),
                  1);
    }
    ASSERT_GT(bufferBytes, 0u);
    ASSERT_LT(bufferBytes, file.dataBytes) << "every file is longer than the buffer, so it streams";

    // Half the ring before Play, then a quarter at a time until the file is in.
    const DWORD q = bufferBytes / 4;
    EXPECT_EQ(run.Matching(kLock).front(), LockLine(0, 2 * q));
    StreamTrace t = Trace(run);
    DWORD next = 0;
    EXPECT_EQ(t.locks, QuarterLocks(bufferBytes, ExpectedLocks(file.dataBytes, bufferBytes), &next));
    // Stopped once the cursor had passed the last quarter written.
    EXPECT_TRUE(t.endsWithStop);
    ASSERT_FALSE(t.plays.empty());
    EXPECT_GT(t.plays.back(), static_cast<long>(next));
    ExpectPaced(run);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, StreamingCatalogue, testing::ValuesIn(kStreamingCases), RowName());

// ---- Every case under the faults aimed at it ----

struct FaultRow {
    const char* name;
    DWORD (*entry)();
    const char* fault;
    DWORD result;
    const char* failLine;  // the case's own FAIL line, if it has one
    bool bannerAfterLine;  // whether the FAIL banner follows that line
    const char* callAfterFailure;  // the one call a case still makes after a refused call
};

const FaultRow kFaultRows[] = {
    // A primary cursor that keeps reading 0 past the first read and 50 polls.
    {"Case11_PrimaryCursorStill", Test_PlayInPrimaryBuffer, "primary_cursor_late=60", TPR_FAIL, kStallLine, true,
     nullptr},
    {"Case18_PrimaryCursorStill", Test_PlayInPrimaryBufferRandom, "primary_cursor_late=60", TPR_FAIL, kStallLine,
     true, nullptr},
    {"Case11_PlayRefused", Test_PlayInPrimaryBuffer, "play_fail=1", TPR_FAIL, nullptr, false, nullptr},
    {"Case11_PrimaryLost", Test_PlayInPrimaryBuffer, "primary_lost_on_play", TPR_PENDING, nullptr, false, nullptr},
    {"Case18_PrimaryLost", Test_PlayInPrimaryBufferRandom, "primary_lost_on_play", TPR_PENDING, nullptr, false,
     nullptr},
    {"Case12_CursorStall", Test_PlayStreamInSecondaryBuffer, "cursor_stall", TPR_FAIL, kStallLine, true, nullptr},
    {"Case19_CursorStall", Test_PlayStreamInSecondaryBufferRandom, "cursor_stall", TPR_FAIL, kStallLine, true,
     nullptr},
    {"Case12_CursorsZero", Test_PlayStreamInSecondaryBuffer, "cursors_zero", TPR_FAIL, kStallLine, true, nullptr},
    {"Case12_PlayRefused", Test_PlayStreamInSecondaryBuffer, "play_fail=1", TPR_FAIL, nullptr, false, nullptr},
    // The first primary format of the first secondary buffer is refused; the
    // secondary buffer is still stopped.
    {"Case15_1_PrimaryRateRefused", Test_PlayCyclePrimaryFormat, "primary_rate_refused=8000", kBadFormat, nullptr,
     false, kStop},
    {"Case15_1_PlayRefused", Test_PlayCyclePrimaryFormat, "play_fail=2", kGenericFailure, nullptr, false, nullptr},
    {"Case15_2_OneShotKeepsPlaying", Test_PlayCycleSecondaryFormat, "oneshot_keeps_playing", kGenericFailure,
     kStillPlayingLine, false, nullptr},
    {"Case15_2_CursorsZero", Test_PlayCycleSecondaryFormat, "cursors_zero", kGenericFailure, kZeroCursorsLine, true,
     nullptr},
    {"Case15_2_PlayRefused", Test_PlayCycleSecondaryFormat, "play_fail=3", kGenericFailure, nullptr, false, nullptr},
};

// The shared release check, with the one call a case makes after a refused call
// taken out of the lines it reads.
void ExpectReleasedAllowing(CaseRun run, const char* callAfterFailure) {
    if (callAfterFailure != nullptr) {
        auto failed = std::find_if(run.wrapper.begin(), run.wrapper.end(),
                                   [](const std::string& l) { return l.find(" failed: ") != std::string::npos; });
        ASSERT_NE(failed, run.wrapper.end());
        auto call = std::find(failed, run.wrapper.end(), callAfterFailure);
        ASSERT_NE(call, run.wrapper.end()) << callAfterFailure << " after the failure";
        run.wrapper.erase(call);
    }
    ExpectReleasedAndStoppedAtFailure(run);
}

class StreamingFault : public testing::TestWithParam<FaultRow> {};

TEST_P(StreamingFault, ReachesItsVerdictWithItsMessage) {
    const FaultRow& r = GetParam();
    CaseRun run = RunCase(r.entry, r.fault, nullptr, kSeed);
    EXPECT_EQ(run.result, r.result);
    if (r.result == TPR_PENDING) {
        // Another application holds the primary buffer: tried again later, never failed.
        EXPECT_TRUE(run.Logged(kPendingBannerLine));
        EXPECT_FALSE(run.Logged(kFailBannerLine));
    } else if (r.failLine == nullptr || r.bannerAfterLine) {
        EXPECT_TRUE(run.Logged(kFailBannerLine));
    }
    if (r.failLine != nullptr) {
        EXPECT_TRUE(run.Logged(r.failLine));
        if (r.bannerAfterLine) {
            EXPECT_TRUE(run.Follows(r.failLine, kFailBannerLine));
        } else {
            ASSERT_FALSE(run.log.empty());
            EXPECT_EQ(run.log.back(), r.failLine);
        }
    }
    ExpectReleasedAllowing(run, r.callAfterFailure);
}

INSTANTIATE_TEST_SUITE_P(Faults, StreamingFault, testing::ValuesIn(kFaultRows), RowName());

// The hardware variants, which no catalogue row runs: on a card without hardware
// buffers the pre-check ends them PENDING before the case makes a device object; when
// the pre-check itself fails they fail before one is made.
struct HardwareRow {
    const char* name;
    DWORD (*entry)();
    const char* devices;
    const char* faults;
    DWORD result;
};

const HardwareRow kHardwareRows[] = {
    {"StreamNoHardware", [] { return StreamSecondary(FALSE, FALSE); }, "voices=0;hwmem=0", nullptr, TPR_PENDING},
    {"SecondaryCycleNoHardware", [] { return CycleSecondaryBufferFormats(FALSE); }, "voices=0;hwmem=0", nullptr,
     TPR_PENDING},
    {"PrimaryCycleNoHardware", [] { return CycleSecondaryPrimaryBufferFormats(FALSE); }, "voices=0;hwmem=0", nullptr,
     TPR_PENDING},
    // The result is the pre-check's status: no playback device to open.
    {"SecondaryCycleNoPlayback", [] { return CycleSecondaryBufferFormats(FALSE); }, "playback=0", nullptr,
     static_cast<DWORD>(KAVRAERR_NODRIVER)},
};

class HardwareVariant : public testing::TestWithParam<HardwareRow> {};

TEST_P(HardwareVariant, EndsAtThePrecheckWithoutHardware) {
    const HardwareRow& row = GetParam();
    CaseRun run = RunCase(row.entry, row.faults, row.devices, kSeed);
    EXPECT_EQ(run.result, row.result) << families::Joined(run.log);
    EXPECT_EQ(run.Logged(kPendingBannerLine), row.result == TPR_PENDING);
    EXPECT_EQ(run.Logged(kFailBannerLine), row.result != TPR_PENDING);
    // The pre-check's device object is all there was: the case made none of its own.
    EXPECT_EQ(run.Count("IKavra::SetCooperativeLevel("), 0);
    EXPECT_EQ(run.Count("IKavraBuffer::Play("), 0);
    ExpectReleasedAndStoppedAtFailure(run);
}

INSTANTIATE_TEST_SUITE_P(Hardware, HardwareVariant, testing::ValuesIn(kHardwareRows), RowName());

TEST(StreamingStall, StopsAfterFiftyUnchangedPollsOfFiveMilliseconds) {
    CaseRun run = RunCase(Test_PlayStreamInSecondaryBuffer, "cursor_stall", nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_FAIL});
    // The read after Play and 50 polls, each after its pause; then the stop.
    std::vector<std::string> expected = {kPlayLooping, kPosition};
    for (const std::string& step : Repeated({kPoll, kPosition}, 50)) expected.push_back(step);
    expected.push_back(kStop);
    EXPECT_EQ(Steps(run, {"Sleep(", kPosition, "IKavraBuffer::Play(", "IKavraBuffer::Stop("}), expected);
}

// ---- The playback workers on a buffer of a chosen size ----

// A secondary buffer of `bufferBytes` in the fixed file's format, filled with
// kUntouched; `worker` plays the first `dataBytes` of the fixed file (or of a sound
// without a zero byte, so that zero bytes written past its end show) through it;
// the buffer's bytes are read back afterwards.
struct WorkerRun {
    CaseRun run;
    std::vector<BYTE> sound;  // the bytes the worker was given
    std::vector<BYTE> ring;   // the buffer afterwards
};

using Worker = HRESULT (*)(const BYTE*, DWORD, ItKavraBuffer*, const KAVRABUFFERDESC*);

HRESULT FillOrRead(ItKavraBuffer* buffer, DWORD bytes, std::vector<BYTE>* out) {
    void* audio = nullptr;
    DWORD locked = 0;
    HRESULT hr = buffer->Lock(0, bytes, &audio, &locked, nullptr, nullptr, 0);
    if (KAVRA_FAILED(hr)) return hr;
    if (out == nullptr) {
        std::memset(audio, kUntouched, locked);
    } else {
        const BYTE* p = static_cast<const BYTE*>(audio);
        out->assign(p, p + locked);
    }
    return buffer->Unlock(audio, locked, nullptr, 0);
}

WorkerRun RunWorker(Worker worker, DWORD bufferBytes, DWORD dataBytes, bool fromFile,
                    const char* faults = nullptr) {
    WorkerRun w;
    w.run = RunCase(
        [&]() -> DWORD {
            WaveCursor cursor;
            tWAVEFORMATEX wfx{};
            DWORD size = 0;
            if (KAVRA_FAILED(LoadNativeResource(kFixedWaveFile, "WAVE", &cursor)) ||
                KAVRA_FAILED(ReadWaveFileWaveFormat(&cursor, &wfx, &size)) || dataBytes > size) {
                return TPR_ABORTED;
            }
            if (fromFile) {
                w.sound.assign(cursor.at, cursor.at + dataBytes);
            } else {
                w.sound.resize(dataBytes);
                for (DWORD i = 0; i < dataBytes; ++i) w.sound[i] = static_cast<BYTE>(i % 251 + 1);
            }
            ItKavra* kavra = nullptr;
            if (KAVRA_FAILED(CreateTKavraObject(g_lpKavraGuid, &kavra, MainWindowHandle(), KAVRASCL_NORMAL))) {
                return TPR_ABORTED;
            }
            KAVRABUFFERDESC desc{};
            desc.dwSize = KAVRABUFFERDESC_SIZE;
            desc.dwFlags = KAVRABCAPS_LOCSOFTWARE | KAVRABCAPS_GETCURRENTPOSITION2;
            desc.dwBufferBytes = bufferBytes;
            desc.lpwfxFormat = &wfx;
            ItKavraBuffer* buffer = nullptr;
            HRESULT hr = kavra->CreateSoundBuffer(&desc, &buffer, nullptr);
            if (KAVRA_SUCCEEDED(hr)) hr = FillOrRead(buffer, bufferBytes, nullptr);
            if (KAVRA_SUCCEEDED(hr)) {
                hr = worker(w.sound.data(), dataBytes, buffer, &desc);
                FillOrRead(buffer, bufferBytes, &w.ring);
            }
            if (buffer != nullptr) buffer->Release();
            kavra->Release();
            return static_cast<DWORD>(hr);
        },
        faults, nullptr, kSeed);
    return w;
}

// What the buffer must hold after streaming `locks` quarters: half the ring from
// the start of the sound, then each quarter in turn, zero bytes once the sound is
// used up; bytes past the last whole quarter never change.
std::vector<BYTE> StreamedRing(const std::vector<BYTE>& sound, DWORD bufferBytes, int locks) {
    const DWORD q = bufferBytes / 4;
    std::vector<BYTE> ring(bufferBytes, kUntouched);
    std::size_t used = 0;
    auto put = [&](DWORD at, DWORD bytes) {
        for (DWORD i = 0; i < bytes; ++i) ring[at + i] = used < sound.size() ? sound[used++] : 0;
    };
    put(0, 2 * q);
    DWORD w = 2 * q;
    for (int i = 0; i < locks; ++i, w = (w + q) % (4 * q)) put(w, q);
    return ring;
}

struct StreamRow {
    const char* name;
    DWORD bufferBytes;
    DWORD dataBytes;
    int locks;  // quarters written after Play
    bool fromFile;
};

const StreamRow kStreamRows[] = {
    // The fixed file through 8192 bytes: 4096 before Play, then 2048 at a time.
    {"FixedFileThrough8192Bytes", 8192, 242572, 117, true},
    // Quarters of 2048; the last two bytes of the buffer are never written.
    {"SizeNotAMultipleOfFour", 8194, 20000, 8, false},
    // Exactly a quarter left after the fourth lock: a fifth lock of zero bytes ends it.
    {"ExactlyAQuarterLeft", 8192, 4096 + 4 * 2048, 5, false},
    {"OneByteMoreThanAQuarter", 8192, 4096 + 4 * 2048 + 1, 5, false},
    {"OneByteLessThanAQuarter", 8192, 4096 + 4 * 2048 - 1, 4, false},
};

class Streaming : public testing::TestWithParam<StreamRow> {};

TEST_P(Streaming, WritesEachQuarterOnceAheadOfTheCursorAndStopsPastTheLast) {
    const StreamRow& r = GetParam();
    ASSERT_EQ(ExpectedLocks(r.dataBytes, r.bufferBytes), r.locks);
    WorkerRun w = RunWorker(PlaybackStreaming, r.bufferBytes, r.dataBytes, r.fromFile);
    ASSERT_EQ(w.run.result, DWORD{TPR_PASS});
    ExpectReleasedAndStoppedAtFailure(w.run);
    const DWORD q = r.bufferBytes / 4;
    // The fill, the first half of the ring, the quarters, the read-back.
    std::vector<std::string> locks = w.run.Matching(kLock);
    ASSERT_EQ(locks.size(), static_cast<std::size_t>(r.locks) + 3);
    EXPECT_EQ(locks[1], LockLine(0, 2 * q));
    StreamTrace t = Trace(w.run);
    t.locks.pop_back();  // the read-back
    DWORD next = 0;
    EXPECT_EQ(t.locks, QuarterLocks(r.bufferBytes, r.locks, &next));
    EXPECT_EQ(w.ring, StreamedRing(w.sound, r.bufferBytes, r.locks));
    ASSERT_FALSE(t.plays.empty());
    EXPECT_GT(t.plays.back(), static_cast<long>(next));
    EXPECT_EQ(w.run.Count(kStop), 1);
    ExpectPaced(w.run);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Streaming, testing::ValuesIn(kStreamRows), RowName());

struct NormalRow {
    const char* name;
    DWORD bufferBytes;
    DWORD dataBytes;
    const char* sleep;  // the sound's whole seconds
};

const NormalRow kNormalRows[] = {
    {"BufferLargerThanTheSound", 120000, 100000, "Sleep(2000)"},
    {"BufferHoldsTheStartOfTheSound", 88200, 242572, "Sleep(5000)"},
    {"LessThanASecond", 8192, 8192, "Sleep(0)"},
};

class WholeBuffer : public testing::TestWithParam<NormalRow> {};

TEST_P(WholeBuffer, LoopsTheStartOfTheSoundForItsWholeSecondsThenStops) {
    const NormalRow& r = GetParam();
    WorkerRun w = RunWorker(PlaybackNormal, r.bufferBytes, r.dataBytes, false);
    ASSERT_EQ(w.run.result, DWORD{TPR_PASS});
    ExpectReleasedAndStoppedAtFailure(w.run);
    const std::string fill = LockLine(0, r.bufferBytes);
    EXPECT_EQ(w.run.Only({kLock, "IKavraBuffer::Play(", "Sleep(", "IKavraBuffer::Stop("}),
              (std::vector<std::string>{fill, fill, kPlayLooping, r.sleep, kStop, fill}));
    // Past the end of the sound the buffer holds zero bytes.
    std::vector<BYTE> expected(w.sound.begin(), w.sound.begin() + std::min(r.bufferBytes, r.dataBytes));
    expected.resize(r.bufferBytes, 0);
    EXPECT_EQ(w.ring, expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WholeBuffer, testing::ValuesIn(kNormalRows), RowName());

TEST(WholeBuffer, ARefusedPlayStillWaitsAndIsNotStopped) {
    WorkerRun w = RunWorker(PlaybackNormal, 88200, 100000, false, "play_fail=1");
    EXPECT_EQ(w.run.result, kGenericFailure);
    EXPECT_EQ(w.run.Only({"IKavraBuffer::Play(", "Sleep(", "IKavraBuffer::Stop("}),
              (std::vector<std::string>{kPlayLooping, "Sleep(2000)"}));
}

// A buffer whose cursor keeps moving but never gets past the half of the ring:
// the sound can never play to its end.
class CursorThatNeverArrives final : public ItKavraBuffer {
public:
    explicit CursorThatNeverArrives(DWORD bytes) : ring_(bytes) {}
    HRESULT QueryInterface(REFIID, void**) override { return KAVRAERR_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetCaps(KAVRABCAPS*) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        flip_ = !flip_;
        if (play != nullptr) *play = flip_ ? 4 : 0;
        if (write != nullptr) *write = 0;
        return KAVRA_OK;
    }
    HRESULT GetFormat(tWAVEFORMATEX*, DWORD, DWORD*) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT GetVolume(LONG*) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT GetPan(LONG*) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT GetFrequency(DWORD*) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT GetStatus(DWORD*) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                 DWORD) override {
        if (offset > ring_.size() || bytes > ring_.size() - offset) return KAVRAERR_INVALIDPARAM;
        *audio1 = ring_.data() + offset;
        *bytes1 = bytes;
        if (audio2 != nullptr) {
            *audio2 = nullptr;
            *bytes2 = 0;
        }
        return KAVRA_OK;
    }
    HRESULT Play(DWORD, DWORD, DWORD) override { return KAVRA_OK; }
    HRESULT SetCurrentPosition(DWORD) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT SetFormat(const tWAVEFORMATEX*) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT SetVolume(LONG) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT SetPan(LONG) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT SetFrequency(DWORD) override { return KAVRAERR_UNSUPPORTED; }
    HRESULT Stop() override {
        ++stops;
        return KAVRA_OK;
    }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return KAVRA_OK; }
    HRESULT Restore() override { return KAVRAERR_UNSUPPORTED; }

    int stops = 0;

private:
    std::vector<BYTE> ring_;
    bool flip_ = false;
};

TEST(Streaming, ASoundThatNeverPlaysToItsEndFailsWithinTwentyTimesItsLengthAndFiveSeconds) {
    CursorThatNeverArrives buffer(8192);
    tWAVEFORMATEX wfx{};
    FillPcmWfx(&wfx, 1, 22050, 16);
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwBufferBytes = 8192;
    desc.lpwfxFormat = &wfx;
    const std::vector<BYTE> sound(4410, 0x11);  // a tenth of a second
    CaseRun run = RunCase([&] { return static_cast<DWORD>(PlaybackStreaming(sound.data(), 4410, &buffer, &desc)); },
                          nullptr, nullptr, kSeed);
    EXPECT_EQ(run.result, kGenericFailure);
    EXPECT_EQ(run.log, std::vector<std::string>{"FAIL: the sound did not play to its end within 7000 ms"});
    EXPECT_EQ(buffer.stops, 1);
}

// ---- The format cycles ----

std::string SetFormatLine(const WAVEPCMFORMATS& row) {
    return "IKavraBuffer::SetFormat(tag 1, " + std::to_string(row.nChannels) + " channels, " +
           std::to_string(row.nSamplesPerSec) + " Hz, " + std::to_string(row.wBitsPerSample) + " bits)";
}

std::string CreateLine(DWORD flags, DWORD bytes) {
    char line[96];
    std::snprintf(line, sizeof line, "IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x%08x, dwBufferBytes=%u", flags,
                  bytes);
    return line;
}

TEST(SecondaryFormatCycle, PlaysEachTableFormatOnceAndLooksAtItWhilePlayingAndAfterItsEnd) {
    CaseRun run = RunCase(Test_PlayCycleSecondaryFormat, nullptr, nullptr, kSeed);
    ExpectPasses(run);
    ASSERT_EQ(run.Count("IKavra::SetCooperativeLevel("), 1);
    EXPECT_NE(run.Matching("IKavra::SetCooperativeLevel(").front().find(", 2)"), std::string::npos);
    // One second of each table format in turn, played once, looked at after 100 ms
    // and again two seconds later.
    std::vector<std::string> expected;
    for (const WAVEPCMFORMATS& row : g_PCMWaveFormats) {
        tWAVEFORMATEX wfx{};
        FillOutPCMWaveFormat(row, &wfx);
        expected.insert(expected.end(), {CreateLine(KAVRABCAPS_LOCSOFTWARE, wfx.nAvgBytesPerSec),
                                         LockLine(0, wfx.nAvgBytesPerSec), "IKavraBuffer::Play(0, 0, flags=0x00000000)",
                                         "Sleep(100)", "IKavraBuffer::GetStatus()", kPosition, "Sleep(2000)",
                                         "IKavraBuffer::GetStatus()"});
    }
    ExpectSteps(Steps(run, {"IKavra::CreateSoundBuffer(", kLock, "IKavraBuffer::Play(", "Sleep(",
                            "IKavraBuffer::GetStatus(", kPosition}),
                expected);
}

TEST(SecondaryFormatCycle, AFailureStillWaitsOutTheRowAndEndsTheCycle) {
    CaseRun zero = RunCase(Test_PlayCycleSecondaryFormat, "cursors_zero", nullptr, kSeed);
    EXPECT_EQ(Steps(zero, {"IKavraBuffer::Play(", "Sleep(", "IKavraBuffer::GetStatus(", kPosition}),
              (std::vector<std::string>{"IKavraBuffer::Play(0, 0, flags=0x00000000)", "Sleep(100)",
                                        "IKavraBuffer::GetStatus()", kPosition, "Sleep(2000)"}));
    CaseRun refused = RunCase(Test_PlayCycleSecondaryFormat, "play_fail=3", nullptr, kSeed);
    EXPECT_EQ(refused.Count("IKavra::CreateSoundBuffer("), 3);
    const std::vector<std::string> steps =
        Steps(refused, {"IKavraBuffer::Play(", "Sleep(", "IKavraBuffer::GetStatus(", kPosition});
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(steps.end() - 3, steps.end()),
              (std::vector<std::string>{"IKavraBuffer::Play(0, 0, flags=0x00000000)", "Sleep(100)", "Sleep(2000)"}));
}

TEST(PrimaryFormatCycle, EverySecondaryFormatAlgorithmAnd3DControlHearsEveryPrimaryFormat) {
    CaseRun run = RunCase(Test_PlayCyclePrimaryFormat, nullptr, nullptr, kSeed);
    ExpectPasses(run);
    ASSERT_EQ(run.Count("IKavra::SetCooperativeLevel("), 1);
    EXPECT_NE(run.Matching("IKavra::SetCooperativeLevel(").front().find(", 2)"), std::string::npos);
    std::vector<std::string> primaryFormats;
    for (const DWORD primaryFlags : {KAVRABCAPS_PRIMARYBUFFER, KAVRABCAPS_PRIMARYBUFFER | KAVRABCAPS_CTRL3D}) {
        primaryFormats.push_back(CreateLine(primaryFlags, 0));
        for (const WAVEPCMFORMATS& row : g_PCMWaveFormats) primaryFormats.insert(primaryFormats.end(), {SetFormatLine(row), "Sleep(10)"});
    }
    std::vector<std::string> expected;
    for (const WAVEPCMFORMATS& row : g_PCMWaveFormats) {
        tWAVEFORMATEX wfx{};
        FillOutPCMWaveFormat(row, &wfx);
        // Four algorithms, each without and with 3D control; the tone loops while
        // the primary buffer changes format under it.
        for (const std::string& secondary : Repeated({CreateLine(KAVRABCAPS_CTRLVOLUME, wfx.nAvgBytesPerSec),
                                                      CreateLine(KAVRABCAPS_CTRLVOLUME | KAVRABCAPS_CTRL3D,
                                                                 wfx.nAvgBytesPerSec)},
                                                     4)) {
            expected.insert(expected.end(), {secondary, LockLine(0, wfx.nAvgBytesPerSec), kPlayLooping});
            expected.insert(expected.end(), primaryFormats.begin(), primaryFormats.end());
            expected.push_back(kStop);
        }
    }
    ExpectSteps(Steps(run, {"IKavra::CreateSoundBuffer(", kLock, "IKavraBuffer::Play(", "IKavraBuffer::SetFormat(",
                            "Sleep(", "IKavraBuffer::Stop("}),
                expected);
}

}  // namespace
