/*
 * Validates a caller's notification list, then keeps it as (offset, event) pairs sorted by offset
 * plus a separate list of stop events. Passed turns one cursor move into one or two half-open
 * ranges, each found by binary search, so events come out in the order the cursor crosses them.
 * Check has to pass before Assign, because Assign dereferences each event without testing it.
 */
#include "kavra/core/notifylist.h"

#include <algorithm>

#include "kavra/core/policy.h"

#include "sys/event.h"

namespace kavra {

HRESULT NotifyList::Check(DWORD count, const KAVRABPOSITIONNOTIFY* positions, DWORD bufferBytes) {
    if (count > kMaxPositions) return KAVRAERR_INVALIDPARAM;
    if (count > 0 && positions == nullptr) return KAVRAERR_INVALIDPARAM;
    for (DWORD i = 0; i < count; ++i) {
        sys::Event* event = positions[i].hEventNotify;
        // An event not owned by a shared_ptr has an expired weak_from_this; catching it here keeps
        // Assign's shared_from_this from failing.
        if (event == nullptr || event->weak_from_this().expired()) return KAVRAERR_INVALIDPARAM;
        // Offsets must lie in [0, bufferBytes); with 4000 bytes, 3999 passes and 4000 is refused.
        // The stop marker is exempt.
        if (positions[i].dwOffset != KAVRABPN_OFFSETSTOP && positions[i].dwOffset >= bufferBytes) {
            return KAVRAERR_INVALIDPARAM;
        }
    }
    return KAVRA_OK;
}

void NotifyList::Assign(DWORD count, const KAVRABPOSITIONNOTIFY* positions, const CardPolicy& policy) {
    Clear();
    for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<sys::Event> event = positions[i].hEventNotify->shared_from_this();
        if (positions[i].dwOffset == KAVRABPN_OFFSETSTOP) {
            stop_.push_back(std::move(event));
        } else {
            positions_.emplace_back(positions[i].dwOffset, std::move(event));
        }
    }
    // Stable, so equal offsets keep the caller's order; Range's lower_bound needs this ordering.
    std::stable_sort(positions_.begin(), positions_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    policy.ArrangeNotifications(positions_, stop_);
}

void NotifyList::Clear() {
    positions_.clear();
    stop_.clear();
}

void NotifyList::Range(DWORD from, DWORD to, std::vector<std::shared_ptr<sys::Event>>& out) const {
    auto it = std::lower_bound(positions_.begin(), positions_.end(), from,
                               [](const auto& p, DWORD offset) { return p.first < offset; });
    for (; it != positions_.end() && it->first < to; ++it) {
        if (it->second != nullptr) out.push_back(it->second);
    }
}

void NotifyList::Passed(DWORD from, DWORD to, bool wrapped, bool fullLap, DWORD size,
                        std::vector<std::shared_ptr<sys::Event>>& out) const {
    if (positions_.empty()) return;
    // With a full lap, every offset fires once, starting at `from`. For size 1000 and from 600,
    // that is [600,1000) then [0,600).
    if (fullLap) {
        Range(from, size, out);
        Range(0, from, out);
    } else if (wrapped) {
        Range(from, size, out);
        Range(0, to, out);
    } else {
        Range(from, to, out);
    }
}

void NotifyList::Stopped(std::vector<std::shared_ptr<sys::Event>>& out) const {
    out.insert(out.end(), stop_.begin(), stop_.end());
}

}  // namespace kavra
