#pragma once
// Nothing may be thrown across the C entry points: every one runs its body through these.
#include "lumet/lumet.h"
#include "lumet/src/errors.h"

#include <exception>
#include <new>

namespace lumet {

template <class Body>
int GuardStatus(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        SetFailureDetail(LUMET_E_NO_MEMORY, {});
        return LUMET_E_NO_MEMORY;
    } catch (const std::exception& e) {
        try {
            SetFailureDetail(LUMET_E_INTERNAL, e.what());
        } catch (...) {
        }
        return LUMET_E_INTERNAL;
    } catch (...) {
        return LUMET_E_INTERNAL;
    }
}

template <class Body>
double GuardValue(double fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

}  // namespace lumet
