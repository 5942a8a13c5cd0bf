/*
 * Captures from an ALSA PCM on a thread of its own into a ring of stereo float frames indexed by
 * absolute frame number. Create opens and starts the PCM, launches Run, and waits, bounded, for
 * the first frames. Run waits on the PCM's descriptors outside mutex_, then Drain reads everything
 * available under mutex_, converts it and advances captured_; Present and Read serve consumers
 * under the same lock. Mend restarts the stream after overruns and suspensions, and marks the
 * device lost once failures have persisted for kGoneAfterMs. After that the thread only sleeps
 * until the destructor stops it.
 */
#include "kavra/alsa/pcmcapture.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "kavra/core/debug.h"
#include "sys/clock.h"

namespace kavra::alsa {

namespace {

CardConfig CaptureConfig() {
    CardConfig config;
    // A capture device mixes nothing, so it reports no voices, no 3D voices and no memory.
    config.voices = config.voices3D = config.memoryBytes = 0;
    return config;
}

}  // namespace

HRESULT PcmCapture::Create(const std::string& pcm, const PcmRequest& request, bool emulated, bool certified,
                           std::shared_ptr<PcmCapture>* input) {
    Pcm handle;
    PcmSetup setup;
    const HRESULT hr = OpenPcm(pcm, SND_PCM_STREAM_CAPTURE, request, handle, setup);
    if (hr < 0) return hr;
    // Capture must be started by hand, because OpenPcm set its start threshold above the buffer
    // size.
    const int err = Report(snd_pcm_start(handle.get()), "snd_pcm_start", pcm.c_str());
    if (err < 0) return CreationCode(err, false);
    std::shared_ptr<PcmCapture> made(new PcmCapture(pcm, std::move(handle), setup, emulated, certified));
    // The lambda captures a raw pointer, and the destructor joins the thread before any member is
    // destroyed, so Run never outlives the object.
    made->thread_ = std::thread([raw = made.get()] { raw->Run(); });
    // A sound server starts a new stream after a latency of its own (up to about
    // two seconds when busy): the device is handed out once input flows (bounded),
    // so that a capture started on it records from its start.
    {
        std::unique_lock<std::mutex> lock(made->mutex_);
        if (!made->flowing_.wait_until(lock, sys::Clock::DeadlineAfter(kStartWaitMs),
                                       [&] { return made->captured_ > 0 || made->lost_.load(); })) {
            Dpf(2, "alsa: %s: no input within %u ms of the start", pcm.c_str(), kStartWaitMs);
        }
    }
    *input = std::move(made);
    return KAVRA_OK;
}

PcmCapture::PcmCapture(std::string name, Pcm pcm, const PcmSetup& setup, bool emulated, bool certified)
    : name_(std::move(name)), setup_(setup), emulated_(emulated), certified_(certified), config_(CaptureConfig()),
      pcm_(std::move(pcm)), ring_(2 * std::size_t{kRingFrames}, 0.0f) {}

PcmCapture::~PcmCapture() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        // quit_ is set under wakeMutex_ so that Run cannot check it and then miss the notification
        // while going to sleep.
        quit_ = true;
    }
    wakeChanged_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    // The stream is dropped only after the join, so no Drain can be reading the PCM when it stops.
    if (pcm_) snd_pcm_drop(pcm_.get());
}

std::uint64_t PcmCapture::Present() {
    std::lock_guard<std::mutex> lock(mutex_);
    return captured_;
}

void PcmCapture::Read(std::uint64_t first, std::uint32_t count, float* stereo) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the last kRingFrames frames are still in the ring. For example, with captured_ = 600000
    // the oldest is 600000 − 524288 = 75712, and frame 80000 sits at slot 80000.
    const std::uint64_t oldest = captured_ > kRingFrames ? captured_ - kRingFrames : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t frame = first + i;
        if (frame < oldest || frame >= captured_) {
            // Frames outside the ring, whether overwritten or not captured yet, read as silence
            // rather than stale data.
            stereo[2 * i] = stereo[2 * i + 1] = 0.0f;
            continue;
        }
        const std::size_t slot = static_cast<std::size_t>(frame % kRingFrames);
        stereo[2 * i] = ring_[2 * slot];
        stereo[2 * i + 1] = ring_[2 * slot + 1];
    }
}

int PcmCapture::Mend(int error, const char* call) {
    if (Recoverable(error)) {
        Report(error, call, name_.c_str());
        int mended = RecoverStream(pcm_.get(), error);
        // The recovery leaves the stream prepared, and a capture stream never starts itself at its
        // threshold, so it must be started again.
        if (mended >= 0) mended = snd_pcm_start(pcm_.get());
        if (mended >= 0) {
            Dpf(1, "alsa: %s: stream recovered", name_.c_str());
            return 0;
        }
        error = mended;
        call = "snd_pcm_recover";
    }
    // As on the playback side: gone once calls keep failing for a while.
    const std::uint64_t now = sys::Clock::Milliseconds();
    if (failingSince_ == 0) {
        // The time is raised to at least 1 because 0 means "not failing"; only the first failure
        // in a row is logged.
        failingSince_ = std::max<std::uint64_t>(now, 1);
        Report(error, call, name_.c_str());
    }
    // exchange makes the lost notice appear once, even if failures continue.
    if (now - failingSince_ >= kGoneAfterMs && !lost_.exchange(true)) {
        Notice("alsa: %s: the device is gone; capture stops", name_.c_str());
    }
    return error;
}

bool PcmCapture::Drain() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pcm_ || lost_.load()) return false;
    const std::uint32_t frameBytes = setup_.FrameBytes();
    chunk_.resize(std::size_t{setup_.period} * frameBytes);
    bool got = false;
    // Reading continues until the PCM has nothing left; after three mends in one call, Drain gives
    // up until the next wake-up.
    for (int mends = 0; mends <= 2;) {
        const snd_pcm_sframes_t n = snd_pcm_readi(pcm_.get(), chunk_.data(), setup_.period);
        if (n == -EAGAIN || n == 0) break;
        if (n < 0) {
            if (Mend(static_cast<int>(n), "snd_pcm_readi") < 0) break;
            ++mends;
            continue;
        }
        for (snd_pcm_sframes_t i = 0; i < n; ++i) {
            const std::size_t slot = static_cast<std::size_t>((captured_ + static_cast<std::uint64_t>(i)) % kRingFrames);
            for (unsigned c = 0; c < 2; ++c) {
                float x = 0.0f;
                // Only the first two channels of each interleaved frame are taken, at offset i ×
                // channels + c.
                const std::size_t at = static_cast<std::size_t>(i) * setup_.channels + c;
                if (setup_.format == SND_PCM_FORMAT_FLOAT_LE) {
                    std::memcpy(&x, chunk_.data() + 4 * at, sizeof x);
                } else {
                    std::int16_t v = 0;
                    std::memcpy(&v, chunk_.data() + 2 * at, sizeof v);
                    // Dividing by 32768 maps −32768…32767 onto −1…just under 1.
                    x = static_cast<float>(v) / 32768.0f;
                }
                ring_[2 * slot + c] = std::clamp(x, -1.0f, 1.0f);
            }
        }
        // A successful read ends a run of failures, so a later failure starts the kGoneAfterMs
        // count afresh.
        failingSince_ = 0;
        captured_ += static_cast<std::uint64_t>(n);
        flowing_.notify_all();
        got = true;
    }
    return got;
}

void PcmCapture::Run() {
    pthread_setname_np(pthread_self(), "sorrel-capture");
    // The period is converted to milliseconds at 48000 Hz: 480 frames gives 10 ms, and the value
    // is never below 1.
    const int periodMs = std::max(1, static_cast<int>(setup_.period * 1000 / 48000));
    const auto rest = std::chrono::milliseconds(periodMs);
    std::vector<pollfd> fds;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(wakeMutex_);
            if (quit_) return;
        }
        int count = 0;
        if (!lost_.load()) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (pcm_) count = snd_pcm_poll_descriptors_count(pcm_.get());
            // A device that is lost or has no descriptors leaves count at 0, so the loop skips the
            // poll and falls back to the timed sleep.
            fds.resize(static_cast<std::size_t>(std::max(count, 0)));
            if (count > 0) count = snd_pcm_poll_descriptors(pcm_.get(), fds.data(), static_cast<unsigned>(count));
        }
        if (count > 0) {
            // Bounded wait for a period of input, outside the lock.
            poll(fds.data(), static_cast<nfds_t>(count), 2 * periodMs);
            std::lock_guard<std::mutex> lock(mutex_);
            unsigned short revents = 0;
            // The revents answer is not used: Drain decides by trying to read, and the poll only
            // paces the loop.
            if (pcm_) snd_pcm_poll_descriptors_revents(pcm_.get(), fds.data(), static_cast<unsigned>(count), &revents);
        }
        // The thread sleeps for a period only when nothing came, so a steady stream is read back
        // to back, and quit_ still ends the sleep early.
        if (!Drain()) {
            std::unique_lock<std::mutex> lock(wakeMutex_);
            wakeChanged_.wait_for(lock, rest, [this] { return quit_; });
        }
    }
}

}  // namespace kavra::alsa
