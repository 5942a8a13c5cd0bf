// The position notification cases 80.1 to 80.5 and 210.1 to 210.5: the lists they
// register, their pacing, and their verdicts on the healthy reference device and
// under the faults aimed at them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "familysupport.h"
#include "module/families/notify.h"
#include "module/support/random.h"

namespace {

using families::CaseRun;
using families::ExpectFails;
using families::ExpectPasses;
using families::PrintTo;
using families::Repeated;
using families::RowName;
using families::RunCase;

constexpr DWORD kSeed = 4242;
constexpr const char* kSetPositions = "IKavraNotify::SetNotificationPositions(";

// ---- the position list helpers -------------------------------------------------

struct ListRow {
    const char* name;
    std::vector<DWORD> offsets;  // as built, unsorted
    std::vector<DWORD> kept;     // after sorting with PosComp and DelDuplicate
};

const ListRow kListRows[] = {
    {"Empty", {}, {}},
    {"Distinct", {30, 10, 20}, {10, 20, 30}},
    {"RunOfThree", {5, 5, 5, 7}, {5, 7}},
    {"AllEqual", {9, 9, 9, 9, 9}, {9}},
    {"PairAtTheEnd", {1, 2, 3, 3}, {1, 2, 3}},
    {"TwoRuns", {4, 4, 8, 4, 8, 8, 0}, {0, 4, 8}},
    // Compared as unsigned: the stop offset sorts last, not first.
    {"StopOffsetLast", {0xFFFFFFFF, 0, 0x80000000, 0xFFFFFFFF}, {0, 0x80000000, 0xFFFFFFFF}},
};

class PositionList : public testing::TestWithParam<ListRow> {};

TEST_P(PositionList, SortsUnsignedAndKeepsOneEntryPerOffset) {
    const ListRow& row = GetParam();
    std::vector<KAVRABPOSITIONNOTIFY> entries;
    for (DWORD offset : row.offsets) entries.push_back({offset, nullptr});
    std::sort(entries.begin(), entries.end(),
              [](const KAVRABPOSITIONNOTIFY& a, const KAVRABPOSITIONNOTIFY& b) { return PosComp(&a, &b) < 0; });
    const DWORD count = DelDuplicate(entries.data(), static_cast<DWORD>(entries.size()));
    std::vector<DWORD> kept;
    for (DWORD i = 0; i < count; ++i) kept.push_back(entries[i].dwOffset);
    EXPECT_EQ(kept, row.kept);
}

INSTANTIATE_TEST_SUITE_P(Lists, PositionList, testing::ValuesIn(kListRows), RowName());

TEST(PosComp, IsThreeWayOverUnsignedOffsets) {
    const KAVRABPOSITIONNOTIFY low{1, nullptr}, high{0xFFFFFFFE, nullptr}, same{1, nullptr};
    EXPECT_EQ(PosComp(&low, &high), -1);
    EXPECT_EQ(PosComp(&high, &low), 1);
    EXPECT_EQ(PosComp(&low, &same), 0);
}

// ---- what the cases registered -------------------------------------------------

// One pass as the wrapper logged it: the buffer it ran on and the positions it set.
struct Pass {
    DWORD blockAlign = 0;
    DWORD bytes = 0;
    DWORD index = 0;  // pass number on its buffer
    DWORD count = 0;  // the count handed to SetNotificationPositions
    DWORD flags = 0;  // of a playback buffer's description
    std::vector<DWORD> offsets;
};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The passes of a run in order. A capture buffer's format is in the wrapper's lines;
// a playback buffer's block size is not, so it is taken from its pass count and
// checked against its byte count by the caller.
std::vector<Pass> Passes(const CaseRun& run) {
    std::vector<Pass> passes;
    DWORD blockAlign = 0, bytes = 0, index = 0, bufferFlags = 0;
    bool inList = false;
    std::size_t firstOfBuffer = 0;
    auto endBuffer = [&] {
        for (std::size_t i = firstOfBuffer; i < passes.size(); ++i) {
            if (passes[i].blockAlign == 0) passes[i].blockAlign = static_cast<DWORD>(passes.size() - firstOfBuffer - 1);
        }
        firstOfBuffer = passes.size();
        index = 0;
    };
    for (const std::string& line : run.wrapper) {
        unsigned tag, channels, rate, bits, block, perSecond, size, flags, bufferBytes;
        if (std::sscanf(line.c_str(), "  tag %u, %u channels, %u Hz, %u bits, block %u, %u bytes/s", &tag, &channels,
                        &rate, &bits, &block, &perSecond) == 6) {
            endBuffer();
            blockAlign = block;
            bytes = perSecond;  // every capture buffer here holds one second
        } else if (std::sscanf(line.c_str(), "IKavra::CreateSoundBuffer(dwSize=%u, dwFlags=0x%x, dwBufferBytes=%u",
                               &size, &flags, &bufferBytes) == 3) {
            endBuffer();
            blockAlign = 0;
            bytes = bufferBytes;
            bufferFlags = flags;
        } else if (StartsWith(line, kSetPositions)) {
            Pass pass;
            pass.blockAlign = blockAlign;
            pass.bytes = bytes;
            pass.index = index++;
            pass.flags = bufferFlags;
            std::sscanf(line.c_str() + std::string(kSetPositions).size(), "%u", &pass.count);
            passes.push_back(pass);
            inList = true;
            continue;
        }
        unsigned i, offset;
        if (inList && std::sscanf(line.c_str(), "  [%u] offset 0x%x", &i, &offset) == 2) {
            passes.back().offsets.push_back(offset);
        } else {
            inList = false;
        }
    }
    endBuffer();
    return passes;
}

int CountStarting(const CaseRun& run, const char* prefix) {
    return static_cast<int>(std::count_if(run.log.begin(), run.log.end(),
                                          [&](const std::string& line) { return StartsWith(line, prefix); }));
}

constexpr const char* kAbnormal = "Notification order is abnormal: iLastSignaled = ";
constexpr const char* kNotSignaled = "!!! Notification Event ";

enum class Shape { Multi, RandomMulti, RandomSingle, Head, End };

struct NotifyCase {
    const char* id;
    DWORD (*entry)();
    bool capture;
    Shape shape;
};

const NotifyCase kNotifyCases[] = {
    {"80.1", Test_BufferMultiNotify, false, Shape::Multi},
    {"80.2", Test_BufferRandomMultiNotify, false, Shape::RandomMulti},
    {"80.3", Test_BufferRandomSingleNotify, false, Shape::RandomSingle},
    {"80.4", Test_BufferNotifyHead, false, Shape::Head},
    {"80.5", Test_BufferNotifyEnd, false, Shape::End},
    {"210.1", Test_CaptureBufferMultiNotify, true, Shape::Multi},
    {"210.2", Test_CaptureBufferRandomMultiNotify, true, Shape::RandomMulti},
    {"210.3", Test_CaptureBufferRandomSingleNotify, true, Shape::RandomSingle},
    {"210.4", Test_CaptureBufferNotifyHead, true, Shape::Head},
    {"210.5", Test_CaptureBufferNotifyEnd, true, Shape::End},
};

// Where a multi or random position of block `block` lies in pass `index`: pass 1 on
// the block boundary, each later pass one byte further back; pass 0 anywhere in the
// block's last blockAlign bytes.
void ExpectInBlockTail(const Pass& p, DWORD offset) {
    if (offset == 0) return;
    const DWORD back = (p.blockAlign - offset % p.blockAlign) % p.blockAlign;
    if (p.index > 0) {
        EXPECT_EQ(back, p.index - 1) << "offset " << offset << " in pass " << p.index;
    }
}

void ExpectShape(const Pass& p, Shape shape) {
    SCOPED_TRACE("pass " + std::to_string(p.index) + " block " + std::to_string(p.blockAlign));
    ASSERT_EQ(p.offsets.size(), p.count);
    // One second of a row of the format table.
    ASSERT_TRUE(p.blockAlign == 1 || p.blockAlign == 2 || p.blockAlign == 4);
    const std::vector<DWORD> rates{8000, 11025, 16000, 22050, 32000, 44100, 48000};
    ASSERT_EQ(p.bytes % p.blockAlign, 0u);
    EXPECT_NE(std::find(rates.begin(), rates.end(), p.bytes / p.blockAlign), rates.end()) << p.bytes;
    switch (shape) {
        case Shape::Multi: {
            ASSERT_EQ(p.count, kMaxNotifyPositions);
            const DWORD blocks = p.bytes / p.blockAlign;
            for (DWORD k = 0; k < p.count; ++k) {
                const DWORD boundary = blocks * k / kMaxNotifyPositions * p.blockAlign;
                if (k == 0) {
                    EXPECT_EQ(p.offsets[k], 0u);
                } else {
                    EXPECT_LE(p.offsets[k], boundary);
                    EXPECT_GT(p.offsets[k] + p.blockAlign, boundary);
                }
                ExpectInBlockTail(p, p.offsets[k]);
            }
            break;
        }
        case Shape::RandomMulti:
            EXPECT_GE(p.count, 1u);
            EXPECT_LE(p.count, kMaxNotifyPositions);
            EXPECT_TRUE(std::is_sorted(p.offsets.begin(), p.offsets.end(), std::less_equal<DWORD>()))
                << "not strictly ascending";
            for (DWORD offset : p.offsets) {
                EXPECT_LT(offset, p.bytes);
                ExpectInBlockTail(p, offset);
            }
            break;
        case Shape::RandomSingle:
            ASSERT_EQ(p.count, 1u);
            EXPECT_LT(p.offsets[0], p.bytes);
            ExpectInBlockTail(p, p.offsets[0]);
            break;
        case Shape::Head:
            ASSERT_EQ(p.count, 1u);
            EXPECT_EQ(p.offsets[0], p.index);
            break;
        case Shape::End:
            ASSERT_EQ(p.count, 1u);
            EXPECT_EQ(p.offsets[0], p.index == 0 ? KAVRABPN_OFFSETSTOP : p.bytes - p.index);
            break;
    }
}

class NotifyCatalogue : public testing::TestWithParam<NotifyCase> {};

TEST_P(NotifyCatalogue, PassesTheHealthyDeviceWithBlockAlignPlusOnePassesOfItsListShape) {
    const NotifyCase& c = GetParam();
    const CaseRun run = RunCase(c.entry, nullptr, nullptr, kSeed);
    ExpectPasses(run);
    const std::vector<Pass> passes = Passes(run);
    // Every position was seen signalled exactly once, and never out of order.
    DWORD positions = 0;
    for (const Pass& p : passes) positions += p.count;
    EXPECT_EQ(CountStarting(run, "Notification event "), static_cast<int>(positions));
    EXPECT_EQ(CountStarting(run, kAbnormal), 0);
    // Passes 0 to blockAlign on every buffer: one for capture, eight kinds for playback.
    int buffers = 0;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        ExpectShape(passes[i], c.shape);
        const bool last = i + 1 == passes.size() || passes[i + 1].index == 0;
        if (last) {
            ++buffers;
            EXPECT_EQ(passes[i].index, passes[i].blockAlign) << "passes 0 to blockAlign";
        }
    }
    EXPECT_EQ(buffers, c.capture ? 1 : 8);
    if (!c.capture) {
        // Static outermost, then 3D, then deferred.
        std::vector<DWORD> kinds, expected;
        for (const Pass& p : passes) {
            if (p.index == 0) kinds.push_back(p.flags);
        }
        for (DWORD kind = 0; kind < 8; ++kind) {
            expected.push_back(KAVRABCAPS_CTRLPOSITIONNOTIFY | ((kind & 4) ? KAVRABCAPS_STATIC : 0) |
                               ((kind & 2) ? KAVRABCAPS_CTRL3D : 0) | ((kind & 1) ? KAVRABCAPS_LOCDEFER : 0));
        }
        EXPECT_EQ(kinds, expected);
    }

    // Each pass starts the buffer once (reading a deferred buffer's status right
    // after), watches it in 40 sweeps 50 ms apart, then stops it.
    const char* start = c.capture ? "IKavraCaptureBuffer::Start(" : "IKavraBuffer::Play(";
    const char* status = "IKavraBuffer::GetStatus(";
    const char* stop = c.capture ? "IKavraCaptureBuffer::Stop(" : "IKavraBuffer::Stop(";
    std::vector<std::string> pacing, expected;
    for (const std::string& line : run.Only({kSetPositions, start, status, "Sleep(", stop})) {
        pacing.push_back(StartsWith(line, "Sleep(") ? line : line.substr(0, line.find('(') + 1));
    }
    const std::vector<std::string> sweeps = Repeated({"Sleep(50)"}, 40);
    for (const Pass& p : passes) {
        expected.push_back(kSetPositions);
        expected.push_back(start);
        if (p.flags & KAVRABCAPS_LOCDEFER) expected.push_back(status);
        expected.insert(expected.end(), sweeps.begin(), sweeps.end());
        expected.push_back(stop);
    }
    EXPECT_EQ(pacing, expected);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, NotifyCatalogue, testing::ValuesIn(kNotifyCases), RowName());

// ---- verdicts under the faults aimed at the cases ---------------------------------

std::string MissingLine(int index, DWORD offset) {
    char line[128];
    std::snprintf(line, sizeof line, "!!! Notification Event %d at offset 0x%08x is not signaled after 2000 ms", index,
                  offset);
    return line;
}

constexpr const char* kFirstKind = "FAIL: fDeferred = 0, f3D = 0, fStatic = 0";

struct FaultRow {
    const char* id;
    DWORD (*entry)();
    bool capture;
    const char* fault;
    bool outOfOrder;  // else: the last position in offset order is reported missing
};

const FaultRow kFaultRows[] = {
    {"80.1", Test_BufferMultiNotify, false, "notify_missing", false},
    {"80.2", Test_BufferRandomMultiNotify, false, "notify_missing", false},
    {"80.3", Test_BufferRandomSingleNotify, false, "notify_missing", false},
    {"80.4", Test_BufferNotifyHead, false, "notify_missing", false},
    {"80.5", Test_BufferNotifyEnd, false, "notify_missing", false},
    {"80.5", Test_BufferNotifyEnd, false, "notify_stop_missing", false},
    {"210.1", Test_CaptureBufferMultiNotify, true, "notify_missing", false},
    {"210.2", Test_CaptureBufferRandomMultiNotify, true, "notify_missing", false},
    {"210.3", Test_CaptureBufferRandomSingleNotify, true, "notify_missing", false},
    {"210.4", Test_CaptureBufferNotifyHead, true, "notify_missing", false},
    {"210.5", Test_CaptureBufferNotifyEnd, true, "notify_missing", false},
    {"210.5", Test_CaptureBufferNotifyEnd, true, "notify_stop_missing", false},
    {"80.1", Test_BufferMultiNotify, false, "notify_out_of_order", true},
    {"80.2", Test_BufferRandomMultiNotify, false, "notify_out_of_order", true},
    {"210.1", Test_CaptureBufferMultiNotify, true, "notify_out_of_order", true},
    {"210.2", Test_CaptureBufferRandomMultiNotify, true, "notify_out_of_order", true},
};

void PrintTo(const FaultRow& row, std::ostream* os) { *os << "case " << row.id << " with " << row.fault; }

class NotifyFault : public testing::TestWithParam<FaultRow> {};

TEST_P(NotifyFault, FailsWithTheFindingOfItsWatch) {
    const FaultRow& c = GetParam();
    const CaseRun run = RunCase(c.entry, c.fault, nullptr, kSeed);
    ExpectFails(run, TPR_FAIL);
    const std::vector<Pass> passes = Passes(run);
    ASSERT_FALSE(passes.empty());
    if (c.outOfOrder) {
        // Swapped events are all signalled, only in the wrong order.
        EXPECT_GE(CountStarting(run, kAbnormal), 1);
        EXPECT_EQ(CountStarting(run, kNotSignaled), 0);
    } else {
        // The first pass already finds it, and no pass or buffer kind runs after it.
        ASSERT_EQ(passes.size(), 1u);
        const Pass& p = passes[0];
        EXPECT_EQ(CountStarting(run, kNotSignaled), 1);
        EXPECT_TRUE(run.Logged(MissingLine(static_cast<int>(p.count) - 1, p.offsets.back())));
        EXPECT_EQ(CountStarting(run, kAbnormal), 0);
    }
    // Playback names the buffer kind that failed, after the engine's banner.
    if (!c.capture) {
        if (!c.outOfOrder) {
            EXPECT_EQ(run.log.back(), kFirstKind);
        }
        EXPECT_TRUE(StartsWith(run.log.back(), "FAIL: fDeferred = "));
        EXPECT_EQ(run.log[run.log.size() - 2], families::kFailBannerLine);
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, NotifyFault, testing::ValuesIn(kFaultRows),
                         [](const testing::TestParamInfo<FaultRow>& info) {
                             std::string name = families::CaseName(info.param.id) + "_" + info.param.fault;
                             return name;
                         });

// A refused call ends the case before any watch: no sweep runs, nothing is called
// after it, and everything is released.
struct RefusedRow {
    const char* name;
    DWORD (*entry)();
    const char* faults;
    const char* devices;
};

const RefusedRow kRefusedRows[] = {
    {"PlayRefused", Test_BufferNotifyHead, "play_fail=1", nullptr},
    {"NoCaptureDevice", Test_CaptureBufferNotifyHead, nullptr, "capture=0"},
};

class NotifyRefused : public testing::TestWithParam<RefusedRow> {};

TEST_P(NotifyRefused, FailsWithoutWatching) {
    const RefusedRow& c = GetParam();
    const CaseRun run = RunCase(c.entry, c.faults, c.devices, kSeed);
    ExpectFails(run, TPR_FAIL);
    EXPECT_EQ(run.Count("Sleep("), 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, NotifyRefused, testing::ValuesIn(kRefusedRows), RowName());

// 8-bit mono: blockAlign 1 gives two passes, and in pass 1 every position lies on its
// block boundary exactly (the shift is 0).
TEST(NotifyCapture, EightBitMonoRunsTwoPassesOnTheBoundaries) {
    // A seed whose first draw picks an 8-bit mono row of the 28 (every fourth row).
    DWORD seed = 1, next = 0;
    while (GetRandomDWORD(seed, 28, &next) % 4 != 0) ++seed;
    const CaseRun run = RunCase(Test_CaptureBufferMultiNotify, nullptr, nullptr, seed);
    ExpectPasses(run);
    const std::vector<Pass> passes = Passes(run);
    ASSERT_EQ(passes.size(), 2u);
    ASSERT_EQ(passes[1].blockAlign, 1u) << "the seed did not pick 8-bit mono";
    std::vector<DWORD> boundaries;
    for (DWORD k = 0; k < kMaxNotifyPositions; ++k) boundaries.push_back(passes[1].bytes * k / kMaxNotifyPositions);
    EXPECT_EQ(passes[1].offsets, boundaries);
}

}  // namespace
