// Bad input: wrong size fields, unknown flags, null out pointers, out-of-range
// values and calls in the wrong state each answer their failure code and change nothing.
#include <cstring>
#include <functional>

#include "support.h"
#include "sys/event.h"

namespace {

using kt::Pcm;
using kt::Ref;

// One Objects serves every case in the loop, so each case must leave it as it found it, and a
// teardown undoes whatever its setup did. Members initialize in declaration order: kavra opens
// before any buffer is made from it, and buffer and primary exist before source, notify and
// listener are queried from them.
struct Objects {
    Ref<IKavra> kavra = kt::Open();
    tWAVEFORMATEX format = Pcm(1, 22050, 16);
    Ref<IKavraBuffer> buffer = kt::Secondary(kavra.get(),
                                             KAVRABCAPS_CTRLVOLUME | KAVRABCAPS_CTRLPAN | KAVRABCAPS_CTRLFREQUENCY |
                                                 KAVRABCAPS_CTRLPOSITIONNOTIFY | KAVRABCAPS_CTRL3D,
                                             format, 22050);
    // plain has no control flags. Snapshot never reads it, so a lock and unlock on plain cannot
    // show up as a change.
    Ref<IKavraBuffer> plain = kt::Secondary(kavra.get(), 0, format, 22050);
    Ref<IKavraBuffer> primary = kt::Primary(kavra.get(), KAVRABCAPS_CTRL3D | KAVRABCAPS_CTRLVOLUME);
    Ref<IKavra3DListener> listener = kt::Query<IKavra3DListener>(primary.get(), IID_IKavra3DListener);
    Ref<IKavra3DBuffer> source = kt::Query<IKavra3DBuffer>(buffer.get(), IID_IKavra3DBuffer);
    Ref<IKavraNotify> notify = kt::Query<IKavraNotify>(buffer.get(), IID_IKavraNotify);
    // A manual-reset event that serves only as a valid target for notification positions.
    std::shared_ptr<sys::Event> event = sys::Event::Create(sys::Event::ResetMode::Manual);
    // The setup of the overlap case stores its lock region here, so the teardown can unlock
    // exactly that region.
    void* held = nullptr;  // a lock a case holds
    DWORD heldBytes = 0;
};

// Everything a refused call could have changed.
struct Snapshot {
    KAVRACAPS caps{};
    DWORD status = 0, play = 0, write = 0, frequency = 0;
    LONG volume = 0, pan = 0, primaryVolume = 0;
    tWAVEFORMATEX primaryFormat{};
    KAVRA3DBUFFER source{};
    KAVRA3DLISTENER listener{};

    // Reads every value a refused call could touch, through the same getters the cases call.
    // Cursors are read only while stopped because a playing buffer moves them between the two
    // snapshots. The positions-while-playing case plays in its setup, so both of its snapshots
    // skip the cursors.
    explicit Snapshot(Objects& o) {
        caps = kt::Caps(o.kavra.get());
        status = kt::Status(o.buffer.get());
        if (!(status & KAVRABSTATUS_PLAYING)) o.buffer->GetCurrentPosition(&play, &write);
        o.buffer->GetFrequency(&frequency);
        o.buffer->GetVolume(&volume);
        o.buffer->GetPan(&pan);
        o.primary->GetVolume(&primaryVolume);
        o.primary->GetFormat(&primaryFormat, sizeof primaryFormat, nullptr);
        // GetAllParameters checks dwSize (the record-size-60 case expects a refusal), so it must
        // be set first.
        source.dwSize = sizeof source;
        o.source->GetAllParameters(&source);
        listener.dwSize = sizeof listener;
        o.listener->GetAllParameters(&listener);
    }
    bool operator==(const Snapshot& o) const {
        // Whole records are compared byte for byte, so a change to any field, including the float
        // vectors of the 3D records, makes the snapshots differ.
        auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        return same(caps, o.caps) && status == o.status && play == o.play && write == o.write &&
               frequency == o.frequency && volume == o.volume && pan == o.pan && primaryVolume == o.primaryVolume &&
               same(primaryFormat, o.primaryFormat) && same(source, o.source) && same(listener, o.listener);
    }
};

// setup runs before the first snapshot and teardown after the second. A lock held or a playback
// started by setup is therefore part of both snapshots and does not count as a change.
struct Case {
    const char* name;
    HRESULT expected;
    std::function<HRESULT(Objects&)> call;
    std::function<void(Objects&)> setup = nullptr;
    std::function<void(Objects&)> teardown = nullptr;
};

// The out pointer starts at the non-null value 1, so the EXPECT proves that a refused create
// writes null into it rather than leaving it alone. dwSize is overwritten after kt::Desc so that
// cases can pass a wrong size; the algorithm cases pass 36 together with a GUID.
HRESULT Create(Objects& o, DWORD flags, const tWAVEFORMATEX* format, DWORD bytes, DWORD size = KAVRABUFFERDESC_SIZE,
               const GUID& algorithm = GUID_NULL) {
    KAVRABUFFERDESC desc = kt::Desc(flags, format, bytes, algorithm);
    desc.dwSize = size;
    IKavraBuffer* buffer = reinterpret_cast<IKavraBuffer*>(1);
    HRESULT hr = o.kavra->CreateSoundBuffer(&desc, &buffer, nullptr);
    EXPECT_EQ(buffer, nullptr);
    return hr;
}

// f is taken by value, so the source format stays unchanged and each variant differs from a valid
// format in the one field that change touches.
tWAVEFORMATEX With(tWAVEFORMATEX f, void (*change)(tWAVEFORMATEX&)) {
    change(f);
    return f;
}

// Used only in the case that expects an algorithm the device does not recognize to be refused.
const GUID kUnknownAlgorithm = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};

// The formats are static, so the capture-less lambdas can refer to them. good is 22050 Hz, mono,
// 16-bit, and every refused format below differs from it in one respect.
std::vector<Case> Cases() {
    static const tWAVEFORMATEX good = Pcm(1, 22050, 16);
    static const tWAVEFORMATEX bits24 = Pcm(1, 22050, 24);
    static const tWAVEFORMATEX slow = Pcm(1, 99, 8);
    // For mono 16-bit a frame is 2 bytes, so a block align of 4 no longer matches the channels and
    // bits.
    static const tWAVEFORMATEX badAlign = With(good, [](tWAVEFORMATEX& f) { f.nBlockAlign = 4; });
    // One byte more than the byte rate Pcm gave, so the rate no longer equals samples per second
    // times block align.
    static const tWAVEFORMATEX badRate = With(good, [](tWAVEFORMATEX& f) { f.nAvgBytesPerSec += 1; });
    static const tWAVEFORMATEX adpcm = With(good, [](tWAVEFORMATEX& f) { f.wFormatTag = 2; });
    // Only the expected value uses P; the lambdas do not capture it.
    const HRESULT P = KAVRAERR_INVALIDPARAM;
    return {
        // Device object
        {"create: description size 40", P, [](Objects& o) { return Create(o, 0, &good, 4410, 40); }},
        {"create: unknown flag", P, [](Objects& o) { return Create(o, 0x80000000, &good, 4410); }},
        {"create: two locations", P,
         [](Objects& o) { return Create(o, KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_LOCSOFTWARE, &good, 4410); }},
        {"create: primary with a size", P, [](Objects& o) { return Create(o, KAVRABCAPS_PRIMARYBUFFER, nullptr, 4); }},
        {"create: primary with frequency control", P,
         [](Objects& o) { return Create(o, KAVRABCAPS_PRIMARYBUFFER | KAVRABCAPS_CTRLFREQUENCY, nullptr, 0); }},
        {"create: no format", P, [](Objects& o) { return Create(o, 0, nullptr, 4410); }},
        {"create: size 0", P, [](Objects& o) { return Create(o, 0, &good, 0); }},
        {"create: size above the maximum", P, [](Objects& o) { return Create(o, 0, &good, 0x10000000); }},
        {"create: 24-bit", KAVRAERR_BADFORMAT, [](Objects& o) { return Create(o, 0, &bits24, 4410); }},
        {"create: 99 Hz", KAVRAERR_BADFORMAT, [](Objects& o) { return Create(o, 0, &slow, 4410); }},
        {"create: not PCM", KAVRAERR_BADFORMAT, [](Objects& o) { return Create(o, 0, &adpcm, 4410); }},
        {"create: wrong block align", P, [](Objects& o) { return Create(o, 0, &badAlign, 4410); }},
        {"create: wrong byte rate", P, [](Objects& o) { return Create(o, 0, &badRate, 4410); }},
        {"create: unknown 3D algorithm", P,
         [](Objects& o) { return Create(o, KAVRABCAPS_CTRL3D, &good, 4410, 36, kUnknownAlgorithm); }},
        {"create: algorithm without 3D", P,
         [](Objects& o) { return Create(o, 0, &good, 4410, 36, KAVRA3DALG_HRTF_FULL); }},
        {"create: null out pointer", P,
         [](Objects& o) {
             KAVRABUFFERDESC desc = kt::Desc(0, &good, 4410);
             // The description is valid, so the null out pointer is the only fault.
             return o.kavra->CreateSoundBuffer(&desc, nullptr, nullptr);
         }},
        {"create: aggregation", KAVRAERR_NOAGGREGATION,
         [](Objects& o) {
             KAVRABUFFERDESC desc = kt::Desc(0, &good, 4410);
             IKavraBuffer* buffer = nullptr;
             // A non-null third argument asks for aggregation, which is answered with
             // NOAGGREGATION rather than INVALIDPARAM.
             return o.kavra->CreateSoundBuffer(&desc, &buffer, o.kavra.get());
         }},
        {"device caps: size 95", P,
         [](Objects& o) {
             KAVRACAPS caps{};
             caps.dwSize = 95;
             return o.kavra->GetCaps(&caps);
         }},
        {"device caps: null", P, [](Objects& o) { return o.kavra->GetCaps(nullptr); }},
        {"cooperative level 0", P, [](Objects& o) { return o.kavra->SetCooperativeLevel(nullptr, 0); }},
        {"cooperative level 5", P, [](Objects& o) { return o.kavra->SetCooperativeLevel(nullptr, 5); }},
        {"duplicate: null out", P, [](Objects& o) { return o.kavra->DuplicateSoundBuffer(o.buffer.get(), nullptr); }},
        {"duplicate: the primary buffer", KAVRAERR_INVALIDCALL,
         [](Objects& o) {
             IKavraBuffer* copy = nullptr;
             // The arguments are well formed, so the primary buffer is refused with INVALIDCALL, a
             // state error, rather than a parameter error.
             return o.kavra->DuplicateSoundBuffer(o.primary.get(), &copy);
         }},
        {"device: unknown interface", KAVRAERR_NOINTERFACE,
         [](Objects& o) {
             void* out = nullptr;
             // The device object exposes no buffer interface.
             return o.kavra->QueryInterface(IID_IKavraBuffer, &out);
         }},
        // Buffer
        {"buffer caps: size 0", P,
         [](Objects& o) {
             // {} leaves dwSize at 0, which is the fault.
             KAVRABCAPS caps{};
             return o.buffer->GetCaps(&caps);
         }},
        {"volume above 0", P, [](Objects& o) { return o.buffer->SetVolume(1); }},
        {"volume below -10000", P, [](Objects& o) { return o.buffer->SetVolume(-10001); }},
        {"pan above 10000", P, [](Objects& o) { return o.buffer->SetPan(10001); }},
        {"frequency 99", P, [](Objects& o) { return o.buffer->SetFrequency(99); }},
        {"frequency 100001", P, [](Objects& o) { return o.buffer->SetFrequency(100001); }},
        {"volume without the control", KAVRAERR_CONTROLUNAVAIL, [](Objects& o) { return o.plain->SetVolume(-100); }},
        {"get volume into null", P, [](Objects& o) { return o.buffer->GetVolume(nullptr); }},
        {"status into null", P, [](Objects& o) { return o.buffer->GetStatus(nullptr); }},
        {"cursors into null", P, [](Objects& o) { return o.buffer->GetCurrentPosition(nullptr, nullptr); }},
        {"format: nothing to fill", P, [](Objects& o) { return o.buffer->GetFormat(nullptr, 0, nullptr); }},
        {"format: 17 bytes", P,
         [](Objects& o) {
             tWAVEFORMATEX f{};
             // 17 bytes is one short of the 18-byte header that GetFormat needs at least.
             return o.buffer->GetFormat(&f, 17, nullptr);
         }},
        {"position past the end", P, [](Objects& o) { return o.buffer->SetCurrentPosition(22050); }},
        {"secondary format", KAVRAERR_INVALIDCALL, [](Objects& o) { return o.buffer->SetFormat(&good); }},
        {"lock: 0 bytes", P,
         [](Objects& o) {
             void* p = nullptr;
             DWORD n = 0;
             // Zero bytes without KAVRABLOCK_ENTIREBUFFER is refused; the primary lock case shows
             // 0 with that flag is how the whole ring is asked for.
             return o.buffer->Lock(0, 0, &p, &n, nullptr, nullptr, 0);
         }},
        {"lock: more than the buffer", P,
         [](Objects& o) {
             void* p = nullptr;
             DWORD n = 0;
             // The buffer holds 22050 bytes, so 22051 is one too many. In the same way, 22050 is
             // the first offset past the end, both for SetCurrentPosition above and for the lock
             // below.
             return o.buffer->Lock(0, 22051, &p, &n, nullptr, nullptr, 0);
         }},
        {"lock: offset past the end", P,
         [](Objects& o) {
             void* p = nullptr;
             DWORD n = 0;
             return o.buffer->Lock(22050, 2, &p, &n, nullptr, nullptr, 0);
         }},
        {"lock: unknown flag", P,
         [](Objects& o) {
             void* p = nullptr;
             DWORD n = 0;
             // 4 is not among the lock flags.
             return o.buffer->Lock(0, 2, &p, &n, nullptr, nullptr, 4);
         }},
        {"lock: null region pointer", P,
         [](Objects& o) {
             DWORD n = 0;
             return o.buffer->Lock(0, 2, nullptr, &n, nullptr, nullptr, 0);
         }},
        {"lock: overlaps a held lock", KAVRAERR_INVALIDCALL,
         [](Objects& o) {
             void* p = nullptr;
             DWORD n = 0;
             // The setup holds bytes 0 to 99, and this lock asks for 50 to 149. A failing ASSERT
             // in the setup returns only from that lambda, so the loop goes on.
             return o.buffer->Lock(50, 100, &p, &n, nullptr, nullptr, 0);
         },
         [](Objects& o) { ASSERT_EQ(o.buffer->Lock(0, 100, &o.held, &o.heldBytes, nullptr, nullptr, 0), KAVRA_OK); },
         [](Objects& o) { EXPECT_EQ(o.buffer->Unlock(o.held, o.heldBytes, nullptr, 0), KAVRA_OK); }},
        {"unlock: not locked", P,
         [](Objects& o) {
             void* p = nullptr;
             DWORD n = 0;
             // Lock and first unlock succeed unchecked; only the second unlock of the same region
             // is the case. Using plain keeps buffer, which the snapshot reads, untouched.
             o.plain->Lock(0, 4, &p, &n, nullptr, nullptr, 0);
             o.plain->Unlock(p, n, nullptr, 0);
             return o.plain->Unlock(p, n, nullptr, 0);
         }},
        {"unlock: pointer from elsewhere", P,
         [](Objects& o) {
             char other[4];
             // A pointer that no Lock returned.
             return o.buffer->Unlock(other, 4, nullptr, 0);
         }},
        {"play: reserved not 0", P, [](Objects& o) { return o.buffer->Play(1, 0, 0); }},
        {"play: unknown flag", P, [](Objects& o) { return o.buffer->Play(0, 0, 0x40); }},
        {"play: location without deferral", P, [](Objects& o) { return o.buffer->Play(0, 0, KAVRABPLAY_LOCHARDWARE); }},
        {"play: priority without deferral", P, [](Objects& o) { return o.buffer->Play(0, 5, 0); }},
        {"play: rule without deferral", P,
         [](Objects& o) { return o.buffer->Play(0, 0, KAVRABPLAY_TERMINATEBY_TIME); }},
        // Primary buffer
        {"primary format without the level", KAVRAERR_PRIOLEVELNEEDED,
         [](Objects& o) {
             tWAVEFORMATEX f = Pcm(1, 8000, 8);
             // Open leaves the device below the priority cooperative level, so the format itself
             // is never judged here.
             return o.primary->SetFormat(&f);
         }},
        {"primary format unsupported", KAVRAERR_BADFORMAT, [](Objects& o) { return o.primary->SetFormat(&bits24); },
         [](Objects& o) { o.kavra->SetCooperativeLevel(nullptr, KAVRASCL_PRIORITY); },
         [](Objects& o) { o.kavra->SetCooperativeLevel(nullptr, KAVRASCL_NORMAL); }},
        {"primary lock without write-primary", KAVRAERR_PRIOLEVELNEEDED,
         [](Objects& o) {
             void* p = nullptr;
             DWORD n = 0;
             // KAVRABLOCK_ENTIREBUFFER with 0 bytes is a valid request, so only the missing level
             // makes it fail.
             return o.primary->Lock(0, 0, &p, &n, nullptr, nullptr, KAVRABLOCK_ENTIREBUFFER);
         }},
        {"primary play without looping", P, [](Objects& o) { return o.primary->Play(0, 0, 0); }},
        {"primary frequency", KAVRAERR_CONTROLUNAVAIL, [](Objects& o) { return o.primary->SetFrequency(22050); }},
        {"primary position", KAVRAERR_INVALIDCALL, [](Objects& o) { return o.primary->SetCurrentPosition(0); }},
        {"primary volume out of range", P, [](Objects& o) { return o.primary->SetVolume(-20000); }},
        // Notifications
        {"positions while playing", KAVRAERR_INVALIDCALL,
         [](Objects& o) {
             // The setup starts looping play. Offset 0 and the event are valid, so only the
             // playing state makes the call fail. The teardown stops play before the next case.
             KAVRABPOSITIONNOTIFY p{0, o.event.get()};
             return o.notify->SetNotificationPositions(1, &p);
         },
         [](Objects& o) { ASSERT_EQ(o.buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK); },
         [](Objects& o) { o.buffer->Stop(); }},
        {"position past the end of the buffer", P,
         [](Objects& o) {
             // 22050 equals the buffer size, so the position lies one byte past the last one.
             KAVRABPOSITIONNOTIFY p{22050, o.event.get()};
             return o.notify->SetNotificationPositions(1, &p);
         }},
        {"position without an event", P,
         [](Objects& o) {
             KAVRABPOSITIONNOTIFY p{0, nullptr};
             return o.notify->SetNotificationPositions(1, &p);
         }},
        {"positions: count without a list", P, [](Objects& o) { return o.notify->SetNotificationPositions(1, nullptr); }},
        // 3D
        {"cone angles inside above outside", P, [](Objects& o) { return o.source->SetConeAngles(30, 20, 0); }},
        {"3D apply flag 2", P, [](Objects& o) { return o.source->SetPosition(1, 2, 3, 2); }},
        {"minimum distance 0", P, [](Objects& o) { return o.source->SetMinDistance(0, 0); }},
        {"3D record size 60", P,
         [](Objects& o) {
             KAVRA3DBUFFER r{};
             r.dwSize = 60;
             // 60 is not the record's size; dwSize alone is wrong here.
             return o.source->GetAllParameters(&r);
         }},
        {"listener front zero", P, [](Objects& o) { return o.listener->SetOrientation(0, 0, 0, 0, 1, 0, 0); }},
        {"listener front parallel to top", P,
         [](Objects& o) { return o.listener->SetOrientation(0, 1, 0, 0, 3, 0, KAVRA3D_DEFERRED); }},
        {"listener rolloff 11", P, [](Objects& o) { return o.listener->SetRolloffFactor(11, 0); }},
        {"listener record size 60", P,
         [](Objects& o) {
             KAVRA3DLISTENER r{};
             r.dwSize = 60;
             r.vOrientFront = {0, 0, 1};
             r.vOrientTop = {0, 1, 0};
             // Front and top are unit vectors at right angles to each other, so the wrong dwSize
             // is the only fault.
             return o.listener->SetAllParameters(&r, 0);
         }},
        {"listener into null", P, [](Objects& o) { return o.listener->GetPosition(nullptr); }},
        {"query into null", P, [](Objects& o) { return o.buffer->QueryInterface(IID_IKavra3DBuffer, nullptr); }},
    };
}

// Setup must raise the level for the unsupported primary format case and teardown must lower it
// again. The case after it, the primary lock, expects PRIOLEVELNEEDED, so the order of the cases
// matters.
TEST(BadInput, EveryBadCallAnswersItsCodeAndChangesNothing) {
    Objects o;
    // Commit deferred values after each call so that a deferred setting that slipped through would show.
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        if (c.setup) c.setup(o);
        // Taken after setup, so a lock or playback that setup started counts as the starting
        // state.
        Snapshot before(o);
        EXPECT_EQ(c.call(o), c.expected);
        o.listener->CommitDeferredSettings();
        Snapshot after(o);
        // The deferred listener orientation case sends KAVRA3D_DEFERRED, so only the commit above
        // would let an accepted value reach the listener record.
        EXPECT_TRUE(before == after);
        if (c.teardown) c.teardown(o);
    }
}

TEST(BadInput, EntryPointsRefuseNullOutPointersAndAggregation) {
    // Preset to the non-null value 1, so the check below shows that a refused aggregation writes
    // null into the out pointer.
    IKavra* kavra = reinterpret_cast<IKavra*>(1);
    EXPECT_EQ(KavraCreate(nullptr, nullptr, nullptr), KAVRAERR_INVALIDPARAM);
    // A non-null outer pointer asks for aggregation. It points at a local, not at an object, and
    // the expected answer is NOAGGREGATION.
    IKavraUnknown* outer = reinterpret_cast<IKavraUnknown*>(&kavra);
    EXPECT_EQ(KavraCreate(nullptr, &kavra, outer), KAVRAERR_NOAGGREGATION);
    EXPECT_EQ(kavra, nullptr);
    EXPECT_EQ(KavraEnumerateA(nullptr, nullptr), KAVRAERR_INVALIDPARAM);
    EXPECT_EQ(KavraGetDeviceDescriptionA(nullptr, nullptr, 0, nullptr), KAVRAERR_INVALIDPARAM);
}

}  // namespace
