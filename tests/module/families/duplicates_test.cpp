// The duplicate buffer cases 22 to 34: each passes the healthy reference device,
// playing its original and copies at the pace it is meant to, and fails with its own
// message under the faults aimed at it. The random choices (files, sources, control
// changes) are drawn from the seed here as the cases draw them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "familysupport.h"
#include "module/families/duplicates.h"
#include "module/support/random.h"
#include "module/support/waveres.h"

namespace {

using families::CaseRun;
using families::ExpectReleasedAndStoppedAtFailure;
using families::kFailBannerLine;
using families::kPendingBannerLine;
using families::LoadedFiles;
using families::PrintTo;
using families::Repeated;
using families::RowName;
using families::RunCase;

constexpr DWORD kSeed = 2024;
constexpr int kBuffers = 15;
constexpr const char* kPlayOnce = "IKavraBuffer::Play(0, 0, flags=0x00000000)";
constexpr const char* kPlayLooping = "IKavraBuffer::Play(0, 0, flags=0x00000001)";
constexpr const char* kStop = "IKavraBuffer::Stop()";
constexpr const char* kBufferGone = "IKavraBuffer::Release returned 0";

struct DupCase {
    const char* id;
    DWORD (*entry)();
    bool random = false;
    bool series = false;
    bool deleteCopies = false;
    bool deleteOriginal = false;
    bool modify = false;
    bool multiple = false;
};

const DupCase kCases[] = {
    {"22", Test_DuplicatePlayBufferSW},
    {"23", Test_DuplicatePlayBufferSWSeries, false, true},
    {"24", Test_DuplicatePlayBufferSWDeleteDuplicates, false, false, true},
    {"25", Test_DuplicatePlayBufferSWDeleteOriginal, false, false, false, true},
    {"26", Test_DuplicateModifyPlayBufferSW, false, false, false, false, true},
    // Named for hardware, run on software buffers with a random file like 34.
    {"27", Test_DuplicateModifyPlayBufferHW, true, false, false, false, true},
    {"28", Test_DuplicateMultiplePlayBufferSW, true, false, false, false, false, true},
    {"29", Test_DuplicateMultipleModifyPlayBufferSW, true, false, false, false, true, true},
    {"30", Test_DuplicatePlayBufferSWRandom, true},
    {"31", Test_DuplicatePlayBufferSWSeriesRandom, true, true},
    {"32", Test_DuplicatePlayBufferSWDeleteDuplicatesRandom, true, false, true},
    {"33", Test_DuplicatePlayBufferSWDeleteOriginalRandom, true, false, false, true},
    {"34", Test_DuplicateModifyPlayBufferSWRandom, true, false, false, false, true},
};

const DupCase& CaseById(const std::string& id) {
    for (const DupCase& c : kCases) {
        if (id == c.id) return c;
    }
    ADD_FAILURE() << "no case " << id;
    return kCases[0];
}

// What a case draws from the seed, in the order it draws it.
struct Plan {
    std::vector<std::string> files;      // the sounds loaded into buffers
    std::vector<int> copySources;        // multiple sources: the slot each copy is made from, slot M first
    std::vector<std::string> controls;   // the control change made on each buffer
    std::vector<std::string> faultFor;   // the fault that refuses each of those changes
};

Plan PlanFor(const DupCase& c, DWORD seed) {
    Plan p;
    auto draw = [&seed](DWORD range) { return GetRandomDWORD(seed, range, &seed); };
    if (c.multiple) {
        DWORD sources = draw(5);
        if (sources == 0) sources = 1;
        for (DWORD i = 0; i < sources; ++i) p.files.push_back(g_aszWaveFiles[draw(kWaveFileCount)]);
        for (DWORD i = sources; i < kBuffers; ++i) p.copySources.push_back(sources != 1 ? draw(sources - 1) : 0);
    } else {
        p.files.push_back(g_aszWaveFiles[c.random ? draw(kWaveFileCount) : kFixedWaveFile]);
    }
    if (c.modify) {
        for (int i = 0; i < kBuffers; ++i) {
            switch (draw(3)) {
            case 0: {
                const long volume = static_cast<long>(draw(10000)) - 10000;
                p.controls.push_back("IKavraBuffer::SetVolume(" + std::to_string(volume) + ")");
                p.faultFor.push_back("control_fail=volume:" + std::to_string(volume));
                break;
            }
            case 1: {
                const long pan = static_cast<long>(draw(20000)) - 10000;
                p.controls.push_back("IKavraBuffer::SetPan(" + std::to_string(pan) + ")");
                p.faultFor.push_back("control_fail=pan:" + std::to_string(pan));
                break;
            }
            default: {
                // Software buffers take any rate from 100 to 100000.
                const DWORD frequency = 100 + draw(99900);
                p.controls.push_back("IKavraBuffer::SetFrequency(" + std::to_string(frequency) + ")");
                p.faultFor.push_back("control_fail=frequency:" + std::to_string(frequency));
                break;
            }
            }
        }
    }
    return p;
}

// The parts joined in order.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> lines;
    for (const std::vector<std::string>& part : parts) lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

// The plays, sleeps, stops and buffer releases a healthy run makes, in order.
std::vector<std::string> ExpectedSteps(const DupCase& c) {
    // In series each buffer is heard once for a second and stopped before the next
    // starts; otherwise they start a quarter of a second apart and end up playing together.
    const std::vector<std::string> played = c.series ? Repeated({kPlayOnce, "Sleep(1000)", kStop}, kBuffers)
                                                     : Repeated({kPlayLooping, "Sleep(250)"}, kBuffers);
    // One control change a second per buffer.
    const std::vector<std::string> changed = c.modify ? Repeated({"Sleep(1000)"}, kBuffers) : std::vector<std::string>{};
    if (c.deleteCopies) {
        // The copies go while the original plays; it is stopped afterwards.
        return Joined({played, changed, Repeated({kBufferGone}, kBuffers - 1), {kStop, kBufferGone}});
    }
    if (c.deleteOriginal) {
        return Joined({played, changed, {kBufferGone}, Repeated({kStop}, kBuffers - 1),
                       Repeated({kBufferGone}, kBuffers - 1)});
    }
    if (c.series) return Joined({played, changed, Repeated({kBufferGone}, kBuffers)});
    return Joined({played, changed, Repeated({kStop}, kBuffers), Repeated({kBufferGone}, kBuffers)});
}

class DuplicateCase : public testing::TestWithParam<DupCase> {};

TEST_P(DuplicateCase, PassesTheHealthyDevicePlayingTheOriginalAndItsCopies) {
    const DupCase& c = GetParam();
    CaseRun run = RunCase(c.entry, nullptr, nullptr, kSeed);
    EXPECT_EQ(run.result, DWORD{TPR_PASS});
    EXPECT_FALSE(run.Logged(kFailBannerLine));
    ExpectReleasedAndStoppedAtFailure(run);
    const Plan plan = PlanFor(c, kSeed);

    EXPECT_EQ(run.Only({"IKavraBuffer::Play(", "IKavraBuffer::Stop(", "Sleep(", "IKavraBuffer::Release returned"}),
              ExpectedSteps(c));
    // Fifteen buffers in all, each with every control the changes use.
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x000000e8"), static_cast<int>(plan.files.size()));
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer returned KAVRA_OK") +
                  run.Count("IKavra::DuplicateSoundBuffer returned KAVRA_OK"),
              kBuffers);
    if (c.multiple) {
        EXPECT_EQ(LoadedFiles(run), plan.files);
    } else {
        // The file's format and size first, then the buffer made from it.
        EXPECT_EQ(LoadedFiles(run), Repeated({plan.files[0]}, 2));
    }
    EXPECT_EQ(run.Only({"IKavraBuffer::SetVolume(", "IKavraBuffer::SetPan(", "IKavraBuffer::SetFrequency("}),
              plan.controls);
    if (c.modify && !c.multiple) {
        EXPECT_TRUE(run.Follows("modify controls exiting: dwSecondaryBuffer = 15",
                                "successfully returned from modifycontrols"));
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, DuplicateCase, testing::ValuesIn(kCases), RowName());

// The faults, each aimed at what a case does: copies refused, a start refused, the
// survivors broken when copies or the original go, a control change refused.
enum class Fault { CopyLimit, PlayFail, ReleaseBreaks, FirstControl };

struct FaultRow {
    const char* name;
    const char* caseId;
    Fault fault;
    DWORD result;
};

const FaultRow kFaultRows[] = {
    {"Case22_FifthCopyRefused", "22", Fault::CopyLimit, TPR_FAIL},
    {"Case22_ThirdStartRefused", "22", Fault::PlayFail, TPR_FAIL},
    {"Case22_ReleaseBreaksCopies", "22", Fault::ReleaseBreaks, TPR_PASS},  // stops everything before releasing
    {"Case23_FifthCopyRefused", "23", Fault::CopyLimit, TPR_FAIL},
    {"Case23_ThirdStartRefused", "23", Fault::PlayFail, TPR_FAIL},
    {"Case24_FifthCopyRefused", "24", Fault::CopyLimit, TPR_FAIL},
    {"Case24_ReleaseBreaksCopies", "24", Fault::ReleaseBreaks, TPR_FAIL},
    {"Case25_FifthCopyRefused", "25", Fault::CopyLimit, TPR_FAIL},
    {"Case25_ReleaseBreaksCopies", "25", Fault::ReleaseBreaks, TPR_FAIL},
    {"Case26_FifthCopyRefused", "26", Fault::CopyLimit, TPR_FAIL},
    {"Case26_ControlRefused", "26", Fault::FirstControl, TPR_FAIL},
    {"Case27_ControlRefused", "27", Fault::FirstControl, TPR_FAIL},
    {"Case28_FifthCopyRefused", "28", Fault::CopyLimit, TPR_FAIL},
    {"Case28_ThirdStartRefused", "28", Fault::PlayFail, TPR_FAIL},
    {"Case28_ReleaseBreaksCopies", "28", Fault::ReleaseBreaks, TPR_PASS},
    {"Case29_FifthCopyRefused", "29", Fault::CopyLimit, TPR_FAIL},
    {"Case29_ControlRefused", "29", Fault::FirstControl, TPR_FAIL},
    {"Case30_FifthCopyRefused", "30", Fault::CopyLimit, TPR_FAIL},
    {"Case31_ThirdStartRefused", "31", Fault::PlayFail, TPR_FAIL},
    {"Case32_ReleaseBreaksCopies", "32", Fault::ReleaseBreaks, TPR_FAIL},
    {"Case33_ReleaseBreaksCopies", "33", Fault::ReleaseBreaks, TPR_FAIL},
    {"Case34_FifthCopyRefused", "34", Fault::CopyLimit, TPR_FAIL},
    {"Case34_ControlRefused", "34", Fault::FirstControl, TPR_FAIL},
};

// The fault of a row and the case's FAIL line it must bring (null when it passes).
struct Expected {
    std::string fault;
    std::string failLine;
};

Expected ExpectedFor(const FaultRow& row) {
    const DupCase& c = CaseById(row.caseId);
    const Plan plan = PlanFor(c, kSeed);
    char line[160] = "";
    switch (row.fault) {
    case Fault::CopyLimit:
        // Four copies are made; the fifth is refused.
        if (c.multiple) {
            const int slot = static_cast<int>(plan.files.size()) + 4;
            std::snprintf(line, sizeof line,
                          "FAIL: DuplicateSoundBuffer called on source buffer: %d to desitnation buffer: %d",
                          plan.copySources[4], slot);
        } else {
            std::snprintf(line, sizeof line, "FAIL: DuplicateSoundBuffer failed on copy: 5");
        }
        return {"duplicate_limit=4", line};
    case Fault::PlayFail:
        return {"play_fail=3", "FAIL: IKavraBuffer::Play failed on buffer: 2"};
    case Fault::ReleaseBreaks:
        // The first survivor's stop: the original after its copies, copy 1 after the original.
        if (row.result == TPR_PASS) return {"release_breaks_copies", ""};
        return {"release_breaks_copies", c.deleteCopies ? "FAIL: IKavraBuffer::Stop failed on buffer: 0"
                                                        : "FAIL: IKavraBuffer::Stop failed on buffer: 1"};
    case Fault::FirstControl:
        return {plan.faultFor.at(0), c.multiple ? "modify controls exiting: dwSecondaryBuffer = 15"
                                                : "returned from modifycontrols, failed"};
    }
    return {};
}

class DuplicateFault : public testing::TestWithParam<FaultRow> {};

TEST_P(DuplicateFault, GivesTheVerdictAndMessageOfTheFault) {
    const FaultRow& row = GetParam();
    const Expected expected = ExpectedFor(row);
    CaseRun run = RunCase(CaseById(row.caseId).entry, expected.fault.c_str(), nullptr, kSeed);
    EXPECT_EQ(run.result, row.result);
    ExpectReleasedAndStoppedAtFailure(run);
    if (row.result == TPR_PASS) {
        EXPECT_FALSE(run.Logged(kFailBannerLine));
        return;
    }
    EXPECT_TRUE(run.Follows(expected.failLine, kFailBannerLine)) << "expected: " << expected.failLine;
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ(run.log.back(), kFailBannerLine);
    // One failure, one banner.
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), std::string(kFailBannerLine)), 1);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, DuplicateFault, testing::ValuesIn(kFaultRows), RowName());

TEST(DuplicatePlayBuffer, ARefusedFifthCopyPlaysNothingAndReleasesTheFiveBuffersItHas) {
    CaseRun run = RunCase(Test_DuplicatePlayBufferSW, "duplicate_limit=4");
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    EXPECT_EQ(run.Count("IKavra::DuplicateSoundBuffer("), 5);
    EXPECT_EQ(run.Count("IKavraBuffer::Play("), 0);
    EXPECT_EQ(run.Count("IKavraBuffer::Stop("), 0);
    EXPECT_EQ(run.Count(kBufferGone), 5);
}

TEST(DuplicatePlayBuffer, ARefusedStartEndsThePlayingAtOnce) {
    for (const char* id : {"22", "23"}) {
        SCOPED_TRACE(id);
        const DupCase& c = CaseById(id);
        CaseRun run = RunCase(c.entry, "play_fail=3");
        // Two buffers played as they should; the third's refusal waits for nothing
        // and nothing is stopped after it.
        const std::vector<std::string> played = c.series ? Repeated({kPlayOnce, "Sleep(1000)", kStop}, 2)
                                                         : Repeated({kPlayLooping, "Sleep(250)"}, 2);
        EXPECT_EQ(run.Only({"IKavraBuffer::Play(", "IKavraBuffer::Stop(", "Sleep("}),
                  Joined({played, {c.series ? kPlayOnce : kPlayLooping}}));
    }
}

TEST(DuplicatePlayBuffer, ARefusedControlChangeEndsTheChangesAfterItsSecond) {
    const Plan plan = PlanFor(CaseById("26"), kSeed);
    CaseRun run = RunCase(Test_DuplicateModifyPlayBufferSW, plan.faultFor.at(1).c_str(), nullptr, kSeed);
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    // The second change is refused: it is still given its second, then no stop follows.
    EXPECT_EQ(run.Only({"IKavraBuffer::SetVolume(", "IKavraBuffer::SetPan(", "IKavraBuffer::SetFrequency(", "Sleep(1"}),
              (std::vector<std::string>{plan.controls[0], "Sleep(1000)", plan.controls[1], "Sleep(1000)"}));
    EXPECT_EQ(run.Count("IKavraBuffer::Stop("), 0);
}

// The multiple-source worker with one to four sounds: which slots the copies come from.
struct SourceRow {
    const char* name;
    DWORD firstDraw;  // the seed's first value below 5: the number of sounds, 0 meaning 1
    int sources;
};

const SourceRow kSourceRows[] = {
    {"NoneDrawnMeansOne", 0, 1},
    {"OneSource", 1, 1},
    {"TwoSources", 2, 2},
    {"FourSources", 4, 4},
};

// The first seed whose first draw below 5 is `value`.
DWORD SeedDrawingFirst(DWORD value) {
    for (DWORD seed = 1; seed < 1000; ++seed) {
        DWORD next = seed;
        if (GetRandomDWORD(seed, 5, &next) == value) return seed;
    }
    ADD_FAILURE() << "no seed draws " << value;
    return 0;
}

// The slot of every buffer wrapper in the order they were made, by address.
std::map<std::string, int> SlotsByAddress(const CaseRun& run) {
    static const std::regex wraps(R"(^IKavraBuffer (\S+) wraps )");
    std::map<std::string, int> slots;
    for (const std::string& line : run.wrapper) {
        std::smatch m;
        if (std::regex_search(line, m, wraps)) slots.emplace(m[1].str(), static_cast<int>(slots.size()));
    }
    return slots;
}

class MultipleSources : public testing::TestWithParam<SourceRow> {};

TEST_P(MultipleSources, CopiesComeFromTheDrawnSoundsButNeverTheLastOfSeveral) {
    const SourceRow& row = GetParam();
    const DWORD seed = SeedDrawingFirst(row.firstDraw);
    const Plan plan = PlanFor(CaseById("28"), seed);
    ASSERT_EQ(static_cast<int>(plan.files.size()), row.sources);
    CaseRun run = RunCase(Test_DuplicateMultiplePlayBufferSW, nullptr, nullptr, seed);
    EXPECT_EQ(run.result, DWORD{TPR_PASS});
    EXPECT_EQ(LoadedFiles(run), plan.files);
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer returned KAVRA_OK"), row.sources);

    const std::map<std::string, int> slots = SlotsByAddress(run);
    static const std::regex copyCall(R"(^IKavra::DuplicateSoundBuffer\((\S+)\)$)");
    std::vector<int> copiedFrom;
    for (const std::string& line : run.wrapper) {
        std::smatch m;
        if (std::regex_search(line, m, copyCall)) {
            auto it = slots.find(m[1].str());
            copiedFrom.push_back(it == slots.end() ? -1 : it->second);
        }
    }
    EXPECT_EQ(copiedFrom, plan.copySources);
    ASSERT_EQ(static_cast<int>(copiedFrom.size()), kBuffers - row.sources);
    const std::set<int> used(copiedFrom.begin(), copiedFrom.end());
    if (row.sources <= 2) {
        EXPECT_EQ(used, std::set<int>{0});
    } else {
        EXPECT_EQ(used.count(row.sources - 1), 0u);
    }
    EXPECT_EQ(run.Only({"IKavraBuffer::Play(", "Sleep("}), Repeated({kPlayLooping, "Sleep(250)"}, kBuffers));
    ExpectReleasedAndStoppedAtFailure(run);
}

INSTANTIATE_TEST_SUITE_P(Worker, MultipleSources, testing::ValuesIn(kSourceRows), RowName());

TEST(MultipleSources, ASoundThatCannotBeLoadedFailsBeforeAnyCopy) {
    const DWORD seed = SeedDrawingFirst(4);
    CaseRun run = RunCase(Test_DuplicateMultiplePlayBufferSW, "create_limit=2", nullptr, seed);
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    EXPECT_TRUE(run.Follows("FAIL: Can not read file into buffer: 2", kFailBannerLine));
    EXPECT_EQ(run.Count("IKavra::DuplicateSoundBuffer("), 0);
    EXPECT_EQ(run.Count("IKavraBuffer::Play("), 0);
    ExpectReleasedAndStoppedAtFailure(run);
}

// The hardware and deferred variants, which no catalogue row runs.
struct LocationRow {
    const char* name;
    DWORD (*worker)();
    const char* devices;
    const char* faults;
    DWORD result;
    int plays;       // Play calls, the hardware count's own included
    int copies;      // copies made
    const char* flags;  // the description's flags
};

const LocationRow kLocationRows[] = {
    // No hardware buffer: nothing to copy, and no count of copies below zero.
    {"HardwareNoVoices", [] { return DuplicatePlayBuffer(FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE); },
     "voices=0;hwmem=0", nullptr, TPR_PENDING, 0, 0, "0x000000e4"},
    // The count plays four buffers to find four, then the original and three copies play.
    {"HardwareFourVoices", [] { return DuplicatePlayBuffer(FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE); },
     "voices=4;voices3d=2", nullptr, TPR_PASS, 8, 3, "0x000000e4"},
    {"HardwareCountFails", [] { return DuplicatePlayBuffer(FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE); },
     nullptr, "play_fail=1", TPR_FAIL, 1, 0, "0x000000e4"},
    {"Deferred", [] { return DuplicatePlayBuffer(FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, TRUE); }, nullptr,
     nullptr, TPR_PASS, 15, 14, "0x000400e0"},
    {"MultipleHardwareNoVoices", [] { return DuplicateMultiplePlayBuffer(FALSE, FALSE, FALSE); },
     "voices=0;hwmem=0", nullptr, TPR_PENDING, 0, 0, nullptr},
    // Four sounds drawn but two free voices: two sounds, no copies.
    {"MultipleHardwareTwoVoices", [] { return DuplicateMultiplePlayBuffer(FALSE, FALSE, FALSE); },
     "voices=2;voices3d=1", nullptr, TPR_PASS, 2, 0, "0x000000e4"},
    {"MultipleHardwareHealthy", [] { return DuplicateMultiplePlayBuffer(FALSE, TRUE, FALSE); }, nullptr, nullptr,
     TPR_PASS, 15, 11, "0x000000e4"},
    {"MultipleDeferred", [] { return DuplicateMultiplePlayBuffer(FALSE, FALSE, TRUE); }, nullptr, nullptr, TPR_PASS,
     15, 11, "0x000400e0"},
};

class DuplicateLocation : public testing::TestWithParam<LocationRow> {};

TEST_P(DuplicateLocation, UsesTheBuffersTheLocationAllowsOrSaysPending) {
    const LocationRow& row = GetParam();
    // Four sounds for the multiple-source worker.
    CaseRun run = RunCase(row.worker, row.faults, row.devices, SeedDrawingFirst(4));
    EXPECT_EQ(run.result, row.result);
    EXPECT_EQ(run.Count("IKavraBuffer::Play("), row.plays);
    EXPECT_EQ(run.Count("IKavra::DuplicateSoundBuffer returned KAVRA_OK"), row.copies);
    if (row.flags != nullptr) {
        EXPECT_GT(run.Count(std::string("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=") + row.flags), 0);
    }
    const bool pending = row.result == TPR_PENDING;
    EXPECT_EQ(run.Logged("PENDING: The card does NOT support HW buffers"), pending);
    EXPECT_EQ(run.Logged(kPendingBannerLine), pending);
    EXPECT_EQ(run.Logged(kFailBannerLine), row.result == TPR_FAIL);
    if (row.result == TPR_FAIL) {
        EXPECT_TRUE(run.Follows("FAIL: Getting the number of available hardware secondary buffers failed",
                                kFailBannerLine));
    }
    // Every buffer is released, the count's own included.
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer returned KAVRA_OK") +
                  run.Count("IKavra::DuplicateSoundBuffer returned KAVRA_OK"),
              run.Count(kBufferGone));
    EXPECT_EQ(run.Count("tKavraCreate returned KAVRA_OK"), run.Count("IKavra::Release returned 0"));
}

INSTANTIATE_TEST_SUITE_P(Workers, DuplicateLocation, testing::ValuesIn(kLocationRows), RowName());

}  // namespace
