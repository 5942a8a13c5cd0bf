// Position notifications signalled from the render clock.
#include <algorithm>
#include <memory>
#include <vector>

#include "support.h"
#include "sys/clock.h"
#include "sys/event.h"

namespace {

using kt::Pcm;
using kt::Positions;
using sys::Event;
using sys::WaitResult;

kt::Ref<IKavraNotify> NotifyOf(IKavraBuffer* buffer) { return kt::Query<IKavraNotify>(buffer, IID_IKavraNotify); }

TEST(Notify, PositionsAreSignalledInOffsetOrderAndTheStopOffsetLast) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 8000, 8);  // 8000 bytes = one second
    auto buffer = kt::Secondary(kavra.get(), KAVRABCAPS_CTRLPOSITIONNOTIFY, f, 8000);
    auto notify = NotifyOf(buffer.get());
    Positions p;
    for (DWORD offset : {6000u, 1000u, KAVRABPN_OFFSETSTOP, 3001u, 0u, 7999u}) p.Add(offset);
    ASSERT_EQ(notify->SetNotificationPositions(static_cast<DWORD>(p.list.size()), p.list.data()), KAVRA_OK);
    // Offset order: 0 (index 4), 1000 (1), 3001 (3), 6000 (0), 7999 (5), then stop (2).
    const std::size_t order[] = {4, 1, 3, 0, 5, 2};
    ASSERT_EQ(buffer->Play(0, 0, 0), KAVRA_OK);
    // Whenever we look, the signalled events are a prefix of that order.
    for (int poll = 0; poll < 300; ++poll) {
        bool gap = false;
        for (std::size_t i : order) {
            bool signalled = p.Signalled(i);
            EXPECT_FALSE(signalled && gap) << "event " << i << " before an earlier offset";
            gap = gap || !signalled;
        }
        if (!gap) break;
        kt::Wait(10);
    }
    for (std::size_t i = 0; i < p.events.size(); ++i) EXPECT_TRUE(p.Signalled(i)) << i;
    EXPECT_FALSE(kt::Status(buffer.get()) & KAVRABSTATUS_PLAYING);
}

TEST(Notify, StopSignalsOnlyTheStopOffsetAndLoopsSignalEveryLap) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(2, 16000, 16);
    const DWORD size = f.nAvgBytesPerSec / 2;  // half a second
    auto buffer = kt::Secondary(kavra.get(), KAVRABCAPS_CTRLPOSITIONNOTIFY, f, size);
    auto notify = NotifyOf(buffer.get());
    Positions p;
    p.Add(size / 2 + 1);  // not block-aligned
    p.Add(KAVRABPN_OFFSETSTOP);
    ASSERT_EQ(notify->SetNotificationPositions(2, p.list.data()), KAVRA_OK);
    ASSERT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    for (int lap = 0; lap < 2; ++lap) {
        EXPECT_EQ(p.events[0]->Wait(2000), WaitResult::Signaled) << "lap " << lap;
        p.events[0]->Reset();
    }
    EXPECT_FALSE(p.Signalled(1));
    // Positions cannot change while the buffer plays.
    EXPECT_EQ(notify->SetNotificationPositions(1, p.list.data()), KAVRAERR_INVALIDCALL);
    ASSERT_EQ(buffer->SetCurrentPosition(0), KAVRA_OK);
    ASSERT_EQ(buffer->Stop(), KAVRA_OK);
    EXPECT_TRUE(p.Signalled(1));
    // Stopping a stopped buffer signals nothing.
    p.events[1]->Reset();
    ASSERT_EQ(buffer->Stop(), KAVRA_OK);
    EXPECT_FALSE(p.Signalled(1));
}

TEST(Notify, OnlyTheCountGivenIsReadAndAnEmptyListClears) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 8000, 8);
    auto buffer = kt::Secondary(kavra.get(), KAVRABCAPS_CTRLPOSITIONNOTIFY, f, 800);
    auto notify = NotifyOf(buffer.get());
    Positions p;
    p.Add(KAVRABPN_OFFSETSTOP);
    p.Add(KAVRABPN_OFFSETSTOP);
    p.list[1].dwOffset = 5000;  // past the end, but beyond the count given
    ASSERT_EQ(notify->SetNotificationPositions(1, p.list.data()), KAVRA_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), KAVRA_OK);
    EXPECT_EQ(p.events[0]->Wait(2000), WaitResult::Signaled);
    p.events[0]->Reset();
    ASSERT_EQ(notify->SetNotificationPositions(0, nullptr), KAVRA_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), KAVRA_OK);
    kt::Wait(200);
    EXPECT_FALSE(kt::Status(buffer.get()) & KAVRABSTATUS_PLAYING);
    EXPECT_FALSE(p.Signalled(0));
}

TEST(Notify, ARegisteredEventOutlivesItsCreatorsReference) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 8000, 8);
    auto buffer = kt::Secondary(kavra.get(), KAVRABCAPS_CTRLPOSITIONNOTIFY, f, 800);
    auto notify = NotifyOf(buffer.get());
    std::weak_ptr<Event> watch;
    {
        Positions p;
        p.Add(0);
        p.Add(KAVRABPN_OFFSETSTOP);
        ASSERT_EQ(notify->SetNotificationPositions(2, p.list.data()), KAVRA_OK);
        watch = p.events[1];
        // An event the caller owns outright cannot be kept, so it is refused.
        Event owned(Event::ResetMode::Manual);
        KAVRABPOSITIONNOTIFY unshared{0, &owned};
        EXPECT_EQ(notify->SetNotificationPositions(1, &unshared), KAVRAERR_INVALIDPARAM);
    }
    ASSERT_EQ(buffer->Play(0, 0, 0), KAVRA_OK);
    auto stop = watch.lock();
    ASSERT_NE(stop, nullptr);
    // The 100 ms sound ends and the render thread signals the stop position; on a
    // loaded machine it may come late, so the wait is long but bounded.
    EXPECT_EQ(stop->Wait(5000), WaitResult::Signaled);
    stop.reset();
    notify.reset();
    buffer.reset();
    // The render thread may still hold the event it has just signalled for a moment.
    for (int i = 0; i < 1000 && !watch.expired(); ++i) sys::Clock::Sleep(1);
    EXPECT_TRUE(watch.expired());
}

TEST(Notify, TheInterfaceNeedsThePositionNotifyControl) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 8000, 8);
    auto buffer = kt::Secondary(kavra.get(), 0, f, 800);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(buffer->QueryInterface(IID_IKavraNotify, &out), KAVRAERR_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
