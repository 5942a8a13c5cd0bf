// Card engine: placing buffers on voices, starting and stopping them, and what
// their cursors and status report.
#include <algorithm>
#include <cmath>

#include "kavra/core/card.h"
#include "kavra/core/debug.h"
#include "kavra/core/gains.h"
#include "kavra/core/timeline.h"

namespace kavra {
namespace {

// Card memory is charged in whole granules of this many bytes (see ChargeMemory).
constexpr std::uint32_t kMemoryGranule = 64;

}  // namespace

// Copies only the fields whose bit is set in mask. Both cone angles move together under one bit.
void ApplyFields(SourceParams& to, const SourceParams& from, std::uint32_t mask) {
    if (mask & kSourcePosition) to.position = from.position;
    if (mask & kSourceVelocity) to.velocity = from.velocity;
    if (mask & kSourceConeAngles) {
        to.insideConeAngle = from.insideConeAngle;
        to.outsideConeAngle = from.outsideConeAngle;
    }
    if (mask & kSourceConeOrientation) to.coneOrientation = from.coneOrientation;
    if (mask & kSourceConeOutsideVolume) to.coneOutsideVolume = from.coneOutsideVolume;
    if (mask & kSourceMinDistance) to.minDistance = from.minDistance;
    if (mask & kSourceMaxDistance) to.maxDistance = from.maxDistance;
    if (mask & kSourceMode) to.mode = from.mode;
}

// Front and top change together under the orientation bit, so a partial orientation is never
// copied.
void ApplyFields(ListenerParams& to, const ListenerParams& from, std::uint32_t mask) {
    if (mask & kListenerPosition) to.position = from.position;
    if (mask & kListenerVelocity) to.velocity = from.velocity;
    if (mask & kListenerOrientation) {
        to.front = from.front;
        to.top = from.top;
    }
    if (mask & kListenerDistanceFactor) to.distanceFactor = from.distanceFactor;
    if (mask & kListenerRolloffFactor) to.rolloffFactor = from.rolloffFactor;
    if (mask & kListenerDopplerFactor) to.dopplerFactor = from.dopplerFactor;
}

// Asks with the number of buffers alive now. Nothing is counted here; Attach raises liveBuffers_
// only once the buffer is placed.
const char* Card::CountCreation() { return policy_->Admit(Call::Create, liveBuffers_); }

// The policy sees the copies made before this one. The counter grows only when the copy is
// admitted.
const char* Card::CountDuplicate() {
    const char* refused = policy_->Admit(Call::Duplicate, duplicates_);
    if (refused == nullptr) ++duplicates_;
    return refused;
}

// Pre-increment makes the session's first Play number 1. Refused calls still advance the count.
const char* Card::CountPlay() { return policy_->Admit(Call::Play, ++playCalls_); }

// Buffers sharing one SampleMemory pay once: the first hardware user charges the rounded size, and
// later users only raise hardwareUsers.
bool Card::ChargeMemory(BufferCore& b) {
    // Static buffers are downloaded to the card's own memory when it has any.
    if (!b.IsStatic() || pool_.MemoryBytes() == 0) return true;
    SampleMemory& memory = *b.memory;
    if (memory.hardwareUsers == 0) {
        // Rounds up to the granule, e.g. 1000 bytes gives (1000+63)/64*64 = 1024.
        std::uint32_t bytes = (b.bytes + kMemoryGranule - 1) / kMemoryGranule * kMemoryGranule;
        if (!pool_.TakeMemory(bytes)) return false;
        memory.chargedBytes = bytes;
    }
    ++memory.hardwareUsers;
    b.inHardwareMemory = true;
    return true;
}

// Memory goes back to the pool only when the last hardware user of the shared samples leaves, and
// the amount returned is the one charged then.
void Card::ReleaseResources(BufferCore& b) {
    pool_.Give(b.voice);
    b.voice = VoiceKind::None;
    if (b.inHardwareMemory) {
        b.inHardwareMemory = false;
        if (--b.memory->hardwareUsers == 0) {
            pool_.GiveMemory(b.memory->chargedBytes);
            b.memory->chargedBytes = 0;
        }
    }
}

HRESULT Card::Attach(BufferCore& b) {
    // Exactly LOCDEFER defers and exactly LOCSOFTWARE stays in software. Anything else, including
    // no location bits, tries a hardware voice and falls back to software.
    const DWORD where = b.flags & (KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_LOCSOFTWARE | KAVRABCAPS_LOCDEFER);
    const bool hardwareRefused = policy_->HardwareVoicesRefused();
    if (where == KAVRABCAPS_LOCDEFER) {
        b.location = Location::Deferred;
    } else if (where == KAVRABCAPS_LOCSOFTWARE) {
        b.location = Location::Software;
    } else {
        b.location = Location::Software;
        if (!hardwareRefused && pool_.CanTake(b.NeedsVoice3D())) {
            b.voice = pool_.Take(b.NeedsVoice3D());
            if (ChargeMemory(b)) {
                b.location = Location::Hardware;
            } else {
                pool_.Give(b.voice);
                b.voice = VoiceKind::None;
                // Only an explicit hardware request fails here. Otherwise the voice is returned
                // and the buffer stays in software.
                if (where == KAVRABCAPS_LOCHARDWARE) {
                    return Refuse(KAVRAERR_OUTOFMEMORY, "CreateSoundBuffer", "no hardware memory left");
                }
            }
        } else if (where == KAVRABCAPS_LOCHARDWARE && (hardwareRefused || !policy_->FakesHardwareVoices())) {
            return Refuse(KAVRAERR_ALLOCATED, "CreateSoundBuffer", "no free hardware voice");
        }
    }
    buffers_.push_back(&b);
    b.device->buffers.push_back(&b);
    ++liveBuffers_;
    // Computes the new buffer's gains and step before anyone can play it.
    Refresh(b);
    return KAVRA_OK;
}

void Card::Detach(BufferCore& b, Signals& signals) {
    // use_count above one means another buffer holds the same samples. Those buffers are stopped
    // and the samples marked broken, so Play and Status report them lost.
    if (policy_->ReleaseBreaksSharers() && b.memory.use_count() > 1) {
        // The samples go with the buffer released: whoever shares them stops, broken.
        b.memory->broken = true;
        for (BufferCore* other : buffers_) {
            if (other != &b && other->memory == b.memory) Stop(*other, StopReason::Call, signals);
        }
    }
    // Stops before dropping queued signals, so its stop events are delivered and nothing left in
    // due_ points at b.
    Stop(b, StopReason::Detached, signals);
    due_.erase(std::remove_if(due_.begin(), due_.end(), [&](const DueSignal& d) { return d.owner == &b; }), due_.end());
    ReleaseResources(b);
    buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), &b), buffers_.end());
    if (b.device != nullptr) {
        auto& list = b.device->buffers;
        list.erase(std::remove(list.begin(), list.end(), &b), list.end());
    }
    b.locks.Clear();
    b.device = nullptr;
    --liveBuffers_;
}

HRESULT Card::Place(BufferCore& b, DWORD flags, DWORD priority, Signals& signals) {
    const bool needs3D = b.NeedsVoice3D();
    // The voice search is skipped when the call asks for software, when the policy refuses
    // hardware voices, or when the policy places these flags in software.
    if (!(flags & KAVRABPLAY_LOCSOFTWARE) && !policy_->HardwareVoicesRefused() && !policy_->PlacesInSoftware(flags)) {
        const DWORD rules =
            KAVRABPLAY_TERMINATEBY_TIME | KAVRABPLAY_TERMINATEBY_DISTANCE | KAVRABPLAY_TERMINATEBY_PRIORITY;
        // Termination is tried only when no voice is free and some TERMINATEBY rule is set.
        // Candidates are other playing deferred buffers that hold a voice.
        if (!pool_.CanTake(needs3D) && (flags & rules)) {
            std::vector<VoiceHolder> holders;
            std::vector<BufferCore*> owners;
            for (BufferCore* other : buffers_) {
                if (other == &b || !other->playing || other->location != Location::Deferred ||
                    other->voice == VoiceKind::None) {
                    continue;
                }
                VoiceHolder h;
                h.voice = other->voice;
                h.looping = other->cursor.loop;
                h.startOrder = other->startOrder;
                h.priority = other->priority;
                h.has3D = other->Is3D();
                h.distance = other->spatial.distance;
                h.maxDistance = other->params.maxDistance;
                holders.push_back(h);
                owners.push_back(other);
            }
            // ChooseVictim applies the rules and the policy may override the choice. A result of
            // -1 terminates nobody.
            const int victim = policy_->VictimFor(holders, ChooseVictim(holders, flags, priority, needs3D));
            const std::uint32_t delayMs = policy_->TerminationDelayMs();
            if (victim >= 0 && delayMs != 0) {
                // The voice goes now; the holder plays on and is stopped later (Settle).
                BufferCore& late = *owners[victim];
                ReleaseResources(late);
                // The victim keeps playing without a voice until settling reaches terminateAt. Its
                // voice is already back in the pool for the check below.
                late.terminateAt = settled_ + std::uint64_t{delayMs} * kMixRate / 1000;
            } else if (victim >= 0) {
                Dpf(3, "voice manager terminates a buffer to place a new one");
                Stop(*owners[victim], StopReason::Terminated, signals);
            }
        }
        // After a termination (immediate or delayed) the voice may now be free. A failed memory
        // charge hands it back and falls through to software.
        if (pool_.CanTake(needs3D)) {
            b.voice = pool_.Take(needs3D);
            if (ChargeMemory(b)) return KAVRA_OK;
            pool_.Give(b.voice);
            b.voice = VoiceKind::None;
        }
    }
    // Only an explicit hardware request fails; otherwise the buffer plays in software with no
    // voice.
    if (flags & KAVRABPLAY_LOCHARDWARE) return Refuse(KAVRAERR_ALLOCATED, "Play", "no hardware voice for the buffer");
    return KAVRA_OK;  // plays in software
}

HRESULT Card::Play(BufferCore& b, DWORD priority, DWORD flags, Signals& signals) {
    if (b.memory->broken) {
        return Refuse(KAVRAERR_BUFFERLOST, "Play", policy_->BrokenSamplesReason());
    }
    if (Lost()) return Refuse(KAVRAERR_BUFFERLOST, "Play", "the device is gone");
    // Replaying a playing buffer changes only the loop flag and marks the change for mixing ahead.
    // Position, priority and start order stay.
    if (b.playing) {
        if (const char* refused = policy_->Admit(Call::PlayWhilePlaying, 0)) {
            return Refuse(KAVRAERR_INVALIDCALL, "Play", refused);
        }
        b.cursor.loop = (flags & KAVRABPLAY_LOOPING) != 0;
        Mark(b);
        return KAVRA_OK;
    }
    // A hardware voice the card only pretends to have: the start is acknowledged, nothing plays.
    if (policy_->FakesHardwareVoices() && b.location == Location::Software && (b.flags & KAVRABCAPS_LOCHARDWARE)) {
        return KAVRA_OK;
    }
    if (b.location == Location::Deferred) {
        HRESULT hr = Place(b, flags, priority, signals);
        if (hr < 0) return hr;
    }
    // A one-shot left at its end restarts from frame 0: with 1000 frames, pos 1000<<32 becomes 0.
    if (b.cursor.pos >= (std::uint64_t{b.frames} << 32)) b.cursor.pos = 0;
    b.cursor.loop = (flags & KAVRABPLAY_LOOPING) != 0;
    b.priority = priority;
    // Start order increases with every start; the voice manager compares it between holders.
    b.startOrder = ++startOrder_;
    b.terminated = false;
    b.endedUnstopped = false;
    b.stalledCursor = PlayCursor(b);
    b.playing = true;
    ++playing_;
    Refresh(b);
    // While mixing ahead, the history has to record this start.
    if (ahead_ > 0) StartAhead(b, signals);
    WakeRenderer();
    return KAVRA_OK;
}

void Card::Stop(BufferCore& b, StopReason reason, Signals& signals) {
    if (ahead_ > 0) {
        // The mixer reached the end before the listener does; the end is queued at endFrame_ so
        // the reported cursor arrives there when it is heard.
        if (reason == StopReason::End) {
            // The mixer reached the end; the device plays up to it later.
            b.history.Push({endFrame_, b.cursor, false, false});
        } else {
            // Stopped at the present: the cursor keeps what was heard; positions not
            // heard yet never come, a stop the mixer had reached comes now.
            const Seen seen = SeenOf(b);
            for (auto it = due_.begin(); it != due_.end();) {
                if (it->owner != &b) {
                    ++it;
                    continue;
                }
                if (it->stop && it->event != nullptr) signals.events.push_back(std::move(it->event));
                it = due_.erase(it);
            }
            // The cursor falls back to the heard position, so a later Play resumes from what was
            // heard rather than from where the mixer had read to.
            if (b.playing || seen.playing) b.cursor.pos = seen.cursor.pos;
            Restart(b.history, b.cursor, false);
        }
    }
    if (reason != StopReason::End) b.endedUnstopped = false;
    b.terminateAt = 0;
    // Stopping a stopped buffer still clears terminateAt, and endedUnstopped unless this is an End
    // stop. No stop events fire.
    if (!b.playing) return;
    b.playing = false;
    --playing_;
    if (reason == StopReason::End) b.endedUnstopped = true;
    if (reason == StopReason::Terminated) b.terminated = true;
    // A mixer-side end delivers its stop events only when endFrame_ is heard; any other stop
    // delivers them now.
    if (ahead_ > 0 && reason == StopReason::End) {
        b.notify.Stopped(scratch_);
        QueueSignals(&b, true, endFrame_, scratch_);
    } else {
        b.notify.Stopped(signals.events);
    }
    // A deferred buffer gives its voice back at every stop; other buffers keep their placement.
    if (b.location == Location::Deferred) ReleaseResources(b);
}

void Card::SetPosition(BufferCore& b, DWORD position) {
    // Rounds down to a whole frame: with blockAlign 4, position 1002 gives frame 250, a cursor of
    // 250<<32 and a stalledCursor of 1000.
    std::uint64_t frame = position / b.layout.blockAlign;
    frame = policy_->PositionFrameFor(frame);
    b.cursor.pos = frame << 32;
    b.endedUnstopped = false;
    b.stalledCursor = static_cast<DWORD>(frame) * b.layout.blockAlign;
    if (ahead_ > 0) Restart(b.history, b.cursor, b.playing);
}

DWORD Card::PlayCursor(const BufferCore& b) const {
    // Clamped to frames, so a finished one-shot reports the ring's byte length rather than
    // wrapping to 0.
    const std::uint64_t frame = std::min<std::uint64_t>(SeenOf(b).cursor.pos >> 32, b.frames);
    return policy_->PlayCursorFor(b, static_cast<DWORD>(frame) * b.layout.blockAlign);
}

DWORD Card::GapBytes(const BufferCore& b) const {
    // The mixer reads one render period (10 ms) ahead of what is heard.
    const double framesPerSecond = static_cast<double>(b.cursor.step) * kMixRate / static_cast<double>(kOne);
    return static_cast<DWORD>(framesPerSecond / 100.0 + 1.0) * b.layout.blockAlign;
}

DWORD Card::WriteCursor(const BufferCore& b) const {
    const DWORD play = PlayCursor(b);
    // A buffer not heard playing has its write cursor at its play cursor.
    if (!SeenOf(b).playing) return play;
    const DWORD ring = b.frames * b.layout.blockAlign;
    if (ahead_ > 0 && b.playing) {
        // Mixing ahead: the mixer has read up to its own position (and the frame it
        // interpolates towards); data before that is already on its way to the device.
        const std::uint64_t next = std::min<std::uint64_t>((b.cursor.pos >> 32) + 1, b.frames);
        // The mixer's next frame wraps: with 1000 frames and the mixer at frame 999, next is 1000,
        // which gives 0.
        return static_cast<DWORD>(next % b.frames) * b.layout.blockAlign;
    }
    // Taking the gap modulo the ring keeps it below a ring shorter than the gap.
    const DWORD gap = GapBytes(b) % ring;
    return policy_->WriteCursorFor(play, gap, ring);
}

DWORD Card::Status(const BufferCore& b) const {
    DWORD status = 0;
    const Seen seen = SeenOf(b);
    if (seen.playing) {
        status |= KAVRABSTATUS_PLAYING;
        if (seen.cursor.loop) status |= KAVRABSTATUS_LOOPING;
    }
    // Only a deferred buffer reports where it plays; the others say it in their caps.
    if (b.location == Location::Deferred) {
        if (b.voice != VoiceKind::None) {
            status |= KAVRABSTATUS_LOCHARDWARE;
        } else if (b.playing) {
            status |= KAVRABSTATUS_LOCSOFTWARE;
        }
    }
    if (b.terminated) status |= KAVRABSTATUS_TERMINATED;
    // Broken shared samples and device loss both report the buffer lost.
    if (b.memory->broken || Lost()) status |= KAVRABSTATUS_BUFFERLOST;
    return policy_->StatusFor(b, seen.playing, status);
}

void Card::Refresh(BufferCore& b) {
    // The final gain is the product of the buffer's volume, pan and 3D result with the primary
    // buffer's volume and pan.
    const StereoGain master = PanToGains(primary_.pan);
    const float masterVolume = VolumeToGain(primary_.volume);
    const StereoGain pan = PanToGains(b.pan);
    const float volume = VolumeToGain(b.volume);
    // Reset first, so a buffer that stopped being 3D or lost its device keeps no old spatial
    // result.
    b.spatial = SpatialResult{};
    if (b.Is3D() && b.device != nullptr) {
        b.spatial = Spatialize(b.device->listener, b.params, (b.flags & KAVRABCAPS_MUTE3DATMAXDISTANCE) != 0);
    }
    b.gainLeft = volume * pan.left * b.spatial.left * masterVolume * master.left;
    b.gainRight = volume * pan.right * b.spatial.right * masterVolume * master.right;
    if (b.location == Location::Hardware) {
        const float offset = policy_->HardwareGain();
        b.gainLeft *= offset;
        b.gainRight *= offset;
    }
    // A frequency of 0 means the format's own rate. Doppler and the policy's clock factor then
    // scale it.
    const double rate = (b.frequency != 0 ? b.frequency : b.format.nSamplesPerSec) * b.spatial.dopplerRatio;
    const std::uint64_t step = StepFor(rate * policy_->RateFactor());
    // Mixing ahead: the new rate is heard from the mixer's frame on.
    if (step != b.cursor.step) {
        b.cursor.step = step;
        if (b.playing) Mark(b);
    }
}

// Used after the primary volume or pan changes, since those gains enter every buffer's product.
void Card::RefreshAll() {
    for (BufferCore* b : buffers_) Refresh(*b);
}

}  // namespace kavra
