#pragma once
// The named faults a reference card can be told to show (FAULTS.md lists them;
// settings.cpp parses them). FaultPolicy turns them into the card's behaviour.
#include <cstdint>
#include <optional>

namespace kavra::reference {

enum ReadbackFault : std::uint32_t {
    kReadbackVolume = 0x1,
    kReadbackPan = 0x2,
    kReadbackFrequency = 0x4,
};

enum SkewedVector : std::uint32_t {
    kSkewListenerPosition = 0x1,
    kSkewListenerVelocity = 0x2,
    kSkewBufferPosition = 0x4,
    kSkewBufferVelocity = 0x8,
    kSkewConeOrientation = 0x10,
};

// The caps member caps_inconsistent reports beyond what its partner allows.
enum class CapsInconsistency : std::uint8_t {
    None,
    Free3DStatic,          // free 3D static buffers above their maximum
    Free3DStreaming,       // free 3D streaming buffers above their maximum
    FreeMemory,            // free hardware memory above the total
    FreeMixingAll,         // free mixing buffers above their maximum
    FreeMixingStatic,
    FreeMixingStreaming,
    SampleRates,           // minimum and maximum secondary rates swapped
    ContiguousMemory,      // the largest free block above the free memory
    MemoryUnits,           // memory counted in MiB, not bytes
};

// Which playing buffers GetStatus reports without KAVRABSTATUS_PLAYING (status_not_playing).
enum NotPlayingFault : std::uint32_t {
    kNotPlayingLooping = 0x1,
    kNotPlayingOneShot = 0x2,
};

// What GetStatus of a capture buffer gets wrong (capture_status_wrong).
enum class CaptureStatusFault : std::uint8_t {
    None,
    IdleCapturing,      // a buffer that does not capture shows KAVRACBSTATUS_CAPTURING
    SinglePassLooping,  // a single-pass run shows KAVRACBSTATUS_LOOPING too
    SinglePassIdle,     // a single-pass run shows nothing
};

// Which output channel each line input channel hears (loopback_channels).
enum class LoopbackChannels : std::uint8_t {
    Straight,    // left hears left, right hears right
    Swapped,     // left hears right, right hears left
    LeftOnBoth,  // both hear the left: the right output is never heard
};

struct Faults {
    std::optional<std::uint32_t> createLimit;     // secondary buffers alive at once
    std::optional<std::uint32_t> playFailAt;      // the n-th Play of the session fails
    std::optional<std::uint32_t> duplicateLimit;  // copies made in the session
    bool cursorStall = false;
    bool cursorsZero = false;  // a playing secondary buffer reports both cursors at 0
    std::int32_t cursorDrift = 0;  // percent, + fast, - slow
    bool writeBehind = false;
    bool positionRounded = false;           // SetCurrentPosition keeps whole pages of 64 frames
    bool primaryCursorKept = false;         // Stop leaves the primary buffer's cursor where it was
    std::uint32_t primaryCursorLateReads = 0;  // the primary's play cursor reads 0 this often after Play
    bool emulated = false;
    bool uncertified = false;
    bool capsFreeOverMax = false;
    bool hardwareCreateFails = false;
    bool capsFreeNeverDrops = false;  // free hardware counts stay at their maxima; voices it lacks it fakes
    bool playWhilePlayingFails = false;
    std::uint32_t playWhilePlayingFailsAt = 0;  // only the n-th Play of a playing buffer (0: every one)
    CapsInconsistency capsInconsistent = CapsInconsistency::None;
    bool stopKeepsPlaying = false;       // a stopped looping hardware buffer still reports playing
    bool terminatedFlagMissing = false;  // a buffer the voice manager stopped lacks KAVRABSTATUS_TERMINATED
    std::uint32_t statusNotPlaying = 0;  // NotPlayingFault bits
    bool cursorBackwards = false;        // the play cursor reads 40 ms behind in every other 20 ms
    std::uint32_t readbackWrong = 0;  // ReadbackFault bits
    std::uint32_t controlFail = 0;      // ReadbackFault bit of the control whose setter refuses
    std::int32_t controlFailValue = 0;  // this one value (secondary buffers)
    bool oneShotKeepsPlaying = false;
    bool primaryLostOnPlay = false;
    bool secondaryLost = false;  // a playing secondary buffer's status shows it lost
    bool releaseBreaksCopies = false;  // releasing a buffer stops and breaks those sharing its samples
    bool notifyOutOfOrder = false;
    bool notifyMissing = false;
    bool notifyStopMissing = false;  // stop-position events are never signalled
    bool noTerminate = false;
    bool wrongVictim = false;          // terminate-by rules take another holder's voice than the one designated
    std::uint32_t terminateLateMs = 0;  // the designated holder loses its voice at once but is stopped this late
    bool deferInSoftware = false;      // a deferred buffer without a location flag plays in software
    bool primaryFormatWrong = false;
    std::uint32_t primaryRateRefused = 0;   // SetFormat of the primary buffer refuses formats of this rate (Hz)
    std::uint32_t primaryReadbackOff = 0;   // ReadbackFault bit (volume or pan) of the primary buffer
    std::int32_t primaryReadbackOffBy = 0;  // read back this much off the value set
    std::uint32_t primaryReadbackOffAt = 0; // only the n-th read-back through one object (0: every one)
    float listenerDopplerOff = 0;           // the listener's Doppler factor reads back this much off
    float listenerRolloffOff = 0;           // the listener's rolloff factor reads back this much off
    bool orientationUnchecked = false;      // the listener takes any orientation, zero or parallel vectors too
    std::uint32_t vectorSkewed = 0;         // SkewedVector bits: those vectors read back with x one more
    std::optional<std::uint32_t> coneAngleLimit;  // cone angles read back no wider than this
    std::optional<std::int32_t> coneVolumeLimit;  // the cone outside volume reads back no lower than this
    // Capture side.
    bool captureCursorStall = false;
    bool captureCursorBackwards = false;
    bool captureNeverCapturing = false;
    CaptureStatusFault captureStatusWrong = CaptureStatusFault::None;
    bool captureCapsWrong = false;
    bool captureFormatWrong = false;
    bool loopbackDistorts = false;
    bool noCable = false;  // the cable is unplugged whatever the wiring setting says
    bool mixerIgnoresWrites = false;  // mixer volume writes succeed and change nothing
    std::int32_t hardwareLevelDb = 0;  // buffers mixed in hardware sound this many dB off the software path
    std::uint32_t loopbackRightLossDb = 0;  // right channel attenuated by this many dB
    // The loopback's faults in time and in sound, counted from the first frame a capture
    // device object records (see loopback.h).
    std::uint32_t loopbackDropEveryMs = 0;    // one frame lost every this many ms (0: none)
    float loopbackPop = 0.0f;                 // a one-sample pop of this amplitude (0: none) ...
    std::uint32_t loopbackPopEveryMs = 1000;  // ... every this many ms
    std::uint32_t loopbackLatencyFrames = 0;  // the line input hears the line output this much later
    std::optional<std::int32_t> loopbackNoiseDb;     // white noise of this RMS level (dBFS) added
    std::optional<std::int32_t> loopbackHarmonicDb;  // a third harmonic this many dB below a tone
    LoopbackChannels loopbackChannels = LoopbackChannels::Straight;
    std::optional<std::int32_t> loopbackCrosstalkDb;  // each input hears the other output this many dB down
    std::int32_t loopbackGainErrorDb = 0;  // the input's gain falls this many dB per 20 dB a tone is below full scale
    std::optional<std::uint32_t> loopbackLowpassHz;  // a first-order low-pass with its corner here in the cable
};

}  // namespace kavra::reference
