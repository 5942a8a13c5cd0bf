#include "kavra/alsa/backend.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "kavra/alsa/enumerate.h"
#include "kavra/alsa/mixer.h"

namespace kavra::alsa {
namespace {

class AlsaBackend final : public Backend {
public:
    std::vector<DeviceInfo> Devices() override { return Snapshot().devices; }

    // The PCM engine comes next; until then no ALSA device object is made.
    HRESULT CreateDevice(const GUID& guid, IKavra** kavra) override {
        if (kavra != nullptr) *kavra = nullptr;
        return KAVRAERR_NODRIVER;
    }

    HRESULT CreateCaptureDevice(const GUID& guid, IKavraCapture** capture) override {
        if (capture != nullptr) *capture = nullptr;
        return KAVRAERR_NODRIVER;
    }

    std::vector<std::shared_ptr<Mixer>> Mixers() override {
        std::vector<std::shared_ptr<Mixer>> list;
        for (auto& mixer : Snapshot().mixers) list.push_back(std::move(mixer));
        return list;
    }

private:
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
        state.devices = DevicesOf(cards, named);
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
