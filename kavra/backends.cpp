#include "kavra/backend.h"

#include "kavra/alsa/backend.h"
#include "kavra/reference/backend.h"

namespace kavra {
namespace {

// Every backend, once. Real devices come before the reference device, which is
// the default only when nothing else is there; ALSA devices join this table.
const BackendEntry kBackends[] = {
    {"alsa", &alsa::CreateBackend},
    {"reference", &reference::CreateBackend},
};

}  // namespace

const std::vector<Backend*>& Backends() {
    static const std::vector<std::unique_ptr<Backend>> owned = [] {
        std::vector<std::unique_ptr<Backend>> list;
        for (const BackendEntry& entry : kBackends) list.push_back(entry.create());
        return list;
    }();
    static const std::vector<Backend*> view = [] {
        std::vector<Backend*> list;
        for (const auto& backend : owned) list.push_back(backend.get());
        return list;
    }();
    return view;
}

std::vector<ListedDevice> ListDevices(DWORD dataFlow) {
    std::vector<ListedDevice> list;
    for (Backend* backend : Backends()) {
        for (DeviceInfo& info : backend->Devices()) {
            if (info.dataFlow != dataFlow) continue;
            const auto waveId = static_cast<DWORD>(list.size());
            list.push_back({backend, std::move(info), waveId});
        }
    }
    return list;
}

}  // namespace kavra
