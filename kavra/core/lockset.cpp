/*
 * Plans where a lock on a ring lands and tracks the locks held. PlanLock turns an offset, a byte
 * count and flags into one region, or two when the range wraps at the ring's end. LockSet compares
 * a new request against every held lock and releases a lock by matching its start offsets.
 */
#include "kavra/core/lockset.h"

#include <algorithm>

namespace kavra {
namespace {

bool Intersect(DWORD a, DWORD alen, DWORD b, DWORD blen) {
    // Ranges are half-open: [10,20) and [20,30) do not intersect, and an empty range meets
    // nothing.
    return alen != 0 && blen != 0 && a < b + blen && b < a + alen;
}

}  // namespace

HRESULT PlanLock(DWORD size, DWORD offset, DWORD bytes, DWORD flags, DWORD writeCursor, bool secondWanted,
                 LockRegions& regions) {
    if (flags & ~DWORD{KAVRABLOCK_FROMWRITECURSOR | KAVRABLOCK_ENTIREBUFFER}) return KAVRAERR_INVALIDPARAM;
    if (size == 0) return KAVRAERR_INVALIDPARAM;
    if (flags & KAVRABLOCK_ENTIREBUFFER) {
        // The whole ring, from the start (or from the write cursor when asked).
        bytes = size;
        offset = 0;
    }
    if (bytes == 0 || bytes > size) return KAVRAERR_INVALIDPARAM;
    DWORD start = offset;
    if (flags & KAVRABLOCK_FROMWRITECURSOR) {
        // With FROMWRITECURSOR the offset argument is ignored, and the cursor is wrapped into the
        // ring.
        start = writeCursor % size;
    } else if (offset >= size) {
        return KAVRAERR_INVALIDPARAM;
    }
    regions = {};
    regions.offset1 = start;
    // For example, size 100, start 80 and 50 bytes give 20 bytes at offset 80. When a second
    // region is wanted, they also give 30 bytes at offset 0, because the reset above leaves
    // offset2 at 0.
    regions.bytes1 = std::min(bytes, size - start);
    if (secondWanted && regions.bytes1 < bytes) regions.bytes2 = bytes - regions.bytes1;
    return KAVRA_OK;
}

bool LockSet::Overlaps(const LockRegions& r) const {
    for (const auto& h : held_) {
        if (Intersect(r.offset1, r.bytes1, h.offset1, h.bytes1) || Intersect(r.offset1, r.bytes1, h.offset2, h.bytes2) ||
            Intersect(r.offset2, r.bytes2, h.offset1, h.bytes1) || Intersect(r.offset2, r.bytes2, h.offset2, h.bytes2)) {
            return true;
        }
    }
    return false;
}

HRESULT LockSet::Release(DWORD offset1, DWORD bytes1, bool hasSecond, DWORD offset2, DWORD bytes2) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        if (it->offset1 != offset1 || bytes1 > it->bytes1) continue;
        // A release that names a second region matches only a lock that has one. A release for a
        // lock without one must pass a bytes2 of 0.
        if (hasSecond ? (it->bytes2 == 0 || it->offset2 != offset2 || bytes2 > it->bytes2) : bytes2 != 0) continue;
        held_.erase(it);
        return KAVRA_OK;
    }
    return KAVRAERR_INVALIDPARAM;
}

}  // namespace kavra
