#pragma once
// Exceptions stop at the multimedia layer's C boundaries: the caller gets a code.
#include <new>

#include "sys/mmbase/mmresult.h"

namespace sys::mm {

template <class Body>
MMRESULT Guarded(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    } catch (...) {
        return MMSYSERR_ERROR;
    }
}

}  // namespace sys::mm
