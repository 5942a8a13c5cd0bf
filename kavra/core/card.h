#pragma once
// The card engine every backend shares: the state of the device objects and
// buffers of one sound card, the sample clock that moves their cursors, the mixer
// that renders them and the voice pool. A backend supplies the configuration (with
// the policy that says how the device behaves where a driver can go wrong), the
// device's present (Present), a renderer that calls RenderTick as time passes, and
// the output.
//
// Every device frame up to the present is mixed exactly, however late the mixing
// comes: a renderer starved by a loaded machine delays the sound, never changes it.
//
// A backend whose device takes its output ahead of time (a PCM with a buffer)
// says how far ahead it wants the mix (Ahead); the state the engine keeps is then
// that of the mixer, ahead of what is heard, and what callers read (cursors,
// status) is looked up at the present in each source's checkpoints. Notifications
// and one-shot ends the mixer passes are queued with the device frame at which
// they are heard and signalled once the present reaches it.
//
// Locking: one mutex per card guards all state. Control calls take it through
// CardLock, which first brings every playing buffer up to the present (mixing the
// span since the last tick), so each call sees and changes exact current state.
// Nothing is held across long work; events are signalled after the lock is gone.
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "kavra/core/config.h"
#include "kavra/core/policy.h"
#include "kavra/core/state.h"
#include "kavra/core/timeline.h"

namespace kavra {

// Events to signal once the card lock is released.
struct Signals {
    std::vector<std::shared_ptr<sys::Event>> events;
    void Fire();
};

enum class StopReason { Call, End, Terminated, Detached };

class Card : public std::enable_shared_from_this<Card> {
public:
    static constexpr std::uint32_t kAccumFrames = 1u << 18;  // about 5.5 s at the mix rate
    // Longest piece mixed at once ahead of the present: a signal passed inside a
    // piece is due at its end, so this bounds how late it comes (5 ms).
    static constexpr std::uint32_t kAheadPieceFrames = kMixRate / 200;

    Card();
    virtual ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    // Any thread, without the card lock. The first device object opens a session
    // (configuration loaded, renderer started); the last one closes it.
    void Open(DeviceCore& device);
    void Close(DeviceCore& device);

    // Renderer thread: settles to the present and hands finished frames to the output.
    // Answers the device frame at which the next queued signal is due (kNothingDue
    // when none), so a renderer that sleeps long can wake for it.
    static constexpr std::uint64_t kNothingDue = ~std::uint64_t{0};
    std::uint64_t RenderTick();
    // Renderer thread: whether anything plays (ticks are needed). Takes the lock.
    bool IsActive();

    // ---- Everything below: card lock held (CardLock) ----
    void Settle(Signals& signals);
    const CardPolicy& Policy() const { return *policy_; }
    KAVRACAPS Caps() const;
    VoicePool& Pool() { return pool_; }
    PrimaryCore& Primary() { return primary_; }

    // Secondary buffers.
    HRESULT Attach(BufferCore& buffer);  // places it and charges its resources
    void Detach(BufferCore& buffer, Signals& signals);
    HRESULT Play(BufferCore& buffer, DWORD priority, DWORD flags, Signals& signals);
    void Stop(BufferCore& buffer, StopReason reason, Signals& signals);
    void SetPosition(BufferCore& buffer, DWORD position);
    DWORD PlayCursor(const BufferCore& buffer) const;
    DWORD WriteCursor(const BufferCore& buffer) const;
    DWORD Status(const BufferCore& buffer) const;
    void Refresh(BufferCore& buffer);     // gains and step after a control change
    void RefreshAll();                    // after a master or listener change
    // Null when the device lets the call through, else the refusal's reason.
    const char* CountCreation();
    const char* CountDuplicate();
    const char* CountPlay();

    // Primary buffer.
    HRESULT SetPrimaryFormat(const tWAVEFORMATEX& format);
    tWAVEFORMATEX PrimaryFormatReported() const;
    HRESULT PlayPrimary(DeviceCore& device);
    void StopPrimary();
    DWORD PrimaryPlayCursor() const;
    DWORD PrimaryWriteCursor() const;

    std::mutex& Mutex() { return mutex_; }

    // Card lock held: whether the device is gone (unplugged, its server down):
    // buffers then report themselves lost and refuse to play.
    virtual bool Lost() const { return false; }

protected:
    // Card lock held: device frames before this one went to the output (silence
    // included); final unless the output gives them back (TakeBack).
    std::uint64_t FinishedFrames() const { return flushed_; }

    virtual CardConfig LoadConfig() = 0;
    // What the device offers: format flags, sample-rate range, the certified flag.
    // The engine adds the voice and memory counts of the session.
    virtual KAVRACAPS DeviceCaps() const = 0;
    // Card lock held: a backend whose device misreports changes the finished record here.
    virtual void AdjustCaps(KAVRACAPS& /*caps*/) const {}
    // Card lock held: the device frame (kMixRate per second) the device has reached
    // now. Never goes backwards within a session.
    virtual std::uint64_t Present() = 0;
    // Card lock held, called right after Present: device frames the engine mixes
    // beyond the present. 0 (the default) mixes up to the present and no further.
    virtual std::uint64_t Ahead() { return 0; }
    virtual void StartRenderer() = 0;  // session opened; no card lock held
    virtual void StopRenderer() = 0;   // session closed; no card lock held; joins
    virtual void WakeRenderer() = 0;   // card lock held; must not block
    // Card lock held: frames [first, first + count) of the final stereo output.
    virtual void WriteOutput(std::uint64_t first, const float* stereo, std::uint32_t count) = 0;
    // Card lock held: gives back up to `frames` of the last frames written (the
    // latest first) that the device has not played and will take again in their
    // place, and answers how many; the next WriteOutput starts where they started.
    // 0, the default: what was written stays.
    virtual std::uint64_t TakeBack(std::uint64_t /*frames*/) { return 0; }

private:
    void ResetSession(const CardConfig& config);
    void RenderPiece(float* out, std::uint32_t count, Signals& signals);
    void Advance(BufferCore& buffer, float* out, std::uint32_t count, Signals& signals);
    void Flush();
    // Rendering ahead: the state callers see at the present, queued signals, checkpoints.
    struct Seen {
        SourceCursor cursor;
        bool playing = false;
    };
    Seen SeenAt(const CursorHistory& history, const SourceCursor& cursor, bool playing, std::uint32_t frames) const;
    Seen SeenOf(const BufferCore& buffer) const;
    void Mark(BufferCore& buffer);  // checkpoint of the mixer's state at the mixer's frame
    void Restart(CursorHistory& history, const SourceCursor& cursor, bool playing);  // a change at the present
    void StartAhead(BufferCore& buffer, Signals& signals);  // Play while mixing ahead
    float* ClearedPiece(std::uint64_t ringStart, std::uint64_t count);
    void QueueSignals(const BufferCore* owner, bool stop, std::uint64_t due,
                      std::vector<std::shared_ptr<sys::Event>>& events);
    void FireDue(Signals& signals);
    void SettleAhead(std::uint64_t now, Signals& signals);
    bool AnyPlaying() const { return playing_ > 0 || primary_.playing; }
    HRESULT Place(BufferCore& buffer, DWORD playFlags, DWORD priority, Signals& signals);
    void ReleaseResources(BufferCore& buffer);
    bool ChargeMemory(BufferCore& buffer);
    void ResizePrimary(const tWAVEFORMATEX& format);
    DWORD GapBytes(const BufferCore& buffer) const;

    std::mutex sessionMutex_;  // orders session opening and closing; never held by the renderer
    std::mutex mutex_;         // the card lock
    std::uint32_t devices_ = 0;
    CardConfig config_;
    const CardPolicy* policy_ = nullptr;  // config_.policy, never null
    VoicePool pool_;
    PrimaryCore primary_;
    std::vector<BufferCore*> buffers_;
    std::uint32_t playing_ = 0;
    std::uint64_t settled_ = 0;     // device frame the state stands at
    std::uint64_t flushed_ = 0;  // device frames before it went to the output
    std::uint64_t present_ = 0;  // the present at the last settling
    std::uint64_t ahead_ = 0;    // Ahead() at the last settling; 0: the state is the present's
    struct DueSignal {
        std::uint64_t due;
        const BufferCore* owner;
        bool stop;  // a stop-position signal (else a position passed)
        std::shared_ptr<sys::Event> event;
    };
    std::deque<DueSignal> due_;  // in due order
    std::uint64_t endFrame_ = 0;  // the frame at which the one-shot being stopped by the mixer ends
    std::vector<std::shared_ptr<sys::Event>> scratch_;
    std::vector<float> accum_;
    std::uint64_t startOrder_ = 0;
    std::uint32_t liveBuffers_ = 0;
    std::uint32_t playCalls_ = 0;
    std::uint32_t duplicates_ = 0;
};

// Takes the card lock and settles the card; on leaving, unlocks and signals.
class CardLock {
public:
    explicit CardLock(Card& card) : lock_(card.Mutex()) { card.Settle(signals_); }
    ~CardLock() {
        lock_.unlock();
        signals_.Fire();
    }
    CardLock(const CardLock&) = delete;
    CardLock& operator=(const CardLock&) = delete;
    Signals& signals() { return signals_; }

private:
    std::unique_lock<std::mutex> lock_;
    Signals signals_;
};

}  // namespace kavra
