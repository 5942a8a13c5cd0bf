#pragma once
// The state behind the interface objects. All of it belongs to one card and is
// read and written only under that card's lock; the interface objects own it and
// the card keeps plain pointers to what is attached.
#include <cstdint>
#include <memory>
#include <vector>

#include "kavra/core/format.h"
#include "kavra/core/history.h"
#include "kavra/core/lockset.h"
#include "kavra/core/mixkernel.h"
#include "kavra/core/notifylist.h"
#include "kavra/core/spatial.h"
#include "kavra/core/voices.h"

namespace kavra {

class Card;

// Sample memory, shared by a buffer and its duplicates.
struct SampleMemory {
    std::vector<std::uint8_t> bytes;
    std::uint32_t hardwareUsers = 0;  // attached buffers holding it in hardware memory
    std::uint32_t chargedBytes = 0;
    bool broken = false;  // a sharer was released where the policy says that breaks the others
};

enum SourceField : std::uint32_t {
    kSourcePosition = 0x1,
    kSourceVelocity = 0x2,
    kSourceConeAngles = 0x4,
    kSourceConeOrientation = 0x8,
    kSourceConeOutsideVolume = 0x10,
    kSourceMinDistance = 0x20,
    kSourceMaxDistance = 0x40,
    kSourceMode = 0x80,
    kSourceAll = 0xFF,
};

enum ListenerField : std::uint32_t {
    kListenerPosition = 0x1,
    kListenerVelocity = 0x2,
    kListenerOrientation = 0x4,
    kListenerDistanceFactor = 0x8,
    kListenerRolloffFactor = 0x10,
    kListenerDopplerFactor = 0x20,
    kListenerAll = 0x3F,
};

// Copies the fields named in mask from one parameter set to another.
void ApplyFields(SourceParams& to, const SourceParams& from, std::uint32_t mask);
void ApplyFields(ListenerParams& to, const ListenerParams& from, std::uint32_t mask);

enum class Location : std::uint8_t { Hardware, Software, Deferred };

struct DeviceCore;

struct BufferCore {
    DeviceCore* device = nullptr;  // null once the device object is gone
    DWORD flags = 0;               // as created
    tWAVEFORMATEX format{};
    PcmLayout layout;
    DWORD bytes = 0;
    std::uint32_t frames = 0;
    std::shared_ptr<SampleMemory> memory;
    bool noVirtualization = false;

    Location location = Location::Software;
    VoiceKind voice = VoiceKind::None;
    bool inHardwareMemory = false;

    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0;  // 0 = the format's rate

    bool playing = false;
    SourceCursor cursor;  // where the mixer stands (ahead of what is heard on a card that renders ahead)
    CursorHistory history;  // a card that renders ahead: the cursor between the present and the mixer
    DWORD priority = 0;
    std::uint64_t startOrder = 0;
    bool terminated = false;
    std::uint64_t terminateAt = 0;  // device frame of a termination put off (TerminationDelayMs); 0 none
    bool endedUnstopped = false;  // a one-shot that reached its end and was not stopped since
    DWORD stalledCursor = 0;  // what a stalled cursor keeps reporting

    float gainLeft = 1.0f;
    float gainRight = 1.0f;

    SourceParams params;
    SourceParams pending;
    std::uint32_t pendingMask = 0;  // SourceField bits set by deferred calls
    SpatialResult spatial;

    NotifyList notify;
    LockSet locks;

    bool Is3D() const { return (flags & KAVRABCAPS_CTRL3D) != 0; }
    bool NeedsVoice3D() const { return Is3D() && !noVirtualization; }
    bool IsStatic() const { return (flags & KAVRABCAPS_STATIC) != 0; }
};

struct DeviceCore {
    std::shared_ptr<Card> card;
    bool open = true;
    DWORD level = KAVRASCL_NORMAL;
    ListenerParams listener;
    ListenerParams pendingListener;
    std::uint32_t pendingMask = 0;  // ListenerField bits set by deferred calls
    std::vector<BufferCore*> buffers;
};

struct PrimaryCore {
    tWAVEFORMATEX format{};
    PcmLayout layout;
    std::uint32_t frames = 0;
    DWORD bytes = 0;
    std::vector<std::uint8_t> ring;
    bool playing = false;
    bool writePrimary = false;  // the application's ring is what the card plays
    SourceCursor cursor;
    CursorHistory history;
    DeviceCore* player = nullptr;
    std::uint32_t staleReads = 0;  // play cursor reads still to answer 0 (PrimaryStartReadsAtZero)
    LONG volume = 0;
    LONG pan = 0;
    LockSet locks;
};

}  // namespace kavra
