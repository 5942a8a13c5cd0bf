#pragma once
// The capture side over an ALSA capture PCM: a thread reads the PCM as it fills
// (waits bounded on its descriptors) into a ring of stereo float frames; the
// present is the frames really captured, and Read returns them.
//
// Locking: mutex_ guards the PCM handle, the ring and the counts; it is a leaf
// (callers hold no card lock, the capture objects take none), and no wait happens under it.
#include <alsa/asoundlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavra/alsa/pcm.h"
#include "kavra/core/captureinput.h"

namespace kavra::alsa {

class PcmCapture final : public CaptureInput {
public:
    static constexpr std::uint32_t kRingFrames = 1u << 19;  // about 11 s at the mix rate

    // Opens and starts the PCM; on failure the interface's code with a log line.
    // `emulated`: a plug-in PCM, which the capture caps say is an emulated driver;
    // `certified`: the settings call its driver certified.
    static HRESULT Create(const std::string& pcm, const PcmRequest& request, bool emulated, bool certified,
                          std::shared_ptr<PcmCapture>* input);
    ~PcmCapture() override;

    const CardConfig& Config() const override { return config_; }
    // The flags the settings give the device (a plug-in is emulated unless judged as a driver).
    DWORD DriverFlags() const override {
        return (emulated_ ? DWORD{KAVRACCAPS_EMULDRIVER} : 0) | (certified_ ? DWORD{KAVRACCAPS_CERTIFIED} : 0);
    }
    std::uint64_t Present() override;
    void Read(std::uint64_t first, std::uint32_t count, float* stereo) override;

    bool Lost() const { return lost_.load(); }

private:
    PcmCapture(std::string name, Pcm pcm, const PcmSetup& setup, bool emulated, bool certified);
    void Run();
    bool Drain();  // mutex_ not held; reads what the PCM has; false when nothing came
    int Mend(int error, const char* call);  // mutex_ held

    const std::string name_;
    const PcmSetup setup_;
    const bool emulated_;
    const bool certified_;
    const CardConfig config_;
    std::mutex mutex_;
    Pcm pcm_;                         // mutex_
    std::vector<float> ring_;         // mutex_: frame f at slot f % kRingFrames
    std::uint64_t captured_ = 0;      // mutex_: frames read from the PCM
    std::condition_variable flowing_; // with mutex_: frames came
    std::vector<std::uint8_t> chunk_; // capture thread only
    static constexpr std::uint64_t kGoneAfterMs = 500;
    std::uint64_t failingSince_ = 0;  // mutex_: clock ms of the first failure in a row; 0 none
    std::atomic<bool> lost_{false};

    std::thread thread_;
    std::mutex wakeMutex_;
    std::condition_variable wakeChanged_;
    bool quit_ = false;
};

}  // namespace kavra::alsa
