#pragma once
// The card's hardware resources: a pool of mixing voices, some of them 3D-capable,
// and hardware memory for static buffers; plus the choice of the voice a
// terminate-by rule takes from a playing buffer.
#include <cstdint>
#include <vector>

#include "kavra/kavradefs.h"

namespace kavra {

enum class VoiceKind : std::uint8_t { None, Plain, ThreeD };

class VoicePool {
public:
    void Configure(std::uint32_t voices, std::uint32_t voices3D, std::uint32_t memoryBytes);

    // A voice that can render the buffer: a 3D buffer needs a 3D voice; a plain one
    // takes a plain voice first so that 3D voices stay for 3D buffers.
    VoiceKind Take(bool needs3D);
    bool CanTake(bool needs3D) const;
    void Give(VoiceKind kind);

    bool TakeMemory(std::uint32_t bytes);
    void GiveMemory(std::uint32_t bytes);

    std::uint32_t Voices() const { return voices_; }
    std::uint32_t Voices3D() const { return voices3D_; }
    std::uint32_t FreeVoices() const { return voices_ - usedPlain_ - used3D_; }
    std::uint32_t Free3DVoices() const { return voices3D_ - used3D_; }
    std::uint32_t MemoryBytes() const { return memory_; }
    std::uint32_t FreeMemoryBytes() const { return memory_ - usedMemory_; }

private:
    std::uint32_t voices_ = 0;
    std::uint32_t voices3D_ = 0;
    std::uint32_t usedPlain_ = 0;  // plain voices in use
    std::uint32_t used3D_ = 0;     // 3D voices in use (by 3D or plain buffers)
    std::uint32_t memory_ = 0;
    std::uint32_t usedMemory_ = 0;
};

// A playing deferred buffer that holds a hardware voice, as a terminate-by rule sees it.
struct VoiceHolder {
    VoiceKind voice = VoiceKind::None;
    bool looping = false;
    std::uint64_t startOrder = 0;  // lower started earlier
    DWORD priority = 0;
    bool has3D = false;
    float distance = 0;     // from the listener
    float maxDistance = 0;  // beyond it the buffer may be dropped
};

// Index of the holder the rules in playFlags designate for an intruder that needs
// a voice of the given kind, or -1. Rules are tried in the order time, distance,
// priority: time takes the oldest one-shot buffer, distance the farthest buffer
// beyond its maximum distance, priority the lowest priority below the intruder's.
int ChooseVictim(const std::vector<VoiceHolder>& holders, DWORD playFlags, DWORD intruderPriority, bool needs3D);

}  // namespace kavra
