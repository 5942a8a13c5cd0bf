// The mixing cases 2 to 8: they pass the healthy reference device, fail a device
// that refuses buffers or a start, and go PENDING on a card without hardware voices.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "familysupport.h"
#include "module/families/mixing.h"
#include "module/support/random.h"
#include "module/support/waveres.h"

namespace {

using families::CaseRun;
using families::ExpectFails;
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
constexpr const char* kPlayOnce = "IKavraBuffer::Play(0, 0, flags=0x00000000)";

enum class Files { Fixed, SameRandom, EachRandom };

struct MixCase {
    const char* id;
    DWORD (*entry)();
    int buffers;  // buffers one run creates
    Files files;
};

const MixCase kMixCases[] = {
    {"2", Test_MixMultipleSWBuffersToOneObject, 15, Files::Fixed},
    {"3", Test_MixMultipleSWBuffersToMultipleObjects, 15, Files::Fixed},
    {"4", Test_MixSingleSWBufferManyTimes, 1, Files::Fixed},
    {"5", Test_MixMultipleSWBuffersToOneObjectRandom, 15, Files::SameRandom},
    {"6", Test_MixMultipleSWBuffersToMultipleObjectsRandom, 15, Files::SameRandom},
    {"7", Test_MixMultipleSWBuffersToOneObjectRandomDifferent, 15, Files::EachRandom},
    {"8", Test_MixMultipleSWBuffersToMultipleObjectsRandomDifferent, 15, Files::EachRandom},
};

// The files a run must load, drawn from the seed as the case draws them: once for
// the run, then once per buffer when each buffer holds its own file.
std::vector<std::string> ExpectedFiles(const MixCase& c, DWORD seed) {
    std::vector<std::string> files;
    if (c.files == Files::Fixed) return std::vector<std::string>(c.buffers, g_aszWaveFiles[kFixedWaveFile]);
    const DWORD first = GetRandomDWORD(seed, kWaveFileCount, &seed);
    for (int i = 0; i < c.buffers; ++i) {
        DWORD index = first;
        if (c.files == Files::EachRandom) index = GetRandomDWORD(seed, kWaveFileCount, &seed);
        files.push_back(g_aszWaveFiles[index]);
    }
    return files;
}

class MixingCase : public testing::TestWithParam<MixCase> {};

TEST_P(MixingCase, PassesTheHealthyDeviceStartingAndStoppingEveryCopy) {
    const MixCase& c = GetParam();
    CaseRun run = RunCase(c.entry, nullptr, nullptr, kSeed);
    ExpectPasses(run);
    // Each copy starts a quarter of a second after the one before, so they overlap.
    EXPECT_EQ(run.Only({"IKavraBuffer::Play(", "Sleep("}), Repeated({kPlayOnce, "Sleep(250)"}, 15));
    EXPECT_EQ(run.Count("IKavraBuffer::Stop()"), 15);
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer returned KAVRA_OK"), c.buffers);
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00000008"), c.buffers);
    EXPECT_EQ(LoadedFiles(run), ExpectedFiles(c, kSeed));
    if (c.buffers == 15) {
        EXPECT_TRUE(run.Logged("Number of secondary buffers is: 15"));
    }
}

TEST_P(MixingCase, AThirdStartThatFailsEndsTheStartsAndStopsNothing) {
    const MixCase& c = GetParam();
    CaseRun run = RunCase(c.entry, "play_fail=3", nullptr, kSeed);
    ExpectFails(run);
    // The refused start still waits out its spacing.
    EXPECT_EQ(run.Only({"IKavraBuffer::Play(", "Sleep("}), Repeated({kPlayOnce, "Sleep(250)"}, 3));
    EXPECT_EQ(run.Count("IKavraBuffer::Stop("), 0);
    EXPECT_EQ(run.Count("IKavraBuffer::Release returned 0"), c.buffers);
}

TEST_P(MixingCase, ABufferTheDeviceRefusesFailsTheCaseBeforeAnythingPlays) {
    const MixCase& c = GetParam();
    // The one-buffer case is refused its only buffer; the others their sixth.
    const int allowed = c.buffers == 1 ? 0 : 5;
    const std::string fault = "create_limit=" + std::to_string(allowed);
    CaseRun run = RunCase(c.entry, fault.c_str(), nullptr, kSeed);
    ExpectFails(run);
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer returned KAVRA_OK"), allowed);
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer failed: KAVRAERR_OUTOFMEMORY"), 1);
    EXPECT_EQ(run.Count("IKavraBuffer::Play("), 0);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, MixingCase, testing::ValuesIn(kMixCases), RowName());

TEST(MixingCase, TheOneBufferCaseFailsWhenAPlayingBufferRefusesToStartAgain) {
    CaseRun run = RunCase(Test_MixSingleSWBufferManyTimes, "play_while_playing_fails");
    ExpectFails(run);
    EXPECT_EQ(run.Only({"IKavraBuffer::Play(", "Sleep("}), Repeated({kPlayOnce, "Sleep(250)"}, 2));
}

TEST(MixingCase, TheManyObjectsCaseGivesEachBufferItsOwnDeviceObject) {
    CaseRun run = RunCase(Test_MixMultipleSWBuffersToMultipleObjects, nullptr);
    EXPECT_EQ(run.result, DWORD{TPR_PASS});
    // One for the count, then one per buffer.
    EXPECT_EQ(run.Count("tKavraCreate returned KAVRA_OK"), 16);
    CaseRun single = RunCase(Test_MixMultipleSWBuffersToOneObject, nullptr);
    EXPECT_EQ(single.Count("tKavraCreate returned KAVRA_OK"), 2);
}

// The hardware variants, which no catalogue row runs.
struct HardwareMix {
    const char* name;
    DWORD (*worker)();
    const char* devices;
    DWORD result;
    int buffers;
};

const HardwareMix kHardwareMixes[] = {
    {"OneObjectNoVoices", [] { return MixSameWaveSingleObject(FALSE, FALSE, FALSE); }, "voices=0;hwmem=0",
     TPR_PENDING, 0},
    {"ManyObjectsNoVoices", [] { return MixSameWaveMultipleObjects(FALSE, FALSE, FALSE); }, "voices=0;hwmem=0",
     TPR_PENDING, 0},
    // Fewer free voices than fifteen: as many buffers as there are voices.
    {"OneObjectFourVoices", [] { return MixSameWaveSingleObject(FALSE, FALSE, FALSE); }, "voices=4;voices3d=2",
     TPR_PASS, 4},
    {"ManyObjectsFourVoices", [] { return MixSameWaveMultipleObjects(TRUE, TRUE, FALSE); }, "voices=4;voices3d=2",
     TPR_PASS, 4},
    {"OneObjectHealthy", [] { return MixSameWaveSingleObject(FALSE, FALSE, FALSE); }, nullptr, TPR_PASS, 15},
    // The one-buffer worker asks for no count: with no voice its buffer is refused.
    {"OneBufferNoVoices", [] { return MixSameWaveOneBuffer(FALSE, FALSE); }, "voices=0;hwmem=0", TPR_FAIL, 0},
    {"OneBufferHealthy", [] { return MixSameWaveOneBuffer(FALSE, FALSE); }, nullptr, TPR_PASS, 1},
};

class HardwareMixing : public testing::TestWithParam<HardwareMix> {};

TEST_P(HardwareMixing, UsesTheFreeHardwareVoicesOrSaysPending) {
    const HardwareMix& h = GetParam();
    CaseRun run = RunCase(h.worker, nullptr, h.devices);
    EXPECT_EQ(run.result, h.result);
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer returned KAVRA_OK"), h.buffers);
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00000004"),
              h.result == TPR_FAIL ? 1 : h.buffers);
    const bool pending = h.result == TPR_PENDING;
    EXPECT_EQ(run.Logged("PENDING: The card does NOT support HW buffers"), pending);
    EXPECT_EQ(run.Logged(kPendingBannerLine), pending);
    EXPECT_EQ(run.Logged(kFailBannerLine), h.result == TPR_FAIL);
    if (pending) {
        EXPECT_TRUE(run.Follows("Number of secondary buffers is: 0", "PENDING: The card does NOT support HW buffers"));
        EXPECT_EQ(run.Count("IKavraBuffer::Play("), 0);
    }
    if (h.buffers == 4) {
        EXPECT_TRUE(run.Logged("Number of secondary buffers is: 4"));
    }
    ExpectReleasedAndStoppedAtFailure(run);
}

INSTANTIATE_TEST_SUITE_P(Workers, HardwareMixing, testing::ValuesIn(kHardwareMixes), RowName());

TEST(HardwareMixing, ACountThatCannotBeHadFailsWithoutADeviceObject) {
    CaseRun run = RunCase([] { return MixSameWaveSingleObject(FALSE, FALSE, FALSE); }, nullptr, "playback=0");
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    EXPECT_EQ(run.log, (std::vector<std::string>{"FAIL: Getting the number of available secondary buffers failed",
                                                 kFailBannerLine}));
    // Only the count query tried to open the device.
    EXPECT_EQ(run.Count("tKavraCreate("), 1);
    ExpectReleasedAndStoppedAtFailure(run);
}

}  // namespace
