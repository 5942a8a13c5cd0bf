#pragma once
// No exception leaves the library: every interface method runs its body here.
#include <new>

#include "kavra/kavradefs.h"

namespace kavra {

template <class Body>
HRESULT Guard(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return KAVRAERR_OUTOFMEMORY;
    } catch (...) {
        return KAVRAERR_GENERIC;
    }
}

}  // namespace kavra
