// The position notification interface of a secondary buffer.
#include "kavra/core/buffer.h"

namespace kavra {

// Positions are validated against the buffer size before the lock; the list can be replaced only
// while the buffer is not playing, and the card policy decides how it is stored.
HRESULT SoundBuffer::SetNotificationPositions(DWORD count, const KAVRABPOSITIONNOTIFY* positions) {
    HRESULT hr = NotifyList::Check(count, positions, core_.bytes);
    if (hr < 0) return Refuse(hr, "SetNotificationPositions", "bad positions");
    return Locked("SetNotificationPositions", [&](Signals&) -> HRESULT {
        if (core_.playing) return Refuse(KAVRAERR_INVALIDCALL, "SetNotificationPositions", "the buffer is playing");
        core_.notify.Assign(count, positions, card_->Policy());
        return KAVRA_OK;
    });
}

}  // namespace kavra
