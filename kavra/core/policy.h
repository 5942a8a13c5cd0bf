#pragma once
// How a card behaves at the points where a driver can go wrong. The engine asks
// its card's policy there; the default answers are those of a healthy device, so
// a backend that installs nothing gets a device that does what the interface says.
// A backend that models a misbehaving driver installs its own policy with the
// session's configuration (CardConfig::policy).
//
// Every hook is const and called with the card lock (or the capture buffer's lock)
// held, once per control call at most: none runs per sample or per mixed piece.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kavra/core/state.h"
#include "kavra/core/voices.h"
#include "kavra/kavradefs.h"

namespace sys {
class Event;
}

namespace kavra {

// Counted calls the device may refuse.
enum class Call : std::uint8_t {
    Create,           // a secondary buffer is made; count: buffers alive now
    Duplicate,        // a copy is made; count: copies made before this one
    Play,             // Play of any buffer; count: this call's number in the session, from 1
    PlayWhilePlaying, // Play of a buffer already playing; count unused
};

// Buffer controls whose setters may be refused and whose values are read back.
enum class Control : std::uint8_t { Volume, Pan, Frequency };

// A capture run as the read cursor sees it, in units of the buffer's coding.
struct CaptureRun {
    bool capturing = false;
    std::uint32_t startUnit = 0;   // ring unit where Start began
    std::uint64_t reached = 0;     // units captured since Start
    std::uint32_t units = 0;       // ring length
    std::uint32_t rate = 0;        // frames per second of the buffer's format
    std::uint32_t unitFrames = 1;  // frames per unit
};

using NotifyPositions = std::vector<std::pair<DWORD, std::shared_ptr<sys::Event>>>;
using NotifyEvents = std::vector<std::shared_ptr<sys::Event>>;

class CardPolicy {
public:
    virtual ~CardPolicy() = default;

    // ---- Calls and controls: null lets the call through, else the refusal's logged reason.
    virtual const char* Admit(Call /*call*/, std::uint32_t /*count*/) const { return nullptr; }
    virtual const char* AdmitControl(Control /*control*/, std::int64_t /*value*/) const { return nullptr; }
    virtual const char* AdmitPrimaryFormat(const tWAVEFORMATEX& /*format*/) const { return nullptr; }

    // ---- What reads back: the value the device reports for what was set.
    virtual std::int64_t ReadBack(Control /*control*/, std::int64_t value) const { return value; }
    // The primary buffer's volume or pan; reads counts this object's read-backs if the device does.
    virtual std::int64_t PrimaryReadBack(Control /*control*/, std::int64_t value, std::uint32_t& /*reads*/) const {
        return value;
    }
    virtual void SourceAsRead(SourceParams& /*params*/) const {}
    virtual void ListenerAsRead(ListenerParams& /*params*/) const {}
    virtual tWAVEFORMATEX PrimaryFormatReported(const tWAVEFORMATEX& format) const { return format; }
    // Whether the primary capture format is reported with the other channel count.
    virtual bool CaptureFormatMisreported() const { return false; }
    virtual DWORD CaptureBufferBytesReported(DWORD bytes) const { return bytes; }

    // ---- Checks the device makes on what it is given.
    virtual bool ChecksOrientation() const { return true; }

    // ---- Cursors and status of secondary buffers.
    // Device frames pass at this multiple of the nominal rate (1: the clock is right).
    virtual double RateFactor() const { return 1.0; }
    virtual DWORD PlayCursorFor(const BufferCore& /*buffer*/, DWORD cursor) const { return cursor; }
    // The write cursor of a playing buffer, the mixer gap bytes from the play cursor.
    virtual DWORD WriteCursorFor(DWORD play, DWORD gap, DWORD ringBytes) const { return (play + gap) % ringBytes; }
    // The cursors as GetCurrentPosition hands them out (either may be null).
    virtual void CursorsReported(const BufferCore& /*buffer*/, DWORD* /*play*/, DWORD* /*write*/) const {}
    // A SetCurrentPosition to this frame lands where the result says.
    virtual std::uint64_t PositionFrameFor(std::uint64_t frame) const { return frame; }
    // heardPlaying: the buffer plays at the present.
    virtual DWORD StatusFor(const BufferCore& /*buffer*/, bool /*heardPlaying*/, DWORD status) const { return status; }

    // ---- Voices and placement.
    virtual bool HardwareVoicesRefused() const { return false; }
    // A buffer asking for a hardware voice when none is free gets a pretend one:
    // created, acknowledged when started, never heard.
    virtual bool FakesHardwareVoices() const { return false; }
    // A deferred buffer started with these flags plays in software without trying a voice.
    virtual bool PlacesInSoftware(DWORD /*playFlags*/) const { return false; }
    // The holder the voice manager terminates (chosen: the one the rules designate,
    // -1 none); -1 terminates nobody.
    virtual int VictimFor(const std::vector<VoiceHolder>& /*holders*/, int chosen) const { return chosen; }
    // A terminated holder loses its voice at once and is stopped this much later.
    virtual std::uint32_t TerminationDelayMs() const { return 0; }
    // Releasing a buffer whose samples others share stops and breaks those others.
    virtual bool ReleaseBreaksSharers() const { return false; }
    // Why a buffer whose samples were broken that way refuses Play and Stop.
    virtual const char* BrokenSamplesReason() const { return "its samples were released"; }
    // Gain of buffers mixed on hardware voices relative to the software path.
    virtual float HardwareGain() const { return 1.0f; }

    // ---- The primary buffer.
    // Play cursor reads answering 0 after the primary buffer starts.
    virtual std::uint32_t PrimaryStartReadsAtZero() const { return 0; }
    virtual bool PrimaryStopKeepsCursor() const { return false; }
    virtual bool PrimaryLostOnPlay() const { return false; }

    // ---- Notifications: the sorted positions and the stop events as the device keeps them.
    virtual void ArrangeNotifications(NotifyPositions& /*positions*/, NotifyEvents& /*stop*/) const {}

    // ---- Capture.
    // The read unit reported, given the true one.
    virtual std::uint64_t CaptureReadUnit(const CaptureRun& /*run*/, std::uint64_t unit) const { return unit; }
    // Whether the capture cursor runs ahead of the read cursor while capturing.
    virtual bool CaptureCursorLeads() const { return true; }
    virtual DWORD CaptureStatusFor(DWORD status) const { return status; }
};

// The healthy device, shared.
std::shared_ptr<const CardPolicy> HealthyPolicy();

}  // namespace kavra
