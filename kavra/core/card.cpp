#include "kavra/core/card.h"

#include <algorithm>
#include <cstring>

#include "kavra/core/debug.h"
#include "kavra/core/gains.h"
#include "kavra/core/timeline.h"
#include "sys/event.h"

namespace kavra {
namespace {

const tWAVEFORMATEX kDefaultPrimaryFormat = MakePcmFormat(2, 44100, 16);

}  // namespace

void Signals::Fire() {
    for (const auto& event : events) event->Set();
    events.clear();
}

Card::Card() : policy_(config_.policy.get()), accum_(2 * std::size_t{kAccumFrames}, 0.0f) {
    ResizePrimary(kDefaultPrimaryFormat);
}

Card::~Card() = default;

void Card::Open(DeviceCore& device) {
    std::lock_guard<std::mutex> session(sessionMutex_);
    bool first = devices_ == 0;
    if (first) {
        CardConfig config = LoadConfig();
        std::lock_guard<std::mutex> lock(mutex_);
        ResetSession(config);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++devices_;
        device.open = true;
    }
    if (first) StartRenderer();
}

void Card::Close(DeviceCore& device) {
    std::lock_guard<std::mutex> session(sessionMutex_);
    bool last = false;
    {
        CardLock lock(*this);
        if (!device.open) return;
        for (BufferCore* buffer : std::vector<BufferCore*>(device.buffers)) Detach(*buffer, lock.signals());
        device.buffers.clear();
        if (primary_.player == &device) StopPrimary();
        device.open = false;
        last = --devices_ == 0;
    }
    if (last) StopRenderer();
}

void Card::ResetSession(const CardConfig& config) {
    config_ = config;
    if (!config_.policy) config_.policy = HealthyPolicy();
    policy_ = config_.policy.get();
    pool_.Configure(config.voices, config.voices3D, config.memoryBytes);
    primary_.volume = primary_.pan = 0;
    primary_.playing = primary_.writePrimary = false;
    primary_.player = nullptr;
    primary_.locks.Clear();
    ResizePrimary(kDefaultPrimaryFormat);
    liveBuffers_ = playCalls_ = duplicates_ = 0;
    std::fill(accum_.begin(), accum_.end(), 0.0f);
    due_.clear();
    ahead_ = 0;
    settled_ = flushed_ = present_ = Present();
    Dpf(3, "card session opened: %u voices (%u 3D), %u bytes of hardware memory", config.voices, config.voices3D,
        config.memoryBytes);
}

bool Card::IsActive() {
    std::lock_guard<std::mutex> lock(mutex_);
    return AnyPlaying();
}

std::uint64_t Card::RenderTick() {
    CardLock lock(*this);
    Flush();
    return due_.empty() ? kNothingDue : due_.front().due;
}

void Card::Settle(Signals& signals) {
    const std::uint64_t now = Present();
    const std::uint64_t ahead = Ahead();
    if (ahead > 0 || ahead_ > 0) {
        ahead_ = ahead;
        SettleAhead(now, signals);
        return;
    }
    present_ = now;
    if (now <= settled_) return;
    if (!AnyPlaying()) {
        // Silence needs no mixing: finish what is pending and jump to the present.
        Flush();
        settled_ = flushed_ = now;
        return;
    }
    while (settled_ < now) {
        if (settled_ - flushed_ >= kAccumFrames) Flush();
        const std::uint64_t ringStart = settled_ % kAccumFrames;
        const std::uint64_t count = std::min<std::uint64_t>({now - settled_, kAccumFrames - ringStart,
                                                             flushed_ + kAccumFrames - settled_});
        RenderPiece(ClearedPiece(ringStart, count), static_cast<std::uint32_t>(count), signals);
        settled_ += count;
    }
    // Terminations the voice manager put off land once due.
    for (BufferCore* buffer : buffers_) {
        if (buffer->terminateAt != 0 && buffer->terminateAt <= settled_) {
            Stop(*buffer, StopReason::Terminated, signals);
        }
    }
}

// Mixes up to the present plus what the backend asks ahead, silence included, so
// the output stays one unbroken stream the device's position counts frames of.
void Card::SettleAhead(std::uint64_t now, Signals& signals) {
    present_ = std::max(present_, now);
    const std::uint64_t target = present_ + ahead_;
    primary_.history.Prune(present_);
    for (BufferCore* buffer : buffers_) buffer->history.Prune(present_);
    while (settled_ < target) {
        if (settled_ - flushed_ >= kAccumFrames) Flush();
        const std::uint64_t ringStart = settled_ % kAccumFrames;
        const std::uint64_t count =
            std::min<std::uint64_t>({target - settled_, kAccumFrames - ringStart, flushed_ + kAccumFrames - settled_,
                                     std::uint64_t{kAheadPieceFrames}});
        RenderPiece(ClearedPiece(ringStart, count), static_cast<std::uint32_t>(count), signals);
        settled_ += count;
    }
    FireDue(signals);
}

// The ring keeps what went to the output until the mixer comes round to it again,
// so frames the output gives back can be mixed into once more (StartAhead).
float* Card::ClearedPiece(std::uint64_t ringStart, std::uint64_t count) {
    float* piece = &accum_[2 * ringStart];
    std::memset(piece, 0, sizeof(float) * 2 * count);
    return piece;
}

void Card::FireDue(Signals& signals) {
    while (!due_.empty() && due_.front().due <= present_) {
        if (due_.front().event != nullptr) signals.events.push_back(std::move(due_.front().event));
        due_.pop_front();
    }
}

void Card::QueueSignals(const BufferCore* owner, bool stop, std::uint64_t due,
                        std::vector<std::shared_ptr<sys::Event>>& events) {
    // After what is due by then: a start mixed into frames given back queues
    // signals before those of buffers mixed further already.
    auto at = std::upper_bound(due_.begin(), due_.end(), due,
                               [](std::uint64_t frame, const DueSignal& queued) { return frame < queued.due; });
    for (auto& event : events) {
        at = due_.insert(at, {due, owner, stop, std::move(event)});
        ++at;
    }
    events.clear();
}

Card::Seen Card::SeenAt(const CursorHistory& history, const SourceCursor& cursor, bool playing,
                        std::uint32_t frames) const {
    const Checkpoint* point = ahead_ > 0 ? history.At(present_) : nullptr;
    if (point == nullptr) return {cursor, playing};
    Seen seen{point->cursor, point->playing};
    if (point->playing && point->moving && present_ > point->frame) {
        const SourceView view{nullptr, frames, 1, 16};
        AdvanceSource(view, seen.cursor,
                      static_cast<std::uint32_t>(std::min<std::uint64_t>(present_ - point->frame, 0xFFFFFFFFu)));
    }
    return seen;
}

Card::Seen Card::SeenOf(const BufferCore& b) const { return SeenAt(b.history, b.cursor, b.playing, b.frames); }

// A start while the mixer is ahead. Heard only after everything already given to
// the device, a start would wait a whole queue (80 ms on a card) on top of the
// driver's own delay; so the output gives back what the device has not played and
// can still replace, and the buffer is mixed into those frames from the first one
// given back: heard then, with everything else as it was.
void Card::StartAhead(BufferCore& b, Signals& signals) {
    const bool heard = !(primary_.playing && primary_.writePrimary);
    std::uint64_t from = std::max(settled_, present_);
    if (heard && flushed_ > present_) {
        const std::uint64_t wanted = std::min<std::uint64_t>(flushed_ - present_, kAccumFrames / 2);
        const std::uint64_t taken = std::min(TakeBack(wanted), wanted);
        if (taken > 0) {
            flushed_ -= taken;
            from = flushed_;
            Dpf(4, "card: a start takes back %llu mixed frames", static_cast<unsigned long long>(taken));
        }
    }
    b.history.TruncateAfter(present_);
    b.history.Push({present_, b.cursor, true, false});
    b.history.Push({from, b.cursor, true, true});
    const std::uint64_t mixed = settled_;
    for (settled_ = from; settled_ < mixed && b.playing;) {
        const std::uint64_t ringStart = settled_ % kAccumFrames;
        const std::uint32_t count = static_cast<std::uint32_t>(
            std::min<std::uint64_t>({mixed - settled_, kAccumFrames - ringStart, std::uint64_t{kAheadPieceFrames}}));
        Mark(b);
        Advance(b, &accum_[2 * ringStart], count, signals);
        settled_ += count;
    }
    settled_ = std::max(settled_, mixed);
}

void Card::Mark(BufferCore& b) {
    if (ahead_ > 0) b.history.Push({settled_, b.cursor, b.playing, b.playing});
}

// A start, stop or jump made at the present: what was planned beyond it is void;
// the source holds still until the mixer's frame, where what it mixes next is heard.
void Card::Restart(CursorHistory& history, const SourceCursor& cursor, bool playing) {
    history.TruncateAfter(present_);
    history.Push({present_, cursor, playing, false});
    if (playing && settled_ > present_) history.Push({settled_, cursor, true, true});
    if (playing && settled_ <= present_) history.Push({present_, cursor, true, true});
}

// With the primary buffer written directly, it alone is heard; the secondary
// buffers still move on.
void Card::RenderPiece(float* out, std::uint32_t count, Signals& signals) {
    const bool writePrimary = primary_.playing && primary_.writePrimary;
    if (ahead_ > 0) {
        if (primary_.playing) primary_.history.Push({settled_, primary_.cursor, true, true});
        for (BufferCore* buffer : buffers_) {
            if (buffer->playing) Mark(*buffer);
        }
    }
    if (primary_.playing) {
        SourceView view{primary_.ring.data(), primary_.frames, primary_.layout.channels, primary_.layout.bits};
        if (writePrimary) {
            StereoGain pan = PanToGains(primary_.pan);
            float volume = VolumeToGain(primary_.volume);
            MixSource(view, primary_.cursor, volume * pan.left, volume * pan.right, out, count);
        } else {
            AdvanceSource(view, primary_.cursor, count);
        }
    }
    // Buffers may stop while being advanced, but none leaves the list here.
    for (BufferCore* buffer : buffers_) {
        if (buffer->playing) Advance(*buffer, writePrimary ? nullptr : out, count, signals);
    }
}

void Card::Advance(BufferCore& b, float* out, std::uint32_t count, Signals& signals) {
    SourceView view{b.memory->bytes.data(), b.frames, b.layout.channels, b.layout.bits};
    const std::uint64_t before = b.cursor.pos;
    const std::uint32_t done = out != nullptr ? MixSource(view, b.cursor, b.gainLeft, b.gainRight, out, count)
                                              : AdvanceSource(view, b.cursor, count);
    const std::uint64_t end = std::uint64_t{b.frames} << 32;
    const bool ended = !b.cursor.loop && b.cursor.pos >= end;
    if (!b.notify.Empty()) {
        const unsigned __int128 moved = static_cast<unsigned __int128>(b.cursor.step) * done;
        const DWORD block = b.layout.blockAlign;
        const DWORD from = static_cast<DWORD>(before >> 32) * block;
        const DWORD to = ended ? b.bytes : static_cast<DWORD>(b.cursor.pos >> 32) * block;
        const bool fullLap = !ended && moved >= end;
        const bool wrapped = !ended && before + moved >= end;
        if (ahead_ > 0) {
            // Heard once the device plays this piece's last mixed frame.
            b.notify.Passed(from, to, wrapped, fullLap, b.bytes, scratch_);
            QueueSignals(&b, false, settled_ + done, scratch_);
        } else {
            b.notify.Passed(from, to, wrapped, fullLap, b.bytes, signals.events);
        }
    }
    if (ended) {
        endFrame_ = settled_ + done;
        Stop(b, StopReason::End, signals);
    }
}

void Card::Flush() {
    while (flushed_ < settled_) {
        const std::uint64_t ringStart = flushed_ % kAccumFrames;
        const std::uint32_t count =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(settled_ - flushed_, kAccumFrames - ringStart));
        float* frames = &accum_[2 * ringStart];
        WriteOutput(flushed_, frames, count);
        flushed_ += count;
    }
}

KAVRACAPS Card::Caps() const {
    KAVRACAPS caps = DeviceCaps();
    caps.dwSize = sizeof caps;
    caps.dwPrimaryBuffers = 1;
    caps.dwMaxHwMixingAllBuffers = caps.dwMaxHwMixingStaticBuffers = caps.dwMaxHwMixingStreamingBuffers =
        pool_.Voices();
    caps.dwFreeHwMixingAllBuffers = caps.dwFreeHwMixingStaticBuffers = caps.dwFreeHwMixingStreamingBuffers =
        pool_.FreeVoices();
    caps.dwMaxHw3DAllBuffers = caps.dwMaxHw3DStaticBuffers = caps.dwMaxHw3DStreamingBuffers = pool_.Voices3D();
    caps.dwFreeHw3DAllBuffers = caps.dwFreeHw3DStaticBuffers = caps.dwFreeHw3DStreamingBuffers =
        pool_.Free3DVoices();
    caps.dwTotalHwMemBytes = pool_.MemoryBytes();
    caps.dwFreeHwMemBytes = pool_.FreeMemoryBytes();
    caps.dwMaxContigFreeHwMemBytes = pool_.FreeMemoryBytes();
    caps.dwUnlockTransferRateHwBuffers = pool_.Voices() > 0 ? 100000 : 0;
    caps.dwPlayCpuOverheadSwBuffers = 1;
    AdjustCaps(caps);
    return caps;
}

// ---- Primary buffer ----

void Card::ResizePrimary(const tWAVEFORMATEX& format) {
    primary_.format = format;
    primary_.layout = LayoutOf(format);
    // About a quarter of a second, so an application writing the ring itself has room.
    primary_.frames = std::max<std::uint32_t>(format.nSamplesPerSec / 4, 64);
    primary_.bytes = primary_.frames * format.nBlockAlign;
    const std::uint8_t silence = format.wBitsPerSample == 8 ? 0x80 : 0x00;
    primary_.ring.assign(primary_.bytes, silence);
    primary_.cursor = SourceCursor{};
    primary_.cursor.loop = true;
    primary_.history.Clear();
    primary_.cursor.step = StepFor(format.nSamplesPerSec * policy_->RateFactor());
}

HRESULT Card::SetPrimaryFormat(const tWAVEFORMATEX& format) {
    if (!primary_.locks.Empty()) return Refuse(KAVRAERR_INVALIDCALL, "SetFormat", "the primary buffer is locked");
    const bool wasPlaying = primary_.playing;
    ResizePrimary(format);
    primary_.playing = wasPlaying;
    if (ahead_ > 0) Restart(primary_.history, primary_.cursor, wasPlaying);
    Dpf(3, "primary format %u Hz, %u bits, %u channels", format.nSamplesPerSec, format.wBitsPerSample,
        format.nChannels);
    return KAVRA_OK;
}

tWAVEFORMATEX Card::PrimaryFormatReported() const {
    return policy_->PrimaryFormatReported(primary_.format);
}

HRESULT Card::PlayPrimary(DeviceCore& device) {
    if (!primary_.playing) {
        primary_.playing = true;
        primary_.cursor.pos = 0;
        primary_.player = &device;
        primary_.staleReads = policy_->PrimaryStartReadsAtZero();
        if (ahead_ > 0) Restart(primary_.history, primary_.cursor, true);
    }
    if (device.level == KAVRASCL_WRITEPRIMARY) {
        primary_.writePrimary = true;
        primary_.player = &device;
    }
    WakeRenderer();
    return KAVRA_OK;
}

void Card::StopPrimary() {
    if (ahead_ > 0) primary_.cursor = SeenAt(primary_.history, primary_.cursor, primary_.playing, primary_.frames).cursor;
    primary_.playing = false;
    primary_.writePrimary = false;
    primary_.player = nullptr;
    if (!policy_->PrimaryStopKeepsCursor()) primary_.cursor.pos = 0;
    if (ahead_ > 0) Restart(primary_.history, primary_.cursor, false);
}

DWORD Card::PrimaryPlayCursor() const {
    const SourceCursor cursor = SeenAt(primary_.history, primary_.cursor, primary_.playing, primary_.frames).cursor;
    return static_cast<DWORD>(cursor.pos >> 32) * primary_.layout.blockAlign;
}

DWORD Card::PrimaryWriteCursor() const {
    if (!primary_.playing) return PrimaryPlayCursor();
    // Mixing ahead: everything before the mixer's own position has been mixed.
    if (ahead_ > 0) return static_cast<DWORD>(((primary_.cursor.pos >> 32) + 1) % primary_.frames) * primary_.layout.blockAlign;
    // The mixer works one render period ahead of what is heard.
    DWORD gap = (primary_.format.nSamplesPerSec / 100 + 1) * primary_.layout.blockAlign;
    return (PrimaryPlayCursor() + gap) % primary_.bytes;
}

}  // namespace kavra
