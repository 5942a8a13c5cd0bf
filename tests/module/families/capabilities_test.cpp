// Capability validation and certification, cases 1 and 34.0 to 34.4: each passes the
// healthy reference device and the cards it must accept, and fails with its own
// message under the fault aimed at it.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "familysupport.h"
#include "module/families/capabilities.h"
#include "module/support/formats.h"
#include "module/support/random.h"

namespace {

using families::CaseRun;
using families::ExpectPasses;
using families::kFailBannerLine;
using families::PrintTo;
using families::RowName;
using families::RunCase;

constexpr DWORD kSeed = 4242;
constexpr const char* kPlayLooping = "IKavraBuffer::Play(0, 0, flags=0x00000001)";
constexpr const char* kCreate = "IKavra::CreateSoundBuffer(";
constexpr const char* kBufferReleased = "IKavraBuffer::Release returned 0";
constexpr const char* kDeviceReleased = "IKavra::Release returned 0";
constexpr const char* kNoFormat = "FAIL: cannot find a supported wave format when caps said yes";
constexpr const char* kNoPlay = "FAIL: cannot play a hardware buffer after create it";

// What a count check kept: the creation right before each looping Play, up to its size.
std::vector<std::string> KeptCreations(const CaseRun& run) {
    std::vector<std::string> kept;
    std::string lastCreate;
    for (const std::string& line : run.wrapper) {
        if (line.rfind(kCreate, 0) == 0) lastCreate = line.substr(0, line.find(", lpwfxFormat"));
        if (line == kPlayLooping) kept.push_back(lastCreate);
    }
    return kept;
}

// Every buffer and device object released; each buffer started is still alive when
// the last one starts, and all of them go before their device object.
void ExpectKeptUntilTheEnd(const CaseRun& run) {
    EXPECT_EQ(run.Count("tKavraCreate returned KAVRA_OK"), run.Count(kDeviceReleased));
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer returned KAVRA_OK"), run.Count(kBufferReleased));
    int lastPlay = -1;
    for (int i = 0; i < static_cast<int>(run.wrapper.size()); ++i) {
        if (run.wrapper[i].rfind("IKavraBuffer::Play(", 0) == 0) lastPlay = i;
    }
    int releasedAfter = 0;
    const int deviceGone = run.First(kDeviceReleased);
    for (int i = lastPlay + 1; i < static_cast<int>(run.wrapper.size()); ++i) {
        if (run.wrapper[i] == kBufferReleased) {
            ++releasedAfter;
            EXPECT_LT(i, deviceGone) << "a buffer outlived its device object";
        }
    }
    EXPECT_EQ(releasedAfter, run.Count("IKavraBuffer::Play("));
}

// The last call the case made on the device (releases are not calls here).
std::string LastCall(const CaseRun& run) {
    static const std::regex call(R"(^(tKavra\w+|IKavra\w*::\w+)\()");
    std::string last;
    for (const std::string& line : run.wrapper) {
        if (std::regex_search(line, call)) last = line;
    }
    return last;
}

struct PassRow {
    const char* name;
    DWORD (*entry)();
    const char* devices;
    const char* faults;
    int kept;      // hardware buffers created, played and kept
    int attempts;  // creations asked for: for each kept buffer 28 trial formats and itself
    const char* said = nullptr;  // a line the case must log
};

const PassRow kPassRows[] = {
    {"Case1", Test_CertifyVarnelCertification, nullptr, nullptr, 0, 0, "The driver is Varnel CERTIFIED"},
    {"Case34_0", Test_CapsValidateMembers, nullptr, nullptr, 0, 0},
    // No hardware memory, or just enough to be usable, is consistent.
    {"Case34_0_NoHardwareMemory", Test_CapsValidateMembers, "hwmem=0", nullptr, 0, 0},
    {"Case34_0_64BytesOfHardwareMemory", Test_CapsValidateMembers, "hwmem=64", nullptr, 0, 0},
    // 32 voices, 16 of them 3D: the 16 that are not 3D are checked.
    {"Case34_1", Test_CapsValidateHWMixingStreamingBuffersCount, nullptr, nullptr, 16, 16 * 29},
    {"Case34_2", Test_CapsValidateHWMixingStaticBuffersCount, nullptr, nullptr, 16, 16 * 29},
    {"Case34_3", Test_CapsValidateHW3DMixingStreamingBuffersCount, nullptr, nullptr, 16, 16 * 29},
    {"Case34_4", Test_CapsValidateHW3DMixingStaticBuffersCount, nullptr, nullptr, 16, 16 * 29},
    // Every voice 3D, and a plain hardware buffer can be had: every free voice counts.
    {"Case34_1_AllVoices3D", Test_CapsValidateHWMixingStreamingBuffersCount, "voices=8;voices3d=8", nullptr, 8,
     1 + 8 * 29},
    {"Case34_2_AllVoices3D", Test_CapsValidateHWMixingStaticBuffersCount, "voices=8;voices3d=8", nullptr, 8,
     1 + 8 * 29},
    // ... and when none can be had there is nothing to check.
    {"Case34_1_AllVoices3DNonePlain", Test_CapsValidateHWMixingStreamingBuffersCount, "voices=8;voices3d=8",
     "hw_create_fails", 0, 1},
    {"Case34_1_NoVoices", Test_CapsValidateHWMixingStreamingBuffersCount, "voices=0;hwmem=0", nullptr, 0, 0},
    {"Case34_2_NoVoices", Test_CapsValidateHWMixingStaticBuffersCount, "voices=0;hwmem=0", nullptr, 0, 0},
    {"Case34_3_No3DVoices", Test_CapsValidateHW3DMixingStreamingBuffersCount, "voices3d=0", nullptr, 0, 0},
    {"Case34_4_NoVoices", Test_CapsValidateHW3DMixingStaticBuffersCount, "voices=0;hwmem=0", nullptr, 0, 0},
};

class CapsPasses : public testing::TestWithParam<PassRow> {};

TEST_P(CapsPasses, CreatesAndKeepsWhatTheCapsPromise) {
    const PassRow& row = GetParam();
    CaseRun run = RunCase(row.entry, row.faults, row.devices, kSeed);
    ExpectPasses(run);
    EXPECT_EQ(run.Count(kPlayLooping), row.kept);
    EXPECT_EQ(run.Count(kCreate), row.attempts);
    if (row.said != nullptr) {
        EXPECT_TRUE(run.Logged(row.said));
    }
    ExpectKeptUntilTheEnd(run);
    // Nothing here waits: the caps are judged as fast as the device answers.
    EXPECT_TRUE(run.Only({"Sleep("}).empty());
}

INSTANTIATE_TEST_SUITE_P(Cards, CapsPasses, testing::ValuesIn(kPassRows), RowName());

struct FailRow {
    const char* name;
    DWORD (*entry)();
    const char* faults;
    const char* devices;
    const char* failLine;  // the case's message, right before the FAIL banner
};

// The bound's message for a card of 4 voices, 2 of them 3D, whose free counts never drop.
constexpr const char* kSmallCard = "voices=4;voices3d=2;hwmem=1024";

const FailRow kFailRows[] = {
    {"Case1_Uncertified", Test_CertifyVarnelCertification, "uncertified", nullptr,
     "FAIL: The driver is NOT Varnel CERTIFIED"},
    {"Case34_0_FreeOverMax", Test_CapsValidateMembers, "caps_free_over_max", nullptr,
     "FAIL: KAVRACAPS::dwFreeHw3DAllBuffers = 17\tKAVRACAPS::dwMaxHw3DAllBuffers = 16"},
    {"Case34_0_32BytesOfHardwareMemory", Test_CapsValidateMembers, nullptr, "hwmem=32",
     "FAIL: KAVRACAPS::dwFreeHwMemBytes = 32"},
    // Only the first inconsistency is told.
    {"Case34_0_FreeOverMaxAnd32Bytes", Test_CapsValidateMembers, "caps_free_over_max", "hwmem=32",
     "FAIL: KAVRACAPS::dwFreeHw3DAllBuffers = 17\tKAVRACAPS::dwMaxHw3DAllBuffers = 16"},
    {"Case34_1_HwCreateFails", Test_CapsValidateHWMixingStreamingBuffersCount, "hw_create_fails", nullptr, kNoFormat},
    {"Case34_2_HwCreateFails", Test_CapsValidateHWMixingStaticBuffersCount, "hw_create_fails", nullptr, kNoFormat},
    {"Case34_3_HwCreateFails", Test_CapsValidateHW3DMixingStreamingBuffersCount, "hw_create_fails", nullptr, kNoFormat},
    {"Case34_4_HwCreateFails", Test_CapsValidateHW3DMixingStaticBuffersCount, "hw_create_fails", nullptr, kNoFormat},
    {"Case34_1_PlayFails", Test_CapsValidateHWMixingStreamingBuffersCount, "play_fail=3", nullptr, kNoPlay},
    {"Case34_2_PlayFails", Test_CapsValidateHWMixingStaticBuffersCount, "play_fail=3", nullptr, kNoPlay},
    {"Case34_3_PlayFails", Test_CapsValidateHW3DMixingStreamingBuffersCount, "play_fail=3", nullptr, kNoPlay},
    {"Case34_4_PlayFails", Test_CapsValidateHW3DMixingStaticBuffersCount, "play_fail=3", nullptr, kNoPlay},
    {"Case34_1_FreeNeverDrops", Test_CapsValidateHWMixingStreamingBuffersCount, "caps_free_never_drops", kSmallCard,
     "FAIL: KAVRACAPS::dwFreeHwMixingStreamingBuffers = 4 after 4096 hardware buffers were created and played; the "
     "free count does not drop"},
    {"Case34_3_FreeNeverDrops", Test_CapsValidateHW3DMixingStreamingBuffersCount, "caps_free_never_drops", kSmallCard,
     "FAIL: KAVRACAPS::dwFreeHw3DStreamingBuffers = 2 after 4096 hardware buffers were created and played; the free "
     "count does not drop"},
};

class CapsFails : public testing::TestWithParam<FailRow> {};

TEST_P(CapsFails, WithItsOwnMessageAndReleasesEverything) {
    const FailRow& row = GetParam();
    CaseRun run = RunCase(row.entry, row.faults, row.devices, kSeed);
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    EXPECT_TRUE(run.Follows(row.failLine, kFailBannerLine)) << (run.log.size() > 1 ? run.log[run.log.size() - 2] : "");
    // One failure, told once.
    int failures = 0;
    for (const std::string& line : run.log) failures += line.rfind("FAIL: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(failures, 1);
    ExpectKeptUntilTheEnd(run);
}

INSTANTIATE_TEST_SUITE_P(Faults, CapsFails, testing::ValuesIn(kFailRows), RowName());

TEST(CountCheck, StopsAtItsBoundWhenTheFreeCountNeverDrops) {
    CaseRun run = RunCase(Test_CapsValidateHWMixingStreamingBuffersCount, "caps_free_never_drops", kSmallCard, kSeed);
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    // Exactly the bound: created, started and kept, then released.
    EXPECT_EQ(run.Count(kPlayLooping), static_cast<int>(kMaxCountedHardwareBuffers));
    EXPECT_EQ(KeptCreations(run).size(), std::size_t{kMaxCountedHardwareBuffers});
    ExpectKeptUntilTheEnd(run);
    // The caps read after the last buffer still promise more; then only releases.
    EXPECT_EQ(LastCall(run).rfind("IKavra::GetCaps(", 0), 0u) << LastCall(run);
}

TEST(CountCheck, ARefusedStartEndsTheCheckAtThatBuffer) {
    CaseRun run = RunCase(Test_CapsValidateHWMixingStreamingBuffersCount, "play_fail=3", nullptr, kSeed);
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    // The third buffer is the last one made; its refused start is the last call.
    EXPECT_EQ(KeptCreations(run).size(), 3u);
    EXPECT_EQ(run.Count(kCreate), 3 * 29);
    EXPECT_EQ(LastCall(run), kPlayLooping);
}

// Each buffer a count check keeps has the format drawn for it from the seed, one second
// of it, or the card's free memory in whole blocks when that is less.
struct SizeRow {
    const char* name;
    DWORD (*entry)();
    const char* devices;
    DWORD flags;
    int buffers;
    DWORD freeMemory;  // what the caps report, 0 = no limit
};

const SizeRow kSizeRows[] = {
    {"Case34_1", Test_CapsValidateHWMixingStreamingBuffersCount, nullptr, 0x04, 16, 0},
    {"Case34_2", Test_CapsValidateHWMixingStaticBuffersCount, nullptr, 0x06, 16, 0},
    {"Case34_3", Test_CapsValidateHW3DMixingStreamingBuffersCount, nullptr, 0x14, 16, 0},
    {"Case34_4", Test_CapsValidateHW3DMixingStaticBuffersCount, nullptr, 0x16, 16, 0},
    {"Case34_1_LittleMemory", Test_CapsValidateHWMixingStreamingBuffersCount, "voices=12;voices3d=2;hwmem=1001", 0x04,
     10, 1001},
    {"Case34_3_LittleMemory", Test_CapsValidateHW3DMixingStreamingBuffersCount, "voices=12;voices3d=10;hwmem=1001",
     0x14, 10, 1001},
};

class CountCheckBuffers : public testing::TestWithParam<SizeRow> {};

TEST_P(CountCheckBuffers, HaveTheDrawnFormatAndTheSizeRule) {
    const SizeRow& row = GetParam();
    CaseRun run = RunCase(row.entry, nullptr, row.devices, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    std::vector<std::string> expected;
    DWORD seed = kSeed;
    for (int i = 0; i < row.buffers; ++i) {
        const WAVEPCMFORMATS& format = g_PCMWaveFormats[GetRandomDWORD(seed, kPCMWaveFormatCount, &seed)];
        const DWORD block = format.nChannels * format.wBitsPerSample / 8;
        DWORD bytes = format.nSamplesPerSec * block;
        if (row.freeMemory != 0 && row.freeMemory < bytes) bytes = row.freeMemory - row.freeMemory % block;
        char line[128];
        std::snprintf(line, sizeof line, "IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x%08x, dwBufferBytes=%u",
                      row.flags, bytes);
        expected.push_back(line);
    }
    EXPECT_EQ(KeptCreations(run), expected);
}

INSTANTIATE_TEST_SUITE_P(Seeded, CountCheckBuffers, testing::ValuesIn(kSizeRows), RowName());

TEST(CountCheck, AllVoices3DFirstTriesOnePlainStereoBuffer) {
    CaseRun run = RunCase(Test_CapsValidateHWMixingStreamingBuffersCount, nullptr, "voices=8;voices3d=8", kSeed);
    EXPECT_EQ(run.result, DWORD{TPR_PASS});
    // One second of 44.1 kHz stereo 16-bit, released before the count begins.
    const int probe = run.First(kCreate);
    ASSERT_GE(probe, 0);
    EXPECT_EQ(run.wrapper[probe].substr(0, run.wrapper[probe].find(", lpwfxFormat")),
              "IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00000004, dwBufferBytes=176400");
    EXPECT_LT(run.First(kBufferReleased), run.First(kPlayLooping));
}

// The consistency rules of case 34.0, on caps the test writes itself.
KAVRACAPS ConsistentCaps() {
    KAVRACAPS caps{};
    caps.dwSize = sizeof caps;
    caps.dwMinSecondarySampleRate = 100;
    caps.dwMaxSecondarySampleRate = 100000;
    caps.dwMaxHwMixingAllBuffers = caps.dwMaxHwMixingStaticBuffers = caps.dwMaxHwMixingStreamingBuffers = 32;
    caps.dwFreeHwMixingAllBuffers = caps.dwFreeHwMixingStaticBuffers = caps.dwFreeHwMixingStreamingBuffers = 32;
    caps.dwMaxHw3DAllBuffers = caps.dwMaxHw3DStaticBuffers = caps.dwMaxHw3DStreamingBuffers = 16;
    caps.dwFreeHw3DAllBuffers = caps.dwFreeHw3DStaticBuffers = caps.dwFreeHw3DStreamingBuffers = 16;
    caps.dwTotalHwMemBytes = 4096;
    caps.dwFreeHwMemBytes = 4096;
    caps.dwMaxContigFreeHwMemBytes = 4096;
    return caps;
}

struct MemberRow {
    const char* name;
    void (*spoil)(KAVRACAPS& caps);
    const char* message;  // null: consistent
};

const MemberRow kMemberRows[] = {
    {"Consistent", [](KAVRACAPS&) {}, nullptr},
    {"FreeMemoryZero", [](KAVRACAPS& c) { c.dwFreeHwMemBytes = c.dwMaxContigFreeHwMemBytes = 0; }, nullptr},
    {"FreeMemory64", [](KAVRACAPS& c) { c.dwFreeHwMemBytes = c.dwMaxContigFreeHwMemBytes = 64; }, nullptr},
    {"Free3DAll", [](KAVRACAPS& c) { c.dwFreeHw3DAllBuffers = 17; },
     "FAIL: KAVRACAPS::dwFreeHw3DAllBuffers = 17\tKAVRACAPS::dwMaxHw3DAllBuffers = 16"},
    {"Free3DStatic", [](KAVRACAPS& c) { c.dwFreeHw3DStaticBuffers = 17; },
     "FAIL: KAVRACAPS::dwFreeHw3DStaticBuffers = 17\tKAVRACAPS::dwMaxHw3DStaticBuffers = 16"},
    {"Free3DStreaming", [](KAVRACAPS& c) { c.dwMaxHw3DStreamingBuffers = 15; },
     "FAIL: KAVRACAPS::dwFreeHw3DStreamingBuffers = 16\tKAVRACAPS::dwMaxHw3DStreamingBuffers = 15"},
    {"FreeMemory", [](KAVRACAPS& c) { c.dwTotalHwMemBytes = 4000; },
     "FAIL: KAVRACAPS::dwFreeHwMemBytes = 4096\tKAVRACAPS::dwTotalHwMemBytes = 4000"},
    {"FreeMixingAll", [](KAVRACAPS& c) { c.dwFreeHwMixingAllBuffers = 33; },
     "FAIL: KAVRACAPS::dwFreeHwMixingAllBuffers = 33\tKAVRACAPS::dwMaxHwMixingAllBuffers = 32"},
    {"FreeMixingStatic", [](KAVRACAPS& c) { c.dwFreeHwMixingStaticBuffers = 33; },
     "FAIL: KAVRACAPS::dwFreeHwMixingStaticBuffers = 33\tKAVRACAPS::dwMaxHwMixingStaticBuffers = 32"},
    {"FreeMixingStreaming", [](KAVRACAPS& c) { c.dwFreeHwMixingStreamingBuffers = 33; },
     "FAIL: KAVRACAPS::dwFreeHwMixingStreamingBuffers = 33\tKAVRACAPS::dwMaxHwMixingStreamingBuffers = 32"},
    {"SampleRates", [](KAVRACAPS& c) { c.dwMinSecondarySampleRate = 100001; },
     "FAIL: KAVRACAPS::dwMinSecondarySampleRate = 100001\tKAVRACAPS::dwMaxSecondarySampleRate = 100000"},
    {"ContiguousMemory", [](KAVRACAPS& c) { c.dwMaxContigFreeHwMemBytes = 4097; },
     "FAIL: KAVRACAPS::dwMaxContigFreeHwMemBytes = 4097\tKAVRACAPS::dwFreeHwMemBytes = 4096"},
    {"FreeMemory63", [](KAVRACAPS& c) { c.dwFreeHwMemBytes = c.dwMaxContigFreeHwMemBytes = 63; },
     "FAIL: KAVRACAPS::dwFreeHwMemBytes = 63"},
    {"FreeMemory1", [](KAVRACAPS& c) { c.dwFreeHwMemBytes = c.dwMaxContigFreeHwMemBytes = 1; },
     "FAIL: KAVRACAPS::dwFreeHwMemBytes = 1"},
    // Counts compare unsigned, whatever the message shows.
    {"UnsignedCounts", [](KAVRACAPS& c) { c.dwFreeHwMixingAllBuffers = 0x80000000u; },
     "FAIL: KAVRACAPS::dwFreeHwMixingAllBuffers = -2147483648\tKAVRACAPS::dwMaxHwMixingAllBuffers = 32"},
};

class CapsMembers : public testing::TestWithParam<MemberRow> {};

TEST_P(CapsMembers, TellTheFirstRuleBrokenOnly) {
    const MemberRow& row = GetParam();
    KAVRACAPS caps = ConsistentCaps();
    row.spoil(caps);
    CaseRun run = RunCase([&caps] { return CapsMembersConsistent(caps) ? DWORD{TPR_PASS} : DWORD{TPR_FAIL}; }, nullptr);
    if (row.message == nullptr) {
        EXPECT_EQ(run.result, DWORD{TPR_PASS});
        EXPECT_TRUE(run.log.empty());
    } else {
        EXPECT_EQ(run.result, DWORD{TPR_FAIL});
        EXPECT_EQ(run.log, std::vector<std::string>{row.message});
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, CapsMembers, testing::ValuesIn(kMemberRows), RowName());

// The rules in the order they are checked, each broken relative to the caps it is
// given so that any two can be broken together, and the fields its message names.
struct Rule {
    void (*spoil)(KAVRACAPS& caps);
    const char* field;
    const char* against;  // null: the message names one field
};

const Rule kRulesInOrder[] = {
    {[](KAVRACAPS& c) { c.dwFreeHw3DAllBuffers = c.dwMaxHw3DAllBuffers + 1; }, "dwFreeHw3DAllBuffers",
     "dwMaxHw3DAllBuffers"},
    {[](KAVRACAPS& c) { c.dwFreeHw3DStaticBuffers = c.dwMaxHw3DStaticBuffers + 1; }, "dwFreeHw3DStaticBuffers",
     "dwMaxHw3DStaticBuffers"},
    {[](KAVRACAPS& c) { c.dwMaxHw3DStreamingBuffers = c.dwFreeHw3DStreamingBuffers - 1; },
     "dwFreeHw3DStreamingBuffers", "dwMaxHw3DStreamingBuffers"},
    {[](KAVRACAPS& c) { c.dwTotalHwMemBytes = c.dwFreeHwMemBytes - 1; }, "dwFreeHwMemBytes", "dwTotalHwMemBytes"},
    {[](KAVRACAPS& c) { c.dwFreeHwMixingAllBuffers = c.dwMaxHwMixingAllBuffers + 1; }, "dwFreeHwMixingAllBuffers",
     "dwMaxHwMixingAllBuffers"},
    {[](KAVRACAPS& c) { c.dwFreeHwMixingStaticBuffers = c.dwMaxHwMixingStaticBuffers + 1; },
     "dwFreeHwMixingStaticBuffers", "dwMaxHwMixingStaticBuffers"},
    {[](KAVRACAPS& c) { c.dwFreeHwMixingStreamingBuffers = c.dwMaxHwMixingStreamingBuffers + 1; },
     "dwFreeHwMixingStreamingBuffers", "dwMaxHwMixingStreamingBuffers"},
    {[](KAVRACAPS& c) { c.dwMinSecondarySampleRate = c.dwMaxSecondarySampleRate + 1; }, "dwMinSecondarySampleRate",
     "dwMaxSecondarySampleRate"},
    {[](KAVRACAPS& c) { c.dwMaxContigFreeHwMemBytes = c.dwFreeHwMemBytes + 1; }, "dwMaxContigFreeHwMemBytes",
     "dwFreeHwMemBytes"},
    {[](KAVRACAPS& c) { c.dwFreeHwMemBytes = c.dwMaxContigFreeHwMemBytes = 32; }, "dwFreeHwMemBytes", nullptr},
};

TEST(CapsMembersOrder, OfAnyTwoRulesBrokenOnlyTheEarlierIsTold) {
    const int rules = static_cast<int>(std::size(kRulesInOrder));
    for (int first = 0; first < rules; ++first) {
        for (int later = first + 1; later < rules; ++later) {
            SCOPED_TRACE("rules " + std::to_string(first + 1) + " and " + std::to_string(later + 1));
            KAVRACAPS caps = ConsistentCaps();
            // The later one first: the earlier one is then broken against what it left.
            kRulesInOrder[later].spoil(caps);
            kRulesInOrder[first].spoil(caps);
            CaseRun run = RunCase([&caps] { return CapsMembersConsistent(caps) ? DWORD{TPR_PASS} : DWORD{TPR_FAIL}; },
                                  nullptr);
            EXPECT_EQ(run.result, DWORD{TPR_FAIL});
            ASSERT_EQ(run.log.size(), 1u);
            const Rule& told = kRulesInOrder[first];
            const std::string& line = run.log[0];
            EXPECT_EQ(line.rfind(std::string("FAIL: KAVRACAPS::") + told.field + " = ", 0), 0u) << line;
            if (told.against != nullptr) {
                EXPECT_NE(line.find(std::string("\tKAVRACAPS::") + told.against + " = "), std::string::npos) << line;
            } else {
                EXPECT_EQ(line.find('\t'), std::string::npos) << line;
            }
        }
    }
}

}  // namespace
