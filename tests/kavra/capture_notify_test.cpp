// Position notifications of capture buffers, signalled as the capture cursor passes.
#include <memory>
#include <vector>

#include "capture_support.h"
#include "sys/event.h"

namespace {

using kt::Pcm;
using kt::Positions;
using sys::Event;
using sys::WaitResult;

// Tests position notifications of capture buffers, reached through the IKavraNotify interface that
// NotifyOf queries. The tests cover a single pass that signals its offsets in ascending order and
// then the stop, a looping run that signals on every lap and signals the stop only on Stop, and
// the range checks on the position list.
kt::Ref<IKavraNotify> NotifyOf(IKavraCaptureBuffer* buffer) {
    return kt::Query<IKavraNotify>(buffer, IID_IKavraNotify);
}

TEST(CaptureNotify, ASinglePassSignalsItsPositionsInOrderThenTheStop) {
    auto capture = kt::OpenCapture();
    const tWAVEFORMATEX f = Pcm(1, 8000, 8);  // 8000 bytes = one second
    auto buffer = kt::CaptureBufferOf(capture.get(), f, 8000);
    auto notify = NotifyOf(buffer.get());
    Positions p;
    for (DWORD offset : {6000u, KAVRABPN_OFFSETSTOP, 1000u, 0u, 7999u}) p.Add(offset);
    ASSERT_EQ(notify->SetNotificationPositions(static_cast<DWORD>(p.list.size()), p.list.data()), KAVRA_OK);
    // Indices of the offsets in ascending order: 0 (index 3), 1000 (2), 6000 (0), 7999 (4), then
    // the stop (1).
    const std::size_t order[] = {3, 2, 0, 4, 1};
    ASSERT_EQ(buffer->Start(0), KAVRA_OK);
    // Nobody calls the buffer while it runs: the events come on their own, a prefix at a time.
    bool all = false;
    for (int poll = 0; poll < 300 && !all; ++poll) {
        // gap turns true at the first unsignalled event in offset order, and any signalled event
        // after it fails the check.
        bool gap = false;
        for (std::size_t i : order) {
            const bool signalled = p.Signalled(i);
            EXPECT_FALSE(signalled && gap) << "event " << i << " before an earlier offset";
            gap = gap || !signalled;
        }
        all = !gap;
        // Waits up to 10 ms on the stop event, so the loop wakes as soon as the pass ends; 300
        // polls bound the wait to about 3 s.
        if (!all) p.events[order[4]]->Wait(10);
    }
    EXPECT_TRUE(all);
    EXPECT_EQ(kt::CaptureStatus(buffer.get()), 0u);
}

TEST(CaptureNotify, LoopingSignalsEveryLapAndStopOnlyTheStopOffset) {
    auto capture = kt::OpenCapture();
    const tWAVEFORMATEX f = Pcm(2, 16000, 16);
    const DWORD size = f.nAvgBytesPerSec / 4;  // a quarter of a second
    auto buffer = kt::CaptureBufferOf(capture.get(), f, size);
    auto notify = NotifyOf(buffer.get());
    Positions p;
    p.Add(size / 2);
    p.Add(KAVRABPN_OFFSETSTOP);
    ASSERT_EQ(notify->SetNotificationPositions(2, p.list.data()), KAVRA_OK);
    ASSERT_EQ(buffer->Start(KAVRACBSTART_LOOPING), KAVRA_OK);
    for (int lap = 0; lap < 3; ++lap) {
        EXPECT_EQ(p.events[0]->Wait(2000), WaitResult::Signaled) << "lap " << lap;
        // Resetting makes the next Wait block until the next lap's signal instead of returning on
        // this one.
        p.events[0]->Reset();
    }
    EXPECT_FALSE(p.Signalled(1));
    // Setting positions while the buffer runs is refused.
    EXPECT_EQ(notify->SetNotificationPositions(2, p.list.data()), KAVRAERR_INVALIDCALL);
    ASSERT_EQ(buffer->Stop(), KAVRA_OK);
    EXPECT_TRUE(p.Signalled(1));
}

TEST(CaptureNotify, PositionsOutsideTheBufferAreRefused) {
    auto capture = kt::OpenCapture();
    const tWAVEFORMATEX f = Pcm(1, 8000, 8);
    auto buffer = kt::CaptureBufferOf(capture.get(), f, 800);
    auto notify = NotifyOf(buffer.get());
    Positions p;
    p.Add(800);
    // 800 equals the buffer size, one past the last valid offset, 799.
    EXPECT_EQ(notify->SetNotificationPositions(1, p.list.data()), KAVRAERR_INVALIDPARAM);
    EXPECT_EQ(notify->SetNotificationPositions(1, nullptr), KAVRAERR_INVALIDPARAM);
    // A null list is refused with a count of 1, but accepted with a count of 0.
    EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), KAVRA_OK);
}

}  // namespace
