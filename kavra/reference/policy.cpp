/*
 * Implements FaultPolicy, a set of hooks that take a value the core is about to return or act on
 * and bend it by the card's Faults record: refusals, read-back skews, cursor and status
 * distortions, the choice of a voice to steal, and the order and loss of notifications. Apart from
 * Admit's count of play-while-playing calls and the caller-held counter PrimaryReadBack updates,
 * the hooks keep no state. ConfigWithFaults attaches a policy built from a card's faults to a copy
 * of its config.
 */
#include "kavra/reference/policy.h"

#include <algorithm>
#include <cmath>

#include "kavra/core/format.h"
#include "kavra/reference/settings.h"

namespace kavra::reference {
namespace {

std::uint32_t BitOf(Control control) {
    switch (control) {
        case Control::Volume: return kReadbackVolume;
        case Control::Pan: return kReadbackPan;
        case Control::Frequency: return kReadbackFrequency;
    }
    return 0;
}

// What a control reads back when the read-back fault covers it: a fifth off.
std::int64_t Skewed(std::int64_t value) { return value - value / 5; }

}  // namespace

float FaultPolicy::GainOf(std::int32_t db) {
    // Decibels to a linear amplitude factor, so -6 dB gives about 0.501; 0 dB is returned as
    // exactly 1.
    return db == 0 ? 1.0f : std::pow(10.0f, static_cast<float>(db) / 20.0f);
}

const char* FaultPolicy::Admit(Call call, std::uint32_t count) const {
    switch (call) {
        case Call::Create:
            // count is how many already exist, so a limit of 3 admits counts 0, 1 and 2 and
            // refuses the fourth.
            return f_.createLimit && count >= *f_.createLimit ? "no more buffers (fault create_limit)" : nullptr;
        case Call::Duplicate:
            return f_.duplicateLimit && count >= *f_.duplicateLimit ? "no more copies (fault duplicate_limit)" : nullptr;
        case Call::Play:
            return f_.playFailAt && count == *f_.playFailAt ? "refused (fault play_fail)" : nullptr;
        case Call::PlayWhilePlaying:
            if (!f_.playWhilePlayingFails) return nullptr;
            // At 0 every play while playing fails; otherwise the counter picks out only the Nth
            // such call: at 2 the second fails, the first and third go through.
            if (f_.playWhilePlayingFailsAt == 0) return "already playing";
            if (++playWhilePlayingCalls_ != f_.playWhilePlayingFailsAt) return nullptr;
            return "already playing (fault play_while_playing_fails)";
    }
    return nullptr;
}

const char* FaultPolicy::AdmitControl(Control control, std::int64_t value) const {
    // controlFail is compared for equality with one control's bit, and only that control's exact
    // value is refused.
    return f_.controlFail == BitOf(control) && f_.controlFailValue == value ? "refused (fault control_fail)" : nullptr;
}

const char* FaultPolicy::AdmitPrimaryFormat(const tWAVEFORMATEX& format) const {
    return format.nSamplesPerSec == f_.primaryRateRefused ? "refused (fault primary_rate_refused)" : nullptr;
}

std::int64_t FaultPolicy::ReadBack(Control control, std::int64_t value) const {
    return f_.readbackWrong & BitOf(control) ? Skewed(value) : value;
}

std::int64_t FaultPolicy::PrimaryReadBack(Control control, std::int64_t value, std::uint32_t& reads) const {
    const std::uint32_t bit = BitOf(control);
    // Takes the same skew as ReadBack, then the offset; reads counts reads of offset-faulted
    // controls, so at primaryReadbackOffAt 3 only the third read is offset, and at 0 every one.
    if (f_.readbackWrong & bit) value = Skewed(value);
    if (f_.primaryReadbackOff & bit) {
        ++reads;
        if (f_.primaryReadbackOffAt == 0 || f_.primaryReadbackOffAt == reads) value += f_.primaryReadbackOffBy;
    }
    return value;
}

void FaultPolicy::SourceAsRead(SourceParams& p) const {
    if (f_.vectorSkewed & kSkewBufferPosition) p.position.x += 1;
    if (f_.vectorSkewed & kSkewBufferVelocity) p.velocity.x += 1;
    if (f_.vectorSkewed & kSkewConeOrientation) p.coneOrientation.x += 1;
    if (f_.coneAngleLimit) {
        p.insideConeAngle = std::min(p.insideConeAngle, *f_.coneAngleLimit);
        p.outsideConeAngle = std::min(p.outsideConeAngle, *f_.coneAngleLimit);
    }
    if (f_.coneVolumeLimit) p.coneOutsideVolume = std::max<LONG>(p.coneOutsideVolume, *f_.coneVolumeLimit);
}

void FaultPolicy::ListenerAsRead(ListenerParams& p) const {
    p.dopplerFactor += f_.listenerDopplerOff;
    p.rolloffFactor += f_.listenerRolloffOff;
    if (f_.vectorSkewed & kSkewListenerPosition) p.position.x += 1;
    if (f_.vectorSkewed & kSkewListenerVelocity) p.velocity.x += 1;
}

tWAVEFORMATEX FaultPolicy::PrimaryFormatReported(const tWAVEFORMATEX& f) const {
    if (!f_.primaryFormatWrong) return f;
    // The other channel count, with the derived fields to match.
    return MakePcmFormat(f.nChannels == 1 ? 2 : 1, f.nSamplesPerSec, f.wBitsPerSample);
}

DWORD FaultPolicy::PlayCursorFor(const BufferCore& b, DWORD cursor) const {
    if (!b.playing) return cursor;
    if (f_.cursorStall) return b.stalledCursor;
    if (f_.cursorBackwards && b.layout.blockAlign != 0) {
        // Every other 20 ms of the sound the cursor reads twice that behind where it is.
        const DWORD window = std::max<DWORD>(b.format.nSamplesPerSec / 50, 1);
        const DWORD frame = cursor / b.layout.blockAlign;
        if ((frame / window) % 2 == 1) return (frame >= 2 * window ? frame - 2 * window : 0) * b.layout.blockAlign;
    }
    return cursor;
}

DWORD FaultPolicy::WriteCursorFor(DWORD play, DWORD gap, DWORD ring) const {
    // Adding ring before subtracting keeps the unsigned sum from wrapping when play is below gap.
    return f_.writeBehind ? (play + ring - gap) % ring : (play + gap) % ring;
}

void FaultPolicy::CursorsReported(const BufferCore& b, DWORD* play, DWORD* write) const {
    // A driver whose transfer never started: the sound plays, the cursors read 0.
    if (!b.playing || !f_.cursorsZero) return;
    if (play != nullptr) *play = 0;
    if (write != nullptr) *write = 0;
}

std::uint64_t FaultPolicy::PositionFrameFor(std::uint64_t frame) const {
    // 130 reads as 128.
    return f_.positionRounded ? frame - frame % 64 : frame;  // the card keeps whole pages
}

DWORD FaultPolicy::StatusFor(const BufferCore& b, bool heardPlaying, DWORD status) const {
    if (heardPlaying && f_.secondaryLost) status |= KAVRABSTATUS_BUFFERLOST;
    if (!heardPlaying && b.endedUnstopped && f_.oneShotKeepsPlaying) status |= KAVRABSTATUS_PLAYING;
    // A looping hardware buffer stopped by the application (a one-shot never loops; a
    // terminated buffer was stopped by the voice manager).
    if (!heardPlaying && f_.stopKeepsPlaying && b.cursor.loop && !b.terminated && b.location == Location::Hardware) {
        status |= KAVRABSTATUS_PLAYING | KAVRABSTATUS_LOOPING;
    }
    // Cleared after the flags above are set, whatever they set.
    if (f_.terminatedFlagMissing) status &= ~DWORD{KAVRABSTATUS_TERMINATED};
    // The statusNotPlaying bit for the buffer's kind, looping or one-shot, decides whether it
    // loses its playing flag.
    if (heardPlaying && (status & KAVRABSTATUS_PLAYING)) {
        const std::uint32_t kind = (status & KAVRABSTATUS_LOOPING) ? kNotPlayingLooping : kNotPlayingOneShot;
        if (f_.statusNotPlaying & kind) status &= ~DWORD{KAVRABSTATUS_PLAYING};
    }
    return status;
}

bool FaultPolicy::PlacesInSoftware(DWORD playFlags) const {
    return f_.deferInSoftware && !(playFlags & KAVRABPLAY_LOCHARDWARE);
}

int FaultPolicy::VictimFor(const std::vector<VoiceHolder>& holders, int chosen) const {
    if (f_.noTerminate) return -1;
    if (chosen < 0 || !f_.wrongVictim) return chosen;
    // The most recently started other holder of a voice of the same kind.
    int other = -1;
    for (int i = 0; i < static_cast<int>(holders.size()); ++i) {
        // Candidates share the chosen holder's voice; the highest startOrder wins, and -1 is
        // returned when there are none.
        if (i == chosen || holders[i].voice != holders[chosen].voice) continue;
        if (other < 0 || holders[i].startOrder > holders[other].startOrder) other = i;
    }
    return other;
}

void FaultPolicy::ArrangeNotifications(NotifyPositions& positions, NotifyEvents& stop) const {
    if (f_.notifyOutOfOrder) {
        // Positions keep their order but pairs 0 and 1, 2 and 3 fire each other's events; an odd
        // last one keeps its own.
        for (std::size_t i = 0; i + 1 < positions.size(); i += 2) std::swap(positions[i].second, positions[i + 1].second);
    }
    if (f_.notifyStopMissing) stop.clear();
    if (f_.notifyMissing) {
        // One notification is lost: the last stop event if there is one, otherwise the last
        // position's event.
        if (!stop.empty()) {
            stop.pop_back();
        } else if (!positions.empty()) {
            positions.back().second = nullptr;
        }
    }
}

std::uint64_t FaultPolicy::CaptureReadUnit(const CaptureRun& run, std::uint64_t unit) const {
    if (!run.capturing) return unit;
    if (f_.captureCursorStall) return run.startUnit;
    if (f_.captureCursorBackwards) {
        // Every other 20 ms (at least a unit) the cursor reads twice that behind where it is.
        const std::uint64_t window = std::max<std::uint64_t>(run.rate / 50 / run.unitFrames, 1);
        if ((run.reached / window) % 2 == 1) unit = (unit + run.units - (2 * window) % run.units) % run.units;
    }
    return unit;
}

DWORD FaultPolicy::CaptureStatusFor(DWORD status) const {
    switch (f_.captureStatusWrong) {
        case CaptureStatusFault::None: break;
        case CaptureStatusFault::IdleCapturing:
            if (status == 0) status = KAVRACBSTATUS_CAPTURING;
            break;
        case CaptureStatusFault::SinglePassLooping:
            if (status == KAVRACBSTATUS_CAPTURING) status |= KAVRACBSTATUS_LOOPING;
            break;
        case CaptureStatusFault::SinglePassIdle:
            if (status == KAVRACBSTATUS_CAPTURING) status = 0;
            break;
    }
    // Applied last, so it clears the capturing bit even where IdleCapturing set it.
    return f_.captureNeverCapturing ? status & ~DWORD{KAVRACBSTATUS_CAPTURING} : status;
}

CardConfig ConfigWithFaults(const CardSettings& card) {
    CardConfig config = card.config;
    // The config is copied and a new policy made on each call, leaving the card's settings as they
    // were.
    config.policy = std::make_shared<FaultPolicy>(card.faults);
    return config;
}

}  // namespace kavra::reference
