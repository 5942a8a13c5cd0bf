// The voice management cases 50.1 to 50.6: each passes the healthy reference device,
// runs in software or ends PENDING on cards without the voices it needs, and fails
// with its own message under each fault aimed at it; the voices it fills, the rule's
// victim, its pacing, and that nothing is left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "familysupport.h"
#include "module/families/voices.h"
#include "module/support/random.h"

namespace {

using families::CaseRun;
using families::kFailBannerLine;
using families::kPendingBannerLine;
using families::PrintTo;
using families::Repeated;
using families::RowName;
using families::RunCase;

constexpr DWORD kSeed = 2024;
constexpr const char* kNoVoices = "voices=0;hwmem=0";
constexpr const char* kNo3DVoices = "voices3d=0";
constexpr const char* kPlay = "IKavraBuffer::Play(";
constexpr const char* kCreate = "IKavra::CreateSoundBuffer(";
constexpr const char* kSleep = "Sleep(";
constexpr const char* kSettle = "Sleep(100)";
constexpr const char* kNotInPlace = "The buffer is not in where it is supposed to be";
constexpr const char* kStillPlaying = "The buffer to be terminated is still playing";
constexpr const char* kTimeStillPlaying = "The terminated buffer is still playing";
constexpr const char* kNoHardware = "PENDING: Sound card does not support HARDWARE buffers";
constexpr const char* kNo3DLine = "This card does NOT have 3D-Hardware streaming buffers";

// Every device object, buffer, 3D interface and listener was released, and the sound
// library holds nothing the case made.
void ExpectNothingLeft(const CaseRun& run) {
    EXPECT_EQ(run.Count("tKavraCreate returned KAVRA_OK"), run.Count("IKavra::Release returned 0"));
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer returned KAVRA_OK"), run.Count("IKavraBuffer::Release returned 0"));
    EXPECT_EQ(run.liveObjects, 0) << "the sound library still holds objects after the case";
}

// The case's verdict line is the one right before the banner, and it is the last
// thing the case checked: only releases follow the call it judged.
void ExpectFailsWith(const CaseRun& run, const char* failLine) {
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    EXPECT_TRUE(run.Follows(failLine, kFailBannerLine))
        << "last lines: " << (run.log.size() > 1 ? run.log[run.log.size() - 2] : "");
    EXPECT_EQ(run.Count("IKavraBuffer::Stop("), 0) << "buffers are released as they are after a failure";
    ExpectNothingLeft(run);
}

struct VerdictRow {
    const char* name;
    DWORD (*entry)();
    const char* devices;
    const char* faults;
    DWORD result;
    const char* line;  // FAIL: the line before the banner; PENDING: before the pending banner; PASS: a line it logs
};

const VerdictRow kVerdictRows[] = {
    {"Case50_1", Test_vmHWBufferTime, nullptr, nullptr, TPR_PASS, nullptr},
    {"Case50_2", Test_vmHWBufferDistance, nullptr, nullptr, TPR_PASS, nullptr},
    {"Case50_3", Test_vmHWBufferPriority, nullptr, nullptr, TPR_PASS, nullptr},
    {"Case50_4", Test_vmNWBufferTime, nullptr, nullptr, TPR_PASS, nullptr},
    {"Case50_5", Test_vmNWBufferDistance, nullptr, nullptr, TPR_PASS, nullptr},
    {"Case50_6", Test_vmNWBufferPriority, nullptr, nullptr, TPR_PASS, nullptr},
    // No hardware voices: the hardware cases cannot be tested, the others run in software.
    {"Case50_1_NoVoices", Test_vmHWBufferTime, kNoVoices, nullptr, TPR_PENDING, kNoHardware},
    {"Case50_2_NoVoices", Test_vmHWBufferDistance, kNoVoices, nullptr, TPR_PENDING, kNoHardware},
    {"Case50_3_NoVoices", Test_vmHWBufferPriority, kNoVoices, nullptr, TPR_PENDING, kNoHardware},
    {"Case50_4_NoVoices", Test_vmNWBufferTime, kNoVoices, nullptr, TPR_PASS, nullptr},
    {"Case50_5_NoVoices", Test_vmNWBufferDistance, kNoVoices, nullptr, TPR_PASS, kNo3DLine},
    {"Case50_6_NoVoices", Test_vmNWBufferPriority, kNoVoices, nullptr, TPR_PASS, nullptr},
    // Hardware voices without 3D: distance falls back to the no-virtualization algorithm,
    // which runs on plain voices (the default algorithm would find none and fail).
    {"Case50_2_No3DVoices", Test_vmHWBufferDistance, kNo3DVoices, nullptr, TPR_PASS, kNo3DLine},
    {"Case50_5_No3DVoices", Test_vmNWBufferDistance, kNo3DVoices, nullptr, TPR_PASS, kNo3DLine},
    // No voice is ever taken: refused in hardware, or in software when the driver decides.
    {"Case50_1_NoTerminate", Test_vmHWBufferTime, nullptr, "no_terminate", TPR_FAIL, "the last buffer play failed"},
    {"Case50_2_NoTerminate", Test_vmHWBufferDistance, nullptr, "no_terminate", TPR_FAIL,
     "the last buffer play failed, terminated buffer status = 13"},
    {"Case50_3_NoTerminate", Test_vmHWBufferPriority, nullptr, "no_terminate", TPR_FAIL, "the last buffer play failed"},
    {"Case50_4_NoTerminate", Test_vmNWBufferTime, nullptr, "no_terminate", TPR_FAIL,
     "The last buffer is not in where it is supposed to be"},
    {"Case50_5_NoTerminate", Test_vmNWBufferDistance, nullptr, "no_terminate", TPR_FAIL,
     "The last buffer is not in where it is supposed to be"},
    {"Case50_6_NoTerminate", Test_vmNWBufferPriority, nullptr, "no_terminate", TPR_FAIL,
     "The last buffer is not in where it is supposed to be"},
    // The wrong buffer loses its voice: the designated one still plays.
    {"Case50_1_WrongVictim", Test_vmHWBufferTime, nullptr, "terminate_wrong", TPR_FAIL, kTimeStillPlaying},
    {"Case50_2_WrongVictim", Test_vmHWBufferDistance, nullptr, "terminate_wrong", TPR_FAIL, kStillPlaying},
    {"Case50_3_WrongVictim", Test_vmHWBufferPriority, nullptr, "terminate_wrong", TPR_FAIL, kStillPlaying},
    {"Case50_4_WrongVictim", Test_vmNWBufferTime, nullptr, "terminate_wrong", TPR_FAIL, kTimeStillPlaying},
    {"Case50_5_WrongVictim", Test_vmNWBufferDistance, nullptr, "terminate_wrong", TPR_FAIL, kStillPlaying},
    {"Case50_6_WrongVictim", Test_vmNWBufferPriority, nullptr, "terminate_wrong", TPR_FAIL, kStillPlaying},
    // The victim read 100 ms after the intruder started: terminated later is too late
    // (20 s late, so that no load on a slowed clock reads it after its stop)...
    {"Case50_1_LateVictim", Test_vmHWBufferTime, nullptr, "terminate_late=20000", TPR_FAIL, kTimeStillPlaying},
    {"Case50_2_LateVictim", Test_vmHWBufferDistance, nullptr, "terminate_late=20000", TPR_FAIL, kStillPlaying},
    {"Case50_3_LateVictim", Test_vmHWBufferPriority, nullptr, "terminate_late=20000", TPR_FAIL, kStillPlaying},
    {"Case50_4_LateVictim", Test_vmNWBufferTime, nullptr, "terminate_late=20000", TPR_FAIL, kTimeStillPlaying},
    {"Case50_5_LateVictim", Test_vmNWBufferDistance, nullptr, "terminate_late=20000", TPR_FAIL, kStillPlaying},
    {"Case50_6_LateVictim", Test_vmNWBufferPriority, nullptr, "terminate_late=20000", TPR_FAIL, kStillPlaying},
    // ... and within it in time.
    {"Case50_1_VictimIn50ms", Test_vmHWBufferTime, nullptr, "terminate_late=50", TPR_PASS, nullptr},
    {"Case50_3_VictimIn50ms", Test_vmHWBufferPriority, nullptr, "terminate_late=50", TPR_PASS, nullptr},
    // Deferred buffers put in software although voices are free: only the cases that
    // leave the location to the driver can tell.
    {"Case50_1_DeferInSoftware", Test_vmHWBufferTime, nullptr, "defer_in_software", TPR_PASS, nullptr},
    {"Case50_4_DeferInSoftware", Test_vmNWBufferTime, nullptr, "defer_in_software", TPR_FAIL, kNotInPlace},
    {"Case50_5_DeferInSoftware", Test_vmNWBufferDistance, nullptr, "defer_in_software", TPR_FAIL,
     "The 1th buffer is not in where it is supposed to be"},
    {"Case50_6_DeferInSoftware", Test_vmNWBufferPriority, nullptr, "defer_in_software", TPR_FAIL, kNotInPlace},
};

class VoiceVerdict : public testing::TestWithParam<VerdictRow> {};

TEST_P(VoiceVerdict, OnThisCardWithItsMessage) {
    const VerdictRow& row = GetParam();
    CaseRun run = RunCase(row.entry, row.faults, row.devices, kSeed);
    switch (row.result) {
    case TPR_FAIL:
        ExpectFailsWith(run, row.line);
        break;
    case TPR_PENDING:
        EXPECT_EQ(run.result, DWORD{TPR_PENDING});
        EXPECT_TRUE(run.Follows(row.line, kPendingBannerLine));
        EXPECT_FALSE(run.Logged(kFailBannerLine));
        // Nothing is tried on a card without the voices.
        EXPECT_EQ(run.Count(kPlay), 0);
        ExpectNothingLeft(run);
        break;
    default:
        EXPECT_EQ(run.result, DWORD{TPR_PASS});
        EXPECT_FALSE(run.Logged(kFailBannerLine));
        EXPECT_FALSE(run.Logged(kPendingBannerLine));
        if (row.line != nullptr) {
            EXPECT_TRUE(run.Logged(row.line));
        }
        ExpectNothingLeft(run);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, VoiceVerdict, testing::ValuesIn(kVerdictRows), RowName());

// A driver that never refuses a hardware buffer: the voice count stops at its bound with
// its own line, and every buffer it made is released.
TEST(VoiceCount, StopsAtItsBoundOnADriverThatNeverRefusesAHardwareBuffer) {
    for (DWORD (*entry)() : {Test_vmHWBufferTime, Test_vmNWBufferTime}) {
        CaseRun run = RunCase(entry, "caps_free_never_drops", "voices=4;voices3d=2;hwmem=1024", kSeed);
        EXPECT_EQ(run.result, DWORD{TPR_FAIL});
        EXPECT_TRUE(run.Logged("FAIL: the device still takes hardware buffers after 4096 were created and played"));
        EXPECT_TRUE(run.Logged(kFailBannerLine));
        ExpectReleasedAndStoppedAtFailure(run);
    }
}

// What a case does, call by call, on the healthy card (32 voices, 16 of them 3D) and
// on one without hardware voices.
struct CourseRow {
    const char* name;
    DWORD (*entry)();
    const char* devices;
    int counted;  // hardware buffers the count created and started (0: software, 20 voices)
    const char* fill;      // Play flags of the buffers filling the voices
    const char* victim;    // Play flags of the time victim (null: it plays like the others)
    const char* intruder;  // Play flags of the last buffer
    bool random;           // the victim and priorities come from the seed
    bool priorities;
};

const CourseRow kCourseRows[] = {
    {"Case50_1", Test_vmHWBufferTime, nullptr, 32, "0x00000003", "0x00000002", "0x0000000b", false, false},
    {"Case50_2", Test_vmHWBufferDistance, nullptr, 16, "0x00000013", nullptr, "0x00000013", true, false},
    {"Case50_3", Test_vmHWBufferPriority, nullptr, 32, "0x00000003", nullptr, "0x00000023", true, true},
    {"Case50_4", Test_vmNWBufferTime, nullptr, 32, "0x00000001", "0x00000000", "0x00000009", false, false},
    {"Case50_5", Test_vmNWBufferDistance, nullptr, 16, "0x00000011", nullptr, "0x00000011", true, false},
    {"Case50_6", Test_vmNWBufferPriority, nullptr, 32, "0x00000001", nullptr, "0x00000021", true, true},
    {"Case50_4_NoVoices", Test_vmNWBufferTime, kNoVoices, 0, "0x00000001", "0x00000000", "0x00000009", false, false},
    {"Case50_5_NoVoices", Test_vmNWBufferDistance, kNoVoices, 0, "0x00000011", nullptr, "0x00000011", true, false},
    {"Case50_6_NoVoices", Test_vmNWBufferPriority, kNoVoices, 0, "0x00000001", nullptr, "0x00000021", true, true},
};

std::string PlayLine(DWORD priority, const char* flags) {
    return std::string(kPlay) + "0, " + std::to_string(priority) + ", flags=" + flags + ")";
}

class VoiceCourse : public testing::TestWithParam<CourseRow> {};

// The count's buffers first, then each voice filled and given 100 ms before its status
// is read, then the intruder and 100 ms before the verdict; the victim where the rule
// puts it, with the priority it must lose by.
TEST_P(VoiceCourse, FillsEveryVoiceThenStartsOneMore) {
    const CourseRow& row = GetParam();
    CaseRun run = RunCase(row.entry, nullptr, row.devices, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    const int voices = row.counted != 0 ? row.counted : static_cast<int>(kSoftwareVoices);

    DWORD seed = kSeed;
    const int victim = row.random ? static_cast<int>(GetRandomDWORD(seed, voices, &seed)) : voices - 1;
    std::vector<std::string> expected = Repeated({PlayLine(0, "0x00000001")}, row.counted);
    for (int i = 0; i < voices; ++i) {
        DWORD priority = 0;
        if (row.priorities) priority = i == victim ? 30 : 40 + GetRandomDWORD(seed, 50, &seed);
        expected.push_back(PlayLine(priority, i == victim && row.victim != nullptr ? row.victim : row.fill));
        expected.push_back(kSettle);
    }
    expected.push_back(PlayLine(row.priorities ? 70 : 0, row.intruder));
    expected.push_back(kSettle);
    EXPECT_EQ(run.Only({kPlay, kSleep}), expected);

    // The voices filled, the intruder and the victim are read; then all stop.
    EXPECT_EQ(run.Count("IKavraBuffer::Stop("), voices + 1);
    EXPECT_EQ(run.Count("IKavraBuffer::GetStatus("), voices + (row.random ? 3 : 2));

    // Distance: only the victim lies beyond the maximum distance of 90.
    if (std::string(row.name).find("50_2") != std::string::npos ||
        std::string(row.name).find("50_5") != std::string::npos) {
        std::vector<std::string> positions;
        for (int j = 0; j <= voices; ++j) {
            positions.push_back(j == victim ? "IKavra3DBuffer::SetPosition(100, 100, 100, deferred)"
                                            : "IKavra3DBuffer::SetPosition(10, 10, 10, deferred)");
        }
        EXPECT_EQ(run.Only({"IKavra3DBuffer::SetPosition("}), positions);
        EXPECT_EQ(run.Count("IKavra3DBuffer::SetMaxDistance(90, deferred)"), voices + 1);
        EXPECT_EQ(run.Count("IKavra3DListener::SetPosition(0, 0, 0, deferred)"), 1);
        EXPECT_EQ(run.Count("IKavra3DListener::CommitDeferredSettings("), 1);
        EXPECT_LT(run.First("IKavra3DListener::CommitDeferredSettings("), run.First(kSettle));
    }
    ExpectNothingLeft(run);
}

INSTANTIATE_TEST_SUITE_P(Cards, VoiceCourse, testing::ValuesIn(kCourseRows), RowName());

// The deferred buffers' descriptions, as the wrapper shows them (size, flags, bytes).
std::vector<std::string> DeferredCreations(const CaseRun& run) {
    std::vector<std::string> found;
    for (const std::string& line : run.Matching(kCreate)) {
        if (line.find("dwFlags=0x0004") != std::string::npos || line.find("dwFlags=0x0006") != std::string::npos) {
            found.push_back(line.substr(0, line.find(", lpwfxFormat")));
        }
    }
    return found;
}

struct TimeVictimRow {
    const char* name;
    DWORD (*entry)();
    const char* devices;
    int buffers;
    DWORD victimBytes;
};

// One second of 44.1 kHz stereo 16-bit for every buffer; in software the time victim
// gets five, and is made last.
const TimeVictimRow kTimeVictimRows[] = {
    {"Case50_1", Test_vmHWBufferTime, nullptr, 33, 176400},
    {"Case50_4", Test_vmNWBufferTime, nullptr, 33, 176400},
    {"Case50_4_NoVoices", Test_vmNWBufferTime, kNoVoices, 21, 5 * 176400},
};

class TimeVictim : public testing::TestWithParam<TimeVictimRow> {};

TEST_P(TimeVictim, IsTheLastBufferMadeAndTheOnlyOneShot) {
    const TimeVictimRow& row = GetParam();
    CaseRun run = RunCase(row.entry, nullptr, row.devices, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    std::vector<std::string> expected(row.buffers - 1,
                                      "IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00040000, dwBufferBytes=176400");
    expected.push_back("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00040000, dwBufferBytes=" +
                       std::to_string(row.victimBytes));
    EXPECT_EQ(DeferredCreations(run), expected);
}

INSTANTIATE_TEST_SUITE_P(Cards, TimeVictim, testing::ValuesIn(kTimeVictimRows), RowName());

}  // namespace
