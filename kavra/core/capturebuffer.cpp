/*
 * Implements the capture buffer: a ring of bytes filled on demand from the shared CaptureInput,
 * with cursors worked out from the device frames that have passed since Start. Each call that
 * looks at the run takes the buffer lock and calls Settle, which turns elapsed device time into
 * whole units reached, gathers the notifications passed, ends a single pass at the ring's end and,
 * when asked, writes newly reached units into the ring. Events gathered under the lock are set
 * only after it is released. Start and Stop are ordered by tickerMutex_ and restart or join the
 * ticker thread, which settles periodically while notifications are set.
 */
#include "kavra/core/capturebuffer.h"

#include <algorithm>
#include <cstring>

#include "kavra/core/capturering.h"
#include "kavra/core/debug.h"
#include "kavra/core/guard.h"
#include "kavra/core/policy.h"
#include "kavra/core/timeline.h"
#include "sys/clock.h"
#include "sys/event.h"
#include "sys/virtualclock.h"
#include "sys/mmbase/adpcm.h"

namespace kavra {
namespace {

// The record a description points at, extra bytes included for ADPCM.
std::vector<std::uint8_t> RecordOf(const tWAVEFORMATEX& format) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(&format);
    return std::vector<std::uint8_t>(at, at + FormatRecordBytes(format));
}

// A record with the other channel count, the derived fields to match (what a
// device that misreports the format hands out).
std::vector<std::uint8_t> OtherChannelsRecord(const tWAVEFORMATEX& format) {
    // Mono becomes stereo and any other channel count becomes mono.
    const auto channels = static_cast<std::uint16_t>(format.nChannels == 1 ? 2 : 1);
    if (format.wFormatTag == kWaveFormatAdpcm) {
        std::vector<std::uint8_t> record(sys::mm::kAdpcmFormatBytes);
        // The block size scales with the channel count, for example a mono block of 1024 becomes
        // 2048 for stereo and a stereo 2048 becomes 1024 for mono.
        const auto block = static_cast<std::uint16_t>(format.nBlockAlign * channels / format.nChannels);
        sys::mm::WriteAdpcmFormat(format.nSamplesPerSec, channels, block, record.data(), record.size());
        return record;
    }
    const tWAVEFORMATEX wrong = MakePcmFormat(channels, format.nSamplesPerSec, format.wBitsPerSample);
    return RecordOf(wrong);
}

void Fire(std::vector<std::shared_ptr<sys::Event>>& events) {
    // The vector is cleared after setting, so the same vector can be reused across loops, as Tick
    // does.
    for (const auto& event : events) event->Set();
    events.clear();
}

}  // namespace

CaptureBuffer::CaptureBuffer(std::shared_ptr<CaptureInput> input, const KAVRACBUFFERDESC& desc)
    : input_(std::move(input)),
      policy_(input_->Config().policy ? input_->Config().policy : HealthyPolicy()),
      flags_(desc.dwFlags),
      format_(RecordOf(*desc.lpwfxFormat)),
      coding_(CodingOf(*desc.lpwfxFormat)),
      units_(desc.dwBufferBytes / desc.lpwfxFormat->nBlockAlign),
      bytes_(desc.dwBufferBytes),
      ring_(SilentRing(coding_, desc.dwBufferBytes)) {}

CaptureBuffer::~CaptureBuffer() {
    // Holding tickerMutex_ keeps a concurrent Start or Stop from starting a new ticker while this
    // one is joined.
    std::lock_guard<std::mutex> control(tickerMutex_);
    StopTicker();
}

HRESULT CaptureBuffer::Create(std::shared_ptr<CaptureInput> input, const KAVRACBUFFERDESC& desc,
                              IKavraCaptureBuffer** out) {
    return Guard([&]() -> HRESULT {
        *out = new CaptureBuffer(std::move(input), desc);
        return KAVRA_OK;
    });
}

HRESULT CaptureBuffer::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return KAVRAERR_INVALIDPARAM;
    *object = nullptr;
    if (iid == IID_IKavraCaptureBuffer || iid == IID_IKavraUnknown) {
        *object = static_cast<IKavraCaptureBuffer*>(this);
    } else if (iid == IID_IKavraNotify) {
        *object = static_cast<IKavraNotify*>(this);
    } else {
        return KAVRAERR_NOINTERFACE;
    }
    AddRef();
    return KAVRA_OK;
}

ULONG CaptureBuffer::AddRef() { return refs_.Add(); }

ULONG CaptureBuffer::Release() {
    ULONG left = refs_.Drop();
    if (left == 0) delete this;
    return left;
}

void CaptureBuffer::Settle(bool fill, std::vector<std::shared_ptr<sys::Event>>& events) {
    if (capturing_) {
        // Elapsed device frames become frames at the format's rate, then whole units; for ADPCM
        // with 500 frames per block, 1234 frames count as 2 units.
        std::uint64_t reached = CaptureFramesAfter(input_->Present() - origin_, coding_.pcm.rate) / coding_.unitFrames;
        // A single pass stops at the ring's end, not after a full lap: with units_ 100, startUnit_
        // 30 and 80 units reached, the run has ended and reached is clamped to 70.
        const bool ended = !looping_ && startUnit_ + reached >= units_;
        if (ended) reached = units_ - startUnit_;
        // Only units reached since the last settle can pass notification positions.
        if (!notify_.Empty() && reached > notified_) {
            const std::uint64_t moved = reached - notified_;
            const std::uint32_t fromUnit = static_cast<std::uint32_t>((startUnit_ + notified_) % units_);
            const DWORD from = fromUnit * coding_.unitBytes;
            // At the end of a single pass the range runs to bytes_, so a position at the very end
            // is included.
            const DWORD to = ended ? bytes_
                                   : static_cast<DWORD>((startUnit_ + reached) % units_) * coding_.unitBytes;
            const bool fullLap = !ended && moved >= units_;
            // With units_ 100, startUnit_ 90, notified_ 5 and reached 20, fromUnit is 95, moved is
            // 15 and the range wraps because 95 + 15 reaches 100.
            const bool wrapped = !ended && fromUnit + moved >= units_;
            notify_.Passed(from, to, wrapped, fullLap, bytes_, events);
        }
        // The notified mark always moves with the cursor, while filled_ lags until a call asks for
        // a fill.
        reached_ = notified_ = reached;
        if (ended) {
            capturing_ = false;
            notify_.Stopped(events);
        }
    }
    if (fill && filled_ < reached_) {
        // Units older than one lap would be overwritten anyway, so filling starts no earlier than
        // reached_ - units_; with units_ 100, filled_ 10 and reached_ 250 it writes units 150 to
        // 250 starting at ring unit (startUnit_ + 150) % 100.
        const std::uint64_t u0 = std::max(filled_, reached_ > units_ ? reached_ - units_ : 0);
        const auto ringStart = static_cast<std::uint32_t>((startUnit_ + u0) % units_);
        FillCaptureUnits(*input_, coding_, origin_, u0, reached_, ring_.data(), units_, ringStart);
        filled_ = reached_;
    }
}

DWORD CaptureBuffer::ReadUnit() const {
    CaptureRun run;
    run.capturing = capturing_;
    run.startUnit = startUnit_;
    run.reached = reached_;
    run.units = units_;
    run.rate = coding_.pcm.rate;
    run.unitFrames = coding_.unitFrames;
    // The natural read unit is where the run's cursor sits in the ring; the card policy decides
    // what is actually reported from that and the run state.
    return static_cast<DWORD>(policy_->CaptureReadUnit(run, (startUnit_ + reached_) % units_));
}

HRESULT CaptureBuffer::GetCaps(KAVRACBCAPS* caps) {
    if (caps == nullptr || caps->dwSize != sizeof(KAVRACBCAPS)) {
        return Refuse(KAVRAERR_INVALIDPARAM, "GetCaps", "no record or wrong size");
    }
    caps->dwFlags = flags_;
    // The policy may report a size different from the ring's real byte count.
    caps->dwBufferBytes = policy_->CaptureBufferBytesReported(bytes_);
    caps->dwReserved = 0;
    return KAVRA_OK;
}

HRESULT CaptureBuffer::GetCurrentPosition(DWORD* capture, DWORD* read) {
    if (capture == nullptr && read == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetCurrentPosition", "no output");
    return Guard([&]() -> HRESULT {
        std::vector<std::shared_ptr<sys::Event>> events;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Settling with fill makes the ring hold everything up to the reported cursors.
            Settle(true, events);
            const DWORD readUnit = ReadUnit();
            DWORD captureUnit = readUnit;
            if (capturing_ && policy_->CaptureCursorLeads()) {
                // The converter works 10 ms ahead of what is ready to read (at
                // least the block being encoded).
                const DWORD gap = (coding_.pcm.rate / 100 + 1 + coding_.unitFrames - 1) / coding_.unitFrames;
                // A looping run wraps the lead; a single pass stops at the end, which the modulo
                // maps to 0, so with units_ 100, readUnit 99 and a gap of 3 looping gives 2 and a
                // single pass gives 0.
                captureUnit = looping_ ? (readUnit + gap) % units_ : std::min(readUnit + gap, units_) % units_;
            }
            if (read != nullptr) *read = readUnit * coding_.unitBytes;
            if (capture != nullptr) *capture = captureUnit * coding_.unitBytes;
        }
        // Events are set outside the buffer lock, after the scope above has released it.
        Fire(events);
        return KAVRA_OK;
    });
}

HRESULT CaptureBuffer::GetFormat(tWAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) {
    if (format == nullptr && sizeWritten == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetFormat", "no output");
    // A caller-supplied record must take at least the 18-byte header.
    if (format != nullptr && sizeAllocated < sizeof(tWAVEFORMATEX)) {
        return Refuse(KAVRAERR_INVALIDPARAM, "GetFormat", "record smaller than 18 bytes");
    }
    return Guard([&]() -> HRESULT {
        const tWAVEFORMATEX& own = *reinterpret_cast<const tWAVEFORMATEX*>(format_.data());
        // A misreporting policy hands out a record with the other channel count; the stored record
        // is never changed.
        const std::vector<std::uint8_t> record = policy_->CaptureFormatMisreported() ? OtherChannelsRecord(own) : format_;
        // Without a record the caller learns the size it needs; with one it gets
        // as much of the record as fits (at least the 18-byte header, whose
        // cbSize tells what the extra bytes would be).
        DWORD size = static_cast<DWORD>(record.size());
        if (format != nullptr) {
            // For example, allocating only the header size for an ADPCM record copies the header
            // alone and reports that size as written.
            size = std::min(size, sizeAllocated);
            std::memcpy(format, record.data(), size);
        }
        if (sizeWritten != nullptr) *sizeWritten = size;
        return KAVRA_OK;
    });
}

HRESULT CaptureBuffer::GetStatus(DWORD* status) {
    if (status == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetStatus", "no output");
    return Guard([&]() -> HRESULT {
        std::vector<std::shared_ptr<sys::Event>> events;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Status needs only to know whether the run has ended, so the ring is not filled here.
            Settle(false, events);
            *status = 0;
            if (capturing_) *status |= KAVRACBSTATUS_CAPTURING;
            // Looping is reported only while capturing, so a stopped looping run shows neither
            // bit.
            if (capturing_ && looping_) *status |= KAVRACBSTATUS_LOOPING;
            *status = policy_->CaptureStatusFor(*status);
        }
        Fire(events);
        return KAVRA_OK;
    });
}

HRESULT CaptureBuffer::Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                            DWORD flags) {
    if (audio1 == nullptr || bytes1 == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "Lock", "no place for region 1");
    // Region 2 needs both its pointer and its size output, or neither.
    if ((audio2 == nullptr) != (bytes2 == nullptr)) return Refuse(KAVRAERR_INVALIDPARAM, "Lock", "half a region 2");
    if (flags & ~KAVRACBLOCK_ENTIREBUFFER) return Refuse(KAVRAERR_INVALIDPARAM, "Lock", "unknown flags");
    return Guard([&]() -> HRESULT {
        LockRegions regions;
        // The capture entire-buffer flag is translated to the flag PlanLock understands.
        const DWORD planFlags = (flags & KAVRACBLOCK_ENTIREBUFFER) ? KAVRABLOCK_ENTIREBUFFER : 0;
        // The range is split at the ring's end into at most two regions, the second only when the
        // caller gave room for it.
        HRESULT hr = PlanLock(bytes_, offset, bytes, planFlags, 0, audio2 != nullptr, regions);
        if (hr < 0) return Refuse(hr, "Lock", "bad range");
        std::vector<std::shared_ptr<sys::Event>> events;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The new range is checked under the buffer lock against the locks still held, so two
            // callers cannot take overlapping ranges.
            if (locks_.Overlaps(regions)) return Refuse(KAVRAERR_INVALIDCALL, "Lock", "the range is already locked");
            // Filling before handing out pointers makes the locked bytes hold what the input
            // carried up to now.
            Settle(true, events);
            locks_.Add(regions);
            *audio1 = ring_.data() + regions.offset1;
            *bytes1 = regions.bytes1;
            if (audio2 != nullptr) {
                *audio2 = regions.bytes2 != 0 ? ring_.data() + regions.offset2 : nullptr;
                *bytes2 = regions.bytes2;
            }
        }
        Fire(events);
        return KAVRA_OK;
    });
}

HRESULT CaptureBuffer::Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) {
    return Guard([&]() -> HRESULT {
        std::lock_guard<std::mutex> lock(mutex_);
        // Maps a returned pointer back to its ring offset, failing for any pointer outside the
        // ring.
        auto offsetOf = [&](void* p, DWORD& offset) {
            auto* at = static_cast<std::uint8_t*>(p);
            if (at < ring_.data() || at >= ring_.data() + ring_.size()) return false;
            offset = static_cast<DWORD>(at - ring_.data());
            return true;
        };
        DWORD offset1 = 0, offset2 = 0;
        if (!offsetOf(audio1, offset1)) return Refuse(KAVRAERR_INVALIDPARAM, "Unlock", "region 1 is not in the buffer");
        const bool hasSecond = audio2 != nullptr;
        if (hasSecond && !offsetOf(audio2, offset2)) {
            return Refuse(KAVRAERR_INVALIDPARAM, "Unlock", "region 2 is not in the buffer");
        }
        // The lock set matches the release against a held lock by offsets and sizes, counting
        // region 2 only when its pointer was given.
        HRESULT hr = locks_.Release(offset1, bytes1, hasSecond, offset2, bytes2);
        if (hr < 0) return Refuse(hr, "Unlock", "no such lock");
        return KAVRA_OK;
    });
}

HRESULT CaptureBuffer::Start(DWORD flags) {
    if (flags & ~KAVRACBSTART_LOOPING) return Refuse(KAVRAERR_INVALIDPARAM, "Start", "unknown flags");
    return Guard([&]() -> HRESULT {
        std::lock_guard<std::mutex> control(tickerMutex_);
        // Any ticker from the previous run is joined before the buffer lock is taken, since the
        // ticker needs that lock to finish.
        StopTicker();
        std::vector<std::shared_ptr<sys::Event>> events;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Whatever the last run captured goes into the ring before the new run begins.
            Settle(true, events);
            // The new run begins where the last cursor stopped; with units_ 100, startUnit_ 30 and
            // a finished single pass of 70 units it begins at 0, and the modulo also covers
            // looping runs longer than a lap.
            startUnit_ = static_cast<std::uint32_t>((startUnit_ + reached_) % units_);
            // Elapsed time restarts from the input's present frame, so the cursor starts at the
            // new start unit.
            origin_ = input_->Present();
            reached_ = filled_ = notified_ = 0;
            capturing_ = true;
            looping_ = (flags & KAVRACBSTART_LOOPING) != 0;
            // Without notification positions no ticker runs and the cursor moves only when a call
            // settles.
            if (!notify_.Empty()) StartTicker();
        }
        Fire(events);
        return KAVRA_OK;
    });
}

HRESULT CaptureBuffer::Stop() {
    return Guard([&]() -> HRESULT {
        std::lock_guard<std::mutex> control(tickerMutex_);
        std::vector<std::shared_ptr<sys::Event>> events;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Settling with fill first makes the ring hold everything captured up to the stop.
            Settle(true, events);
            // A single pass that ended in Settle has already sent its stop notifications, so they
            // go out only if the run was still capturing.
            if (capturing_) {
                capturing_ = false;
                notify_.Stopped(events);
            }
            // The quit flag is set under the buffer lock so Tick sees it when it next checks after
            // waking.
            tickerQuit_ = true;
        }
        tickerWake_.Set();
        Fire(events);
        // The join happens outside the buffer lock, which Tick takes before it can leave its loop.
        StopTicker();
        return KAVRA_OK;
    });
}

HRESULT CaptureBuffer::SetNotificationPositions(DWORD count, const KAVRABPOSITIONNOTIFY* positions) {
    HRESULT hr = NotifyList::Check(count, positions, bytes_);
    if (hr < 0) return Refuse(hr, "SetNotificationPositions", "bad positions");
    return Guard([&]() -> HRESULT {
        std::lock_guard<std::mutex> lock(mutex_);
        if (capturing_) return Refuse(KAVRAERR_INVALIDCALL, "SetNotificationPositions", "the buffer is capturing");
        notify_.Assign(count, positions, *policy_);
        return KAVRA_OK;
    });
}

// Resets the quit flag and the manual-reset event before the thread starts, so a set left over
// from an earlier Stop does not end the new ticker at once.
void CaptureBuffer::StartTicker() {
    tickerQuit_ = false;
    tickerWake_.Reset();
    // The ticker takes part in the virtual clock: time waits for its ticks.
    ticker_ = sys::StartTakingPart("capture ticker", [this] { Tick(); });
}

// Takes the buffer lock itself to set the quit flag, so callers must not hold it; the join happens
// after the lock is released.
void CaptureBuffer::StopTicker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tickerQuit_ = true;
    }
    tickerWake_.Set();
    if (ticker_.joinable()) ticker_.join();
}

void CaptureBuffer::Tick() {
    // Ten clock milliseconds, but never busier than every real millisecond.
    const std::uint32_t period = sys::Clock::PeriodAtLeastReal(10, 1.0);
    std::vector<std::shared_ptr<sys::Event>> events;
    std::unique_lock<std::mutex> lock(mutex_);
    // The loop ends when told to quit or when Settle ends a single pass.
    while (!tickerQuit_ && capturing_) {
        lock.unlock();
        // Waiting outside the lock lets other calls proceed; setting the event cuts the wait
        // short.
        tickerWake_.Wait(period);
        lock.lock();
        if (tickerQuit_) break;
        // A failing settle is logged and the ticker keeps running; events gathered before the
        // failure are still set.
        try {
            Settle(false, events);
        } catch (...) {
            Dpf(1, "capture tick failed");
        }
        lock.unlock();
        // Events are set with the lock released, as elsewhere in this class.
        Fire(events);
        lock.lock();
    }
}

}  // namespace kavra
