// The primary buffer cases 36.1 to 36.5: each passes the healthy reference device and
// fails with the faults aimed at it; the formats tried and where a refusal ends them,
// the read-back limits of the pan and volume sweeps, their pacing, the levels they put
// back, an abort in the middle of a sweep and the operator's answers in the manual mode.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "familysupport.h"
#include "harness/brannock.h"
#include "module/families/primary.h"
#include "module/host/devices.h"
#include "module/support/formats.h"
#include "module/support/random.h"
#include "module/support/waveres.h"
#include "module/support/wrappersetup.h"
#include "scripted_frontend.h"
#include "sys/clock.h"
#include "tkavra/tkavra.h"

namespace {

using families::CaseRun;
using families::Joined;
using families::kFailBannerLine;
using families::LoadedFiles;
using families::PrintTo;
using families::Repeated;
using families::RunCase;

constexpr DWORD kSeed = 4242;
// Each sweep value after the first in a sweep is preceded by this pause. PressEscapeAfterSteps
// counts only 30 ms sleeps, and the manual table counts them through this text.
constexpr const char* kStep = "Sleep(30)";
// These texts must match the module's log lines character for character, because Logged, Follows
// and LastLogged compare whole lines or line starts.
constexpr const char* kLeavingPan = "Leaving GetSetPanPrimaryy";
constexpr const char* kLeavingVolume = "Leaving GetSetVolumePrimary";
// The four announcements are told apart by LastLogged(run, "Now, we are going to "), which shows
// the sweep a case last entered before it ended.
constexpr const char* kPanRight = "Now, we are going to pan right while playing";
constexpr const char* kPanLeft = "Now, we are going to pan left while playing";
constexpr const char* kVolumeUp = "Now, we are going to play the buffer with increasing volume";
constexpr const char* kVolumeDown = "Now, we are going to play the buffer with decreasing volume";

// How long each file is listened to when the levels are measured: its whole seconds.
constexpr DWORD kListenMs[kWaveFileCount] = {1000, 5000, 2000, 1000, 1000};

// The file a sweep chooses with the test seed.
int SweepFile() {
    // A local copy of the seed is handed to GetRandomDWORD and advanced through its out parameter,
    // so kSeed itself stays constant. Only this first draw, with kWaveFileCount as the range, is
    // used.
    DWORD seed = kSeed;
    return static_cast<int>(GetRandomDWORD(seed, kWaveFileCount, &seed));
}

// Every device object, buffer and listener the run created was released. (The sweeps
// put the primary buffer's levels back after a failure, so calls after one are expected.)
void ExpectReleased(const CaseRun& run) {
    // Only counts are compared, so releases may come in any order; each successful create needs a
    // release that returned 0.
    EXPECT_EQ(run.Count("tKavraCreate returned KAVRA_OK"), run.Count("IKavra::Release returned 0"))
        << "a device object was not released";
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer returned KAVRA_OK"), run.Count("IKavraBuffer::Release returned 0"))
        << "a buffer was not released";
    // Every successful QueryInterface on a buffer is counted as a listener, so it must be balanced
    // by a listener release that returned 0.
    EXPECT_EQ(run.Count("IKavraBuffer::QueryInterface returned KAVRA_OK"),
              run.Count("IKavra3DListener::Release returned 0"))
        << "a listener was not released";
}

// The last module line that begins with `prefix`, or "".
std::string LastLogged(const CaseRun& run, const std::string& prefix) {
    // Each match overwrites the previous one, so the last match wins; with no match the empty
    // string comes back.
    std::string found;
    for (const std::string& line : run.log) {
        // rfind(prefix, 0) == 0 is a starts-with test, because rfind from position 0 can only find
        // prefix at the very start.
        if (line.rfind(prefix, 0) == 0) found = line;
    }
    return found;
}

// Index of the last wrapper line beginning with `prefix`, or -1.
int Last(const CaseRun& run, const std::string& prefix) {
    // Searches the wrapper call trace, not the module log, so the index can be ordered against
    // other trace positions. The size_t index is narrowed to int so that -1 can mean "not found".
    int found = -1;
    for (std::size_t i = 0; i < run.wrapper.size(); ++i) {
        if (run.wrapper[i].rfind(prefix, 0) == 0) found = static_cast<int>(i);
    }
    return found;
}

// The cooperative levels the run asked for.
std::vector<std::string> CooperativeLevels(const CaseRun& run) {
    std::vector<std::string> levels;
    for (const std::string& line : run.Matching("IKavra::SetCooperativeLevel(")) {
        // Takes the last argument without the closing parenthesis. For a line ending ", 4)" with
        // the comma at p, the size is p + 4, so the substring starts at p + 2 and has length (p +
        // 4) - p - 3 = 1, which gives "4".
        const std::size_t comma = line.rfind(", ");
        levels.push_back(line.substr(comma + 2, line.size() - comma - 3));
    }
    return levels;
}

// dynamic_cast to a reference throws std::bad_cast if the shell's front end is not a
// ScriptedFrontEnd. PressEscapeAfterSteps relies on it to press Esc.
ScriptedFrontEnd& FrontEnd() { return dynamic_cast<ScriptedFrontEnd&>(g_pShell->FrontEnd()); }

// ---- Every case on the healthy device and under the faults aimed at it ----

struct Verdict {
    // Several rows share a case number, so the test names below also carry the fault and devices
    // to stay distinct.
    const char* id;
    DWORD (*entry)();
    // Passed to RunCase as the fault list; null runs the healthy reference device.
    const char* fault;
    // Device description passed to RunCase; null keeps the default reference device.
    const char* devices;
    DWORD result;
    const char* line;  // a line the case must log (null: none asked for)
    bool banner;       // whether the FAIL banner is part of the failure
};

// Found by googletest through argument-dependent lookup, because it sits in the same namespace as
// Verdict. It prints a failing row as, for example, "case 36.4 with no fault on playback=0".
void PrintTo(const Verdict& v, std::ostream* os) {
    *os << "case " << v.id << " with " << (v.fault != nullptr ? v.fault : "no fault")
        << (v.devices != nullptr ? std::string(" on ") + v.devices : "");
}

// Each fault only fails the case that reads the value it corrupts. The Doppler fault passes 36.1,
// a volume read-back fault passes 36.3 and a pan one passes 36.4. When playing is refused or there
// is no playback, the case ends pending instead of failing.
const Verdict kVerdicts[] = {
    {"36.1", Test_GetSetPrimaryFormat, nullptr, nullptr, TPR_PASS, "Setting output format: 48000, 16, 2", false},
    {"36.1", Test_GetSetPrimaryFormat, "primary_format_wrong", nullptr, TPR_FAIL,
     "primary buffer GetFormat returns a different format than SetFormat", true},
    {"36.1", Test_GetSetPrimaryFormat, "primary_rate_refused=22050", nullptr, TPR_FAIL,
     "Setting output format: 22050, 8, 1", false},
    {"36.1", Test_GetSetPrimaryFormat, "listener_doppler_off=1", nullptr, TPR_PASS, nullptr, false},
    {"36.2", Test_GetSetPrimaryFormat3D, nullptr, nullptr, TPR_PASS, "KAVRA3DLISTENER did NOT change", false},
    {"36.2", Test_GetSetPrimaryFormat3D, "primary_format_wrong", nullptr, TPR_FAIL,
     "primary buffer GetFormat returns a different format than SetFormat", true},
    {"36.2", Test_GetSetPrimaryFormat3D, "primary_rate_refused=22050", nullptr, TPR_FAIL,
     "Setting output format: 22050, 8, 1", false},
    // Off in either direction by more than 0.00001 is a change; less is not.
    {"36.2", Test_GetSetPrimaryFormat3D, "listener_doppler_off=0.00002", nullptr, TPR_FAIL,
     "FAIL: KAVRA3DLISTENER changed", false},
    {"36.2", Test_GetSetPrimaryFormat3D, "listener_doppler_off=-0.00002", nullptr, TPR_FAIL,
     "FAIL: KAVRA3DLISTENER changed", false},
    {"36.2", Test_GetSetPrimaryFormat3D, "listener_doppler_off=0.000005", nullptr, TPR_PASS,
     "KAVRA3DLISTENER did NOT change", false},
    {"36.3", Test_GetSetPanPrimaryAuto, nullptr, nullptr, TPR_PASS, "Leaving Test_GetSetPanPrimaryAuto", false},
    {"36.3", Test_GetSetPanPrimaryAuto, "readback_wrong=pan", nullptr, TPR_FAIL,
     "Test Case Failed: Set pan to -10000, get back -8000", false},
    {"36.3", Test_GetSetPanPrimaryAuto, "primary_readback_off=pan:-1000", nullptr, TPR_FAIL,
     "Test Case Failed: Set pan to -9800, get back -10800", false},
    {"36.3", Test_GetSetPanPrimaryAuto, "readback_wrong=volume", nullptr, TPR_PASS, nullptr, false},
    // Before the sound plays nothing can be judged.
    {"36.3", Test_GetSetPanPrimaryAuto, "play_fail=1", nullptr, TPR_PENDING, kLeavingPan, false},
    {"36.4", Test_GetSetVolumePrimaryAuto, nullptr, nullptr, TPR_PASS, kLeavingVolume, false},
    {"36.4", Test_GetSetVolumePrimaryAuto, "readback_wrong=volume", nullptr, TPR_FAIL,
     "Test Case Failed: Set volume to -10000, get back -8000", false},
    {"36.4", Test_GetSetVolumePrimaryAuto, "readback_wrong=pan", nullptr, TPR_PASS, nullptr, false},
    {"36.4", Test_GetSetVolumePrimaryAuto, nullptr, "playback=0", TPR_PENDING, kLeavingVolume, false},
    {"36.5", Test_MultiPrimary, nullptr, nullptr, TPR_PASS, "now, we are going to play 7th buffer...", false},
    {"36.5", Test_MultiPrimary, "play_fail=8", nullptr, TPR_FAIL, "now, we are going to play 7th buffer...", true},
    // A refused start of an earlier object fails the case too.
    {"36.5", Test_MultiPrimary, "play_fail=3", nullptr, TPR_FAIL, "now, we are going to play 2th buffer...", true},
    {"36.5", Test_MultiPrimary, "primary_lost_on_play", nullptr, TPR_FAIL, nullptr, true},
};

class PrimaryVerdict : public testing::TestWithParam<Verdict> {};

TEST_P(PrimaryVerdict, ReachesItsVerdictWithItsMessage) {
    const Verdict& v = GetParam();
    CaseRun run = RunCase(v.entry, v.fault, v.devices, kSeed);
    // The whole module log and the wrapper trace are appended to the message, so a wrong verdict
    // shows how the run went.
    EXPECT_EQ(run.result, v.result) << Joined(run.log) << Joined(run.wrapper);
    // Rows with a null line skip this check.
    if (v.line != nullptr) {
        EXPECT_TRUE(run.Logged(v.line)) << Joined(run.log);
    }
    // An equality check, so a row with banner false also fails if the banner appears.
    EXPECT_EQ(run.Logged(kFailBannerLine), v.banner);
    ExpectReleased(run);
}

// googletest rejects duplicate or non-identifier test names. CaseName and Identifier turn the case
// number, fault and devices into name parts, and "healthy" stands in for a null fault.
INSTANTIATE_TEST_SUITE_P(Catalogue, PrimaryVerdict, testing::ValuesIn(kVerdicts),
                         [](const testing::TestParamInfo<Verdict>& info) {
                             const Verdict& v = info.param;
                             return families::CaseName(v.id) + "_" + families::Identifier(v.fault ? v.fault : "healthy") +
                                    (v.devices ? "_" + families::Identifier(v.devices) : "");
                         });

// ---- Primary formats ----

// The calls of the format loop; GetFormat lines without their pointer arguments.
std::vector<std::string> FormatCalls(const CaseRun& run) {
    std::vector<std::string> calls;
    // GetFormat lines are collapsed to "GetFormat" so the expectations do not depend on the
    // pointer arguments they print. Sleeps are kept to check the settling pause.
    for (std::string line : run.Only({"IKavraBuffer::SetFormat(", "IKavraBuffer::GetFormat(", "Sleep("})) {
        if (line.rfind("IKavraBuffer::GetFormat(", 0) == 0) line = "GetFormat";
        calls.push_back(line);
    }
    return calls;
}

// Builds the trace text the wrapper is expected to log for one table row, with format tag 1 (PCM).
// Values too long for the 96-character buffer would be truncated by snprintf.
std::string SetFormatCall(const WAVEPCMFORMATS& row) {
    char text[96];
    std::snprintf(text, sizeof text, "IKavraBuffer::SetFormat(tag 1, %u channels, %u Hz, %u bits)", row.nChannels,
                  static_cast<unsigned>(row.nSamplesPerSec), row.wBitsPerSample);
    return text;
}

TEST(PrimaryFormat, EveryTableFormatIsSetSettlesAndIsReadBackInTableOrder) {
    // Both the 2D and 3D format cases must walk the same table, row by row.
    for (DWORD (*entry)() : {Test_GetSetPrimaryFormat, Test_GetSetPrimaryFormat3D}) {
        CaseRun run = RunCase(entry, nullptr, nullptr, kSeed);
        EXPECT_EQ(run.result, DWORD{TPR_PASS});
        std::vector<std::string> calls;
        for (const WAVEPCMFORMATS& row : g_PCMWaveFormats) {
            // Each row is set, then given 10 ms to settle, then read back, before the next row
            // begins.
            calls.insert(calls.end(), {SetFormatCall(row), "Sleep(10)", "GetFormat"});
        }
        EXPECT_EQ(FormatCalls(run), calls);
        // Exactly one cooperative-level call is made in each run, with level 4.
        EXPECT_EQ(CooperativeLevels(run), std::vector<std::string>{"4"});
    }
}

TEST(PrimaryFormat, TheListenerIsSetBeforeTheFormatsAndReadBackAfterThem) {
    CaseRun run = RunCase(Test_GetSetPrimaryFormat3D, nullptr, nullptr, kSeed);
    EXPECT_EQ(run.result, DWORD{TPR_PASS});
    // Exactly one buffer is created, the primary with flags 0x00000011.
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00000011"), 1);
    const int set = run.First("IKavra3DListener::SetAllParameters(");
    const int get = run.First("IKavra3DListener::GetAllParameters(");
    // Without a SetAllParameters call, set would be -1 and the ordering checks below would mean
    // nothing.
    ASSERT_GE(set, 0);
    // The listener is set before the first format is tried.
    EXPECT_LT(set, run.First("IKavraBuffer::SetFormat("));
    // The listener is read back only after the last format has been read.
    EXPECT_GT(get, Last(run, "IKavraBuffer::GetFormat("));
    EXPECT_EQ(run.Count("IKavra3DListener::GetAllParameters("), 1);
    // The verdict line is the last thing the case logs.
    EXPECT_EQ(run.log.back(), "KAVRA3DLISTENER did NOT change");
}

TEST(PrimaryFormat, AChangedListenerIsShownAsSetAndAsReadBack) {
    CaseRun run = RunCase(Test_GetSetPrimaryFormat3D, "listener_doppler_off=-0.5", nullptr, kSeed);
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    // The original listener record follows the failure line directly, and its first field follows
    // its header.
    EXPECT_TRUE(run.Follows("FAIL: KAVRA3DLISTENER changed", "Original:"));
    EXPECT_TRUE(run.Follows("Original:", "  dwSize               = 64"));
    // The second record is set off by an empty line (the log writes the line break as CR LF).
    const std::string altered = LastLogged(run, "\r\nAltered:");
    EXPECT_EQ(altered, "\r\nAltered:");
    EXPECT_TRUE(run.Follows(altered, "  dwSize               = 64"));
    std::vector<std::string> doppler;
    for (const std::string& line : run.log) {
        if (line.rfind("  flDopplerFactor      = ", 0) == 0) doppler.push_back(line);
    }
    // One Doppler line comes from each record, the original and the altered one.
    ASSERT_EQ(doppler.size(), 2u);
    double before = 0, after = 0;
    // If a parse fails, the value stays 0, and the difference check below then catches it.
    std::sscanf(doppler[0].c_str(), "  flDopplerFactor      = %lf", &before);
    std::sscanf(doppler[1].c_str(), "  flDopplerFactor      = %lf", &after);
    // The reported difference must equal the injected -0.5 offset.
    EXPECT_NEAR(after - before, -0.5, 1e-6);
    // The random factors are in range: a Doppler factor below 5.
    EXPECT_GE(before, 0.0);
    EXPECT_LT(before, 5.0);
}

TEST(PrimaryFormat, AFormatThatDiffersIsShownFieldByField) {
    CaseRun run = RunCase(Test_GetSetPrimaryFormat, "primary_format_wrong", nullptr, kSeed);
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    // The first row, 8 kHz mono 8-bit, reads back as stereo; the loop ends there.
    EXPECT_TRUE(run.Follows(kFailBannerLine, "primary buffer GetFormat returns a different format than SetFormat"));
    // The six field lines compare the format that was set with the one read back. Only nChannels,
    // nBlockAlign and nAvgBytesPerSec differ, because stereo doubles the block and the byte rate:
    // 1 to 2 and 8000 to 16000.
    const std::vector<std::string> fields = {
        "wfx.wFormatTag = 1, wfxVerify.wFormatTag = 1",
        "wfx.wBitsPerSample = 8, wfxVerify.wBitsPerSample = 8",
        "wfx.nSamplesPerSec = 8000, wfxVerify.nSamplesPerSec = 8000",
        "wfx.nChannels = 1, wfxVerify.nChannels = 2",
        "wfx.nBlockAlign = 1, wfxVerify.nBlockAlign = 2",
        "wfx.nAvgBytesPerSec = 8000, wfxVerify.nAvgBytesPerSec = 16000",
    };
    // Guards the end() - 6 below against stepping before the start of the log.
    ASSERT_GE(run.log.size(), fields.size());
    EXPECT_EQ(std::vector<std::string>(run.log.end() - 6, run.log.end()), fields);
    // A single SetFormat call shows the loop stopped at the first row.
    EXPECT_EQ(run.Count("IKavraBuffer::SetFormat("), 1);
}

// Where a refused rate ends the format loop, and whether a legacy driver is excused.
struct Refusal {
    const char* name;
    DWORD (*entry)();
    const char* fault;
    const char* devices;
    DWORD result;
    // Compared with the last "Setting output format: " line, so it is the format whose SetFormat
    // was refused.
    const char* lastFormat;  // the last format tried
};

// With devices "type=1", a refusal at 44100 or 48000 passes, but one at 22050 still fails. Without
// "type=1", each of these refusals fails.
const Refusal kRefusals[] = {
    {"HighRateModernDriver", Test_GetSetPrimaryFormat, "primary_rate_refused=44100", nullptr, TPR_FAIL,
     "Setting output format: 44100, 8, 1"},
    {"HighRateLegacyDriver", Test_GetSetPrimaryFormat, "primary_rate_refused=44100", "type=1", TPR_PASS,
     "Setting output format: 44100, 8, 1"},
    {"HighestRateModernDriver", Test_GetSetPrimaryFormat, "primary_rate_refused=48000", nullptr, TPR_FAIL,
     "Setting output format: 48000, 8, 1"},
    {"HighestRateLegacyDriver", Test_GetSetPrimaryFormat, "primary_rate_refused=48000", "type=1", TPR_PASS,
     "Setting output format: 48000, 8, 1"},
    {"LowRateLegacyDriver", Test_GetSetPrimaryFormat, "primary_rate_refused=22050", "type=1", TPR_FAIL,
     "Setting output format: 22050, 8, 1"},
    // A refused call, even an excused one, keeps the listener from being judged.
    {"HighRateLegacyDriver3D", Test_GetSetPrimaryFormat3D, "primary_rate_refused=44100", "type=1", TPR_PASS,
     "Setting output format: 44100, 8, 1"},
    {"HighRateModernDriver3D", Test_GetSetPrimaryFormat3D, "primary_rate_refused=44100", nullptr, TPR_FAIL,
     "Setting output format: 44100, 8, 1"},
};

class PrimaryFormatRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(PrimaryFormatRefusal, EndsTheFormatsThere) {
    const Refusal& r = GetParam();
    CaseRun run = RunCase(r.entry, r.fault, r.devices, kSeed);
    EXPECT_EQ(run.result, r.result);
    // The refused format is the last one announced, so no later row was tried.
    EXPECT_EQ(LastLogged(run, "Setting output format: "), r.lastFormat);
    // The refusal still settles; nothing is read back after it.
    const std::vector<std::string> calls = FormatCalls(run);
    // The last two calls are the refused SetFormat and its 10 ms pause, with no GetFormat after
    // them.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].rfind("IKavraBuffer::SetFormat(", 0), 0u);
    EXPECT_EQ(calls.back(), "Sleep(10)");
    // The listener is never read back, even in rows that pass.
    EXPECT_EQ(run.Count("IKavra3DListener::GetAllParameters("), 0);
    // A refusal fails without the FAIL banner.
    EXPECT_FALSE(run.Logged(kFailBannerLine));
    families::ExpectReleasedAndStoppedAtFailure(run);
}

INSTANTIATE_TEST_SUITE_P(Rates, PrimaryFormatRefusal, testing::ValuesIn(kRefusals), families::RowName());

// ---- Pan and volume sweeps ----

// One read-back off at one step: N counts the control's read-backs through the
// primary buffer object (two before the sweeps, then one per value checked).
struct Boundary {
    const char* name;
    DWORD (*entry)();
    const char* fault;
    DWORD result;
    // This is the announcement LastLogged must find; it is null for passing rows.
    const char* sweep;  // the sweep it fails in
    const char* line;
};

// Pan has two reads before the sweeps. The rightward sweep then reads 101 values, -10000 to 10000
// in steps of 200, as reads 3 to 103, so read 53 is 0. The leftward sweep reads 104 (10000) to 204
// (-10000). Volume reads 3 to 12 are -10000 to -1000; 0 is set without a read; reads 13 and 14 are
// 0 and -1000. So "pan:-1001:103" reads 10000 back as 8999, and 1001 is more than a tenth of
// 10000.
const Boundary kBoundaries[] = {
    // The rightward sweep's last value, 10000: a tenth off passes, more fails.
    {"PanRightEndATenthOff", Test_GetSetPanPrimaryAuto, "primary_readback_off=pan:-1000:103", TPR_PASS, nullptr,
     nullptr},
    {"PanRightEndMoreThanATenthOff", Test_GetSetPanPrimaryAuto, "primary_readback_off=pan:-1001:103", TPR_FAIL,
     kPanRight, "Test Case Failed: Set pan to 10000, get back 8999"},
    // The leftward sweep's first value, 10000, is judged by the same real ratio.
    {"PanLeftStartATenthOff", Test_GetSetPanPrimaryAuto, "primary_readback_off=pan:-1000:104", TPR_PASS, nullptr,
     nullptr},
    {"PanLeftStartMoreThanATenthOff", Test_GetSetPanPrimaryAuto, "primary_readback_off=pan:-1001:104", TPR_FAIL,
     kPanLeft, "Test Case Failed: Set pan to 10000, get back 8999"},
    {"PanLeftEndMoreThanATenthOff", Test_GetSetPanPrimaryAuto, "primary_readback_off=pan:1001:204", TPR_FAIL, kPanLeft,
     "Test Case Failed: Set pan to -10000, get back -8999"},
    // The centre has to come back exactly.
    {"PanCentreOffByOne", Test_GetSetPanPrimaryAuto, "primary_readback_off=pan:1:53", TPR_FAIL, kPanRight,
     "Test Case Failed: Set pan to 0, get back 1"},
    {"VolumeLowestOffByOne", Test_GetSetVolumePrimaryAuto, "primary_readback_off=volume:1:3", TPR_PASS, nullptr,
     nullptr},
    {"VolumeLowestMoreThanATenthOff", Test_GetSetVolumePrimaryAuto, "primary_readback_off=volume:1001:3", TPR_FAIL,
     kVolumeUp, "Test Case Failed: Set volume to -10000, get back -8999"},
    {"VolumeFullOffByOne", Test_GetSetVolumePrimaryAuto, "primary_readback_off=volume:-1:13", TPR_FAIL, kVolumeDown,
     "Test Case Failed: Set volume to 0, get back -1"},
    {"VolumeDownATenthOff", Test_GetSetVolumePrimaryAuto, "primary_readback_off=volume:-100:14", TPR_PASS, nullptr,
     nullptr},
    {"VolumeDownMoreThanATenthOff", Test_GetSetVolumePrimaryAuto, "primary_readback_off=volume:-101:14", TPR_FAIL,
     kVolumeDown, "Test Case Failed: Set volume to -1000, get back -1101"},
};

class SweepReadBack : public testing::TestWithParam<Boundary> {};

TEST_P(SweepReadBack, JudgesTheValueReadBackAgainstATenthOfTheValueSet) {
    const Boundary& b = GetParam();
    CaseRun run = RunCase(b.entry, b.fault, nullptr, kSeed);
    EXPECT_EQ(run.result, b.result);
    ExpectReleased(run);
    // The case is told apart by comparing function pointers, which picks the announcement and the
    // leaving line expected.
    const bool pan = b.entry == Test_GetSetPanPrimaryAuto;
    // A passing row must reach the last sweep with no failure line, so the offset read was judged
    // and accepted.
    if (b.result == TPR_PASS) {
        EXPECT_FALSE(run.Logged("Test Case Failed:")) << Joined(run.log);
        EXPECT_TRUE(run.Logged(pan ? kPanLeft : kVolumeDown));
        return;
    }
    // The case ends at the failing value, in the sweep it belongs to.
    EXPECT_TRUE(run.Follows(b.line, pan ? kLeavingPan : kLeavingVolume)) << Joined(run.log);
    // The last announcement names the sweep in which the failing value lies.
    EXPECT_EQ(LastLogged(run, "Now, we are going to "), b.sweep);
}

INSTANTIATE_TEST_SUITE_P(Limits, SweepReadBack, testing::ValuesIn(kBoundaries), families::RowName());

// The primary's level calls and the case's sleeps, in order.
std::vector<std::string> LevelCalls(const CaseRun& run) {
    return run.Only({"IKavraBuffer::SetPan(", "IKavraBuffer::GetPan(", "IKavraBuffer::SetVolume(",
                     "IKavraBuffer::GetVolume(", "Sleep("});
}

// Formats an expected level call, for example Call("SetPan", -9200) gives
// "IKavraBuffer::SetPan(-9200)".
std::string Call(const char* name, long value) {
    return std::string("IKavraBuffer::") + name + "(" + std::to_string(value) + ")";
}

TEST(PanSweep, SweepsRightThenLeftAValueEveryThirtyMillisecondsAfterTheReferenceMeasurements) {
    CaseRun run = RunCase(Test_GetSetPanPrimaryAuto, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    const int file = SweepFile();
    // Only the file chosen by the seed is loaded.
    EXPECT_EQ(LoadedFiles(run), std::vector<std::string>{g_aszWaveFiles[file]});
    const std::string listen = "Sleep(" + std::to_string(kListenMs[file]) + ")";
    const std::string getPan = "IKavraBuffer::GetPan()";
    const std::string getVolume = "IKavraBuffer::GetVolume()";
    std::vector<std::string> expected = {
        getVolume, Call("SetVolume", 0),                                      // full volume for the case
        getPan, getVolume, Call("SetVolume", 0), Call("SetPan", 0),            // the levels before measuring
        listen, Call("SetVolume", -10000), listen,                              // loud, then silent
        Call("SetVolume", 0), Call("SetPan", 0), getPan,                        // back as they were
    };
    // The first sweep starts at -10000 and rises by 200. The second starts at 10000 and falls by
    // 200. Each sweep ends when the next value would leave [-10000, 10000], so it covers 101
    // values with 100 pauses.
    for (long first : {-10000L, 10000L}) {
        const long step = first < 0 ? 200 : -200;
        expected.insert(expected.end(), {Call("SetPan", first), getPan});
        for (long value = first + step; value >= -10000 && value <= 10000; value += step) {
            expected.insert(expected.end(), {kStep, Call("SetPan", value), getPan});
        }
    }
    expected.insert(expected.end(), {Call("SetVolume", 0), Call("SetPan", 0)});  // put back
    EXPECT_EQ(LevelCalls(run), expected);
    // One looping play serves the whole case.
    EXPECT_EQ(run.Matching("IKavraBuffer::Play("),
              std::vector<std::string>{"IKavraBuffer::Play(0, 0, flags=0x00000001)"});
    // Exactly one primary buffer is created, with flags 0x000000c1.
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x000000c1"), 1);
    // Exactly one cooperative-level call is made, with level 1.
    EXPECT_EQ(CooperativeLevels(run), std::vector<std::string>{"1"});
    EXPECT_EQ(run.log.front(), "Entered Test_GetSetPanPrimaryAuto");
    EXPECT_EQ(run.log.back(), "Leaving Test_GetSetPanPrimaryAuto");
    // The automatic entry wraps GetSetPanPrimary: its entry line comes right before the inner one,
    // and its leaving line right after the inner leaving line.
    EXPECT_TRUE(run.Follows("Entered Test_GetSetPanPrimaryAuto", "Entered GetSetPanPrimary"));
    EXPECT_TRUE(run.Follows(kLeavingPan, "Leaving Test_GetSetPanPrimaryAuto"));
}

TEST(VolumeSweep, SweepsUpThenDownSettingButNotReadingItsLastValue) {
    CaseRun run = RunCase(Test_GetSetVolumePrimaryAuto, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    const std::string listen = "Sleep(" + std::to_string(kListenMs[SweepFile()]) + ")";
    const std::string getVolume = "IKavraBuffer::GetVolume()";
    std::vector<std::string> expected = {
        "IKavraBuffer::GetPan()", getVolume, Call("SetVolume", 0), Call("SetPan", 0),
        listen, Call("SetVolume", -10000), listen,
        Call("SetVolume", 0), Call("SetPan", 0), getVolume,
    };
    // Up runs from -10000 to 0 in steps of 1000, and down runs from 0 to -10000. Each end value
    // gets a pause and is set, but is not read back.
    for (long first : {-10000L, 0L}) {
        const long step = first < 0 ? 1000 : -1000;
        const long end = first < 0 ? 0 : -10000;
        expected.insert(expected.end(), {Call("SetVolume", first), getVolume});
        for (long value = first + step; value != end; value += step) {
            expected.insert(expected.end(), {kStep, Call("SetVolume", value), getVolume});
        }
        expected.insert(expected.end(), {kStep, Call("SetVolume", end)});
    }
    expected.push_back(Call("SetVolume", 0));  // put back
    EXPECT_EQ(LevelCalls(run), expected);
    // Unlike the pan case, the log starts with the inner function's entry line.
    EXPECT_EQ(run.log.front(), "Entered GetSetVolumePrimary");
    EXPECT_EQ(run.log.back(), kLeavingVolume);
}

// ---- Levels put back, an abort, the operator ----

// Sleeps are still recorded; Esc is pressed after the given number of step pauses.
sys::Clock::SleepObserver g_recordSleep = nullptr;
// Counts down once for each 30 ms sleep. At 0, no Esc is pressed.
int g_stepsBeforeEscape = 0;

void PressEscapeAfterSteps(std::uint32_t milliseconds) {
    // Every sleep is forwarded to the observer that was replaced, so the trace still records it.
    if (g_recordSleep != nullptr) g_recordSleep(milliseconds);
    // The pre-decrement presses Esc exactly once, during the Nth step pause. After that the
    // counter stays at 0 and the greater-than-zero test keeps it from firing again.
    if (milliseconds == 30 && g_stepsBeforeEscape > 0 && --g_stepsBeforeEscape == 0) FrontEnd().PressEscape();
}

struct Levels {
    LONG volume = 0;
    LONG pan = 0;
};

// Runs `entry` while another device object holds the primary buffer at volume -500
// and pan 300; answers the levels it finds afterwards. `escapeAfterSteps` > 0 asks
// for an abort after that many step pauses.
CaseRun RunAtLevels(DWORD (*entry)(), int escapeAfterSteps, Levels* after) {
    return RunCase(
        [&]() -> DWORD {
            // EXPECT is used instead of ASSERT because googletest's ASSERT macros need a void
            // function, and this lambda returns a DWORD.
            ItKavra* kavra = nullptr;
            ItKavraBuffer* primary = nullptr;
            KAVRABUFFERDESC desc{};
            desc.dwSize = KAVRABUFFERDESC_SIZE;
            desc.dwFlags = KAVRABCAPS_PRIMARYBUFFER | KAVRABCAPS_CTRLPAN | KAVRABCAPS_CTRLVOLUME;
            EXPECT_EQ(CreateTKavraObject(g_lpKavraGuid, &kavra, nullptr, KAVRASCL_NORMAL), KAVRA_OK);
            // 0xFFFFFFFF stands as the result when the device object or the primary buffer could
            // not be made.
            if (kavra == nullptr) return 0xFFFFFFFF;
            EXPECT_EQ(kavra->CreateSoundBuffer(&desc, &primary, nullptr), KAVRA_OK);
            DWORD result = 0xFFFFFFFF;
            if (primary != nullptr) {
                // Levels other than the sweeps' own 0 make it visible whether the case puts back
                // what it found rather than defaults.
                primary->SetVolume(-500);
                primary->SetPan(300);
                // The counter is set before the observer is installed, so no sleep is counted
                // against a stale value.
                g_stepsBeforeEscape = escapeAfterSteps;
                // The observer that ObserveSleeps hands back is kept, to forward sleeps to and to
                // put back after the case.
                g_recordSleep = sys::Clock::ObserveSleeps(PressEscapeAfterSteps);
                result = entry();
                sys::Clock::ObserveSleeps(g_recordSleep);
                // Read through this separate object after the case has released its own.
                primary->GetVolume(&after->volume);
                primary->GetPan(&after->pan);
                primary->Release();
            }
            kavra->Release();
            return result;
        },
        nullptr, nullptr, kSeed);
}

TEST(PrimarySweeps, PutTheLevelsTheyFoundBack) {
    for (DWORD (*entry)() : {Test_GetSetPanPrimaryAuto, Test_GetSetVolumePrimaryAuto}) {
        Levels after;
        // No abort is requested. Both sweeps must restore -500 and 300, not 0.
        CaseRun run = RunAtLevels(entry, 0, &after);
        EXPECT_EQ(run.result, DWORD{TPR_PASS});
        EXPECT_EQ(after.volume, -500);
        EXPECT_EQ(after.pan, 300);
        ExpectReleased(run);
    }
}

TEST(PrimarySweeps, AnAbortInTheMiddleOfASweepEndsTheCaseAfterItsCleanUp) {
    {
        Levels after;
        // Five steps into the rightward sweep.
        CaseRun run = RunAtLevels(Test_GetSetPanPrimaryAuto, 5, &after);
        EXPECT_EQ(run.result, DWORD{TPR_ABORTED});
        const std::vector<std::string> pans = run.Matching("IKavraBuffer::SetPan(");
        ASSERT_GE(pans.size(), 2u);
        // Pauses come before -9800, -9600, -9400, -9200 and -9000. Esc during the fifth pause
        // stops the sweep before -9000 is set, so -9200 is the last value, followed by the restore
        // to 300.
        EXPECT_EQ(pans[pans.size() - 2], Call("SetPan", -9200));  // the last step taken
        EXPECT_EQ(pans.back(), Call("SetPan", 300));              // put back
        EXPECT_FALSE(run.Logged(kPanLeft));
        EXPECT_EQ(run.log.back(), "Leaving Test_GetSetPanPrimaryAuto");
        EXPECT_EQ(after.volume, -500);
        EXPECT_EQ(after.pan, 300);
        ExpectReleased(run);
    }
    {
        Levels after;
        // Two steps into the decreasing sweep: the increasing one takes ten.
        CaseRun run = RunAtLevels(Test_GetSetVolumePrimaryAuto, 12, &after);
        EXPECT_EQ(run.result, DWORD{TPR_ABORTED});
        const std::vector<std::string> volumes = run.Matching("IKavraBuffer::SetVolume(");
        ASSERT_GE(volumes.size(), 2u);
        // The up sweep pauses ten times: nine before -9000 to -1000, and one before 0. In the down
        // sweep, pause 11 precedes -1000 and pause 12 precedes -2000, so Esc there leaves -1000 as
        // the last value set before the restore to -500.
        EXPECT_EQ(volumes[volumes.size() - 2], Call("SetVolume", -1000));
        EXPECT_EQ(volumes.back(), Call("SetVolume", -500));
        EXPECT_EQ(LastLogged(run, "Now, we are going to "), kVolumeDown);
        EXPECT_EQ(after.volume, -500);
        EXPECT_EQ(after.pan, 300);
        ExpectReleased(run);
    }
}

// The manual mode: a message before each sweep, a measurement at every value, a
// question after each sweep.
struct Manual {
    const char* name;
    DWORD (*worker)(BOOL);
    int answer;
    DWORD result;
    std::vector<std::string> prompts;  // the texts shown, in order
    int steps;                         // step pauses, listening included
};

// A No answer after the first sweep ends the case there. So the No rows see only the first sweep's
// two prompts and half the step pauses of the Yes rows.
const Manual kManual[] = {
    {"PanAnsweredYes", GetSetPanPrimary, IDYES, TPR_PASS,
     {"We are going to pan right while playing", "Did the test run as expected?",
      "We are going to pan left while playing", "Did the test run as expected?"},
     2 * (101 + 100)},
    {"PanAnsweredNo", GetSetPanPrimary, IDNO, TPR_FAIL,
     {"We are going to pan right while playing", "Did the test run as expected?"}, 101 + 100},
    {"VolumeAnsweredYes", GetSetVolumePrimary, IDYES, TPR_PASS,
     {"We are going to play the buffer with increasing volume", "Did the test run as expected?",
      "We are going to play the buffer with decreasing volume", "Did the test run as expected?"},
     2 * (10 + 10)},
    {"VolumeAnsweredNo", GetSetVolumePrimary, IDNO, TPR_FAIL,
     {"We are going to play the buffer with increasing volume", "Did the test run as expected?"}, 10 + 10},
};

class ManualSweep : public testing::TestWithParam<Manual> {};

TEST_P(ManualSweep, AsksTheOperatorAboutEachSweep) {
    const Manual& m = GetParam();
    // The same answer is given to every question. TRUE runs the worker in its manual mode.
    CaseRun run = families::RunAnswering(m.answer, [&] { return m.worker(TRUE); }, nullptr, nullptr, kSeed);
    EXPECT_EQ(run.result, m.result);
    std::vector<std::string> texts;
    for (const auto& p : run.prompts) {
        texts.push_back(p.text);
        EXPECT_EQ(p.caption, "User Verification");
        // The sweep messages only need OK; the question after each sweep takes Yes or No.
        EXPECT_EQ(p.style, p.text == "Did the test run as expected?" ? UINT{MB_YESNO} : UINT{MB_OK});
    }
    EXPECT_EQ(texts, m.prompts);
    // Counts only the 30 ms step pauses.
    EXPECT_EQ(run.Count(kStep), m.steps);
    if (m.result == TPR_FAIL) {
        EXPECT_TRUE(run.Follows("Test Case Failed: the operator did not hear the sweep as expected",
                                m.worker == GetSetPanPrimary ? kLeavingPan : kLeavingVolume));
    }
    ExpectReleased(run);
}

INSTANTIATE_TEST_SUITE_P(Operator, ManualSweep, testing::ValuesIn(kManual), families::RowName());

// ---- Several primary buffer objects ----

TEST(MultiPrimary, PlaysEightObjectsOfOnePrimaryBufferASecondApartThenReleasesThem) {
    CaseRun run = RunCase(Test_MultiPrimary, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    // Eight objects are created for the one primary buffer, all with the same flags.
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x000000c1"), 8);
    EXPECT_EQ(CooperativeLevels(run), std::vector<std::string>{"4"});
    // A single SetVolume(0) is made for the whole case.
    EXPECT_EQ(run.Matching("IKavraBuffer::SetVolume("), std::vector<std::string>{Call("SetVolume", 0)});
    // Each object is started and given a second, and after the last one there is a two-second
    // wait. The buffers are released before the device object.
    std::vector<std::string> expected = Repeated({"IKavraBuffer::Play(0, 0, flags=0x00000001)", "Sleep(1000)"}, 8);
    expected.push_back("Sleep(2000)");
    const std::vector<std::string> releases = Repeated({"IKavraBuffer::Release returned 0"}, 8);
    expected.insert(expected.end(), releases.begin(), releases.end());
    expected.push_back("IKavra::Release returned 0");
    EXPECT_EQ(run.Only({"IKavraBuffer::Play(", "Sleep(", "IKavraBuffer::Release returned", "IKavra::Release returned"}),
              expected);
    std::vector<std::string> announced;
    // The announcements count from 0, so the eighth is "7th".
    for (int k = 0; k < 8; ++k) announced.push_back("now, we are going to play " + std::to_string(k) + "th buffer...");
    std::vector<std::string> logged;
    for (const std::string& line : run.log) {
        if (line.rfind("now, ", 0) == 0) logged.push_back(line);
    }
    EXPECT_EQ(logged, announced);
    // One loaded file feeds all eight objects.
    EXPECT_EQ(LoadedFiles(run).size(), 1u);
}

TEST(MultiPrimary, ARefusedStartEndsThePlayingAndStillWaitsAndReleases) {
    CaseRun run = RunCase(Test_MultiPrimary, "play_fail=3", nullptr, kSeed);
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    // The refused third start still gets its one-second pause. Then the loop ends, and the
    // two-second wait follows.
    std::vector<std::string> expected = Repeated({"IKavraBuffer::Play(0, 0, flags=0x00000001)", "Sleep(1000)"}, 3);
    expected.push_back("Sleep(2000)");
    EXPECT_EQ(run.Only({"IKavraBuffer::Play(", "Sleep("}), expected);
    ASSERT_FALSE(run.log.empty());
    // Unlike the format refusals, this failure ends with the FAIL banner.
    EXPECT_EQ(run.log.back(), kFailBannerLine);
    families::ExpectReleasedAndStoppedAtFailure(run);
}

}  // namespace
