/*
 * Logs an ALSA error as a debug line and maps a negative errno onto the multimedia layer's result
 * codes for the backend's open and mixer calls.
 */
#include "kavra/alsa/handles.h"

#include <cerrno>

#include "kavra/core/debug.h"

namespace kavra::alsa {

int Report(int error, const char* what, const char* name) {
    // Only negative values are logged; the value is returned unchanged so a call can be wrapped
    // inside its own `if`.
    if (error < 0) Dpf(1, "alsa: %s(%s): %s (%d)", what, name != nullptr ? name : "", snd_strerror(error), error);
    return error;
}

MMRESULT MmResultOf(int error) {
    // Negates the error first: -EBUSY becomes EBUSY and maps to MMSYSERR_ALLOCATED, and any errno
    // not listed gives MMSYSERR_ERROR.
    switch (-error) {
        case 0: return MMSYSERR_NOERROR;
        case ENOENT:
        case ENODEV:
        case ENXIO: return MMSYSERR_BADDEVICEID;
        case EBUSY: return MMSYSERR_ALLOCATED;
        case ENOMEM: return MMSYSERR_NOMEM;
        case EINVAL:
        case ERANGE: return MMSYSERR_INVALPARAM;
        case ENOSYS:
        case ENOTSUP: return MMSYSERR_NOTSUPPORTED;
        case ECONNREFUSED:
        case EPIPE:
        case ESTRPIPE:
        case EIO: return MMSYSERR_NODRIVER;
        default: return MMSYSERR_ERROR;
    }
}

}  // namespace kavra::alsa
