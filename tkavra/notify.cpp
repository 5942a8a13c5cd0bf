/*
 * Forwards notification-position calls to the inner object through Call, listing each position as
 * a Details line first.
 */
#include "tkavra/objects.h"

namespace tkavra {

HRESULT TNotify::QueryInterface(REFIID iid, void** object) {
    return Call("QueryInterface", GuidText(&iid), [&] { return QueryWrapped(inner_, iid, object); });
}

HRESULT TNotify::SetNotificationPositions(DWORD count, const KAVRABPOSITIONNOTIFY* positions) {
    return Call("SetNotificationPositions", Format("%u, %p", count, static_cast<const void*>(positions)), [&] {
        if (positions != nullptr) {
            // At most 64 entries are logged, but the full count and array go to the inner call;
            // for example, count 100 logs [0] to [63].
            for (DWORD i = 0; i < count && i < 64; ++i) {
                Log(MessageClass::Details, "  [%u] offset 0x%08x event %p", i, positions[i].dwOffset,
                    static_cast<void*>(positions[i].hEventNotify));
            }
        }
        return inner_->SetNotificationPositions(count, positions);
    });
}

}  // namespace tkavra
