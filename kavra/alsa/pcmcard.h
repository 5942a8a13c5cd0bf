#pragma once
// The card engine over an ALSA playback PCM. A render thread wakes when the PCM
// has room for a chunk of its buffer (timed from the frames it holds) or when a
// queued signal is due, lets the engine mix what fits, and writes it. The engine's
// present is the frames written minus the PCM's delay: what the device has really
// played, never our clock. A buffer started while a card plays is mixed into what
// the card gives back (TakeBack: its PCM rewinds what it has not played).
//
// Threads and locks. The card lock (the engine's) comes first; pcmMutex_ is a
// leaf under it and guards the PCM handle, the frame counts and the queue of
// mixed frames not yet written. Present/Ahead/WriteOutput/TakeBack run with the
// card lock held and take pcmMutex_ briefly; the render thread takes the card lock only in
// RenderTick, and pcmMutex_ alone to write, so a write never happens under the
// card lock and never blocks (the PCM is non-blocking).
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavra/alsa/pcm.h"
#include "kavra/core/card.h"

namespace kavra::alsa {

struct PcmCardOptions {
    std::string pcm;            // the ALSA name opened, e.g. "pulse", "plughw:CARD=PCH,DEV=0"
    std::uint32_t voices = 0;   // hardware voices: the device's playback substreams when it has several
    bool emulated = false;      // a plug-in PCM: mixing and conversion in software
    bool certified = false;     // the settings call the device's driver certified
    std::string control;        // a card's control device ("hw:CARD=<id>"): its substreams free now
    // A card's own PCM: frames written and not played yet can be rewound and written
    // again (a sound server's plug-in has sent them on already).
    bool rewinds = false;
    int device = -1;            // the PCM device number on that card
    PcmRequest request;
    std::string config;         // ALSA configuration text defining `pcm`, when the system's does not
};

class PcmCard final : public Card {
public:
    // Opens the PCM; on failure the interface's code with a log line naming the ALSA error.
    static HRESULT Create(const PcmCardOptions& options, std::shared_ptr<PcmCard>* card);
    // The card playing on options.pcm that device objects of this process still use,
    // unless it is lost; else a new one (Create). So every device object of a device
    // mixes into one stream, and a card with a single playback substream serves any
    // number of them; the PCM closes with the last. A shared card keeps the options it
    // was opened with.
    static HRESULT Share(const PcmCardOptions& options, std::shared_ptr<PcmCard>* card);
    ~PcmCard() override;

    std::uint64_t Present() override;
    std::uint64_t Ahead() override;
    bool Lost() const override { return lost_.load(); }

    const PcmSetup& Setup() const { return setup_; }
    // Any thread. While held, the render thread writes nothing (a starved writer,
    // for showing how an underrun is recovered).
    void HoldOutput(bool hold);

protected:
    CardConfig LoadConfig() override;
    KAVRACAPS DeviceCaps() const override;
    void AdjustCaps(KAVRACAPS& caps) const override;
    void StartRenderer() override;
    void StopRenderer() override;
    void WakeRenderer() override;
    void WriteOutput(std::uint64_t first, const float* stereo, std::uint32_t count) override;
    std::uint64_t TakeBack(std::uint64_t frames) override;

private:
    PcmCard(PcmCardOptions options, Pcm pcm, const PcmSetup& setup);
    void Run();             // render thread
    bool Pump();            // pcmMutex_ not held; writes what fits and the clock allows; false: nothing written
    // pcmMutex_ held: recovers an xrun or a suspend (0). A recovery that fails,
    // or a device that says it is gone, marks the device lost; other errors do
    // once calls have kept failing for kGoneAfterMs. Answers the error.
    int Mend(int error, const char* call);
    int Gone(int error, const char* call);  // pcmMutex_ held: marks the device lost with its log lines
    void Healthy();  // pcmMutex_ held: a call worked
    static constexpr std::uint64_t kGoneAfterMs = 2000;
    // Periods a rewind leaves in the PCM: the device plays them while the render
    // thread wakes and writes the frames given back again.
    static constexpr std::uint64_t kRewindKeepPeriods = 2;
    std::uint64_t PacedLimit() const;
    // Frames written at one wake-up: a quarter of the buffer (100 ms on a sound
    // server's 400 ms, 20 ms on a card's 80), at least a period.
    std::uint64_t WriteChunk() const { return std::max<std::uint64_t>(setup_.buffer / 4, setup_.period); }
    // How long the render thread sleeps after a tick that answered `due`.
    std::chrono::microseconds NextWait(std::uint64_t due, bool wrote) const;

    const PcmCardOptions options_;
    const PcmSetup setup_;

    mutable std::mutex pcmMutex_;
    Pcm pcm_;                        // pcmMutex_
    std::uint64_t written_ = 0;      // pcmMutex_: frames handed to the PCM this session
    std::uint64_t present_ = 0;      // pcmMutex_: the last present answered
    std::condition_variable presentMoved_;  // with pcmMutex_: present_ went forward
    std::uint64_t writtenAtPresent_ = 0;  // pcmMutex_: written_ when present_ was read
    std::uint64_t room_ = 0;              // pcmMutex_: frames the PCM could take then
    std::vector<std::uint8_t> queue_;     // pcmMutex_: mixed frames in the PCM's format, not written yet
    std::size_t queueHead_ = 0;           // pcmMutex_: bytes of queue_ already written
    std::uint64_t startMicroseconds_ = 0; // pcmMutex_: the clock at the session's start (pacing)
    std::uint64_t failingSince_ = 0;      // pcmMutex_: clock ms of the first failure in a row; 0 none
    std::atomic<bool> lost_{false};
    std::atomic<bool> hold_{false};

    std::thread thread_;
    std::mutex wakeMutex_;  // leaf: taken under the card lock, never the other way round
    std::condition_variable wakeChanged_;
    bool quit_ = false;   // wakeMutex_
    bool woken_ = false;  // wakeMutex_: WakeRenderer was called since the last tick
};

}  // namespace kavra::alsa
