// Every named fault of the reference device changes the behaviour it names, and
// the healthy device shows none of them. Each probe below looks for one faulty
// behaviour; the matrix runs every probe under every fault.
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kavra/reference/backend.h"
#include "kavra/reference/settings.h"
#include "support.h"
#include "sys/clock.h"
#include "sys/event.h"

namespace {

using kt::Pcm;
using kt::Ref;

// Mono 16-bit at 22050 Hz is 44100 bytes/s, so the common 4410-byte buffers hold a tenth of a
// second.
const tWAVEFORMATEX kFormat = Pcm(1, 22050, 16);

// Each probe answers true when it saw its faulty behaviour.
bool CreationRefused() {
    auto kavra = kt::Open();
    Ref<IKavraBuffer> a, b, c;
    // The short-circuit stops at the first refusal; all three buffers stay held, so a limit of two
    // refuses the third.
    return kt::TrySecondary(kavra.get(), 0, kFormat, 4410, a) < 0 || kt::TrySecondary(kavra.get(), 0, kFormat, 4410, b) < 0 ||
           kt::TrySecondary(kavra.get(), 0, kFormat, 4410, c) < 0;
}

bool ThirdPlayRefused() {
    auto kavra = kt::Open();
    auto a = kt::Secondary(kavra.get(), 0, kFormat, 44100);
    auto b = kt::Secondary(kavra.get(), 0, kFormat, 44100);
    // Three Plays in order: a, a again after Stop, then b. Each Play runs before refused is read,
    // so none is skipped, and any refusal counts.
    bool refused = a->Play(0, 0, 0) < 0;
    a->Stop();
    refused = a->Play(0, 0, 0) < 0 || refused;
    return b->Play(0, 0, 0) < 0 || refused;
}

bool FifthCopyRefused() {
    auto kavra = kt::Open();
    auto original = kt::Secondary(kavra.get(), 0, kFormat, 4410);
    std::vector<Ref<IKavraBuffer>> copies;
    // Every copy is kept in copies, so each duplicate adds to the number alive, and a limit of
    // four shows on the fifth.
    for (int i = 0; i < 5; ++i) {
        IKavraBuffer* copy = nullptr;
        if (kavra->DuplicateSoundBuffer(original.get(), &copy) < 0) return true;
        copies.emplace_back(copy);
    }
    return false;
}

// Cursor bytes moved per byte of expected movement over about half a second.
double CursorSpeed() {
    auto kavra = kt::Open();
    // Four seconds of buffer cannot wrap twice in the half-second wait, so the one wrap that moved
    // handles is enough.
    const DWORD size = 4 * kFormat.nAvgBytesPerSec;
    auto buffer = kt::Secondary(kavra.get(), 0, kFormat, size);
    buffer->Play(0, 0, KAVRABPLAY_LOOPING);
    auto a = sys::Clock::Microseconds();
    DWORD first = kt::PlayCursor(buffer.get());
    kt::Wait(500);
    DWORD second = kt::PlayCursor(buffer.get());
    auto b = sys::Clock::Microseconds();
    // Example: first 170000 and second 15000 in the 176400-byte buffer give 176400 - 170000 +
    // 15000 = 21400 bytes moved.
    double moved = second >= first ? second - first : size - first + second;
    // The expected movement is bytes per second times elapsed seconds; 22050 bytes moved over 0.5
    // s gives 1.0.
    return moved / (kFormat.nAvgBytesPerSec * (b - a) / 1e6);
}

bool CursorStalls() {
    auto kavra = kt::Open();
    auto buffer = kt::Secondary(kavra.get(), 0, kFormat, kFormat.nAvgBytesPerSec);
    buffer->Play(0, 0, KAVRABPLAY_LOOPING);
    kt::Wait(100);
    return kt::PlayCursor(buffer.get()) == 0;
}

// Playing for a tenth of a second, and neither cursor has left 0.
bool CursorsReadZero() {
    auto kavra = kt::Open();
    auto buffer = kt::Secondary(kavra.get(), 0, kFormat, kFormat.nAvgBytesPerSec);
    buffer->Play(0, 0, KAVRABPLAY_LOOPING);
    kt::Wait(100);
    // Seeded with 1, so an output the call fails to write cannot pass for a cursor at 0.
    DWORD play = 1, write = 1;
    buffer->GetCurrentPosition(&play, &write);
    return play == 0 && write == 0;
}

// More than 10% too slow or too fast counts as the fault.
bool CursorSlow() { return CursorSpeed() < 0.9; }
bool CursorFast() { return CursorSpeed() > 1.1; }

bool WriteCursorBehind() {
    auto kavra = kt::Open();
    const DWORD size = kFormat.nAvgBytesPerSec;
    auto buffer = kt::Secondary(kavra.get(), 0, kFormat, size);
    buffer->Play(0, 0, KAVRABPLAY_LOOPING);
    kt::Wait(50);
    DWORD play = 0, write = 0;
    buffer->GetCurrentPosition(&play, &write);
    // behind is play minus write modulo the size. A healthy write cursor just ahead of play gives
    // a value near the size. Example with size 44100: play 2000 and write 1800 give 200, so the
    // write cursor trails; write 2200 gives 43900 and does not count.
    DWORD behind = (play + size - write) % size;
    return behind != 0 && behind < size / 2;
}

// A block-aligned position set on a stopped buffer reads back as something else.
bool PositionRounded() {
    auto kavra = kt::Open();
    auto buffer = kt::Secondary(kavra.get(), 0, kFormat, kFormat.nAvgBytesPerSec);
    // At 2 bytes per frame, 1002 is exactly frame 501, and a stopped buffer's cursor has no reason
    // to move.
    buffer->SetCurrentPosition(1002);  // frame 501
    return kt::PlayCursor(buffer.get()) != 1002;
}

bool PrimaryCursorKept() {
    // Writing the primary buffer and playing it needs the WRITEPRIMARY level. The healthy card
    // answers 0 once the primary is stopped.
    auto kavra = kt::Open(KAVRASCL_WRITEPRIMARY);
    auto primary = kt::Primary(kavra.get());
    primary->Play(0, 0, KAVRABPLAY_LOOPING);
    kt::Wait(60);
    primary->Stop();
    return kt::PlayCursor(primary.get()) != 0;
}

// Started, and the cursor still at 0 a tenth of a second later, at its second read.
bool PrimaryStartsLate() {
    auto kavra = kt::Open(KAVRASCL_WRITEPRIMARY);
    auto primary = kt::Primary(kavra.get());
    // A refused Play returns false here, so it is not mistaken for a late start.
    if (primary->Play(0, 0, KAVRABPLAY_LOOPING) != KAVRA_OK) return false;
    kt::Wait(100);
    // The first read is discarded; only the second must still be 0.
    kt::PlayCursor(primary.get());
    return kt::PlayCursor(primary.get()) == 0;
}

bool Emulated() {
    auto kavra = kt::Open();
    return (kt::Caps(kavra.get()).dwFlags & KAVRACAPS_EMULDRIVER) != 0;
}

bool Uncertified() {
    auto kavra = kt::Open();
    return (kt::Caps(kavra.get()).dwFlags & KAVRACAPS_CERTIFIED) == 0;
}

bool FreeAboveMax() {
    auto kavra = kt::Open();
    KAVRACAPS c = kt::Caps(kavra.get());
    // Any free count above its maximum, or free memory above the total, counts.
    return c.dwFreeHwMixingAllBuffers > c.dwMaxHwMixingAllBuffers || c.dwFreeHw3DAllBuffers > c.dwMaxHw3DAllBuffers ||
           c.dwFreeHwMixingStaticBuffers > c.dwMaxHwMixingStaticBuffers ||
           c.dwFreeHw3DStaticBuffers > c.dwMaxHw3DStaticBuffers || c.dwFreeHwMemBytes > c.dwTotalHwMemBytes;
}

// The consistency rules of the caps, in the order case 34.0 checks them: each member
// must not exceed its partner.
struct CapsRule {
    // The names are what BrokenCapsRules reports and what CapsCase rows list.
    const char* name;
    // Pointers to members let one loop check every pair. Most pairs are free against maximum, but
    // sample_rates checks minimum against maximum and contiguous_memory checks the largest
    // contiguous block against the free bytes.
    DWORD KAVRACAPS::*value;
    DWORD KAVRACAPS::*limit;
};

constexpr CapsRule kCapsRules[] = {
    {"hw3d_all", &KAVRACAPS::dwFreeHw3DAllBuffers, &KAVRACAPS::dwMaxHw3DAllBuffers},
    {"hw3d_static", &KAVRACAPS::dwFreeHw3DStaticBuffers, &KAVRACAPS::dwMaxHw3DStaticBuffers},
    {"hw3d_streaming", &KAVRACAPS::dwFreeHw3DStreamingBuffers, &KAVRACAPS::dwMaxHw3DStreamingBuffers},
    {"memory", &KAVRACAPS::dwFreeHwMemBytes, &KAVRACAPS::dwTotalHwMemBytes},
    {"mixing_all", &KAVRACAPS::dwFreeHwMixingAllBuffers, &KAVRACAPS::dwMaxHwMixingAllBuffers},
    {"mixing_static", &KAVRACAPS::dwFreeHwMixingStaticBuffers, &KAVRACAPS::dwMaxHwMixingStaticBuffers},
    {"mixing_streaming", &KAVRACAPS::dwFreeHwMixingStreamingBuffers, &KAVRACAPS::dwMaxHwMixingStreamingBuffers},
    {"sample_rates", &KAVRACAPS::dwMinSecondarySampleRate, &KAVRACAPS::dwMaxSecondarySampleRate},
    {"contiguous_memory", &KAVRACAPS::dwMaxContigFreeHwMemBytes, &KAVRACAPS::dwFreeHwMemBytes},
};

// The rules the caps break, and "memory_units" for a free memory too small to use.
std::set<std::string> BrokenCapsRules(const KAVRACAPS& c) {
    // A std::set makes the result comparable with the rows' expected sets regardless of order.
    std::set<std::string> broken;
    for (const CapsRule& rule : kCapsRules) {
        if (c.*rule.value > c.*rule.limit) broken.insert(rule.name);
    }
    // Zero free memory is exempt, so a card with no hardware memory breaks no rule; only 1 to 63
    // bytes counts.
    if (c.dwFreeHwMemBytes != 0 && c.dwFreeHwMemBytes < 64) broken.insert("memory_units");
    return broken;
}

bool CapsInconsistent() {
    auto kavra = kt::Open();
    return !BrokenCapsRules(kt::Caps(kavra.get())).empty();
}

bool FreeVoiceCannotBeHad() {
    auto kavra = kt::Open();
    Ref<IKavraBuffer> buffer;
    // The caps promise a free streaming voice, yet a hardware buffer cannot be created.
    return kt::Caps(kavra.get()).dwFreeHwMixingStreamingBuffers > 0 &&
           kt::TrySecondary(kavra.get(), KAVRABCAPS_LOCHARDWARE, kFormat, 4410, buffer) < 0;
}

// One hardware buffer more than the caps say are free is taken, and the free count
// has not moved.
bool FreeCountNeverDrops() {
    auto kavra = kt::Open();
    const DWORD free = kt::Caps(kavra.get()).dwFreeHwMixingStreamingBuffers;
    std::vector<Ref<IKavraBuffer>> buffers(free + 1);
    for (Ref<IKavraBuffer>& buffer : buffers) {
        // A refusal means the count cannot be shown stuck, so the probe answers false. It answers
        // true only if free + 1 hardware buffers are all taken and the free count still has not
        // moved.
        if (kt::TrySecondary(kavra.get(), KAVRABCAPS_LOCHARDWARE, kFormat, 4410, buffer) < 0) return false;
    }
    return kt::Caps(kavra.get()).dwFreeHwMixingStreamingBuffers == free;
}

bool PlayWhilePlayingRefused() {
    auto kavra = kt::Open();
    auto buffer = kt::Secondary(kavra.get(), 0, kFormat, 44100);
    // The second Play, looping, reaches a buffer that is already playing.
    buffer->Play(0, 0, 0);
    return buffer->Play(0, 0, KAVRABPLAY_LOOPING) < 0;
}

// The first Play of a playing buffer is taken, a later one refused as a call on a
// playing buffer (not as the session's n-th Play).
bool LaterPlayWhilePlayingRefused() {
    auto kavra = kt::Open();
    auto buffer = kt::Secondary(kavra.get(), 0, kFormat, 44100);
    buffer->Play(0, 0, 0);
    // The first repeated Play must not be refused as a call on a playing buffer. Up to three
    // further looping Plays follow, and any INVALIDCALL among them counts.
    if (buffer->Play(0, 0, 0) == KAVRAERR_INVALIDCALL) return false;
    for (int i = 0; i < 3; ++i) {
        if (buffer->Play(0, 0, KAVRABPLAY_LOOPING) == KAVRAERR_INVALIDCALL) return true;
    }
    return false;
}

bool ReadBackWrong() {
    auto kavra = kt::Open();
    const DWORD controls = KAVRABCAPS_CTRLVOLUME | KAVRABCAPS_CTRLPAN | KAVRABCAPS_CTRLFREQUENCY;
    auto buffer = kt::Secondary(kavra.get(), controls, kFormat, 4410);
    LONG volume = 0, pan = 0;
    DWORD frequency = 0;
    // Volume, pan and frequency each take one value, and any read-back that differs counts.
    buffer->SetVolume(-1000);
    buffer->SetPan(-9000);
    buffer->SetFrequency(30000);
    buffer->GetVolume(&volume);
    buffer->GetPan(&pan);
    buffer->GetFrequency(&frequency);
    return volume != -1000 || pan != -9000 || frequency != 30000;
}

// Every control takes the values a sweep sets; one refused value is a failure.
bool ControlRefused() {
    auto kavra = kt::Open();
    const DWORD controls = KAVRABCAPS_CTRLVOLUME | KAVRABCAPS_CTRLPAN | KAVRABCAPS_CTRLFREQUENCY;
    auto buffer = kt::Secondary(kavra.get(), controls, kFormat, 4410);
    bool refused = false;
    // The sweeps hit the rows' refused values: volume runs -10000 to -500 in steps of 500, pan
    // -10000 to 9000 in steps of 1000, taking in -9000, and frequency 100 to 95005 in steps of
    // 4995.
    for (LONG value = -10000; value < 0; value += 500) refused |= buffer->SetVolume(value) < 0;
    for (LONG value = -10000; value < 10000; value += 1000) refused |= buffer->SetPan(value) < 0;
    for (DWORD value = 100; value < 100000; value += 4995) refused |= buffer->SetFrequency(value) < 0;
    return refused;
}

bool OneShotKeepsPlaying() {
    auto kavra = kt::Open();
    // A fifth of a second played once must have ended long before the 500 ms check.
    auto buffer = kt::Secondary(kavra.get(), 0, kFormat, kFormat.nAvgBytesPerSec / 5);
    buffer->Play(0, 0, 0);
    kt::Wait(500);
    return (kt::Status(buffer.get()) & KAVRABSTATUS_PLAYING) != 0;
}

// A looping hardware buffer stopped a while ago still says it plays.
bool StoppedBufferPlays() {
    auto kavra = kt::Open();
    Ref<IKavraBuffer> buffer;
    // A card that cannot give a hardware buffer is not judged by this probe.
    if (kt::TrySecondary(kavra.get(), KAVRABCAPS_LOCHARDWARE, kFormat, kFormat.nAvgBytesPerSec, buffer) < 0) {
        return false;
    }
    buffer->Play(0, 0, KAVRABPLAY_LOOPING);
    kt::Wait(50);
    buffer->Stop();
    kt::Wait(50);
    return (kt::Status(buffer.get()) & KAVRABSTATUS_PLAYING) != 0;
}

// A buffer playing looping, or once, whose status lacks PLAYING.
bool PlayingNotReported() {
    auto kavra = kt::Open();
    auto looping = kt::Secondary(kavra.get(), 0, kFormat, kFormat.nAvgBytesPerSec);
    auto once = kt::Secondary(kavra.get(), 0, kFormat, kFormat.nAvgBytesPerSec);
    looping->Play(0, 0, KAVRABPLAY_LOOPING);
    once->Play(0, 0, 0);
    kt::Wait(50);
    // Both buffers have played for 50 ms, so each status must carry PLAYING.
    return !(kt::Status(looping.get()) & KAVRABSTATUS_PLAYING) || !(kt::Status(once.get()) & KAVRABSTATUS_PLAYING);
}

// Four seconds of looping sound read every 10 ms for 600 ms: it never wraps.
bool CursorStepsBack() {
    auto kavra = kt::Open();
    auto buffer = kt::Secondary(kavra.get(), 0, kFormat, 4 * kFormat.nAvgBytesPerSec);
    buffer->Play(0, 0, KAVRABPLAY_LOOPING);
    DWORD last = kt::PlayCursor(buffer.get());
    for (int i = 0; i < 60; ++i) {
        kt::Wait(10);
        const DWORD now = kt::PlayCursor(buffer.get());
        // The 600 ms of reads never reach the end of four seconds, so any lower reading is the
        // cursor stepping back, not a wrap.
        if (now < last) return true;
        last = now;
    }
    return false;
}

bool PrimaryLost() {
    auto kavra = kt::Open(KAVRASCL_WRITEPRIMARY);
    auto primary = kt::Primary(kavra.get());
    // Both the Play result and the status bit must report the loss.
    return primary->Play(0, 0, KAVRABPLAY_LOOPING) == KAVRAERR_BUFFERLOST &&
           (kt::Status(primary.get()) & KAVRABSTATUS_BUFFERLOST) != 0;
}

bool SecondaryLost() {
    auto kavra = kt::Open();
    auto buffer = kt::Secondary(kavra.get(), 0, kFormat, kFormat.nAvgBytesPerSec);
    const bool lostBeforePlay = (kt::Status(buffer.get()) & KAVRABSTATUS_BUFFERLOST) != 0;
    buffer->Play(0, 0, KAVRABPLAY_LOOPING);
    // The bit must be absent before Play and present after it.
    return !lostBeforePlay && (kt::Status(buffer.get()) & KAVRABSTATUS_BUFFERLOST) != 0;
}

// A copy must outlive its original, playing on and answering its calls.
bool CopyBrokenByRelease() {
    auto kavra = kt::Open();
    auto original = kt::Secondary(kavra.get(), 0, kFormat, kFormat.nAvgBytesPerSec);
    IKavraBuffer* raw = nullptr;
    if (kavra->DuplicateSoundBuffer(original.get(), &raw) < 0) return false;
    Ref<IKavraBuffer> copy(raw);
    copy->Play(0, 0, KAVRABPLAY_LOOPING);
    // The original is released while the copy plays. The copy must still report PLAYING and accept
    // Stop.
    original.reset();
    return !(kt::Status(copy.get()) & KAVRABSTATUS_PLAYING) || copy->Stop() < 0;
}

// A card and a buffer with position notifications, plus the events being watched. The events live
// in shared_ptrs held here because SetNotificationPositions is given only their raw pointers.
struct Watched {
    Ref<IKavra> kavra = kt::Open();
    Ref<IKavraBuffer> buffer;
    std::vector<std::shared_ptr<sys::Event>> events;

    Watched(DWORD bytes, std::initializer_list<DWORD> offsets) {
        buffer = kt::Secondary(kavra.get(), KAVRABCAPS_CTRLPOSITIONNOTIFY, kFormat, bytes);
        std::vector<KAVRABPOSITIONNOTIFY> list;
        for (DWORD offset : offsets) {
            // Manual-reset events stay signalled once set, so a later check still sees a
            // notification that fired earlier.
            events.push_back(sys::Event::Create(sys::Event::ResetMode::Manual));
            list.push_back({offset, events.back().get()});
        }
        auto notify = kt::Query<IKavraNotify>(buffer.get(), IID_IKavraNotify);
        notify->SetNotificationPositions(static_cast<DWORD>(list.size()), list.data());
    }
    // Any call brings the card to the present, so what is due has been signalled.
    bool Signalled(std::size_t i) {
        kt::Status(buffer.get());
        return events[i]->Wait(0) == sys::WaitResult::Signaled;
    }
};

bool NotificationOutOfOrder() {
    // The events sit at 0 and at two seconds (88200 bytes) of a four-second buffer, so after 100
    // ms only the first may have fired.
    Watched w(4 * kFormat.nAvgBytesPerSec, {0, 2 * kFormat.nAvgBytesPerSec});
    w.buffer->Play(0, 0, 0);
    kt::Wait(100);
    return w.Signalled(1) && !w.Signalled(0);
}

bool NotificationMissing() {
    // A fifth-of-a-second one-shot with a stop notification must have signalled within 600 ms.
    Watched w(kFormat.nAvgBytesPerSec / 5, {KAVRABPN_OFFSETSTOP});
    w.buffer->Play(0, 0, 0);
    kt::Wait(600);
    return !w.Signalled(0);
}

bool NoTermination() {
    auto kavra = kt::Open();
    const DWORD voices = kt::Caps(kavra.get()).dwMaxHwMixingAllBuffers;
    std::vector<Ref<IKavraBuffer>> buffers;
    // voices + 1 deferred buffers are made. A refused creation also returns true, which is why
    // faults that refuse buffers or voices list this probe too.
    for (DWORD i = 0; i <= voices; ++i) {
        Ref<IKavraBuffer> buffer;
        if (kt::TrySecondary(kavra.get(), KAVRABCAPS_LOCDEFER, kFormat, 4410, buffer) < 0) return true;
        buffers.push_back(std::move(buffer));
    }
    for (DWORD i = 0; i < voices; ++i) buffers[i]->Play(0, 1, KAVRABPLAY_LOOPING);
    // Every voice is busy, so a hardware Play that may terminate by priority must take one; a
    // refusal counts.
    return buffers[voices]->Play(0, 2, KAVRABPLAY_LOCHARDWARE | KAVRABPLAY_TERMINATEBY_PRIORITY) < 0;
}

// Every voice filled by deferred buffers of rising priority, then an intruder by
// priority: buffer 0 is the one to lose its voice. Empty when the card could not be filled.
std::vector<Ref<IKavraBuffer>> VoicesTakenByPriority(IKavra* kavra) {
    const DWORD voices = kt::Caps(kavra).dwMaxHwMixingAllBuffers;
    std::vector<Ref<IKavraBuffer>> buffers;
    for (DWORD i = 0; i <= voices; ++i) {
        Ref<IKavraBuffer> buffer;
        if (kt::TrySecondary(kavra, KAVRABCAPS_LOCDEFER, kFormat, 4410, buffer) < 0) return {};
        buffers.push_back(std::move(buffer));
    }
    // Priorities 10 + i make buffer 0 the lowest, and the intruder's 100 outranks all of them.
    for (DWORD i = 0; i < voices; ++i) buffers[i]->Play(0, 10 + i, KAVRABPLAY_LOOPING);
    buffers[voices]->Play(0, 100, KAVRABPLAY_LOOPING | KAVRABPLAY_TERMINATEBY_PRIORITY);
    return buffers;
}

// Reports whether any buffer other than spared shows TERMINATED.
bool OthersTerminated(const std::vector<Ref<IKavraBuffer>>& buffers, std::size_t spared) {
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        if (i != spared && (kt::Status(buffers[i].get()) & KAVRABSTATUS_TERMINATED)) return true;
    }
    return false;
}

bool WrongVictim() {
    auto kavra = kt::Open();
    auto buffers = VoicesTakenByPriority(kavra.get());
    return !buffers.empty() && OthersTerminated(buffers, 0);
}

// The designated buffer lost its voice and stopped, yet its status does not say why.
bool VictimUnflagged() {
    auto kavra = kt::Open();
    auto buffers = VoicesTakenByPriority(kavra.get());
    // Buffer 0 is neither playing nor marked terminated, so its status gives no reason for
    // stopping.
    return !buffers.empty() && (kt::Status(buffers[0].get()) & (KAVRABSTATUS_PLAYING | KAVRABSTATUS_TERMINATED)) == 0;
}

// The intruder has its hardware voice, the designated buffer still plays, and only
// later shows the terminated bit.
bool LateVictim() {
    auto kavra = kt::Open();
    auto buffers = VoicesTakenByPriority(kavra.get());
    // Each precondition must hold: no other buffer hit, the intruder in hardware, and buffer 0
    // still playing. Only after the six-second wait must buffer 0 show TERMINATED without PLAYING.
    if (buffers.empty() || OthersTerminated(buffers, 0)) return false;
    if (!(kt::Status(buffers.back().get()) & KAVRABSTATUS_LOCHARDWARE)) return false;
    if (!(kt::Status(buffers[0].get()) & KAVRABSTATUS_PLAYING)) return false;
    kt::Wait(6000);
    return (kt::Status(buffers[0].get()) & (KAVRABSTATUS_PLAYING | KAVRABSTATUS_TERMINATED)) ==
           KAVRABSTATUS_TERMINATED;
}

// A deferred buffer started without a location lands in software on a card with free
// voices, while one started in hardware still gets its voice.
bool DeferredInSoftware() {
    auto kavra = kt::Open();
    auto left = kt::Secondary(kavra.get(), KAVRABCAPS_LOCDEFER, kFormat, 4410);
    auto hardware = kt::Secondary(kavra.get(), KAVRABCAPS_LOCDEFER, kFormat, 4410);
    left->Play(0, 0, KAVRABPLAY_LOOPING);
    // A refused hardware Play is not judged; the fault is the unlocated buffer landing in
    // software.
    if (hardware->Play(0, 0, KAVRABPLAY_LOOPING | KAVRABPLAY_LOCHARDWARE) < 0) return false;
    return (kt::Status(left.get()) & KAVRABSTATUS_LOCSOFTWARE) != 0;
}

bool PrimaryFormatWrong() {
    // Setting the primary format needs the PRIORITY level. The whole structure must read back byte
    // for byte.
    auto kavra = kt::Open(KAVRASCL_PRIORITY);
    auto primary = kt::Primary(kavra.get());
    tWAVEFORMATEX set = Pcm(2, 22050, 16), back{};
    primary->SetFormat(&set);
    primary->GetFormat(&back, sizeof back, nullptr);
    return std::memcmp(&set, &back, sizeof set) != 0;
}

bool PrimaryRateRefused() {
    auto kavra = kt::Open(KAVRASCL_PRIORITY);
    auto primary = kt::Primary(kavra.get());
    bool refused = false;
    // Any refusal among the seven common rates counts.
    for (DWORD rate : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u}) {
        tWAVEFORMATEX f = Pcm(2, rate, 16);
        refused |= primary->SetFormat(&f) < 0;
    }
    return refused;
}

// Centred and at full volume, where a read-back a fraction off still reads exactly;
// each control read three times.
bool PrimaryReadBackOff() {
    auto kavra = kt::Open();
    auto primary = kt::Primary(kavra.get(), KAVRABCAPS_CTRLVOLUME | KAVRABCAPS_CTRLPAN);
    primary->SetVolume(0);
    primary->SetPan(0);
    bool off = false;
    // Each control is read three times, so a fault that spares some reads is still caught.
    for (int i = 0; i < 3; ++i) {
        LONG volume = 0, pan = 0;
        primary->GetVolume(&volume);
        primary->GetPan(&pan);
        off |= volume != 0 || pan != 0;
    }
    return off;
}

bool ListenerDopplerOff() {
    auto kavra = kt::Open();
    auto primary = kt::Primary(kavra.get(), KAVRABCAPS_CTRL3D);
    auto listener = kt::Query<IKavra3DListener>(primary.get(), IID_IKavra3DListener);
    KAVRA3DLISTENER set{};
    set.dwSize = sizeof set;
    set.vOrientFront = {0, 0, 1};
    set.vOrientTop = {0, 1, 0};
    set.flDistanceFactor = 1;
    set.flRolloffFactor = 1;
    // A Doppler factor of 2 is set with SetAllParameters and must read back as 2 through both
    // getters.
    set.flDopplerFactor = 2;
    listener->SetAllParameters(&set, KAVRA3D_IMMEDIATE);
    KAVRA3DLISTENER back{};
    back.dwSize = sizeof back;
    listener->GetAllParameters(&back);
    float doppler = 0;
    listener->GetDopplerFactor(&doppler);
    return back.flDopplerFactor != 2 || doppler != 2;
}

Ref<IKavra3DListener> ListenerOf(IKavraBuffer* primary) {
    return kt::Query<IKavra3DListener>(primary, IID_IKavra3DListener);
}

bool ListenerRolloffOff() {
    auto kavra = kt::Open();
    auto primary = kt::Primary(kavra.get(), KAVRABCAPS_CTRL3D);
    auto listener = ListenerOf(primary.get());
    // The rolloff is set with its own setter and must read back as 3 from both getters.
    listener->SetRolloffFactor(3, KAVRA3D_IMMEDIATE);
    float rolloff = 0;
    listener->GetRolloffFactor(&rolloff);
    KAVRA3DLISTENER back{};
    back.dwSize = sizeof back;
    listener->GetAllParameters(&back);
    return rolloff != 3 || back.flRolloffFactor != 3;
}

bool InvalidOrientationTaken() {
    auto kavra = kt::Open();
    auto primary = kt::Primary(kavra.get(), KAVRABCAPS_CTRL3D);
    // A zero-length front vector must be refused; accepting it counts.
    return ListenerOf(primary.get())->SetOrientation(0, 0, 0, 0, 1, 0, KAVRA3D_IMMEDIATE) == KAVRA_OK;
}

// Exact float comparison is intended: 1, 2 and 3 are exactly representable, so any difference is a
// real change.
bool SameVector(const TARNVECTOR& a, const TARNVECTOR& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Listener position and velocity, and a 3D buffer's position, velocity and cone
// orientation, each set to (1, 2, 3) and read back through its getter and GetAllParameters.
bool VectorSkewed() {
    auto kavra = kt::Open();
    auto primary = kt::Primary(kavra.get(), KAVRABCAPS_CTRL3D);
    auto listener = ListenerOf(primary.get());
    auto buffer = kt::Secondary(kavra.get(), KAVRABCAPS_CTRL3D, kFormat, 4410);
    auto source = kt::Query<IKavra3DBuffer>(buffer.get(), IID_IKavra3DBuffer);
    const TARNVECTOR set = {1, 2, 3};
    listener->SetPosition(1, 2, 3, KAVRA3D_IMMEDIATE);
    listener->SetVelocity(1, 2, 3, KAVRA3D_IMMEDIATE);
    source->SetPosition(1, 2, 3, KAVRA3D_IMMEDIATE);
    source->SetVelocity(1, 2, 3, KAVRA3D_IMMEDIATE);
    source->SetConeOrientation(1, 2, 3, KAVRA3D_IMMEDIATE);
    TARNVECTOR read[5] = {};
    listener->GetPosition(&read[0]);
    listener->GetVelocity(&read[1]);
    source->GetPosition(&read[2]);
    source->GetVelocity(&read[3]);
    source->GetConeOrientation(&read[4]);
    KAVRA3DLISTENER l{};
    l.dwSize = sizeof l;
    listener->GetAllParameters(&l);
    KAVRA3DBUFFER b{};
    b.dwSize = sizeof b;
    source->GetAllParameters(&b);
    // The five GetAllParameters vectors follow the same order as read[], so one loop checks both
    // paths for each vector.
    const TARNVECTOR all[] = {l.vPosition, l.vVelocity, b.vPosition, b.vVelocity, b.vConeOrientation};
    for (int i = 0; i < 5; ++i) {
        if (!SameVector(read[i], set) || !SameVector(all[i], set)) return true;
    }
    return false;
}

// Cone angles (10, 350) and outside volume -10000 read back as set.
bool ConeAnglesLimited() {
    auto kavra = kt::Open();
    auto buffer = kt::Secondary(kavra.get(), KAVRABCAPS_CTRL3D, kFormat, 4410);
    auto source = kt::Query<IKavra3DBuffer>(buffer.get(), IID_IKavra3DBuffer);
    source->SetConeAngles(10, 350, KAVRA3D_IMMEDIATE);
    DWORD inside = 0, outside = 0;
    source->GetConeAngles(&inside, &outside);
    KAVRA3DBUFFER b{};
    b.dwSize = sizeof b;
    source->GetAllParameters(&b);
    // The outside angle is checked through both the getter and GetAllParameters.
    return inside != 10 || outside != 350 || b.dwOutsideConeAngle != 350;
}

bool ConeVolumeLimited() {
    auto kavra = kt::Open();
    auto buffer = kt::Secondary(kavra.get(), KAVRABCAPS_CTRL3D, kFormat, 4410);
    auto source = kt::Query<IKavra3DBuffer>(buffer.get(), IID_IKavra3DBuffer);
    source->SetConeOutsideVolume(-10000, KAVRA3D_IMMEDIATE);
    LONG volume = 0;
    source->GetConeOutsideVolume(&volume);
    KAVRA3DBUFFER b{};
    b.dwSize = sizeof b;
    source->GetAllParameters(&b);
    // -10000 must read back exactly through both paths.
    return volume != -10000 || b.lConeOutsideVolume != -10000;
}

struct Probe {
    const char* name;
    std::function<bool()> faulty;
};

const std::vector<Probe>& Probes() {
    // Built once on first use. The names must match the strings in FaultCase rows exactly, or a
    // listed probe would never be matched.
    static const std::vector<Probe> probes = {
        {"creation refused", CreationRefused},
        {"third play refused", ThirdPlayRefused},
        {"fifth copy refused", FifthCopyRefused},
        {"cursor stalls", CursorStalls},
        {"cursors read zero", CursorsReadZero},
        {"cursor slow", CursorSlow},
        {"cursor fast", CursorFast},
        {"write cursor behind", WriteCursorBehind},
        {"position rounded", PositionRounded},
        {"primary cursor kept", PrimaryCursorKept},
        {"primary starts late", PrimaryStartsLate},
        {"emulated", Emulated},
        {"uncertified", Uncertified},
        {"free above max", FreeAboveMax},
        {"caps inconsistent", CapsInconsistent},
        {"free voice cannot be had", FreeVoiceCannotBeHad},
        {"free count never drops", FreeCountNeverDrops},
        {"play while playing refused", PlayWhilePlayingRefused},
        {"later play while playing refused", LaterPlayWhilePlayingRefused},
        {"read-back wrong", ReadBackWrong},
        {"control refused", ControlRefused},
        {"one-shot keeps playing", OneShotKeepsPlaying},
        {"stopped buffer plays", StoppedBufferPlays},
        {"playing not reported", PlayingNotReported},
        {"cursor steps back", CursorStepsBack},
        {"primary lost", PrimaryLost},
        {"secondary lost", SecondaryLost},
        {"copy broken by release", CopyBrokenByRelease},
        {"notification out of order", NotificationOutOfOrder},
        {"notification missing", NotificationMissing},
        {"no termination", NoTermination},
        {"wrong victim", WrongVictim},
        {"late victim", LateVictim},
        {"victim unflagged", VictimUnflagged},
        {"deferred in software", DeferredInSoftware},
        {"primary format wrong", PrimaryFormatWrong},
        {"primary rate refused", PrimaryRateRefused},
        {"primary read-back off", PrimaryReadBackOff},
        {"listener Doppler off", ListenerDopplerOff},
        {"listener rolloff off", ListenerRolloffOff},
        {"invalid orientation taken", InvalidOrientationTaken},
        {"3D vector skewed", VectorSkewed},
        {"cone angles limited", ConeAnglesLimited},
        {"cone volume limited", ConeVolumeLimited},
    };
    return probes;
}

struct FaultCase {
    const char* fault;
    std::set<std::string> shows;  // probes that must see the fault
};

class NamedFault : public testing::TestWithParam<FaultCase> {};

// Every probe runs under each fault and must fire exactly when the row names it. The healthy row,
// with an empty fault, expects no probe to fire.
TEST_P(NamedFault, ChangesExactlyTheBehaviourItNames) {
    const FaultCase& c = GetParam();
    // A small card keeps the voice manager probe cheap.
    kt::Reference reference("voices=4;voices3d=2", c.fault);
    for (const Probe& probe : Probes()) {
        EXPECT_EQ(probe.faulty(), c.shows.count(probe.name) != 0) << "probe: " << probe.name;
    }
}

// Knock-on effects are listed with the fault: a stalled cursor also reads as slow,
// and faults that refuse buffers or hardware voices also keep the voice manager
// probe from filling the card.
INSTANTIATE_TEST_SUITE_P(
    Reference, NamedFault,
    testing::Values(FaultCase{"", {}}, FaultCase{"create_limit=2", {"creation refused", "no termination"}},
                    FaultCase{"play_fail=3", {"third play refused"}},
                    FaultCase{"duplicate_limit=4", {"fifth copy refused"}},
                    FaultCase{"cursor_stall", {"cursor stalls", "cursor slow"}},
                    FaultCase{"cursors_zero", {"cursors read zero", "cursor stalls", "cursor slow"}},
                    FaultCase{"cursor_drift=-30", {"cursor slow"}}, FaultCase{"cursor_drift=30", {"cursor fast"}},
                    FaultCase{"write_behind", {"write cursor behind"}}, FaultCase{"emulated", {"emulated"}},
                    FaultCase{"position_rounded", {"position rounded"}},
                    FaultCase{"primary_cursor_kept", {"primary cursor kept"}},
                    FaultCase{"primary_cursor_late=3", {"primary starts late"}},
                    FaultCase{"uncertified", {"uncertified"}},
                    FaultCase{"caps_free_over_max", {"free above max", "caps inconsistent"}},
                    FaultCase{"caps_inconsistent=sample_rates", {"caps inconsistent"}},
                    FaultCase{"hw_create_fails", {"free voice cannot be had", "no termination"}},
                    FaultCase{"caps_free_never_drops", {"free count never drops"}},
                    FaultCase{"play_while_playing_fails", {"play while playing refused"}},
                    FaultCase{"play_while_playing_fails=3", {"later play while playing refused"}},
                    FaultCase{"readback_wrong", {"read-back wrong"}},
                    FaultCase{"readback_wrong=pan", {"read-back wrong"}},
                    FaultCase{"control_fail=pan:-9000", {"control refused", "read-back wrong"}},  // the value it refuses
                    FaultCase{"control_fail=volume:-500", {"control refused"}},
                    FaultCase{"control_fail=frequency:95005", {"control refused"}},
                    FaultCase{"oneshot_keeps_playing", {"one-shot keeps playing"}},
                    FaultCase{"stop_keeps_playing", {"stopped buffer plays"}},
                    // The copy playing looping reads as stopped, so as broken.
                    FaultCase{"status_not_playing=looping", {"playing not reported", "copy broken by release"}},
                    FaultCase{"status_not_playing=oneshot", {"playing not reported"}},
                    FaultCase{"cursor_backwards", {"cursor steps back"}},
                    FaultCase{"primary_lost_on_play", {"primary lost"}},
                    FaultCase{"secondary_lost", {"secondary lost"}},
                    FaultCase{"release_breaks_copies", {"copy broken by release"}},
                    FaultCase{"notify_out_of_order", {"notification out of order"}},
                    FaultCase{"notify_missing", {"notification missing"}},
                    FaultCase{"notify_stop_missing", {"notification missing"}},
                    FaultCase{"no_terminate", {"no termination"}},
                    FaultCase{"terminate_wrong", {"wrong victim"}},
                    FaultCase{"terminate_late=5000", {"late victim"}},
                    FaultCase{"terminated_flag_missing", {"victim unflagged"}},
                    FaultCase{"defer_in_software", {"deferred in software"}},
                    FaultCase{"primary_format_wrong", {"primary format wrong"}},
                    FaultCase{"primary_rate_refused=44100", {"primary rate refused"}},
                    FaultCase{"primary_readback_off=volume:-1", {"primary read-back off"}},
                    FaultCase{"primary_readback_off=pan:-1001:2", {"primary read-back off"}},
                    FaultCase{"listener_doppler_off=-0.5", {"listener Doppler off"}},
                    FaultCase{"listener_rolloff_off=0.5", {"listener rolloff off"}},
                    FaultCase{"orientation_unchecked", {"invalid orientation taken"}},
                    FaultCase{"vector_skewed=listener_position", {"3D vector skewed"}},
                    FaultCase{"vector_skewed=listener_velocity", {"3D vector skewed"}},
                    FaultCase{"vector_skewed=buffer_position", {"3D vector skewed"}},
                    FaultCase{"vector_skewed=buffer_velocity", {"3D vector skewed"}},
                    FaultCase{"vector_skewed=cone_orientation", {"3D vector skewed"}},
                    FaultCase{"cone_angle_limit=180", {"cone angles limited"}},
                    FaultCase{"cone_volume_limit=-3000", {"cone volume limited"}}),
    [](const testing::TestParamInfo<FaultCase>& info) {
        // An empty fault string would give an empty test name, so that row is called healthy.
        std::string name = *info.param.fault ? info.param.fault : "healthy";
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

struct CapsCase {
    const char* fault;
    // The expected set is compared whole, so a fault breaking an extra rule fails as surely as one
    // breaking too few.
    std::set<std::string> broken;  // the consistency rules of the caps it breaks
};

class CapsFault : public testing::TestWithParam<CapsCase> {};

// Each value breaks its own rule and leaves the others (and the earlier ones case 34.0
// checks first) alone.
TEST_P(CapsFault, BreaksOnlyItsOwnRule) {
    // Only the fault string is given, so the card has its default devices.
    kt::Reference reference(nullptr, GetParam().fault);
    auto kavra = kt::Open();
    EXPECT_EQ(BrokenCapsRules(kt::Caps(kavra.get())), GetParam().broken);
}

// caps_free_over_max breaks two rules at once, hw3d_all and mixing_all; every caps_inconsistent
// value breaks just the rule it names.
INSTANTIATE_TEST_SUITE_P(
    Reference, CapsFault,
    testing::Values(CapsCase{"", {}}, CapsCase{"caps_free_over_max", {"hw3d_all", "mixing_all"}},
                    CapsCase{"caps_inconsistent=hw3d_static", {"hw3d_static"}},
                    CapsCase{"caps_inconsistent=hw3d_streaming", {"hw3d_streaming"}},
                    CapsCase{"caps_inconsistent=memory", {"memory"}},
                    CapsCase{"caps_inconsistent=mixing_all", {"mixing_all"}},
                    CapsCase{"caps_inconsistent=mixing_static", {"mixing_static"}},
                    CapsCase{"caps_inconsistent=mixing_streaming", {"mixing_streaming"}},
                    CapsCase{"caps_inconsistent=sample_rates", {"sample_rates"}},
                    CapsCase{"caps_inconsistent=contiguous_memory", {"contiguous_memory"}},
                    CapsCase{"caps_inconsistent=memory_units", {"memory_units"}}),
    [](const testing::TestParamInfo<CapsCase>& info) {
        std::string name = *info.param.fault ? info.param.fault : "healthy";
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(FaultSettings, TheStatusAndCapsFaultsTakeTheirValues) {
    using kavra::reference::ParseSettings;
    namespace ref = kavra::reference;
    // Items are separated by spaces here. The two status_not_playing values combine as bit flags,
    // and a bare play_while_playing_fails leaves its count at 0.
    auto s = ParseSettings(nullptr, "play_while_playing_fails=3 caps_inconsistent=memory_units "
                                    "status_not_playing=looping status_not_playing=oneshot "
                                    "capture_status_wrong=single_pass_idle");
    ASSERT_TRUE(s.problems.empty());
    const ref::Faults& f = s.card[0].faults;
    EXPECT_TRUE(f.playWhilePlayingFails);
    EXPECT_EQ(f.playWhilePlayingFailsAt, 3u);
    EXPECT_EQ(f.capsInconsistent, ref::CapsInconsistency::MemoryUnits);
    EXPECT_EQ(f.statusNotPlaying, std::uint32_t{ref::kNotPlayingLooping | ref::kNotPlayingOneShot});
    EXPECT_EQ(f.captureStatusWrong, ref::CaptureStatusFault::SinglePassIdle);
    EXPECT_EQ(ParseSettings(nullptr, "play_while_playing_fails").card[0].faults.playWhilePlayingFailsAt, 0u);
    for (const char* bad : {"play_while_playing_fails=0", "play_while_playing_fails=x", "caps_inconsistent",
                            "caps_inconsistent=voices", "status_not_playing", "status_not_playing=never",
                            "capture_status_wrong=looping", "stop_keeps_playing=1", "cursor_backwards=1"}) {
        auto b = ParseSettings(nullptr, bad);
        // Each bad item yields exactly one problem and leaves every field at its default. Switches
        // given a value, such as stop_keeps_playing=1, are refused too.
        EXPECT_EQ(b.problems.size(), 1u) << bad;
        const ref::Faults& g = b.card[0].faults;
        EXPECT_TRUE(!g.playWhilePlayingFails && g.capsInconsistent == ref::CapsInconsistency::None &&
                    g.statusNotPlaying == 0 && g.captureStatusWrong == ref::CaptureStatusFault::None &&
                    !g.stopKeepsPlaying && !g.cursorBackwards)
            << bad;
    }
}

TEST(FaultSettings, TheEmulatedDriverIsAlsoReportedByTheDescription) {
    kt::Reference reference(nullptr, "emulated");
    DWORD needed = 0;
    ASSERT_EQ(KavraGetDeviceDescriptionA(nullptr, nullptr, 0, &needed), KAVRA_OK);
    // The same aligned uint64_t block as in the enumeration test holds the structure and its
    // strings.
    std::vector<std::uint64_t> block((needed + 7) / 8);
    auto* description = reinterpret_cast<KAVRADEVICEDESCRIPTIONA*>(block.data());
    ASSERT_EQ(KavraGetDeviceDescriptionA(nullptr, description, needed, nullptr), KAVRA_OK);
    EXPECT_EQ(description->Type, DWORD{KAVRADEVICE_TYPE_EMULATED});
}

TEST(FaultSettings, AFaultCanBeLimitedToOneCard) {
    // The card2. prefix limits the fault to the second card, so the first stays certified.
    kt::Reference reference("cards=2", "card2.uncertified");
    GUID second = kavra::reference::PlaybackGuid(1);
    auto first = kt::Open();
    auto other = kt::Open(KAVRASCL_NORMAL, &second);
    EXPECT_TRUE(kt::Caps(first.get()).dwFlags & KAVRACAPS_CERTIFIED);
    EXPECT_FALSE(kt::Caps(other.get()).dwFlags & KAVRACAPS_CERTIFIED);
}

TEST(FaultSettings, ThePrimaryAndListenerReadBackFaultsTakeTheirValues) {
    using kavra::reference::ParseSettings;
    // pan:-1001:104 sets the control, the offset and a third number that lands in
    // primaryReadbackOffAt; with no third number that field stays 0.
    auto s = ParseSettings(nullptr, "primary_readback_off=pan:-1001:104 listener_doppler_off=-0.25 "
                                    "primary_rate_refused=44100");
    ASSERT_TRUE(s.problems.empty());
    const kavra::reference::Faults& f = s.card[0].faults;
    EXPECT_EQ(f.primaryReadbackOff, std::uint32_t{kavra::reference::kReadbackPan});
    EXPECT_EQ(f.primaryReadbackOffBy, -1001);
    EXPECT_EQ(f.primaryReadbackOffAt, 104u);
    EXPECT_EQ(f.listenerDopplerOff, -0.25f);
    EXPECT_EQ(f.primaryRateRefused, 44100u);
    EXPECT_EQ(ParseSettings(nullptr, "primary_readback_off=volume:7").card[0].faults.primaryReadbackOffAt, 0u);
    // Refused: a zero offset, an unknown control, a missing offset, a third number of 0 or a
    // non-number, Doppler offsets of 0, x or 11, and the rate 50.
    for (const char* bad : {"primary_readback_off=pan:0", "primary_readback_off=frequency:5", "primary_readback_off=pan",
                            "primary_readback_off=pan:5:0", "primary_readback_off=pan:5:x", "listener_doppler_off=0",
                            "listener_doppler_off=x", "listener_doppler_off=11", "primary_rate_refused=50"}) {
        auto b = ParseSettings(nullptr, bad);
        EXPECT_EQ(b.problems.size(), 1u) << bad;
        EXPECT_EQ(b.card[0].faults.primaryReadbackOff, 0u) << bad;
    }
}

TEST(FaultSettings, TheThreeDReadBackFaultsTakeTheirValues) {
    using kavra::reference::ParseSettings;
    // Setting the rolloff offset leaves the Doppler offset at 0, and two vector_skewed items
    // combine as bits.
    auto s = ParseSettings(nullptr, "listener_rolloff_off=0.25 vector_skewed=buffer_velocity "
                                    "vector_skewed=cone_orientation cone_angle_limit=90 cone_volume_limit=-3000");
    ASSERT_TRUE(s.problems.empty());
    const kavra::reference::Faults& f = s.card[0].faults;
    EXPECT_EQ(f.listenerRolloffOff, 0.25f);
    EXPECT_EQ(f.listenerDopplerOff, 0.0f);
    EXPECT_EQ(f.vectorSkewed, std::uint32_t{kavra::reference::kSkewBufferVelocity | kavra::reference::kSkewConeOrientation});
    EXPECT_EQ(f.coneAngleLimit, std::optional<std::uint32_t>{90});
    EXPECT_EQ(f.coneVolumeLimit, std::optional<std::int32_t>{-3000});
    // Refused: rolloff offsets of 0 and 11, an unknown or missing vector name, a cone angle of
    // 360, and cone volumes of -10000 and 1.
    for (const char* bad : {"listener_rolloff_off=0", "listener_rolloff_off=11", "vector_skewed=orientation",
                            "vector_skewed", "cone_angle_limit=360", "cone_volume_limit=-10000",
                            "cone_volume_limit=1"}) {
        auto b = ParseSettings(nullptr, bad);
        EXPECT_EQ(b.problems.size(), 1u) << bad;
        const kavra::reference::Faults& g = b.card[0].faults;
        EXPECT_TRUE(g.listenerRolloffOff == 0 && g.vectorSkewed == 0 && !g.coneAngleLimit && !g.coneVolumeLimit)
            << bad;
    }
}

}  // namespace
