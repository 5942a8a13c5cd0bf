#pragma once
// Reference count of an interface object.
#include <atomic>

#include "kavra/kavradefs.h"

namespace kavra {

class RefCount {
public:
    ULONG Add() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The count after releasing; 0 means the caller deletes the object.
    ULONG Drop() { return refs_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace kavra
