// The capture cases 200 to 207, 220.1 and 300: each passes the healthy reference device
// and fails with its own message under the faults aimed at it; the formats, locks,
// pacing and cursor walks they perform, and the operator's answer in the manual case.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "familysupport.h"
#include "harness/brannock.h"
#include "harness/messagebox.h"
#include "module/families/capture.h"
#include "module/support/capturebuffers.h"
#include "module/support/formats.h"
#include "module/support/random.h"
#include "module/support/wrappersetup.h"
#include "scripted_frontend.h"

namespace {

using families::CaseRun;
using families::ExpectPasses;
using families::ExpectReleasedAndStoppedAtFailure;
using families::kFailBannerLine;
using families::PrintTo;
using families::RunCase;

// `rfind` with a start of 0 can only match at the very beginning, so this is a prefix test that
// never scans the rest of the text; an empty prefix always matches.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The description sizes of the capture buffers a run created, in order.
std::vector<DWORD> CaptureBufferBytes(const CaseRun& run) {
    // Sizes come out in the order the log lists the creations, so the last entry belongs to the
    // last buffer the case made.
    std::vector<DWORD> sizes;
    for (const std::string& line : run.Matching("IKavraCapture::CreateCaptureBuffer(")) {
        unsigned flags = 0, bytes = 0;
        // Only creation lines whose description size is exactly 20 are counted, and only when both
        // the flags and the byte count parse (sscanf returns 2); the flags are read just to reach
        // the byte count and are then dropped.
        if (std::sscanf(line.c_str(), "IKavraCapture::CreateCaptureBuffer(dwSize=20, dwFlags=0x%x, dwBufferBytes=%u",
                        &flags, &bytes) == 2) {
            sizes.push_back(bytes);
        }
    }
    return sizes;
}

// The capture positions each successful GetCurrentPosition reported.
std::vector<long> CapturePositions(const CaseRun& run) {
    std::vector<long> positions;
    // Positions are read from the wrapper's detail lines rather than the module log; the read
    // cursor on the same line is parsed and then dropped.
    for (const std::string& line : run.wrapper) {
        long capture = 0, read = 0;
        if (std::sscanf(line.c_str(), "  capture=%ld read=%ld", &capture, &read) == 2) positions.push_back(capture);
    }
    return positions;
}

// The first seed whose first draw among the 28 rows is `row` (every row creates a
// capture buffer on the reference device).
DWORD SeedForRow(int row) {
    // The search starts at seed 1 and has no upper bound, so it ends only once some seed draws
    // `row`; the next seed that GetRandomDWORD writes into `next` is ignored, because only the
    // first draw matters.
    for (DWORD seed = 1;; ++seed) {
        DWORD next = 0;
        if (GetRandomDWORD(seed, kPCMWaveFormatCount, &next) == static_cast<DWORD>(row)) return seed;
    }
}

// The capture objects and buffers the run created were all released.
void ExpectCaptureReleased(const CaseRun& run) {
    // A successful creation is paired with a Release that returned 0, the one that drops the last
    // reference; any extra reference still held leaves the two counts unequal.
    EXPECT_EQ(run.Count("tKavraCaptureCreate returned KAVRA_OK"), run.Count("IKavraCapture::Release returned 0"));
    EXPECT_EQ(run.Count("IKavraCapture::CreateCaptureBuffer returned KAVRA_OK"),
              run.Count("IKavraCaptureBuffer::Release returned 0"));
    ExpectReleasedAndStoppedAtFailure(run);
}

// ---- Every case on the healthy device and under the faults aimed at it ----

struct Verdict {
    // The case number as text; several rows share one, so the test name also carries the fault or
    // device setting.
    const char* id;
    // The case's entry point, run by RunCase and returning a TPR_ result.
    DWORD (*entry)();
    // Fault name handed to RunCase; null runs the healthy device.
    const char* fault;
    // Device setting handed to RunCase, such as "capture=0"; null keeps the default device.
    const char* devices;
    // The result the case must return; with TPR_FAIL the FAIL banner must also be logged, and with
    // TPR_PASS it must not.
    DWORD result;
    const char* line;  // the line right before the FAIL banner (null: none asked for)
    bool linePrefix;   // `line` is how that line begins (it carries a value that varies)
};

// gtest uses this overload when it prints a row in a failure message, so nulls become readable
// words instead of being streamed as null pointers.
void PrintTo(const Verdict& v, std::ostream* os) {
    *os << "case " << v.id << " with " << (v.fault != nullptr ? v.fault : "no fault") << " on "
        << (v.devices != nullptr ? v.devices : "the default device");
}

// Rows that expect TPR_FAIL but give no line only require the banner, since under those device
// settings no particular message is checked. Within one id the fault or device text must differ
// from row to row, because the generated test names have to be unique.
const Verdict kVerdicts[] = {
    {"200", Test_CaptureEnumerate, nullptr, nullptr, TPR_PASS, nullptr, false},
    {"201", Test_CaptureGetCaps, nullptr, nullptr, TPR_PASS, nullptr, false},
    {"201", Test_CaptureGetCaps, nullptr, "capture=0", TPR_FAIL, nullptr, false},
    {"201.1", Test_CaptureGetCapsAll, nullptr, nullptr, TPR_PASS, nullptr, false},
    {"202", Test_CaptureCreateBuffer, nullptr, nullptr, TPR_PASS, nullptr, false},
    {"202", Test_CaptureCreateBuffer, nullptr, "capture=0", TPR_FAIL, nullptr, false},
    {"203", Test_CaptureBufferGetCaps, nullptr, nullptr, TPR_PASS, nullptr, false},
    {"203", Test_CaptureBufferGetCaps, "capture_caps_wrong", nullptr, TPR_FAIL,
     "FAIL: KAVRACBUFFERDESC values are different from those retrieved from KAVRACBCAPS", false},
    {"204", Test_CaptureBufferGetFormat, nullptr, nullptr, TPR_PASS, nullptr, false},
    {"204", Test_CaptureBufferGetFormat, "capture_format_wrong", nullptr, TPR_FAIL,
     "FAIL: IKavraCaptureBuffer::GetFormat returned a different WAVEFORMATEX structure than that set", false},
    {"205", Test_CaptureBufferGetStatus, nullptr, nullptr, TPR_PASS, nullptr, false},
    {"205", Test_CaptureBufferGetStatus, "capture_never_capturing", nullptr, TPR_FAIL,
     "FAIL: Status should be KAVRACBSTATUS_CAPTURING", false},
    {"205", Test_CaptureBufferGetStatus, nullptr, "capture=0", TPR_FAIL, nullptr, false},
    {"206", Test_CaptureBufferLockMultipleSections, nullptr, nullptr, TPR_PASS, nullptr, false},
    {"206", Test_CaptureBufferLockMultipleSections, nullptr, "capture=0", TPR_FAIL, nullptr, false},
    {"207", Test_CaptureBufferStopStart, nullptr, nullptr, TPR_PASS, nullptr, false},
    {"207", Test_CaptureBufferStopStart, "capture_cursor_stall", nullptr, TPR_FAIL,
     "FAIL: Position should NOT be zero", false},
    {"220.1", Test_CaptureBufferCursor, nullptr, nullptr, TPR_PASS, nullptr, false},
    {"220.1", Test_CaptureBufferCursor, "capture_cursor_stall", nullptr, TPR_FAIL,
     "FAIL: Position should NOT be zero, dwCapturePosition = 0, dwCaptureStatus = 1", false},
    {"220.1", Test_CaptureBufferCursor, "capture_never_capturing", nullptr, TPR_FAIL,
     "FAIL: Position should NOT be zero, dwCapturePosition = ", true},
    {"220.1", Test_CaptureBufferCursor, "capture_cursor_backwards", nullptr, TPR_FAIL,
     "FAIL: capture position is getting smaller", false},
    {"220.1", Test_CaptureBufferCursor, nullptr, "capture=0", TPR_FAIL, nullptr, false},
};

class CaptureVerdict : public testing::TestWithParam<Verdict> {};

// Every row is checked three ways: the returned result, whether the banner was logged, and, when a
// line is given, that it comes right before the banner. The release check follows on both passing
// and failing runs.
TEST_P(CaptureVerdict, ReachesItsVerdict) {
    const Verdict& v = GetParam();
    CaseRun run = RunCase(v.entry, v.fault, v.devices);
    EXPECT_EQ(run.result, v.result);
    EXPECT_EQ(run.Logged(kFailBannerLine), v.result == TPR_FAIL);
    if (v.line != nullptr) {
        bool found = false;
        // Writing `i + 1 < size` rather than `i < size - 1` keeps an empty log from wrapping the
        // unsigned bound round to a huge number.
        for (std::size_t i = 0; i + 1 < run.log.size(); ++i) {
            // The prefix form serves rows whose message ends in a value that changes from run to
            // run, such as the capture position reported under capture_never_capturing.
            const bool matches = v.linePrefix ? StartsWith(run.log[i], v.line) : run.log[i] == v.line;
            // Any one occurrence directly followed by the banner is enough; earlier copies of the
            // line elsewhere in the log do no harm.
            if (matches && run.log[i + 1] == kFailBannerLine) found = true;
        }
        EXPECT_TRUE(found) << "no FAIL banner right after: " << v.line;
    }
    ExpectCaptureReleased(run);
}

INSTANTIATE_TEST_SUITE_P(Reference, CaptureVerdict, testing::ValuesIn(kVerdicts),
                         [](const testing::TestParamInfo<Verdict>& info) {
                             // The fault takes precedence over the device setting when naming a
                             // row. For example, "205" with "capture=0" becomes CaseName("205") +
                             // "_" + Identifier("capture=0"), and the healthy row becomes
                             // CaseName("205") + "_" + Identifier("healthy").
                             const char* extra = info.param.fault != nullptr     ? info.param.fault
                                                 : info.param.devices != nullptr ? info.param.devices
                                                                                 : "healthy";
                             return families::CaseName(info.param.id) + "_" + families::Identifier(extra);
                         });

// ---- The shared capture buffer ----

struct Arbitrary {
    const char* name;
    // Length of the requested buffer in seconds, multiplied by the drawn row's bytes per second.
    DWORD seconds;
    // When false, a null description pointer is passed, so the helper must cope without that
    // output.
    bool wantDescription;
    // When false, a null format pointer is passed, and the description's lpwfxFormat must then be
    // null as well.
    bool wantFormat;
};

// The three rows use different lengths (5, 1 and 10 seconds), so every size check also shows that
// the length was honoured.
const Arbitrary kArbitrary[] = {
    {"DescriptionAndFormat", 5, true, true},
    {"DescriptionOnly", 1, true, false},
    {"FormatOnly", 10, false, true},
};

class ArbitraryCaptureBuffer : public testing::TestWithParam<Arbitrary> {};

TEST_P(ArbitraryCaptureBuffer, TriesEveryRowThenCreatesTheDrawnOne) {
    const Arbitrary& a = GetParam();
    constexpr int kRow = 13;  // 44.1 kHz stereo 8-bit
    tWAVEFORMATEX expected{};
    // The format the seed makes the helper draw; it is the reference for the size check and the
    // byte-for-byte format check.
    FillOutPCMWaveFormat(g_PCMWaveFormats[kRow], &expected);
    KAVRACBUFFERDESC description{};
    tWAVEFORMATEX format{};
    // The lambda stands in for a case entry point. The seed from SeedForRow makes the helper's
    // single draw land on kRow.
    CaseRun run = RunCase(
        [&]() -> DWORD {
            ItKavraCapture* capture = nullptr;
            ItKavraCaptureBuffer* buffer = nullptr;
            // A negative HRESULT means failure; at that point nothing has been created yet, so
            // there is nothing to release.
            if (CreateTKavraCaptureObject(nullptr, &capture) < 0) return TPR_FAIL;
            HRESULT hr = CreateArbitraryCaptureBuffer(capture, &buffer, a.seconds,
                                                      a.wantDescription ? &description : nullptr,
                                                      a.wantFormat ? &format : nullptr);
            KAVRACBCAPS caps{};
            // dwSize is set before GetCaps, which is handed the structure's size in it.
            caps.dwSize = sizeof caps;
            // Each step runs only while hr is still non-negative, so the first failure carries
            // through to TPR_FAIL.
            if (hr >= 0) hr = buffer->GetCaps(&caps);
            // Row 13 gives 44100 × 2 channels × 1 byte = 88200 bytes per second, so the 5-second
            // row expects 441000 bytes, the 1-second row 88200 and the 10-second row 882000.
            if (hr >= 0 && caps.dwBufferBytes != a.seconds * expected.nAvgBytesPerSec) hr = E_FAIL;
            // The buffer stays null when creation failed, so it is released only if it exists; the
            // capture object is always released. Together these keep ExpectPasses' release counts
            // balanced.
            if (buffer != nullptr) buffer->Release();
            capture->Release();
            return hr >= 0 ? TPR_PASS : TPR_FAIL;
        },
        nullptr, nullptr, SeedForRow(kRow));
    ExpectPasses(run);
    // The reference device reports every one of the 28 PCM rows as supported.
    EXPECT_TRUE(run.Logged("found some proper wfx, cSupportedPCM = 28"));
    // Every row once, one second's worth times the seconds, then the drawn row again.
    const std::vector<DWORD> sizes = CaptureBufferBytes(run);
    // ASSERT rather than EXPECT, so that indexing `sizes` below cannot run past its end.
    ASSERT_EQ(sizes.size(), std::size_t{kPCMWaveFormatCount + 1});
    for (int i = 0; i < kPCMWaveFormatCount; ++i) {
        tWAVEFORMATEX row{};
        FillOutPCMWaveFormat(g_PCMWaveFormats[i], &row);
        EXPECT_EQ(sizes[static_cast<std::size_t>(i)], a.seconds * row.nAvgBytesPerSec) << "row " << i;
    }
    EXPECT_EQ(sizes.back(), a.seconds * expected.nAvgBytesPerSec);
    if (a.wantDescription) {
        EXPECT_EQ(description.dwSize, KAVRACBUFFERDESC_SIZE);
        EXPECT_EQ(description.dwFlags, 0u);
        EXPECT_EQ(description.dwBufferBytes, a.seconds * expected.nAvgBytesPerSec);
        EXPECT_EQ(description.dwReserved, 0u);
        // When a format was requested, the description points at the caller's own `format` object,
        // not at a copy.
        EXPECT_EQ(description.lpwfxFormat, a.wantFormat ? &format : nullptr);
    }
    if (a.wantFormat) {
        // The whole structure is compared byte for byte with the row's format.
        EXPECT_EQ(std::memcmp(&format, &expected, sizeof format), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ArbitraryCaptureBuffer, testing::ValuesIn(kArbitrary), families::RowName());

// ---- What the cases do on the healthy device ----

TEST(CaptureEnumerate, OpensEveryCaptureDeviceItIsShown) {
    // The default capture device comes first, then each card's own.
    struct Machine {
        const char* devices;
        int captureDevices;
    };
    // "cards=3" yields four capture devices and the default machine two. "capture=0" yields none,
    // yet the case still passes, having nothing to open.
    for (const Machine& m : {Machine{nullptr, 2}, Machine{"cards=3", 4}, Machine{"capture=0", 0}}) {
        // The trace tags every failure inside the loop with the machine it happened on.
        SCOPED_TRACE(m.devices != nullptr ? m.devices : "default");
        CaseRun run = RunCase(Test_CaptureEnumerate, nullptr, m.devices);
        ExpectPasses(run);
        int descriptions = 0, modules = 0;
        for (std::size_t i = 0; i < run.log.size(); ++i) {
            if (StartsWith(run.log[i], "String Description: ")) {
                ++descriptions;
                // A module line counts only when it directly follows a description line; the bound
                // check keeps a description on the last log line from reading past the end.
                if (i + 1 < run.log.size() && StartsWith(run.log[i + 1], "String Module: ")) ++modules;
            }
        }
        EXPECT_EQ(descriptions, m.captureDevices);
        EXPECT_EQ(modules, m.captureDevices);
        // One capture object is created per device shown, and ExpectCaptureReleased then requires
        // that each of them is released.
        EXPECT_EQ(run.Count("tKavraCaptureCreate returned KAVRA_OK"), m.captureDevices);
        ExpectCaptureReleased(run);
    }
}

TEST(CaptureGetCapsAll, CreatesOneSecondInEachAdvertisedStandardFormat) {
    CaseRun run = RunCase(Test_CaptureGetCapsAll, nullptr);
    ExpectPasses(run);
    // All twelve combinations of the three rates, mono or stereo, and 8 or 16 bits, in the order
    // they are logged.
    const std::vector<std::string> expected = {
        "          11025 1 8 supported",  "          11025 2 8 supported",  "          11025 1 16 supported",
        "          11025 2 16 supported", "          22050 1 8 supported",  "          22050 2 8 supported",
        "          22050 1 16 supported", "          22050 2 16 supported", "          44100 1 8 supported",
        "          44100 2 8 supported",  "          44100 1 16 supported", "          44100 2 16 supported",
    };
    std::vector<std::string> lines;
    for (const std::string& line : run.log) {
        // The leading space keeps " unsupported" lines out, so matching all twelve means every
        // standard format was supported.
        if (line.find(" supported") != std::string::npos) lines.push_back(line);
    }
    EXPECT_EQ(lines, expected);
    // Each size is one second of its format, rate × channels × bytes per sample; for example,
    // 22050 Hz stereo 16-bit gives 22050 × 2 × 2 = 88200.
    EXPECT_EQ(CaptureBufferBytes(run), (std::vector<DWORD>{11025, 22050, 22050, 44100, 22050, 44100, 44100, 88200,
                                                             44100, 88200, 88200, 176400}));
    // Each buffer goes before the next is made.
    const std::vector<std::string> order =
        run.Only({"IKavraCapture::CreateCaptureBuffer returned", "IKavraCaptureBuffer::Release returned 0"});
    // Twelve create/release pairs in strict alternation; a buffer still alive when the next one is
    // created would break the pattern.
    EXPECT_EQ(order, families::Repeated({"IKavraCapture::CreateCaptureBuffer returned KAVRA_OK (0x00000000)",
                                         "IKavraCaptureBuffer::Release returned 0"},
                                        12));
    ExpectCaptureReleased(run);
}

TEST(CaptureCreateBuffer, MakesAWaveMappedSecondOfTheFirstEnumeratedAdpcmFormat) {
    CaseRun run = RunCase(Test_CaptureCreateBuffer, nullptr);
    ExpectPasses(run);
    EXPECT_TRUE(run.Logged("acmMetrics returned MMSYSERR_NOERROR (0L)"));
    const std::vector<std::string> creations = run.Matching("IKavraCapture::CreateCaptureBuffer(");
    // The assertion guards the `back()` call below.
    ASSERT_FALSE(creations.empty());
    // 8 kHz mono ADPCM: 256-byte blocks of 500 samples, so one second is 16 blocks.
    EXPECT_TRUE(StartsWith(creations.back(),
                           "IKavraCapture::CreateCaptureBuffer(dwSize=20, dwFlags=0x80000000, dwBufferBytes=4096,"))
        << creations.back();
    // The expected count is the PCM row count plus two, which with 28 rows makes 30 successful
    // creations in the run.
    EXPECT_EQ(run.Count("IKavraCapture::CreateCaptureBuffer returned KAVRA_OK"), kPCMWaveFormatCount + 2);
    ExpectCaptureReleased(run);
}

TEST(CaptureBufferGetStatus, StartsLoopingThenOnceEachForItsPause) {
    CaseRun run = RunCase(Test_CaptureBufferGetStatus, nullptr);
    ExpectPasses(run);
    // The filtered log must hold exactly these five calls in this order, so any extra Start, Stop
    // or Sleep fails the check.
    EXPECT_EQ(run.Only({"IKavraCaptureBuffer::Start(", "IKavraCaptureBuffer::Stop(", "Sleep("}),
              (std::vector<std::string>{"IKavraCaptureBuffer::Start(flags=0x00000001)", "Sleep(100)",
                                        "IKavraCaptureBuffer::Stop()", "IKavraCaptureBuffer::Start(flags=0x00000000)",
                                        "Sleep(100)"}));
    // Exactly three status readings, compared in the order they were logged.
    EXPECT_EQ(run.Matching("  status="),
              (std::vector<std::string>{"  status=0x00000000", "  status=0x00000003", "  status=0x00000001"}));
}

// Locks of a buffer whose size is or is not a multiple of 4: four quarters held
// together, then sixteen regions that wrap past the end.
struct LockSize {
    const char* name;
    // Index into g_PCMWaveFormats; the seed from SeedForRow makes the case draw this row.
    int row;
};

// The three sizes leave 0, 1 and 2 bytes over after four whole quarters: 55125 / 4 = 13781 with
// one byte left, and 110250 / 4 = 27562 with two bytes left.
const LockSize kLockSizes[] = {
    {"MultipleOfFour", 15},   // 44.1 kHz stereo 16-bit: 882000 bytes
    {"OddSize", 4},           // 11.025 kHz mono 8-bit: 55125 bytes
    {"TwoBytesOver", 6},      // 11.025 kHz mono 16-bit: 110250 bytes
};

class CaptureLocks : public testing::TestWithParam<LockSize> {};

TEST_P(CaptureLocks, HoldsTheQuartersThenWrapsPastTheEnd) {
    const LockSize& l = GetParam();
    CaseRun run = RunCase(Test_CaptureBufferLockMultipleSections, nullptr, nullptr, SeedForRow(l.row));
    ExpectPasses(run);
    const std::vector<DWORD> sizes = CaptureBufferBytes(run);
    ASSERT_FALSE(sizes.empty());
    // The last buffer created is the one that gets locked.
    const DWORD size = sizes.back();
    tWAVEFORMATEX row{};
    FillOutPCMWaveFormat(g_PCMWaveFormats[l.row], &row);
    ASSERT_EQ(size, 5 * row.nAvgBytesPerSec);
    // Integer division truncates, so four quarters can fall short of the end by the remainder;
    // 882000 splits into 220500 exactly.
    const DWORD q = size / 4;
    auto lock = [](DWORD offset, DWORD bytes) {
        return "IKavraCaptureBuffer::Lock(" + std::to_string(offset) + ", " + std::to_string(bytes) +
               ", flags=0x00000000)";
    };
    std::vector<std::string> expected;
    // The four quarter locks, at 0, q, 2q and 3q, are all taken before any unlock.
    for (DWORD k = 0; k < 4; ++k) expected.push_back(lock(k * q, q));
    for (DWORD k = 0; k < 4; ++k) expected.push_back("IKavraCaptureBuffer::Unlock(");
    for (DWORD k = 0; k < 4; ++k) {
        for (DWORD a = 0; a < 2; ++a) {
            for (DWORD b = 0; b < 2; ++b) {
                // The first quarter stays at offset 0, because 0 − 1 would wrap round as an
                // unsigned value. Every other region starts at its quarter or one byte before it
                // and asks for the whole size or one byte less, so it runs past the end. With
                // 55125 bytes, k = 1, a = 1 and b = 1 give Lock(13780, 55124).
                expected.push_back(lock(k == 0 ? 0 : k * q - a, size - b));
                expected.push_back("IKavraCaptureBuffer::Unlock(");
            }
        }
    }
    std::vector<std::string> calls;
    for (const std::string& line : run.Only({"IKavraCaptureBuffer::Lock(", "IKavraCaptureBuffer::Unlock("})) {
        // Unlock lines are compared only by their prefix; the rest of each line is ignored.
        calls.push_back(StartsWith(line, "IKavraCaptureBuffer::Unlock(") ? "IKavraCaptureBuffer::Unlock(" : line);
    }
    EXPECT_EQ(calls, expected);
    // Twenty unlocks: four for the quarters plus sixteen for the wrapping regions.
    EXPECT_EQ(run.Count("IKavraCaptureBuffer::Unlock returned KAVRA_OK"), 20);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CaptureLocks, testing::ValuesIn(kLockSizes), families::RowName());

TEST(CaptureBufferStopStart, ASinglePassForItsSecondThenALoopUntilTheCursorWraps) {
    CaseRun run = RunCase(Test_CaptureBufferStopStart, nullptr);
    ExpectPasses(run);
    std::vector<std::string> pacing = run.Only({"IKavraCaptureBuffer::Start(", "IKavraCaptureBuffer::Stop(", "Sleep("});
    const std::vector<std::string> single = {"IKavraCaptureBuffer::Start(flags=0x00000000)", "Sleep(100)",
                                             "Sleep(1000)", "IKavraCaptureBuffer::Stop()",
                                             "IKavraCaptureBuffer::Start(flags=0x00000001)", "Sleep(100)"};
    // More than seven calls means at least one poll between the six-call opening and the final
    // Stop.
    ASSERT_GT(pacing.size(), single.size() + 1);
    EXPECT_EQ(std::vector<std::string>(pacing.begin(), pacing.begin() + 6), single);
    EXPECT_EQ(pacing.back(), "IKavraCaptureBuffer::Stop()");
    // Every call between the opening six and the final Stop must be a 50 ms sleep.
    for (std::size_t i = 6; i + 1 < pacing.size(); ++i) EXPECT_EQ(pacing[i], "Sleep(50)");
    // The looping pass reads until the cursor is no longer ahead of the last reading,
    // and only then: every earlier reading of the pass moved forward.
    const std::vector<long> positions = CapturePositions(run);
    ASSERT_GE(positions.size(), 3u);
    EXPECT_LE(positions.back(), positions[positions.size() - 2]);
    // Checking starts at the pair (1, 2) and skips the last reading, so the first two readings may
    // come in any order and the final one is judged by the line above.
    for (std::size_t i = 2; i + 1 < positions.size(); ++i) EXPECT_GT(positions[i], positions[i - 1]) << i;
}

TEST(CaptureBufferCursor, WatchesASinglePassUntilItEnds) {
    CaseRun run = RunCase(Test_CaptureBufferCursor, nullptr);
    ExpectPasses(run);
    const std::vector<std::string> sleeps = run.Matching("Sleep(");
    ASSERT_GE(sleeps.size(), 2u);
    // A 100 ms wait comes first, and after it every poll waits 10 ms.
    EXPECT_EQ(sleeps.front(), "Sleep(100)");
    for (std::size_t i = 1; i < sleeps.size(); ++i) EXPECT_EQ(sleeps[i], "Sleep(10)");
    // At most 500 polls of 10 ms, which caps the watch at five seconds after the first wait.
    EXPECT_LE(sleeps.size(), 1u + 500u);
    // It watched until the one-second pass reached its end (the capture position there
    // reads 0, and the status then drops capturing), then stopped the buffer.
    const std::vector<long> positions = CapturePositions(run);
    ASSERT_FALSE(positions.empty());
    EXPECT_TRUE(positions.back() == 0 || run.Matching("  status=").back() == "  status=0x00000000");
    // The last reading is left out because it may already read 0 at the end of the pass; all the
    // others must never go back.
    for (std::size_t i = 1; i + 1 < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]) << i;
    // Exactly one Stop, made after the watch ends.
    EXPECT_EQ(run.Count("IKavraCaptureBuffer::Stop()"), 1);
}

// ---- The manual case ----

struct Manual {
    const char* name;
    const char* fault;
    // The button the scripted operator presses, IDYES or IDNO.
    int answer;
    DWORD result;
    const char* failLine;  // the line right before the FAIL banner (null: none)
    bool asked;            // whether the operator is asked at the end
};

const Manual kManual[] = {
    {"AnsweredYes", nullptr, IDYES, TPR_PASS, nullptr, true},
    {"AnsweredNo", nullptr, IDNO, TPR_FAIL, nullptr, true},
    // The wait for the end of playback gives up instead of hanging the run.
    {"PlaybackNeverEnds", "oneshot_keeps_playing", IDYES, TPR_FAIL, "FAIL: the playback buffer never stopped playing",
     false},
};

class CaptureVerifyManual : public testing::TestWithParam<Manual> {};

TEST_P(CaptureVerifyManual, RecordsPlaysBackAndAsks) {
    const Manual& m = GetParam();
    // The front end is scripted to press `answer` whenever a prompt appears, and every prompt
    // shown is recorded in `run.prompts`.
    CaseRun run = families::RunAnswering(m.answer, Test_CaptureVerifyCaptureManual, m.fault);
    const std::vector<ScriptedFrontEnd::Prompt>& prompts = run.prompts;
    EXPECT_EQ(run.result, m.result);
    EXPECT_EQ(run.Logged(kFailBannerLine), m.result == TPR_FAIL);
    if (m.failLine != nullptr) {
        EXPECT_TRUE(run.Follows(m.failLine, kFailBannerLine));
    }
    // This is an ASSERT because `prompts[1]` is read below. In the row where playback never ends,
    // only the first prompt is shown.
    ASSERT_EQ(prompts.size(), m.asked ? 2u : 1u);
    EXPECT_EQ(prompts[0].text, "Please speak into the microphone until the next dialog box appears");
    if (m.asked) {
        EXPECT_EQ(prompts[1].text, "Was the played content the same as the recorded content?");
        EXPECT_EQ(prompts[1].caption, "User Verification");
        EXPECT_EQ(prompts[1].style, UINT{MB_YESNO});
    }
    // The whole five seconds recorded are played back once.
    const std::vector<DWORD> sizes = CaptureBufferBytes(run);
    ASSERT_FALSE(sizes.empty());
    const std::vector<std::string> playback = run.Matching("IKavra::CreateSoundBuffer(");
    ASSERT_EQ(playback.size(), 1u);
    // The playback buffer must be exactly as large as the last capture buffer, so the whole
    // recording fits into a single buffer.
    EXPECT_TRUE(StartsWith(playback[0], "IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x000000e0, dwBufferBytes=" +
                                            std::to_string(sizes.back()) + ","))
        << playback[0];
    // A single Play call; a second one would mean the recording was played more than once.
    EXPECT_EQ(run.Matching("IKavraBuffer::Play("),
              std::vector<std::string>{"IKavraBuffer::Play(0, 0, flags=0x00000000)"});
    // Both waits read the status again and again, yielding a millisecond between reads,
    // until recording and playing have ended.
    const std::vector<std::string> sleeps = run.Matching("Sleep(");
    EXPECT_FALSE(sleeps.empty());
    // No wait other than a 1 ms sleep is allowed anywhere in the run.
    for (const std::string& s : sleeps) EXPECT_EQ(s, "Sleep(1)");
    // The last status read is 0 when the operator was asked, and 0x00000001 in the row where the
    // playback wait gave up.
    EXPECT_EQ(run.Matching("  status=").back(), m.asked ? "  status=0x00000000" : "  status=0x00000001");
    ExpectCaptureReleased(run);
}

INSTANTIATE_TEST_SUITE_P(Operator, CaptureVerifyManual, testing::ValuesIn(kManual), families::RowName());

}  // namespace
