#pragma once
// Reference count of an interface object, and how many such objects live in the
// process (so a leak shows without a debugger).
#include <atomic>

#include "kavra/kavradefs.h"

namespace kavra {

inline std::atomic<LONG> g_liveObjects{0};

class RefCount {
public:
    RefCount() { g_liveObjects.fetch_add(1, std::memory_order_relaxed); }
    ~RefCount() { g_liveObjects.fetch_sub(1, std::memory_order_relaxed); }
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;

    ULONG Add() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The count after releasing; 0 means the caller deletes the object.
    ULONG Drop() { return refs_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace kavra
