#pragma once
// What a card is configured with when a session opens: its hardware resources and
// the faults it has been told to show (the reference device only; other backends
// leave the faults off).
#include <cstdint>
#include <optional>

#include "kavra/kavradefs.h"

namespace kavra {

enum ReadbackFault : std::uint32_t {
    kReadbackVolume = 0x1,
    kReadbackPan = 0x2,
    kReadbackFrequency = 0x4,
};

struct Faults {
    std::optional<std::uint32_t> createLimit;     // secondary buffers alive at once
    std::optional<std::uint32_t> playFailAt;      // the n-th Play of the session fails
    std::optional<std::uint32_t> duplicateLimit;  // copies made in the session
    bool cursorStall = false;
    std::int32_t cursorDrift = 0;  // percent, + fast, - slow
    bool writeBehind = false;
    bool emulated = false;
    bool uncertified = false;
    bool capsFreeOverMax = false;
    bool hardwareCreateFails = false;
    bool playWhilePlayingFails = false;
    std::uint32_t readbackWrong = 0;  // ReadbackFault bits
    std::uint32_t controlFail = 0;      // ReadbackFault bit of the control whose setter refuses
    std::int32_t controlFailValue = 0;  // this one value (secondary buffers)
    bool oneShotKeepsPlaying = false;
    bool primaryLostOnPlay = false;
    bool secondaryLost = false;  // a playing secondary buffer's status shows it lost
    bool notifyOutOfOrder = false;
    bool notifyMissing = false;
    bool noTerminate = false;
    bool primaryFormatWrong = false;
    // Capture side.
    bool captureCursorStall = false;
    bool captureCursorBackwards = false;
    bool captureNeverCapturing = false;
    bool captureCapsWrong = false;
    bool captureFormatWrong = false;
    bool loopbackDistorts = false;
    bool noCable = false;
    bool mixerIgnoresWrites = false;  // mixer volume writes succeed and change nothing
    std::int32_t hardwareLevelDb = 0;  // buffers mixed in hardware sound this many dB off the software path  // the cable is unplugged whatever the wiring setting says
    std::uint32_t loopbackRightLossDb = 0;  // right channel attenuated by this many dB
};

// Where the loopback cable from the line output ends.
enum class Cable : std::uint8_t { Line, Microphone, None };

struct CardConfig {
    std::uint32_t voices = 32;
    std::uint32_t voices3D = 16;
    std::uint32_t memoryBytes = 8u << 20;
    Cable cable = Cable::Line;
    Faults faults;
};

}  // namespace kavra
