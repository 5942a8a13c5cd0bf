/*
 * Implements the reference card on top of the shared Card engine. A render thread paced by
 * sys::Clock calls RenderTick, and each rendered block arrives through WriteOutput into a ring of
 * kTapFrames stereo frames. OutputEnd and ReadOutput first render up to the present themselves and
 * then read the ring under the card lock, so they see current output even when the thread has not
 * ticked yet. Caps start from fixed flags, and AdjustCaps then bends them according to the fault
 * policy in force.
 */
#include "kavra/reference/card.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "kavra/core/debug.h"
#include "kavra/core/timeline.h"
#include "kavra/reference/policy.h"
#include "kavra/reference/settings.h"
#include "sys/clock.h"
#include "sys/virtualclock.h"

namespace kavra::reference {
namespace {

// Ten clock milliseconds between ticks, but never busier than every 2 real ms:
// cursors come from the clock, so a slower tick only delays notifications a little.
std::uint32_t TickPeriodMs() { return sys::Clock::PeriodAtLeastReal(10, 2.0); }

}  // namespace

ReferenceCard::~ReferenceCard() {
    // The thread must be stopped and joined before the members go away, because Run uses this
    // object.
    if (thread_.joinable()) StopRenderer();
}

CardConfig ReferenceCard::LoadConfig() {
    Settings settings = LoadSettings();
    // The settings are read afresh on each call, and this card's entry is picked by its index.
    return ConfigWithFaults(settings.card[static_cast<std::size_t>(index_)]);
}

KAVRACAPS ReferenceCard::DeviceCaps() const {
    KAVRACAPS caps{};
    caps.dwFlags = KAVRACAPS_PRIMARYMONO | KAVRACAPS_PRIMARYSTEREO | KAVRACAPS_PRIMARY8BIT |
                   KAVRACAPS_PRIMARY16BIT | KAVRACAPS_CONTINUOUSRATE | KAVRACAPS_CERTIFIED |
                   KAVRACAPS_SECONDARYMONO | KAVRACAPS_SECONDARYSTEREO | KAVRACAPS_SECONDARY8BIT |
                   KAVRACAPS_SECONDARY16BIT;
    caps.dwMinSecondarySampleRate = KAVRABFREQUENCY_MIN;
    caps.dwMaxSecondarySampleRate = KAVRABFREQUENCY_MAX;
    return caps;
}

void ReferenceCard::AdjustCaps(KAVRACAPS& caps) const {
    // The session's faults are in the policy LoadConfig installed (none before a session).
    const auto* policy = dynamic_cast<const FaultPolicy*>(&Policy());
    if (policy == nullptr) return;
    const Faults& faults = policy->GetFaults();
    if (faults.emulated) caps.dwFlags |= KAVRACAPS_EMULDRIVER;
    if (faults.uncertified) caps.dwFlags &= ~DWORD{KAVRACAPS_CERTIFIED};
    if (faults.capsFreeOverMax) {
        // Each +1 puts the free count one above its maximum; for example, a maximum of 32 reports
        // 33 free.
        caps.dwFreeHwMixingAllBuffers = caps.dwMaxHwMixingAllBuffers + 1;
        caps.dwFreeHw3DAllBuffers = caps.dwMaxHw3DAllBuffers + 1;
    }
    switch (faults.capsInconsistent) {
        case CapsInconsistency::None: break;
        case CapsInconsistency::Free3DStatic: caps.dwFreeHw3DStaticBuffers = caps.dwMaxHw3DStaticBuffers + 1; break;
        case CapsInconsistency::Free3DStreaming:
            caps.dwFreeHw3DStreamingBuffers = caps.dwMaxHw3DStreamingBuffers + 1;
            break;
        case CapsInconsistency::FreeMemory: caps.dwFreeHwMemBytes = caps.dwTotalHwMemBytes + 1; break;
        case CapsInconsistency::FreeMixingAll: caps.dwFreeHwMixingAllBuffers = caps.dwMaxHwMixingAllBuffers + 1; break;
        case CapsInconsistency::FreeMixingStatic:
            caps.dwFreeHwMixingStaticBuffers = caps.dwMaxHwMixingStaticBuffers + 1;
            break;
        case CapsInconsistency::FreeMixingStreaming:
            caps.dwFreeHwMixingStreamingBuffers = caps.dwMaxHwMixingStreamingBuffers + 1;
            break;
        case CapsInconsistency::SampleRates:
            // After the swap the minimum rate is higher than the maximum.
            std::swap(caps.dwMinSecondarySampleRate, caps.dwMaxSecondarySampleRate);
            break;
        case CapsInconsistency::ContiguousMemory: caps.dwMaxContigFreeHwMemBytes = caps.dwFreeHwMemBytes + 1; break;
        case CapsInconsistency::MemoryUnits:
            // Shifting by 20 divides by 1048576, so 4194304 bytes reads back as 4.
            caps.dwTotalHwMemBytes >>= 20;
            caps.dwFreeHwMemBytes >>= 20;
            caps.dwMaxContigFreeHwMemBytes >>= 20;
            break;
    }
    // This runs last, so it overrides capsFreeOverMax and any free-count inconsistency set above.
    // All three mixing counts become the all-buffers mixing maximum, and all three 3D counts
    // become the all-buffers 3D maximum.
    if (faults.capsFreeNeverDrops) {
        caps.dwFreeHwMixingAllBuffers = caps.dwFreeHwMixingStaticBuffers = caps.dwFreeHwMixingStreamingBuffers =
            caps.dwMaxHwMixingAllBuffers;
        caps.dwFreeHw3DAllBuffers = caps.dwFreeHw3DStaticBuffers = caps.dwFreeHw3DStreamingBuffers =
            caps.dwMaxHw3DAllBuffers;
    }
}

std::uint64_t ReferenceCard::Present() { return DeviceFrameAt(sys::Clock::Microseconds()); }

void ReferenceCard::StartRenderer() {
    // quit_ and both events are cleared before the start, so signals left by an earlier
    // StopRenderer cannot end the new thread at once.
    quit_ = false;
    wake_.Reset();
    stop_.Reset();
    // The render thread takes part in the virtual clock: time waits for its ticks.
    thread_ = sys::StartTakingPart("reference renderer", [this] { Run(); });
}

void ReferenceCard::StopRenderer() {
    // quit_ is set before the events, so the woken thread sees it. Both events are set because the
    // thread may be waiting on either one.
    quit_ = true;
    stop_.Set();
    wake_.Set();
    if (thread_.joinable()) thread_.join();
}

void ReferenceCard::WakeRenderer() { wake_.Set(); }

void ReferenceCard::Run() {
    const std::uint32_t period = TickPeriodMs();
    for (;;) {
        if (IsActive()) {
            // While the card is active, stop_ serves as a timed wait of one period. Being
            // manual-reset, it stays set after StopRenderer until the next StartRenderer.
            stop_.Wait(period);
            wake_.Reset();  // it plays already
        } else {
            // Nothing plays: sleep until something starts, so an idle card costs nothing.
            wake_.Wait(sys::kInfinite);
        }
        if (quit_) return;
        // A failed tick is logged at level 1 and the loop carries on, so one exception does not
        // end the thread.
        try {
            RenderTick();
        } catch (...) {
            Dpf(1, "render tick failed");
        }
    }
}

void ReferenceCard::WriteOutput(std::uint64_t first, const float* stereo, std::uint32_t count) {
    // A jump (the card was silent) leaves silence behind it.
    if (first > tapEnd_) {
        std::uint64_t gap = std::min<std::uint64_t>(first - tapEnd_, kTapFrames);
        for (std::uint64_t f = first - gap; f < first; ++f) {
            std::size_t slot = static_cast<std::size_t>(f % kTapFrames);
            tap_[2 * slot] = tap_[2 * slot + 1] = 0.0f;
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t slot = static_cast<std::size_t>((first + i) % kTapFrames);
        tap_[2 * slot] = stereo[2 * i];
        tap_[2 * slot + 1] = stereo[2 * i + 1];
    }
    // Taking the max keeps tapEnd_ from moving backwards when a block rewrites earlier frames.
    tapEnd_ = std::max(tapEnd_, first + count);
}

std::uint64_t ReferenceCard::OutputEnd() {
    // Rendering up to the present before the lock is taken makes the end include output the thread
    // has not produced yet.
    RenderTick();
    std::lock_guard<std::mutex> lock(Mutex());
    // A silent card jumps ahead without writing; the silence counts as output.
    return std::max(tapEnd_, FinishedFrames());
}

std::uint32_t ReferenceCard::ReadOutput(std::uint64_t first, std::uint32_t count, float* out) {
    RenderTick();
    std::lock_guard<std::mutex> lock(Mutex());
    std::uint32_t present = 0;
    // FinishedFrames can be past tapEnd_ when the card skipped ahead without writing.
    const std::uint64_t end = std::max(tapEnd_, FinishedFrames());
    // The ring keeps only the last kTapFrames frames; for example, an end of kTapFrames + 100
    // gives an oldest frame of 100.
    const std::uint64_t oldest = end > kTapFrames ? end - kTapFrames : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t frame = first + i;
        out[2 * i] = out[2 * i + 1] = 0.0f;
        if (frame < oldest || frame >= end) continue;
        ++present;
        // Frames in the range from tapEnd_ to end count as present but read as zero.
        if (frame >= tapEnd_) continue;  // silence the card skipped over
        std::size_t slot = static_cast<std::size_t>(frame % kTapFrames);
        out[2 * i] = tap_[2 * slot];
        out[2 * i + 1] = tap_[2 * slot + 1];
    }
    return present;
}

}  // namespace kavra::reference
