/*
 * Counts the plain voices, 3D voices and hardware memory in use, and picks which playing buffer
 * gives up its voice to a new one. Configure resets every use count, so it belongs before any Take
 * or TakeMemory. Give and GiveMemory stop at zero instead of wrapping. ChooseVictim only reads the
 * holders and returns an index into them, or -1.
 */
#include "kavra/core/voices.h"

#include <algorithm>

namespace kavra {

void VoicePool::Configure(std::uint32_t voices, std::uint32_t voices3D, std::uint32_t memoryBytes) {
    voices_ = voices;
    // 3D voices are a subset of all voices, so their count is capped at the total.
    voices3D_ = std::min(voices3D, voices);
    usedPlain_ = used3D_ = 0;
    memory_ = memoryBytes;
    usedMemory_ = 0;
}

bool VoicePool::CanTake(bool needs3D) const {
    // For a plain buffer any free voice counts, which matches Take falling back to a 3D voice.
    return needs3D ? Free3DVoices() > 0 : FreeVoices() > 0;
}

VoiceKind VoicePool::Take(bool needs3D) {
    // Example: 8 voices with 2 3D-capable leave 6 plain. A seventh plain buffer falls through to a
    // 3D voice, and a 3D buffer never takes a plain one.
    const std::uint32_t plainTotal = voices_ - voices3D_;
    if (!needs3D && usedPlain_ < plainTotal) {
        ++usedPlain_;
        return VoiceKind::Plain;
    }
    if (used3D_ < voices3D_) {
        ++used3D_;
        return VoiceKind::ThreeD;
    }
    return VoiceKind::None;
}

void VoicePool::Give(VoiceKind kind) {
    if (kind == VoiceKind::Plain && usedPlain_ > 0) --usedPlain_;
    if (kind == VoiceKind::ThreeD && used3D_ > 0) --used3D_;
}

bool VoicePool::TakeMemory(std::uint32_t bytes) {
    if (bytes > FreeMemoryBytes()) return false;
    usedMemory_ += bytes;
    return true;
}

// Returning more than was taken leaves zero rather than wrapping.
void VoicePool::GiveMemory(std::uint32_t bytes) { usedMemory_ -= std::min(bytes, usedMemory_); }

int ChooseVictim(const std::vector<VoiceHolder>& holders, DWORD playFlags, DWORD intruderPriority, bool needs3D) {
    // A 3D voice can serve any intruder; a plain voice can serve only one that does not need 3D.
    auto usable = [&](const VoiceHolder& h) {
        return h.voice == VoiceKind::ThreeD || (!needs3D && h.voice == VoiceKind::Plain);
    };
    auto pick = [&](auto better) {
        int best = -1;
        for (int i = 0; i < static_cast<int>(holders.size()); ++i) {
            if (usable(holders[i]) && (best < 0 || better(holders[i], holders[best]))) best = i;
        }
        return best;
    };
    // A rule that finds no candidate falls through to the next flag, so combined flags act as a
    // chain of fallbacks.
    if (playFlags & KAVRABPLAY_TERMINATEBY_TIME) {
        int victim = -1;
        for (int i = 0; i < static_cast<int>(holders.size()); ++i) {
            const VoiceHolder& h = holders[i];
            // Only one-shot holders qualify, and among them the smallest startOrder wins.
            if (!usable(h) || h.looping) continue;
            if (victim < 0 || h.startOrder < holders[victim].startOrder) victim = i;
        }
        if (victim >= 0) return victim;
    }
    if (playFlags & KAVRABPLAY_TERMINATEBY_DISTANCE) {
        int victim = -1;
        for (int i = 0; i < static_cast<int>(holders.size()); ++i) {
            const VoiceHolder& h = holders[i];
            // A NaN distance fails the > test, so that holder is skipped.
            if (!usable(h) || !h.has3D || !(h.distance > h.maxDistance)) continue;
            if (victim < 0 || h.distance > holders[victim].distance) victim = i;
        }
        if (victim >= 0) return victim;
    }
    if (playFlags & KAVRABPLAY_TERMINATEBY_PRIORITY) {
        int victim = pick([](const VoiceHolder& a, const VoiceHolder& b) {
            return a.priority < b.priority || (a.priority == b.priority && a.startOrder < b.startOrder);
        });
        // Ties in priority go to the earliest started. A victim is returned only when it is
        // strictly below the intruder, so equal priority never evicts.
        if (victim >= 0 && holders[victim].priority < intruderPriority) return victim;
    }
    return -1;
}

}  // namespace kavra
