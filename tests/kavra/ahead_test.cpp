// The card engine on a device that takes its output ahead of time: a fake card
// whose present and render-ahead the test sets, no thread. What a caller reads
// must be the state at the present, not at the frame the mixer has reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kavra/core/card.h"
#include "kavra/core/device.h"
#include "kavra/core/format.h"
#include "sys/event.h"

namespace {

using namespace kavra;

constexpr std::uint64_t kAhead = 4800;  // 100 ms: the mixer runs this far beyond the present

class FakeCard final : public Card {
public:
    std::uint64_t present = 0;
    std::uint64_t ahead = kAhead;
    std::uint64_t written = 0;  // frames handed to the output, which must arrive unbroken
    bool gap = false;
    bool rewinds = false;        // gives back what it holds beyond present + keep
    std::uint64_t keep = 0;
    std::vector<float> left;     // the output's left channel by device frame

    std::uint64_t Present() override { return present; }
    std::uint64_t Ahead() override { return ahead; }

protected:
    CardConfig LoadConfig() override { return CardConfig{}; }
    KAVRACAPS DeviceCaps() const override {
        KAVRACAPS caps{};
        caps.dwFlags = KAVRACAPS_PRIMARYSTEREO | KAVRACAPS_PRIMARY16BIT | KAVRACAPS_SECONDARYMONO |
                       KAVRACAPS_SECONDARY16BIT;
        caps.dwMinSecondarySampleRate = KAVRABFREQUENCY_MIN;
        caps.dwMaxSecondarySampleRate = KAVRABFREQUENCY_MAX;
        return caps;
    }
    void StartRenderer() override {}
    void StopRenderer() override {}
    void WakeRenderer() override {}
    void WriteOutput(std::uint64_t first, const float* stereo, std::uint32_t count) override {
        if (first != written) gap = true;
        written = first + count;
        if (left.size() < written) left.resize(written);
        for (std::uint32_t i = 0; i < count; ++i) left[first + i] = stereo[2 * i];
    }
    std::uint64_t TakeBack(std::uint64_t frames) override {
        if (!rewinds || written <= present + keep) return 0;
        const std::uint64_t taken = std::min(frames, written - (present + keep));
        written -= taken;
        return taken;
    }
};

struct Session {
    std::shared_ptr<FakeCard> card = std::make_shared<FakeCard>();
    IKavra* device = nullptr;
    IKavraBuffer* buffer = nullptr;

    // A mono 16-bit buffer at the mix rate: one frame per device frame, two bytes each.
    Session(std::uint32_t frames, DWORD flags, std::uint64_t ahead = kAhead) {
        card->ahead = ahead;
        EXPECT_EQ(Device::Create(card, &device), KAVRA_OK);
        tWAVEFORMATEX format = MakePcmFormat(1, kMixRate, 16);
        KAVRABUFFERDESC desc{};
        desc.dwSize = KAVRABUFFERDESC_SIZE;
        desc.dwFlags = flags | KAVRABCAPS_LOCSOFTWARE;
        desc.dwBufferBytes = frames * 2;
        desc.lpwfxFormat = &format;
        if (device != nullptr) {
            EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), KAVRA_OK);
        }
    }
    ~Session() {
        if (buffer != nullptr) buffer->Release();
        if (device != nullptr) device->Release();
        EXPECT_FALSE(card->gap) << "the output skipped or repeated frames";
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    DWORD PlayFrame(std::uint64_t present) {
        card->present = present;
        DWORD play = 0;
        EXPECT_EQ(buffer->GetCurrentPosition(&play, nullptr), KAVRA_OK);
        return play / 2;
    }
    DWORD WriteFrame(std::uint64_t present) {
        card->present = present;
        DWORD play = 0, write = 0;
        EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), KAVRA_OK);
        return write / 2;
    }
    DWORD StatusAt(std::uint64_t present) {
        card->present = present;
        DWORD status = 0;
        EXPECT_EQ(buffer->GetStatus(&status), KAVRA_OK);
        return status;
    }
    void Notify(const std::vector<std::pair<DWORD, sys::Event*>>& at) {
        IKavraNotify* notify = nullptr;
        ASSERT_EQ(buffer->QueryInterface(IID_IKavraNotify, reinterpret_cast<void**>(&notify)), KAVRA_OK);
        std::vector<KAVRABPOSITIONNOTIFY> positions;
        for (const auto& [offset, event] : at) positions.push_back({offset, event});
        EXPECT_EQ(notify->SetNotificationPositions(static_cast<DWORD>(positions.size()), positions.data()), KAVRA_OK);
        notify->Release();
    }
};

bool IsSet(const std::shared_ptr<sys::Event>& event) { return event->Wait(0) == sys::WaitResult::Signaled; }

std::shared_ptr<sys::Event> ManualEvent() { return sys::Event::Create(sys::Event::ResetMode::Manual); }

// The mixer reaches frame present + 4800. A start at present 0 is heard from
// frame 4800 on, where its first mixed frame plays.
TEST(RenderAhead, CursorsAreReadAtThePresentNotAtTheMixedFrame) {
    Session s(48000, KAVRABCAPS_CTRLFREQUENCY);
    ASSERT_NE(s.buffer, nullptr);
    s.card->present = 0;
    ASSERT_EQ(s.buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    EXPECT_EQ(s.StatusAt(1000), DWORD{KAVRABSTATUS_PLAYING | KAVRABSTATUS_LOOPING});
    EXPECT_EQ(s.PlayFrame(1000), 0u) << "nothing of the buffer has been heard yet";
    EXPECT_EQ(s.PlayFrame(5800), 1000u);
    // The write cursor is where the mixer stands, one frame on for its interpolation.
    EXPECT_EQ(s.WriteFrame(5800), 5801u);
    // A new rate is heard from the mixer's frame (10600) on: 2000 frames at half speed.
    ASSERT_EQ(s.buffer->SetFrequency(kMixRate / 2), KAVRA_OK);
    EXPECT_EQ(s.PlayFrame(10600), 5800u);
    EXPECT_EQ(s.PlayFrame(12600), 6800u);
    // A stop keeps what was heard, however far the mixer had gone.
    ASSERT_EQ(s.buffer->Stop(), KAVRA_OK);
    EXPECT_EQ(s.PlayFrame(20000), 6800u);
    EXPECT_EQ(s.StatusAt(20000), 0u);
    // Played again it resumes from there, heard once the mixer's next frame plays.
    ASSERT_EQ(s.buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    EXPECT_EQ(s.PlayFrame(24800), 6800u);
    EXPECT_EQ(s.PlayFrame(25800), 7300u);  // still at half speed
}

TEST(RenderAhead, PositionSignalsComeOnlyOnceThePresentPassesThemInOrder) {
    Session s(9600, KAVRABCAPS_CTRLPOSITIONNOTIFY);
    ASSERT_NE(s.buffer, nullptr);
    auto first = ManualEvent(), second = ManualEvent(), stop = ManualEvent();
    s.Notify({{2 * 3000, second.get()}, {2 * 1000, first.get()}, {KAVRABPN_OFFSETSTOP, stop.get()}});
    s.card->present = 0;
    ASSERT_EQ(s.buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    // Heard from 4800: offset 1000 plays at 5800, offset 3000 at 7800. By present
    // 5000 the mixer has passed both.
    s.StatusAt(5000);
    EXPECT_FALSE(IsSet(first));
    EXPECT_FALSE(IsSet(second));
    // A signal is due at the end of the piece it was mixed in: at most 5 ms late.
    s.StatusAt(5800 + Card::kAheadPieceFrames);
    EXPECT_TRUE(IsSet(first));
    EXPECT_FALSE(IsSet(second));
    s.StatusAt(7800 + Card::kAheadPieceFrames);
    EXPECT_TRUE(IsSet(second));
    EXPECT_FALSE(IsSet(stop));
    // Stopped before the next lap's offsets are heard: they never come, the stop does at once.
    first->Reset();
    // The next lap's offset 1000 plays at 15400; by present 12000 the mixer has passed it.
    s.card->present = 12000;
    ASSERT_EQ(s.buffer->Stop(), KAVRA_OK);
    EXPECT_TRUE(IsSet(stop));
    s.StatusAt(40000);
    EXPECT_FALSE(IsSet(first)) << "a position the device never played was signalled";
}

// A one-shot of 2400 frames started at present 0 ends, as heard, at 7200; the
// mixer gets there at present 2400.
TEST(RenderAhead, AOneShotPlaysUntilThePresentReachesItsEnd) {
    Session s(2400, KAVRABCAPS_CTRLPOSITIONNOTIFY);
    ASSERT_NE(s.buffer, nullptr);
    auto stop = ManualEvent();
    s.Notify({{KAVRABPN_OFFSETSTOP, stop.get()}});
    s.card->present = 0;
    ASSERT_EQ(s.buffer->Play(0, 0, 0), KAVRA_OK);
    EXPECT_EQ(s.StatusAt(6000), DWORD{KAVRABSTATUS_PLAYING});
    EXPECT_EQ(s.PlayFrame(6000), 1200u);
    EXPECT_FALSE(IsSet(stop));
    EXPECT_EQ(s.StatusAt(7199), DWORD{KAVRABSTATUS_PLAYING});
    EXPECT_EQ(s.StatusAt(7200), 0u);
    EXPECT_EQ(s.PlayFrame(7200), 2400u) << "a one-shot reports its cursor at the end";
    EXPECT_TRUE(IsSet(stop));
}

// Without render-ahead the same card reads the mixer's own state: the start is
// heard at once and a one-shot ends when the mixer reaches its end.
TEST(RenderAhead, WithoutItTheStateIsThePresents) {
    Session s(2400, 0, 0);
    ASSERT_NE(s.buffer, nullptr);
    s.card->present = 0;
    ASSERT_EQ(s.buffer->Play(0, 0, 0), KAVRA_OK);
    EXPECT_EQ(s.PlayFrame(1000), 1000u);
    EXPECT_EQ(s.StatusAt(2400), 0u);
}

// However far ahead the device asks for the mix, call by call, and however the
// renderer's ticks fall, a resampled buffer's cursor is its rate times the time heard.
TEST(RenderAhead, AResampledCursorFollowsThePresentWhateverTheAheadAndTicks) {
    auto card = std::make_shared<FakeCard>();
    IKavra* device = nullptr;
    ASSERT_EQ(Device::Create(card, &device), KAVRA_OK);
    tWAVEFORMATEX format = MakePcmFormat(1, 22050, 16);
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwFlags = KAVRABCAPS_LOCSOFTWARE;
    desc.dwBufferBytes = 4 * 22050 * 2;
    desc.lpwfxFormat = &format;
    IKavraBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), KAVRA_OK);
    ASSERT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);  // heard from kAhead on
    std::uint64_t present = 0;
    for (int i = 0; i < 400; ++i) {
        present += 97 + static_cast<std::uint64_t>(i * 37 % 500);
        card->present = present;
        card->ahead = 3000 + static_cast<std::uint64_t>(i * 13 % 7000);
        if (i % 10 == 0) card->RenderTick();
        DWORD play = 0;
        ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), KAVRA_OK);
        const double heard = present > kAhead ? static_cast<double>(present - kAhead) : 0.0;
        const double expected = std::fmod(heard * 22050.0 / kMixRate, 4 * 22050.0);
        ASSERT_NEAR(play / 2, expected, 1.0) << "at present " << present;
    }
    buffer->Release();
    device->Release();
    EXPECT_FALSE(card->gap);
}

// A device that gives back what it has not played: a buffer started while
// another plays is mixed into those frames and heard from the first one given
// back, the other buffer's sound kept in them, its signals in time order.
TEST(RenderAhead, AStartIsMixedIntoTheFramesTheDeviceGivesBack) {
    auto card = std::make_shared<FakeCard>();
    card->rewinds = true;
    card->keep = 480;
    IKavra* device = nullptr;
    ASSERT_EQ(Device::Create(card, &device), KAVRA_OK);
    const auto create = [&](std::int16_t level) {
        tWAVEFORMATEX format = MakePcmFormat(1, kMixRate, 16);
        KAVRABUFFERDESC desc{};
        desc.dwSize = KAVRABUFFERDESC_SIZE;
        desc.dwFlags = KAVRABCAPS_CTRLPOSITIONNOTIFY | KAVRABCAPS_LOCSOFTWARE;
        desc.dwBufferBytes = 48000 * 2;
        desc.lpwfxFormat = &format;
        IKavraBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), KAVRA_OK);
        void* data = nullptr;
        DWORD bytes = 0;
        EXPECT_EQ(buffer->Lock(0, desc.dwBufferBytes, &data, &bytes, nullptr, nullptr, 0), KAVRA_OK);
        std::fill_n(static_cast<std::int16_t*>(data), bytes / 2, level);
        EXPECT_EQ(buffer->Unlock(data, bytes, nullptr, 0), KAVRA_OK);
        return buffer;
    };
    const auto notify = [](IKavraBuffer* buffer, DWORD frame, sys::Event* event) {
        IKavraNotify* notify = nullptr;
        ASSERT_EQ(buffer->QueryInterface(IID_IKavraNotify, reinterpret_cast<void**>(&notify)), KAVRA_OK);
        KAVRABPOSITIONNOTIFY position{2 * frame, event};
        EXPECT_EQ(notify->SetNotificationPositions(1, &position), KAVRA_OK);
        notify->Release();
    };
    IKavraBuffer* first = create(8192);    // 0.25
    IKavraBuffer* second = create(16384);  // 0.5
    auto firstSignal = ManualEvent(), secondSignal = ManualEvent();
    notify(first, 800, firstSignal.get());
    notify(second, 1000, secondSignal.get());
    // Nothing written yet: the first start is heard after the mixed 4800 frames.
    card->present = 0;
    ASSERT_EQ(first->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    card->present = 1000;
    card->RenderTick();
    ASSERT_EQ(card->written, 5800u);
    // Written up to 5800; the device gives back all but present + keep.
    ASSERT_EQ(second->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    DWORD play = 0;
    card->present = 1580;
    ASSERT_EQ(second->GetCurrentPosition(&play, nullptr), KAVRA_OK);
    EXPECT_EQ(play / 2, 100u) << "the start waited for what had been written";
    // The second buffer's offset 1000 is heard at 2480; the first's 800 at 5600, mixed
    // (and its signal queued) before the second started.
    card->present = 2480 + Card::kAheadPieceFrames;
    DWORD status = 0;
    ASSERT_EQ(second->GetStatus(&status), KAVRA_OK);
    EXPECT_TRUE(IsSet(secondSignal));
    EXPECT_FALSE(IsSet(firstSignal));
    card->RenderTick();
    EXPECT_FALSE(card->gap);
    ASSERT_GE(card->left.size(), 6000u);
    EXPECT_FLOAT_EQ(card->left[1479], 0.0f);
    EXPECT_NEAR(card->left[1480], 0.5f, 1e-3);
    EXPECT_NEAR(card->left[4799], 0.5f, 1e-3);
    EXPECT_NEAR(card->left[4800], 0.75f, 1e-3) << "the first buffer's sound was lost from the frames given back";
    EXPECT_NEAR(card->left[5900], 0.75f, 1e-3);
    card->present = 5600 + Card::kAheadPieceFrames;
    ASSERT_EQ(first->GetStatus(&status), KAVRA_OK);
    EXPECT_TRUE(IsSet(firstSignal));
    first->Release();
    second->Release();
    device->Release();
}

}  // namespace
