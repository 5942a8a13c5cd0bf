/*
 * Presents up to kMaxCards reference cards as a backend, each with a playback side and a capture
 * side. Devices and Mixers read the settings afresh on every call and list only cards 0 to
 * cards-1. Each side's GUID is a fixed base with its last byte set to the card index. CreateDevice
 * and CreateCaptureDevice match a GUID by trying every index below kMaxCards. Both kinds of device
 * use the one per-process card from CardAt, so a capture device on an index hears the same card
 * that its playback device renders.
 */
#include "kavra/reference/backend.h"

#include <array>
#include <mutex>
#include <string>

#include "kavra/core/capture.h"
#include "kavra/core/device.h"
#include "kavra/reference/loopback.h"
#include "kavra/reference/mixerdevice.h"
#include "kavra/reference/policy.h"
#include "kavra/reference/settings.h"
#include "sys/mmbase/wavedefs.h"

namespace kavra::reference {
namespace {

constexpr GUID kPlaybackBase = {0x5A0C7E10, 0x5E1F, 0x4E11, {0x9C, 0x2B, 0x52, 0x45, 0x46, 0x00, 0x00, 0x00}};
constexpr GUID kCaptureBase = {0x5A0C7E11, 0x5E1F, 0x4E11, {0x9C, 0x2B, 0x52, 0x45, 0x46, 0x00, 0x00, 0x00}};

// Only Data4[7] changes and the index is cut to 8 bits; for example, index 3 sets that byte to
// 0x03 and leaves the rest of the base unchanged.
GUID WithIndex(GUID guid, int index) {
    guid.Data4[7] = static_cast<std::uint8_t>(index);
    return guid;
}

// Every PCM rate, 8 and 16 bits, mono and stereo, from 11025 to 96000 samples per second.
constexpr DWORD kStandardFormats = 0xFFFFF;

class ReferenceBackend final : public Backend {
public:
    std::vector<DeviceInfo> Devices() override {
        Settings settings = LoadSettings();
        std::vector<DeviceInfo> list;
        for (int i = 0; i < settings.cards; ++i) {
            const CardSettings& card = settings.card[static_cast<std::size_t>(i)];
            DeviceInfo info;
            info.module = "kavraref";
            info.interfaceName = "reference/" + std::to_string(i);
            // The emulated fault overrides the driver type from the settings, but only in this
            // listing.
            info.driverType = card.faults.emulated ? DWORD{KAVRADEVICE_TYPE_EMULATED} : card.driverType;
            info.mixer = i;  // Mixers() lists one per card, in card order
            // One info serves both sides: each side overwrites guid, dataFlow, description,
            // productId and support before push_back, so the capture entry keeps none of the
            // playback values.
            info.wave = {kManufacturerId, 0, kDriverVersion, kStandardFormats, 0, 2};
            if (card.playback) {
                info.guid = PlaybackGuid(i);
                info.dataFlow = KAVRADEVICE_DATAFLOW_RENDER;
                info.description = CardName(i);
                info.wave.productId = kWaveOutProductId;
                info.wave.support = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME | WAVECAPS_SAMPLEACCURATE;
                list.push_back(info);
            }
            if (card.capture) {
                info.guid = CaptureGuid(i);
                info.dataFlow = KAVRADEVICE_DATAFLOW_CAPTURE;
                info.description = CardName(i) + " Input";
                info.wave.productId = kWaveInProductId;
                // The capture entry reports no volume or accuracy support.
                info.wave.support = 0;
                list.push_back(info);
            }
        }
        return list;
    }

    HRESULT CreateDevice(const GUID& guid, IKavra** kavra) override {
        for (int i = 0; i < kMaxCards; ++i) {
            // The search covers every index below kMaxCards, not only the listed cards. A capture
            // GUID never matches here and falls through to KAVRAERR_NODRIVER.
            if (guid == PlaybackGuid(i)) return Device::Create(CardAt(i), kavra);
        }
        return KAVRAERR_NODRIVER;
    }

    HRESULT CreateCaptureDevice(const GUID& guid, IKavraCapture** capture) override {
        for (int i = 0; i < kMaxCards; ++i) {
            if (guid != CaptureGuid(i)) continue;
            // Settings and faults hold for the life of the capture device object.
            Settings settings = LoadSettings();
            const CardSettings& card = settings.card[static_cast<std::size_t>(i)];
            // The loopback reads from the shared card at this index, so the capture side hears
            // that card's playback output.
            auto input = std::make_shared<Loopback>(CardAt(i), ConfigWithFaults(card), card.faults);
            return CaptureDevice::Create(std::move(input), capture);
        }
        return KAVRAERR_NODRIVER;
    }

    std::vector<std::shared_ptr<Mixer>> Mixers() override {
        // One per card listed, whichever of its sides are there.
        Settings settings = LoadSettings();
        std::vector<std::shared_ptr<Mixer>> list;
        for (int i = 0; i < settings.cards; ++i) list.push_back(CardMixer(i));
        return list;
    }
};

}  // namespace

std::string CardName(int index) {
    std::string name = "Sorrel Reference Sound Card";
    // Card 0 has no suffix; index 1 gives "Sorrel Reference Sound Card #2".
    if (index > 0) name += " #" + std::to_string(index + 1);
    return name;
}

GUID PlaybackGuid(int index) { return WithIndex(kPlaybackBase, index); }
GUID CaptureGuid(int index) { return WithIndex(kCaptureBase, index); }

std::shared_ptr<ReferenceCard> CardAt(int index) {
    static std::mutex mutex;
    // The function-local statics keep each card alive for the whole process. cards.at throws
    // std::out_of_range for an index outside 0 to kMaxCards-1, and the mutex makes the lazy
    // creation happen once per index.
    static std::array<std::shared_ptr<ReferenceCard>, kMaxCards> cards;
    std::lock_guard<std::mutex> lock(mutex);
    auto& card = cards.at(static_cast<std::size_t>(index));
    if (!card) card = std::make_shared<ReferenceCard>(index);
    return card;
}

std::unique_ptr<Backend> CreateBackend() { return std::make_unique<ReferenceBackend>(); }

}  // namespace kavra::reference
