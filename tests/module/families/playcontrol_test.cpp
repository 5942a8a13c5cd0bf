// The playback control cases 9, 10, 13, 14, 16, 17, 20.1, 20.2 and 21.1 to 21.3:
// each passes the healthy reference device and fails with the fault aimed at it.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "familysupport.h"
#include "module/families/playcontrol.h"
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
using families::RowName;
using families::RunCase;

constexpr DWORD kSeed = 777;
constexpr const char* kPlayOnce = "IKavraBuffer::Play(0, 0, flags=0x00000000)";
constexpr const char* kPlayLooping = "IKavraBuffer::Play(0, 0, flags=0x00000001)";
constexpr const char* kStatus = "IKavraBuffer::GetStatus()";
constexpr const char* kStop = "IKavraBuffer::Stop()";
constexpr const char* kPass = "Sleep(250)";
constexpr DWORD kGenericFailure = 0x80004005;  // what a refused call answers

struct PlayCase {
    const char* id;
    DWORD (*entry)();
    bool random;
    const char* fault;      // the fault that must make the case fail
    DWORD faultResult;      // what the case then returns
    const char* failLine;   // the case's own FAIL line, if it has one
};

const PlayCase kPlayCases[] = {
    {"9", Test_PlayStopStart, false, "play_fail=5", TPR_FAIL, nullptr},
    {"10", Test_PlayWhilePlaying, false, "play_while_playing_fails", TPR_FAIL,
     "FAIL: Calling IKavraBuffer::Play while playing was NOT successful"},
    {"13", Test_PlayReleaseBuffer, false, "play_fail=1", kGenericFailure, nullptr},
    {"14", Test_PlayReleaseObject, false, "play_fail=1", kGenericFailure, nullptr},
    {"16", Test_PlayStopStartRandom, true, "play_fail=5", TPR_FAIL, nullptr},
    {"17", Test_PlayWhilePlayingRandom, true, "play_while_playing_fails", TPR_FAIL,
     "FAIL: Calling IKavraBuffer::Play while playing was NOT successful"},
    {"20.1", Test_PlayReleaseBufferRandom, true, "play_fail=1", kGenericFailure, nullptr},
    {"20.2", Test_PlayReleaseObjectRandom, true, "play_fail=1", kGenericFailure, nullptr},
    {"21.1", Test_PlayModifyVolumeRandom, true, "control_fail=volume:-9500", TPR_FAIL, nullptr},
    {"21.2", Test_PlayModifyPanRandom, true, "control_fail=pan:-9000", TPR_FAIL, nullptr},
    {"21.3", Test_PlayModifyFrequencyRandom, true, "control_fail=frequency:5095", TPR_FAIL, nullptr},
};

class PlayControlCase : public testing::TestWithParam<PlayCase> {};

TEST_P(PlayControlCase, PassesTheHealthyDeviceWithTheFileItChose) {
    const PlayCase& c = GetParam();
    CaseRun run = RunCase(c.entry, nullptr, nullptr, kSeed);
    ExpectPasses(run);
    DWORD seed = kSeed;
    const int file = c.random ? static_cast<int>(GetRandomDWORD(seed, kWaveFileCount, &seed)) : kFixedWaveFile;
    EXPECT_EQ(LoadedFiles(run), std::vector<std::string>{g_aszWaveFiles[file]});
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer returned KAVRA_OK"), 1);
}

TEST_P(PlayControlCase, FailsWithTheFaultAimedAtIt) {
    const PlayCase& c = GetParam();
    ExpectFails(RunCase(c.entry, c.fault, nullptr, kSeed), c.faultResult, c.failLine);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, PlayControlCase, testing::ValuesIn(kPlayCases), RowName());

TEST(PlayWhilePlaying, ARefusedSecondPlayEndsTheCaseBeforeTheLoopingPlays) {
    CaseRun run = RunCase(Test_PlayWhilePlaying, "play_while_playing_fails");
    EXPECT_EQ(run.Matching("IKavraBuffer::Play("),
              (std::vector<std::string>{"IKavraBuffer::Play(0, 0, flags=0x00000000)",
                                        "IKavraBuffer::Play(0, 0, flags=0x00000000)"}));
    CaseRun healthy = RunCase(Test_PlayWhilePlaying, nullptr);
    EXPECT_EQ(healthy.Matching("IKavraBuffer::Play("),
              (std::vector<std::string>{"IKavraBuffer::Play(0, 0, flags=0x00000000)",
                                        "IKavraBuffer::Play(0, 0, flags=0x00000000)",
                                        "IKavraBuffer::Play(0, 0, flags=0x00000001)",
                                        "IKavraBuffer::Play(0, 0, flags=0x00000001)"}));
    EXPECT_EQ(healthy.Count("IKavraBuffer::GetStatus("), 2);
    // Released while it plays: never stopped.
    EXPECT_EQ(healthy.Count("IKavraBuffer::Stop("), 0);
    // Each start plays a pass before its status is read.
    EXPECT_EQ(healthy.Only({"IKavraBuffer::Play(", "IKavraBuffer::GetStatus(", "Sleep("}),
              (std::vector<std::string>{kPlayOnce, kPass, kStatus, kPlayOnce, kPlayLooping, kPass, kStatus,
                                        kPlayLooping}));
}

TEST(PlayWhilePlaying, ARefusedLoopingPlayWhileLoopingSaysSo) {
    // The fourth start is the looping one on the looping buffer.
    CaseRun run = RunCase(Test_PlayWhilePlaying, "play_fail=4");
    ExpectFails(run, TPR_FAIL,
                "FAIL: Calling IKavraBuffer::Play (KAVRABPLAY_LOOPING) while playing was NOT successful");
}

TEST(CheckStatus, ALostBufferFailsEveryCaseThatReadsTheStatus) {
    for (DWORD (*entry)() : {Test_PlayStopStart, Test_PlayWhilePlaying, Test_PlayStopStartRandom,
                             Test_PlayWhilePlayingRandom}) {
        CaseRun run = RunCase(entry, "secondary_lost");
        ExpectFails(run, TPR_FAIL, "FAIL: IKavraBuffer::GetStatus reported KAVRABSTATUS_BUFFERLOST");
        // Nothing is played once the buffer is lost.
        EXPECT_EQ(run.Count("IKavraBuffer::Play("), 1);
    }
}

// Passes per phase as the wrapper saw them: phase 1 plays once-through without a
// rewind, phase 2 rewinds first, phases 3 and 4 loop.
struct Phases {
    int firstPhase = 0;
    int onceThrough = 0;
    int looping = 0;
    int rewinds = 0;
};

Phases CountPhases(const CaseRun& run) {
    Phases p;
    bool rewound = false;
    for (const std::string& line : run.wrapper) {
        if (line == "IKavraBuffer::SetCurrentPosition(0)") {
            rewound = true;
            ++p.rewinds;
        } else if (line == "IKavraBuffer::Play(0, 0, flags=0x00000000)") {
            ++p.onceThrough;
            if (!rewound) ++p.firstPhase;
        } else if (line == "IKavraBuffer::Play(0, 0, flags=0x00000001)") {
            ++p.looping;
        }
    }
    return p;
}

TEST(PlayStopStart, TheFirstPhaseEndsWhenTheSoundHasPlayedThrough) {
    CaseRun run = RunCase(Test_PlayStopStart, nullptr);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    Phases p = CountPhases(run);
    // 250 ms at a time through a 5.5-second sound: it ends before the 25th pass.
    EXPECT_GE(p.firstPhase, 2);
    EXPECT_LT(p.firstPhase, 25);
    // A looping buffer always still plays, so those phases run all their passes.
    EXPECT_EQ(p.looping, 50);
    EXPECT_EQ(run.Count("IKavraBuffer::Stop("), p.onceThrough + p.looping);
    EXPECT_EQ(run.Count("IKavraBuffer::GetStatus("), p.onceThrough + p.looping);
    // Every pass plays for a quarter of a second before its status is read.
    std::vector<std::string> passes;
    for (const std::string& play : run.Matching("IKavraBuffer::Play(")) {
        passes.insert(passes.end(), {play, kPass, kStatus, kStop});
    }
    EXPECT_EQ(run.Only({"IKavraBuffer::Play(", "Sleep(", "IKavraBuffer::GetStatus(", "IKavraBuffer::Stop("}), passes);
}

TEST(PlayStopStart, AStatusThatStaysPlayingRunsEveryPhaseToTwentyFivePasses) {
    CaseRun run = RunCase(Test_PlayStopStart, "oneshot_keeps_playing");
    EXPECT_EQ(run.result, DWORD{TPR_PASS});
    Phases p = CountPhases(run);
    EXPECT_EQ(p.firstPhase, 25);
    EXPECT_EQ(p.onceThrough, 50);
    EXPECT_EQ(p.looping, 50);
    EXPECT_EQ(p.rewinds, 50);
    EXPECT_EQ(run.Count("IKavraBuffer::Stop("), 100);
}

TEST(PlayStopStart, AfterAFailureEachPhaseStillWaitsOnePassAndCallsNothing) {
    CaseRun run = RunCase(Test_PlayStopStart, "play_fail=1");
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    // The refused first start waits out its pass; phases 2 to 4 wait one pass each.
    EXPECT_EQ(run.Only({"IKavraBuffer::Play(", "IKavraBuffer::SetCurrentPosition(", "IKavraBuffer::GetStatus(",
                        "IKavraBuffer::Stop(", "Sleep("}),
              (std::vector<std::string>{kPlayOnce, kPass, kPass, kPass, kPass}));
    ExpectReleasedAndStoppedAtFailure(run);
}

TEST(PlayStopStart, AFailureEndsEverySoundCallButTheReleases) {
    // The 30th Play falls in a later phase; the phases after it only wait.
    CaseRun run = RunCase(Test_PlayStopStart, "play_fail=30");
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    EXPECT_EQ(run.Count("IKavraBuffer::Play("), 30);
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ(run.log.back(), kFailBannerLine);
    ExpectReleasedAndStoppedAtFailure(run);
}

TEST(ReleaseWhilePlaying, TheBufferGoesFirstOrTheDeviceObjectGoesUnderIt) {
    CaseRun buffer = RunCase(Test_PlayReleaseBuffer, nullptr);
    EXPECT_EQ(buffer.result, DWORD{TPR_PASS});
    EXPECT_LT(buffer.First("IKavraBuffer::Release returned 0"), buffer.First("IKavra::Release returned 0"));
    EXPECT_EQ(buffer.Matching("IKavraBuffer::Play("),
              std::vector<std::string>{"IKavraBuffer::Play(0, 0, flags=0x00000001)"});

    CaseRun device = RunCase(Test_PlayReleaseObject, nullptr);
    EXPECT_EQ(device.result, DWORD{TPR_PASS});
    const int deviceGone = device.First("IKavra::Release returned 0");
    ASSERT_GE(deviceGone, 0);
    // The buffer is not used once its device object is gone; only its reference is dropped.
    EXPECT_GT(device.First("IKavraBuffer::Release returned 0"), deviceGone);
    for (std::size_t i = deviceGone; i < device.wrapper.size(); ++i) {
        const std::string& line = device.wrapper[i];
        EXPECT_FALSE(line.rfind("IKavraBuffer::", 0) == 0 && line.find('(') != std::string::npos) << line;
    }
    for (const CaseRun* run : {&buffer, &device}) ExpectReleasedAndStoppedAtFailure(*run);
    // The sound loops for a second and a quarter before anything is released.
    const std::initializer_list<const char*> steps = {"IKavraBuffer::Play(", "Sleep(", "IKavraBuffer::Release returned",
                                                      "IKavra::Release returned"};
    EXPECT_EQ(buffer.Only(steps), (std::vector<std::string>{kPlayLooping, "Sleep(1250)", "IKavraBuffer::Release returned 0",
                                                            "IKavra::Release returned 0"}));
    EXPECT_EQ(device.Only(steps), (std::vector<std::string>{kPlayLooping, "Sleep(1250)", "IKavra::Release returned 0",
                                                            "IKavraBuffer::Release returned 0"}));
}

// The control sweeps: twenty values from the first, a step apart, then a stop.
struct Sweep {
    const char* id;
    DWORD (*entry)();
    const char* call;
    long first;
    long step;
};

const Sweep kSweeps[] = {
    {"21.1", Test_PlayModifyVolumeRandom, "IKavraBuffer::SetVolume(", -10000, 500},
    {"21.2", Test_PlayModifyPanRandom, "IKavraBuffer::SetPan(", -10000, 1000},
    {"21.3", Test_PlayModifyFrequencyRandom, "IKavraBuffer::SetFrequency(", 100, 4995},
};

TEST(ControlSweep, EachSweepSetsItsTwentyValuesWhileLoopingThenStops) {
    for (const Sweep& s : kSweeps) {
        SCOPED_TRACE(s.id);
        CaseRun run = RunCase(s.entry, nullptr);
        EXPECT_EQ(run.result, DWORD{TPR_PASS});
        std::vector<std::string> expected;
        for (long i = 0, value = s.first; i < 20; ++i, value += s.step) {
            expected.push_back(s.call + std::to_string(value) + ")");
        }
        EXPECT_EQ(run.Matching(s.call), expected);
        // Each value plays for a quarter of a second.
        std::vector<std::string> paced;
        for (const std::string& set : expected) paced.insert(paced.end(), {set, kPass});
        EXPECT_EQ(run.Only({s.call, "Sleep("}), paced);
        EXPECT_EQ(run.Matching("IKavraBuffer::Play("), std::vector<std::string>{"IKavraBuffer::Play(0, 0, flags=0x00000001)"});
        EXPECT_GT(run.First("IKavraBuffer::Stop("), run.First(expected.back().c_str()));
        // Every control the sweeps use is asked for.
        EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x000000e8"), 1);
    }
}

TEST(ControlSweep, ARefusedValueFailsOnlyTheSweepOfThatControl) {
    const char* faults[] = {"control_fail=volume:-9500", "control_fail=pan:-9000", "control_fail=frequency:5095"};
    for (std::size_t f = 0; f < 3; ++f) {
        for (std::size_t s = 0; s < 3; ++s) {
            SCOPED_TRACE(std::string(faults[f]) + " on " + kSweeps[s].id);
            CaseRun run = RunCase(kSweeps[s].entry, faults[f]);
            if (f != s) {
                EXPECT_EQ(run.result, DWORD{TPR_PASS});
                continue;
            }
            EXPECT_EQ(run.result, DWORD{TPR_FAIL});
            // Refused at the second step: no third value, no stop, and still released;
            // the refused value still plays its quarter of a second first.
            EXPECT_EQ(run.Count(kSweeps[s].call), 2);
            EXPECT_EQ(run.Only({"Sleep("}), (std::vector<std::string>{kPass, kPass}));
            EXPECT_EQ(run.Count("IKavraBuffer::Stop("), 0);
            ASSERT_FALSE(run.log.empty());
            EXPECT_EQ(run.log.back(), kFailBannerLine);
            ExpectReleasedAndStoppedAtFailure(run);
        }
    }
}

// The hardware variants, which no catalogue row runs.
struct HardwareWorker {
    const char* name;
    DWORD (*run)();
    DWORD flags;  // the buffer flags it asks for
};

const HardwareWorker kHardwareWorkers[] = {
    {"PlayStopStart", [] { return PlayStopStart(FALSE, FALSE); }, 0x04},
    {"PlayWhilePlaying", [] { return PlayWhilePlaying(FALSE, FALSE); }, 0x04},
    {"ReleaseBuffer", [] { return ReleaseWhilePlaying(FALSE, FALSE, FALSE); }, 0x04},
    {"ReleaseObject", [] { return ReleaseWhilePlaying(FALSE, FALSE, TRUE); }, 0x04},
    {"ModifyPan", [] { return ModifyPan(FALSE, FALSE); }, 0xE4},
    {"ModifyVolume", [] { return ModifyVolume(FALSE, FALSE); }, 0xE4},
    {"ModifyFrequency", [] { return ModifyFrequency(FALSE, FALSE); }, 0xE4},
};

class HardwarePlayControl : public testing::TestWithParam<HardwareWorker> {};

TEST_P(HardwarePlayControl, IsPendingWithoutHardwareVoices) {
    CaseRun run = RunCase(GetParam().run, nullptr, "voices=0;hwmem=0");
    EXPECT_EQ(run.result, DWORD{TPR_PENDING});
    EXPECT_EQ(run.log, (std::vector<std::string>{"PENDING: Sound card does not support HARDWARE buffers",
                                                 kPendingBannerLine}));
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer("), 0);
    ExpectReleasedAndStoppedAtFailure(run);
}

TEST_P(HardwarePlayControl, PlaysAHardwareBufferWhenOneIsFree) {
    CaseRun run = RunCase(GetParam().run, nullptr);
    EXPECT_EQ(run.result, DWORD{TPR_PASS});
    char flags[64];
    std::snprintf(flags, sizeof flags, "IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x%08x", GetParam().flags);
    EXPECT_EQ(run.Count(flags), 1);
    ExpectReleasedAndStoppedAtFailure(run);
}

INSTANTIATE_TEST_SUITE_P(Workers, HardwarePlayControl, testing::ValuesIn(kHardwareWorkers), RowName());

}  // namespace
