#include "kavra/alsa/backend.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "kavra/alsa/enumerate.h"
#include "kavra/alsa/mixer.h"
#include "kavra/alsa/pcmcapture.h"
#include "kavra/alsa/pcmcard.h"
#include "kavra/core/capture.h"
#include "kavra/core/device.h"

namespace kavra::alsa {
namespace {

class AlsaBackend final : public Backend {
public:
    std::vector<DeviceInfo> Devices() override { return Snapshot().devices; }

    HRESULT CreateDevice(const GUID& guid, IKavra** kavra) override {
        if (kavra == nullptr) return KAVRAERR_INVALIDPARAM;
        *kavra = nullptr;
        const std::optional<Target> target = Find(guid, KAVRADEVICE_DATAFLOW_RENDER);
        if (!target) return KAVRAERR_NODRIVER;
        PcmCardOptions options;
        options.pcm = target->pcm;
        options.voices = target->voices;
        options.emulated = target->emulated;
        options.certified = target->certified;
        options.control = target->control;
        options.rewinds = target->rewinds;
        options.device = target->device;
        options.request = target->request;
        std::shared_ptr<PcmCard> card;
        const HRESULT hr = PcmCard::Share(options, &card);
        if (hr < 0) return hr;
        return Device::Create(std::move(card), kavra);
    }

    HRESULT CreateCaptureDevice(const GUID& guid, IKavraCapture** capture) override {
        if (capture == nullptr) return KAVRAERR_INVALIDPARAM;
        *capture = nullptr;
        const std::optional<Target> target = Find(guid, KAVRADEVICE_DATAFLOW_CAPTURE);
        if (!target) return KAVRAERR_NODRIVER;
        std::shared_ptr<PcmCapture> input;
        const HRESULT hr = PcmCapture::Create(target->pcm, target->request, target->emulated, target->certified, &input);
        if (hr < 0) return hr;
        return CaptureDevice::Create(std::move(input), capture);
    }

    std::vector<std::shared_ptr<Mixer>> Mixers() override {
        std::vector<std::shared_ptr<Mixer>> list;
        for (auto& mixer : Snapshot().mixers) list.push_back(std::move(mixer));
        return list;
    }

private:
    // What opening a listed device takes.
    struct Target {
        std::string pcm;
        std::uint32_t voices = 0;
        bool emulated = false;
        bool certified = false;
        std::string control;  // a card's control device, for its substreams free now
        bool rewinds = false;  // the card's own PCM (through the plug layer)
        int device = -1;
        PcmRequest request;
    };

    // A card's PCM device through the plug layer (the hardware may not take the
    // mix format as it is); a named PCM as named. Several playback substreams
    // are the device's hardware voices; one is none.
    static std::optional<Target> Find(const GUID& guid, DWORD dataFlow) {
        const FlagSettings settings = FlagSettings::FromEnvironment();
        for (const CardRecord& card : ReadCards()) {
            for (const PcmRecord& pcm : card.pcms) {
                if (DeviceGuid(dataFlow, "card:" + card.id + "/" + std::to_string(pcm.device)) != guid) continue;
                if (dataFlow == KAVRADEVICE_DATAFLOW_RENDER ? !pcm.playback : !pcm.capture) continue;
                Target target;
                target.pcm = "plughw:CARD=" + card.id + ",DEV=" + std::to_string(pcm.device);
                if (dataFlow == KAVRADEVICE_DATAFLOW_RENDER) {
                    target.voices = VoicesOf(pcm.playbackSubdevices, pcm.playbackSubdevices, 0).voices;
                    target.control = CardControlName(card);
                    target.device = pcm.device;
                    target.rewinds = true;
                }
                target.certified = CardFlags(card.id, settings).certified;
                return target;
            }
        }
        for (const NamedPcmRecord& pcm : ReadNamedPcms(ParsePcmNames(std::getenv(kPcmsVariable)))) {
            if (DeviceGuid(dataFlow, "pcm:" + pcm.name) != guid) continue;
            if (dataFlow == KAVRADEVICE_DATAFLOW_RENDER ? !pcm.playback : !pcm.capture) continue;
            Target target;
            target.pcm = pcm.name;
            const DeviceFlags flags = NamedPcmFlags(pcm.name, settings);
            target.emulated = flags.emulated;  // a plug-in converts and mixes in software
            target.certified = flags.certified;
            // A sound server schedules its clients with latencies of its own, and a
            // loaded one stalls a short stream: a long buffer (same short periods)
            // rides that out; cursors come from the server's position all the same.
            target.request.periods = 40;
            return target;
        }
        return std::nullopt;
    }

    struct State {
        std::vector<DeviceInfo> devices;
        std::vector<std::shared_ptr<AlsaMixer>> mixers;
    };

    // The devices and the mixers that open now, numbered alike: a device whose
    // control device does not open (a sound server that is down) has no mixer.
    State Snapshot() {
        const std::vector<CardRecord> cards = ReadCards();
        const std::vector<NamedPcmRecord> named = ReadNamedPcms(ParsePcmNames(std::getenv(kPcmsVariable)));
        State state;
        state.devices = DevicesOf(cards, named, FlagSettings::FromEnvironment());
        const std::vector<std::string> names = MixerNames(cards, named);
        std::vector<std::string> titles;
        for (const CardRecord& card : cards) titles.push_back(card.name);
        for (const NamedPcmRecord& pcm : named) {
            if (pcm.hasControl) titles.push_back(pcm.description.empty() ? pcm.name : pcm.description);
        }
        std::vector<int> numbers(names.size(), -1);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (std::shared_ptr<AlsaMixer> mixer = MixerOf(names[i], titles[i])) {
                numbers[i] = static_cast<int>(state.mixers.size());
                state.mixers.push_back(std::move(mixer));
            }
        }
        for (DeviceInfo& info : state.devices) {
            if (info.mixer >= 0) info.mixer = numbers[static_cast<std::size_t>(info.mixer)];
        }
        return state;
    }

    // One mixer object per control device for as long as it works, so a level
    // read through sys/mm comes from the same handle that wrote it.
    std::shared_ptr<AlsaMixer> MixerOf(const std::string& device, const std::string& title) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = mixers_.find(device);
        if (found != mixers_.end() && !found->second->Broken()) return found->second;
        std::shared_ptr<AlsaMixer> mixer;
        if (AlsaMixer::Open(device, title, &mixer) != MMSYSERR_NOERROR) {
            mixers_.erase(device);
            return nullptr;
        }
        mixers_[device] = mixer;
        return mixer;
    }

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<AlsaMixer>> mixers_;
};

}  // namespace

std::unique_ptr<Backend> CreateBackend() { return std::make_unique<AlsaBackend>(); }

}  // namespace kavra::alsa
