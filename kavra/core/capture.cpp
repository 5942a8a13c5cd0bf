/*
 * Validates capture buffer descriptions and implements the capture device object, which hands out
 * capture buffers that share its CaptureInput. CreateCaptureBuffer clears the output, refuses
 * aggregation, runs CheckCaptureDesc and then passes the shared input to CaptureBuffer::Create.
 * The device and each buffer keep their own reference counts. GetCaps reports the input's driver
 * flags with a fixed format mask and channel count.
 */
#include "kavra/core/capture.h"

#include "kavra/core/capturebuffer.h"
#include "kavra/core/debug.h"
#include "kavra/core/format.h"
#include "kavra/core/guard.h"

namespace kavra {

HRESULT CheckCaptureDesc(const KAVRACBUFFERDESC* desc) {
    if (desc == nullptr || desc->dwSize != KAVRACBUFFERDESC_SIZE) return KAVRAERR_INVALIDPARAM;
    // Any flag bit other than the wave-mapped one makes the description invalid.
    if (desc->dwFlags & ~KAVRACBCAPS_WAVEMAPPED) return KAVRAERR_INVALIDPARAM;
    // Only the wave-mapped path has a converter to ADPCM; without it tag 2 is just
    // a format the device does not record.
    const bool adpcm = desc->lpwfxFormat != nullptr && desc->lpwfxFormat->wFormatTag == kWaveFormatAdpcm &&
                       (desc->dwFlags & KAVRACBCAPS_WAVEMAPPED) != 0;
    HRESULT hr = adpcm ? CheckAdpcmFormat(desc->lpwfxFormat) : CheckPcmFormat(desc->lpwfxFormat);
    if (hr < 0) return hr;
    const DWORD block = desc->lpwfxFormat->nBlockAlign;
    // The size must be at least one block, within KAVRABSIZE_MAX and a whole number of blocks; for
    // example a block of 4 with 1002 bytes fails because 1002 % 4 is 2.
    if (desc->dwBufferBytes < block || desc->dwBufferBytes > KAVRABSIZE_MAX || desc->dwBufferBytes % block != 0) {
        return KAVRAERR_INVALIDPARAM;
    }
    return KAVRA_OK;
}

HRESULT CaptureDevice::Create(std::shared_ptr<CaptureInput> input, IKavraCapture** out) {
    return Guard([&]() -> HRESULT {
        *out = new CaptureDevice(std::move(input));
        return KAVRA_OK;
    });
}

HRESULT CaptureDevice::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return KAVRAERR_INVALIDPARAM;
    *object = nullptr;
    // Only these two identifiers are answered; the reference is added before the pointer goes out,
    // so the caller owns one.
    if (iid != IID_IKavraCapture && iid != IID_IKavraUnknown) return KAVRAERR_NOINTERFACE;
    AddRef();
    *object = static_cast<IKavraCapture*>(this);
    return KAVRA_OK;
}

ULONG CaptureDevice::AddRef() { return refs_.Add(); }

ULONG CaptureDevice::Release() {
    ULONG left = refs_.Drop();
    if (left == 0) delete this;  // buffers keep the input alive on their own
    return left;
}

HRESULT CaptureDevice::CreateCaptureBuffer(const KAVRACBUFFERDESC* desc, IKavraCaptureBuffer** buffer,
                                           IKavraUnknown* outer) {
    // The output is cleared right after the null check, so every later failure leaves the caller
    // with null.
    if (buffer == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "CreateCaptureBuffer", "no place for the buffer");
    *buffer = nullptr;
    if (outer != nullptr) return KAVRAERR_NOAGGREGATION;
    HRESULT hr = CheckCaptureDesc(desc);
    if (hr < 0) return Refuse(hr, "CreateCaptureBuffer", "bad description");
    return CaptureBuffer::Create(input_, *desc, buffer);
}

HRESULT CaptureDevice::GetCaps(KAVRACCAPS* caps) {
    if (caps == nullptr || caps->dwSize != sizeof(KAVRACCAPS)) {
        return Refuse(KAVRAERR_INVALIDPARAM, "GetCaps", "no record or wrong size");
    }
    caps->dwFlags = input_->DriverFlags();
    caps->dwFormats = kAllStandardFormats;
    // The channel count is fixed at 2 whatever the input's configuration.
    caps->dwChannels = 2;
    return KAVRA_OK;
}

}  // namespace kavra
