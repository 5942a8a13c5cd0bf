#pragma once
// The reference sound card: the card engine driven by a render thread on
// sys::Clock, with its output kept in a tap for the loopback path and for tests.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "kavra/core/card.h"
#include "kavra/reference/mixer.h"
#include "sys/event.h"

namespace kavra::reference {

class ReferenceCard final : public Card {
public:
    static constexpr std::uint32_t kTapFrames = 1u << 19;  // about 11 s of output

    explicit ReferenceCard(int index) : index_(index), tap_(2 * std::size_t{kTapFrames}, 0.0f) {}
    ~ReferenceCard() override;

    int Index() const { return index_; }
    // Any thread. The card's mixer; its levels outlive device sessions, as a real card's do.
    MixerModel& Mixer() { return mixer_; }

    // Any thread. The device frame the clock has reached: the card's present.
    std::uint64_t Present() override;

    // Any thread. The output up to now, rendered on demand.
    // End of what has been rendered, in device frames (kMixRate per second).
    std::uint64_t OutputEnd();
    // Copies stereo frames [first, first + count) into out; frames older than the
    // tap holds or not rendered yet read as silence. Returns the frames that were there.
    std::uint32_t ReadOutput(std::uint64_t first, std::uint32_t count, float* out);

protected:
    CardConfig LoadConfig() override;
    KAVRACAPS DeviceCaps() const override;
    void AdjustCaps(KAVRACAPS& caps) const override;
    void StartRenderer() override;
    void StopRenderer() override;
    void WakeRenderer() override;
    void WriteOutput(std::uint64_t first, const float* stereo, std::uint32_t count) override;

private:
    void Run();  // render thread

    const int index_;
    MixerModel mixer_;
    std::thread thread_;
    // Waits on the clock, so that the virtual clock knows the thread waits.
    sys::Event wake_{sys::Event::ResetMode::Auto};  // something may have started, or quit
    sys::Event stop_{sys::Event::ResetMode::Manual};
    std::atomic<bool> quit_{false};
    std::vector<float> tap_;     // card lock
    std::uint64_t tapEnd_ = 0;   // card lock
};

}  // namespace kavra::reference
