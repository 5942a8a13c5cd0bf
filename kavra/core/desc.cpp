/*
 * Validates a buffer description before anything is created and returns the status of the first
 * rule it breaks, logged through Refuse. The checks run in a fixed order: the record's shape, the
 * flag set, exclusive location flags, the 3D algorithm, and then the rules for a primary buffer or
 * for a secondary one. A secondary buffer's format is checked by CheckPcmFormat.
 */
#include "kavra/core/desc.h"

#include "kavra/core/debug.h"
#include "kavra/core/format.h"

namespace kavra {
namespace {

constexpr DWORD kKnownFlags =
    KAVRABCAPS_PRIMARYBUFFER | KAVRABCAPS_STATIC | KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_LOCSOFTWARE |
    KAVRABCAPS_CTRL3D | KAVRABCAPS_CTRLFREQUENCY | KAVRABCAPS_CTRLPAN | KAVRABCAPS_CTRLVOLUME |
    KAVRABCAPS_CTRLPOSITIONNOTIFY | KAVRABCAPS_STICKYFOCUS | KAVRABCAPS_GLOBALFOCUS |
    KAVRABCAPS_GETCURRENTPOSITION2 | KAVRABCAPS_MUTE3DATMAXDISTANCE | KAVRABCAPS_LOCDEFER;

// These flags are refused when KAVRABCAPS_PRIMARYBUFFER is set.
constexpr DWORD kNotOnPrimary = KAVRABCAPS_STATIC | KAVRABCAPS_LOCSOFTWARE | KAVRABCAPS_LOCDEFER |
                                KAVRABCAPS_CTRLFREQUENCY | KAVRABCAPS_CTRLPOSITIONNOTIFY |
                                KAVRABCAPS_MUTE3DATMAXDISTANCE;

constexpr const char* kCall = "CreateSoundBuffer";

}  // namespace

bool IsKnownAlgorithm(const GUID& algorithm) {
    return algorithm == KAVRA3DALG_DEFAULT || algorithm == KAVRA3DALG_NO_VIRTUALIZATION ||
           algorithm == KAVRA3DALG_HRTF_FULL || algorithm == KAVRA3DALG_HRTF_LIGHT;
}

HRESULT CheckBufferDesc(const KAVRABUFFERDESC* desc) {
    if (desc == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, kCall, "no description");
    if (desc->dwSize != KAVRABUFFERDESC_SIZE) return Refuse(KAVRAERR_INVALIDPARAM, kCall, "dwSize is not 36");
    if (desc->dwReserved != 0) return Refuse(KAVRAERR_INVALIDPARAM, kCall, "dwReserved is not 0");
    const DWORD flags = desc->dwFlags;
    if (flags & ~kKnownFlags) return Refuse(KAVRAERR_INVALIDPARAM, kCall, "unknown flags");
    const DWORD where = flags & (KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_LOCSOFTWARE | KAVRABCAPS_LOCDEFER);
    // where & (where - 1) clears the lowest set bit, so the result is non-zero only when two or
    // more location flags are set. For example, LOCHARDWARE|LOCSOFTWARE leaves one bit behind and
    // is refused.
    if (where != 0 && (where & (where - 1)) != 0) {
        return Refuse(KAVRAERR_INVALIDPARAM, kCall, "more than one location flag");
    }
    // Any algorithm other than GUID_NULL needs CTRL3D, whether or not that algorithm is known.
    if (!(flags & KAVRABCAPS_CTRL3D) && desc->guid3DAlgorithm != GUID_NULL) {
        return Refuse(KAVRAERR_INVALIDPARAM, kCall, "3D algorithm without KAVRABCAPS_CTRL3D");
    }
    if (!IsKnownAlgorithm(desc->guid3DAlgorithm)) return Refuse(KAVRAERR_INVALIDPARAM, kCall, "unknown 3D algorithm");
    if (flags & KAVRABCAPS_PRIMARYBUFFER) {
        if (flags & kNotOnPrimary) return Refuse(KAVRAERR_INVALIDPARAM, kCall, "flag not valid on the primary buffer");
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) {
            return Refuse(KAVRAERR_INVALIDPARAM, kCall, "the primary buffer takes no size and no format");
        }
        return KAVRA_OK;
    }
    // CheckPcmFormat refuses a null lpwfxFormat, so the dereference in the size check below always
    // reads a format that has already been checked.
    HRESULT hr = CheckPcmFormat(desc->lpwfxFormat);
    if (hr < 0) return Refuse(hr, kCall, "unusable wave format");
    // The size must hold at least one whole frame (nBlockAlign bytes) and at most KAVRABSIZE_MAX.
    // For example, 16-bit stereo needs at least 4 bytes.
    if (desc->dwBufferBytes < desc->lpwfxFormat->nBlockAlign || desc->dwBufferBytes > KAVRABSIZE_MAX) {
        return Refuse(KAVRAERR_INVALIDPARAM, kCall, "buffer size out of range");
    }
    return KAVRA_OK;
}

}  // namespace kavra
