#pragma once
// The capture device object: one application's view of a card's input.
#include <memory>

#include "kavra/core/captureinput.h"
#include "kavra/core/refcount.h"
#include "kavra/kavra.h"

namespace kavra {

class CaptureDevice final : public IKavraCapture {
public:
    static HRESULT Create(std::shared_ptr<CaptureInput> input, IKavraCapture** out);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateCaptureBuffer(const KAVRACBUFFERDESC* desc, IKavraCaptureBuffer** buffer,
                                IKavraUnknown* outer) override;
    HRESULT GetCaps(KAVRACCAPS* caps) override;

    ~CaptureDevice() = default;

private:
    explicit CaptureDevice(std::shared_ptr<CaptureInput> input) : input_(std::move(input)) {}

    RefCount refs_;
    const std::shared_ptr<CaptureInput> input_;
};

// KAVRA_OK or the status a driver answers for a capture description: wrong size
// marker, unknown flags, a format that is not PCM the device records (or, with
// the wave-mapped flag, an ADPCM format the capture side encodes), a size that is
// not whole frames (whole blocks for ADPCM).
HRESULT CheckCaptureDesc(const KAVRACBUFFERDESC* desc);

// The mask of the twelve standard formats, all of which the device records.
constexpr DWORD kAllStandardFormats = 0xFFF;

}  // namespace kavra
