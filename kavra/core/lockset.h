#pragma once
// Locks on a ring: where a request lands (one region, or two when it wraps) and
// which regions are held, so overlapping locks and stray unlocks are refused.
#include <vector>

#include "kavra/kavradefs.h"

namespace kavra {

struct LockRegions {
    DWORD offset1 = 0;
    DWORD bytes1 = 0;
    DWORD offset2 = 0;
    DWORD bytes2 = 0;
};

// KAVRAERR_INVALIDPARAM for unknown flags, an empty or oversized range, or a start
// past the end. KAVRABLOCK_ENTIREBUFFER takes the whole ring and ignores offset and
// bytes. Without a second region wanted, the lock stops at the ring's end.
HRESULT PlanLock(DWORD size, DWORD offset, DWORD bytes, DWORD flags, DWORD writeCursor, bool secondWanted,
                 LockRegions& regions);

class LockSet {
public:
    bool Overlaps(const LockRegions& regions) const;
    void Add(const LockRegions& regions) { held_.push_back(regions); }
    // Releases the lock whose regions start at the given offsets and are at least
    // as long as the byte counts; KAVRAERR_INVALIDPARAM when none does.
    HRESULT Release(DWORD offset1, DWORD bytes1, bool hasSecond, DWORD offset2, DWORD bytes2);
    bool Empty() const { return held_.empty(); }
    void Clear() { held_.clear(); }

private:
    std::vector<LockRegions> held_;
};

}  // namespace kavra
