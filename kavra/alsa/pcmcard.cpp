#include "kavra/alsa/pcmcard.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "kavra/alsa/enumerate.h"
#include "kavra/core/debug.h"
#include "kavra/core/timeline.h"
#include "sys/clock.h"

namespace kavra::alsa {

HRESULT PcmCard::Create(const PcmCardOptions& options, std::shared_ptr<PcmCard>* card) {
    Pcm pcm;
    PcmSetup setup;
    const HRESULT hr = OpenPcm(options.pcm, SND_PCM_STREAM_PLAYBACK, options.request, pcm, setup, options.config);
    if (hr < 0) return hr;
    Dpf(3, "alsa: %s opened for playback: %u frames a period, %u in the buffer, %s", options.pcm.c_str(),
        static_cast<unsigned>(setup.period), static_cast<unsigned>(setup.buffer),
        setup.format == SND_PCM_FORMAT_FLOAT_LE ? "float" : "16-bit");
    *card = std::shared_ptr<PcmCard>(new PcmCard(options, std::move(pcm), setup));
    return KAVRA_OK;
}

HRESULT PcmCard::Share(const PcmCardOptions& options, std::shared_ptr<PcmCard>* card) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<PcmCard>> open;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = open.find(options.pcm);
    if (found != open.end()) {
        if (std::shared_ptr<PcmCard> live = found->second.lock(); live && !live->Lost()) {
            *card = std::move(live);
            return KAVRA_OK;
        }
        open.erase(found);
    }
    const HRESULT hr = Create(options, card);
    if (hr >= 0) open[options.pcm] = *card;
    return hr;
}

PcmCard::PcmCard(PcmCardOptions options, Pcm pcm, const PcmSetup& setup)
    : options_(std::move(options)), setup_(setup), pcm_(std::move(pcm)) {}

PcmCard::~PcmCard() {
    if (thread_.joinable()) StopRenderer();
}

CardConfig PcmCard::LoadConfig() {
    CardConfig config;
    config.voices = options_.voices;
    config.voices3D = 0;
    config.memoryBytes = 0;
    return config;
}

KAVRACAPS PcmCard::DeviceCaps() const {
    KAVRACAPS caps{};
    if (setup_.mono) caps.dwFlags |= KAVRACAPS_PRIMARYMONO;
    if (setup_.stereo) caps.dwFlags |= KAVRACAPS_PRIMARYSTEREO;
    if (setup_.eightBit) caps.dwFlags |= KAVRACAPS_PRIMARY8BIT;
    if (setup_.sixteenBit) caps.dwFlags |= KAVRACAPS_PRIMARY16BIT;
    // The engine converts and mixes every secondary buffer itself.
    caps.dwFlags |= KAVRACAPS_SECONDARYMONO | KAVRACAPS_SECONDARYSTEREO | KAVRACAPS_SECONDARY8BIT |
                    KAVRACAPS_SECONDARY16BIT;
    if (setup_.minRate < setup_.maxRate) caps.dwFlags |= KAVRACAPS_CONTINUOUSRATE;
    if (options_.emulated) caps.dwFlags |= KAVRACAPS_EMULDRIVER;
    if (options_.certified) caps.dwFlags |= KAVRACAPS_CERTIFIED;
    caps.dwMinSecondarySampleRate = std::clamp<DWORD>(setup_.minRate, KAVRABFREQUENCY_MIN, KAVRABFREQUENCY_MAX);
    caps.dwMaxSecondarySampleRate = std::clamp<DWORD>(setup_.maxRate, KAVRABFREQUENCY_MIN, KAVRABFREQUENCY_MAX);
    return caps;
}

// Hardware voices free: what the engine's pool leaves, less the substreams other
// clients hold now. Asked of the driver each time, as other clients come and go.
void PcmCard::AdjustCaps(KAVRACAPS& caps) const {
    if (options_.voices == 0 || options_.control.empty()) return;
    int count = static_cast<int>(options_.voices);
    int available = 0;  // unreadable: every substream but ours counts as held by others
    snd_ctl_t* raw = nullptr;
    if (snd_ctl_open(&raw, options_.control.c_str(), SND_CTL_NONBLOCK) == 0) {
        Ctl ctl(raw);
        snd_pcm_info_t* rawInfo = nullptr;
        if (snd_pcm_info_malloc(&rawInfo) == 0) {
            PcmInfo info(rawInfo);
            snd_pcm_info_set_device(info.get(), static_cast<unsigned>(options_.device));
            snd_pcm_info_set_subdevice(info.get(), 0);
            snd_pcm_info_set_stream(info.get(), SND_PCM_STREAM_PLAYBACK);
            if (snd_ctl_pcm_info(ctl.get(), info.get()) == 0) {
                count = static_cast<int>(snd_pcm_info_get_subdevices_count(info.get()));
                available = static_cast<int>(snd_pcm_info_get_subdevices_avail(info.get()));
            }
        }
    }
    const HardwareVoices voices = VoicesOf(count, available, caps.dwFreeHwMixingAllBuffers);
    caps.dwFreeHwMixingAllBuffers = caps.dwFreeHwMixingStaticBuffers = caps.dwFreeHwMixingStreamingBuffers =
        std::min<DWORD>(caps.dwFreeHwMixingAllBuffers, voices.free);
}

std::uint64_t PcmCard::Present() {
    std::lock_guard<std::mutex> lock(pcmMutex_);
    room_ = 0;
    if (pcm_ && !lost_.load()) {
        snd_pcm_sframes_t delay = 0;
        int err = snd_pcm_delay(pcm_.get(), &delay);
        if (err < 0) {
            // Mended, nothing the PCM held before is still to be played; not
            // mended, the last present stands.
            if (Mend(err, "snd_pcm_delay") < 0) {
                writtenAtPresent_ = written_;
                return present_;
            }
            delay = 0;
        }
        snd_pcm_sframes_t avail = snd_pcm_avail(pcm_.get());
        if (avail < 0) {
            if (Mend(static_cast<int>(avail), "snd_pcm_avail") < 0) {
                writtenAtPresent_ = written_;
                return present_;
            }
            avail = static_cast<snd_pcm_sframes_t>(setup_.buffer);
        }
        Healthy();
        // Frames still queued: the delay, but never less than what fills the
        // buffer (a server without timing yet, or running dry, answers 0).
        const auto buffer = static_cast<snd_pcm_sframes_t>(setup_.buffer);
        const snd_pcm_sframes_t buffered = buffer - std::min(avail, buffer);
        const auto queued = static_cast<std::uint64_t>(std::max<snd_pcm_sframes_t>({delay, buffered, 0}));
        const std::uint64_t before = present_;
        present_ = std::max(present_, written_ - std::min(queued, written_));
        if (present_ != before) presentMoved_.notify_all();
        // A PCM not started yet may answer more room than its buffer has.
        room_ = static_cast<std::uint64_t>(std::min(avail, buffer));
    }
    writtenAtPresent_ = written_;
    return present_;
}

std::uint64_t PcmCard::Ahead() {
    std::lock_guard<std::mutex> lock(pcmMutex_);
    // What the PCM holds now and the room it has (at least a period): the mix
    // keeps the writer able to fill the PCM, and the writer stays as far ahead of
    // the device as the PCM takes.
    const std::uint64_t queued = writtenAtPresent_ - std::min(present_, writtenAtPresent_);
    if (lost_.load()) return std::max<std::uint64_t>(queued, 1);
    return queued + std::max<std::uint64_t>(room_, setup_.period);
}

void PcmCard::HoldOutput(bool hold) {
    hold_.store(hold);
    WakeRenderer();
}

void PcmCard::StartRenderer() {
    {
        std::lock_guard<std::mutex> lock(pcmMutex_);
        startMicroseconds_ = sys::Clock::Microseconds();
    }
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        quit_ = false;
    }
    thread_ = std::thread([this] { Run(); });
    // A sound server starts a new stream after a latency of its own (up to about
    // two seconds when busy); the session waits, bounded, until the device plays,
    // so that a buffer started next is heard after the PCM's buffer only.
    std::unique_lock<std::mutex> lock(pcmMutex_);
    if (!pcm_) return;
    const std::uint64_t from = present_;
    if (!presentMoved_.wait_until(lock, sys::Clock::DeadlineAfter(kStartWaitMs),
                                  [&] { return present_ != from || lost_.load(); })) {
        Dpf(2, "alsa: %s: the stream did not start within %u ms", options_.pcm.c_str(), kStartWaitMs);
    }
}

void PcmCard::StopRenderer() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        quit_ = true;
    }
    wakeChanged_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(pcmMutex_);
    if (pcm_) {
        snd_pcm_drop(pcm_.get());
        pcm_.reset();
    }
}

void PcmCard::WakeRenderer() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        woken_ = true;
    }
    wakeChanged_.notify_all();
}

void PcmCard::WriteOutput(std::uint64_t /*first*/, const float* stereo, std::uint32_t count) {
    std::lock_guard<std::mutex> lock(pcmMutex_);
    const std::size_t samples = 2 * std::size_t{count};
    const std::size_t at = queue_.size();
    if (setup_.format == SND_PCM_FORMAT_FLOAT_LE) {
        queue_.resize(at + samples * sizeof(float));
        auto* out = reinterpret_cast<float*>(queue_.data() + at);
        for (std::size_t i = 0; i < samples; ++i) out[i] = std::clamp(stereo[i], -1.0f, 1.0f);
    } else {
        queue_.resize(at + samples * sizeof(std::int16_t));
        auto* out = reinterpret_cast<std::int16_t*>(queue_.data() + at);
        for (std::size_t i = 0; i < samples; ++i) {
            const float x = std::clamp(stereo[i], -1.0f, 1.0f) * 32767.0f;
            out[i] = static_cast<std::int16_t>(x < 0 ? x - 0.5f : x + 0.5f);
        }
    }
}

std::uint64_t PcmCard::TakeBack(std::uint64_t frames) {
    // A sound server's plug-in gives nothing back: its own start latency dwarfs what
    // is queued for it, and its timing is left as it was.
    if (!options_.rewinds) return 0;
    std::lock_guard<std::mutex> lock(pcmMutex_);
    const std::uint32_t frameBytes = setup_.FrameBytes();
    // The latest frames first: those still queued here, then those in the PCM.
    const std::uint64_t queued = (queue_.size() - queueHead_) / frameBytes;
    std::uint64_t taken = std::min(frames, queued);
    queue_.resize(queue_.size() - static_cast<std::size_t>(taken) * frameBytes);
    if (queue_.size() == queueHead_) {
        queue_.clear();
        queueHead_ = 0;
    }
    if (taken == frames || !pcm_ || lost_.load()) return taken;
    const snd_pcm_sframes_t rewindable = snd_pcm_rewindable(pcm_.get());
    const auto keep = static_cast<snd_pcm_sframes_t>(kRewindKeepPeriods * setup_.period);
    if (rewindable <= keep) return taken;
    const auto wanted = std::min<std::uint64_t>(frames - taken, static_cast<std::uint64_t>(rewindable - keep));
    const snd_pcm_sframes_t rewound = snd_pcm_rewind(pcm_.get(), static_cast<snd_pcm_uframes_t>(wanted));
    if (rewound <= 0) return taken;
    written_ -= std::min(written_, static_cast<std::uint64_t>(rewound));
    writtenAtPresent_ = std::min(writtenAtPresent_, written_);
    return taken + static_cast<std::uint64_t>(rewound);
}

std::uint64_t PcmCard::PacedLimit() const {
    // A device is trusted to within 5 % of the clock and one buffer; one that
    // takes data faster than that is fed at that pace, so the writer never spins.
    const std::uint64_t elapsed = sys::Clock::Microseconds() - startMicroseconds_;
    const std::uint64_t frames = DeviceFrameAt(elapsed);
    return frames + frames / 20 + 2 * setup_.buffer;
}

void PcmCard::Healthy() { failingSince_ = 0; }

int PcmCard::Mend(int error, const char* call) {
    const char* name = options_.pcm.c_str();
    if (Recoverable(error)) {
        Report(error, call, name);
        const int mended = RecoverStream(pcm_.get(), error);
        if (mended >= 0) {
            Dpf(1, "alsa: %s: stream recovered", name);
            return 0;
        }
        return Gone(mended, "snd_pcm_recover");
    }
    if (Vanished(error)) return Gone(error, call);
    // A plug-in may fail a call for a while (a server still setting the stream up,
    // or one its client starved, answers EIO); the device is gone once calls have
    // kept failing that long.
    const std::uint64_t now = sys::Clock::Milliseconds();
    if (failingSince_ == 0) {
        failingSince_ = std::max<std::uint64_t>(now, 1);
        Report(error, call, name);
    }
    if (now - failingSince_ >= kGoneAfterMs) return Gone(error, call);
    return error;
}

int PcmCard::Gone(int error, const char* call) {
    if (!lost_.exchange(true)) {
        Report(error, call, options_.pcm.c_str());
        Notice("alsa: %s: the device is gone; its buffers are lost", options_.pcm.c_str());
    }
    return error;
}

bool PcmCard::Pump() {
    std::lock_guard<std::mutex> lock(pcmMutex_);
    if (!pcm_ || lost_.load() || hold_.load()) return false;
    const std::uint32_t frameBytes = setup_.FrameBytes();
    std::uint64_t frames = (queue_.size() - queueHead_) / frameBytes;
    const std::uint64_t limit = PacedLimit();
    frames = written_ >= limit ? 0 : std::min(frames, limit - written_);
    bool wrote = false;
    int mends = 0;
    while (frames > 0) {
        const snd_pcm_sframes_t n =
            snd_pcm_writei(pcm_.get(), queue_.data() + queueHead_, static_cast<snd_pcm_uframes_t>(frames));
        if (n == -EAGAIN) break;
        if (n < 0) {
            if (Mend(static_cast<int>(n), "snd_pcm_writei") < 0 || ++mends > 2) break;
            continue;
        }
        Healthy();
        written_ += static_cast<std::uint64_t>(n);
        queueHead_ += static_cast<std::size_t>(n) * frameBytes;
        frames -= static_cast<std::uint64_t>(n);
        wrote = wrote || n > 0;
        if (n == 0) break;
    }
    if (queueHead_ == queue_.size()) {
        queue_.clear();
        queueHead_ = 0;
    } else if (queueHead_ > queue_.size() / 2) {
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(queueHead_));
        queueHead_ = 0;
    }
    return wrote;
}

std::chrono::microseconds PcmCard::NextWait(std::uint64_t due, bool wrote) const {
    using std::chrono::microseconds;
    const auto frames = [](std::uint64_t count) { return microseconds(count * 1000000 / kMixRate); };
    // Nothing went out (the pace reached, output held, the device gone): half a
    // period, so a PCM that always has room cannot make the writer spin.
    microseconds wait = frames(setup_.period / 2 + 1);
    if (wrote) {
        std::lock_guard<std::mutex> lock(pcmMutex_);
        // Until the PCM has room for a chunk: what it holds beyond buffer - chunk.
        const std::uint64_t held = written_ - std::min(present_, written_);
        const std::uint64_t keep = setup_.buffer - std::min<std::uint64_t>(setup_.buffer, WriteChunk());
        wait = frames(std::max<std::uint64_t>(held > keep ? held - keep : 0, setup_.period / 2 + 1));
    }
    if (due != kNothingDue) {
        // A signal is heard at its frame: wake when the device reaches it, not a chunk later.
        std::uint64_t present = 0;
        {
            std::lock_guard<std::mutex> lock(pcmMutex_);
            present = present_;
        }
        wait = std::min(wait, frames(due > present ? due - present : 0) + microseconds(500));
    }
    return std::clamp(wait, microseconds(500), microseconds(1000000));
}

void PcmCard::Run() {
    pthread_setname_np(pthread_self(), "sorrel-pcm");  // for profilers and the idle benchmark
    // Timer-paced: each wake-up mixes and writes a chunk of the buffer at once, and
    // sleeps until the device has played as much again or a queued signal is due.
    // A wake-up a period (what the PCM's poll gives) cost twice the CPU, half of it
    // in the plug-in's thread handling each small write.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(wakeMutex_);
            if (quit_) return;
            woken_ = false;
        }
        std::uint64_t due = kNothingDue;
        try {
            due = RenderTick();
        } catch (...) {
            Dpf(1, "alsa: %s: render tick failed", options_.pcm.c_str());
        }
        const bool wrote = Pump();
        const std::chrono::microseconds wait = NextWait(due, wrote);
        std::unique_lock<std::mutex> lock(wakeMutex_);
        wakeChanged_.wait_for(lock, wait, [this] { return quit_ || woken_; });
    }
}

}  // namespace kavra::alsa
