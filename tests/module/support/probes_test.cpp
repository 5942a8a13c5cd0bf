// Capability probes and the buffer list: against scripted caps, and through the
// wrapper on reference cards shaped for each answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/support/clist.h"
#include "module/support/formats.h"
#include "module/support/probes.h"
#include "module/support/testsupport.h"
#include "module/support/wrappersetup.h"
#include "tests/module/supportfakes.h"

namespace {

using namespace support_fakes;

// GetNumberOfSecondaryBuffers is checked row by row. A software buffer, or flags with no location
// bit, reports 15 for both outputs and never calls GetCaps. A hardware buffer calls GetCaps once
// and reads the free count of its own kind: static reads freeStatic, and streaming reads
// freeStreaming. The count is capped at 15, while the hardware output gets the uncapped free
// count. For example, streaming 40 gives a count of 15 and hardware 40, and static 4 gives 4 and
// 4. A GetCaps failure is passed back as the result.
TEST(SecondaryBufferCount, SoftwareIsFifteenWithoutAskingHardwareIsTheFreeCountCappedAtFifteen) {
    // Each row holds the flags passed in, the two free counts and GetCaps result the fake reports,
    // the expected result and outputs, and how many times GetCaps must be called.
    struct Case {
        const char* name;
        DWORD flags;
        DWORD freeStatic;
        DWORD freeStreaming;
        HRESULT capsResult;
        HRESULT result;
        DWORD count;
        DWORD hardware;
        int capsCalls;
    };
    const Case cases[] = {
        {"software", KAVRABCAPS_LOCSOFTWARE, 0, 0, KAVRAERR_GENERIC, KAVRA_OK, 15, 15, 0},
        {"no location", 0, 0, 0, KAVRA_OK, KAVRA_OK, 15, 15, 0},
        {"static hardware", KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_STATIC, 4, 40, KAVRA_OK, KAVRA_OK, 4, 4, 1},
        {"streaming hardware", KAVRABCAPS_LOCHARDWARE, 4, 40, KAVRA_OK, KAVRA_OK, 15, 40, 1},
        {"none free", KAVRABCAPS_LOCHARDWARE, 4, 0, KAVRA_OK, KAVRA_OK, 0, 0, 1},
        {"caps refused", KAVRABCAPS_LOCHARDWARE, 4, 4, KAVRAERR_INVALIDPARAM, KAVRAERR_INVALIDPARAM, 99, 99, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevice device;
        device.caps.dwFreeHwMixingStaticBuffers = c.freeStatic;
        device.caps.dwFreeHwMixingStreamingBuffers = c.freeStreaming;
        device.capsResult = c.capsResult;
        // Both outputs start at 99, so the caps-refused row shows that a failure writes neither
        // output.
        DWORD count = 99;
        DWORD hardware = 99;
        EXPECT_EQ(GetNumberOfSecondaryBuffers(&device, &count, c.flags, &hardware), c.result);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(hardware, c.hardware);
        // The call count is read before the second call on the same fake, so it reflects the first
        // call alone.
        EXPECT_EQ(device.capsCalls, c.capsCalls);
        DWORD countOnly = 99;
        // A null hardware pointer must still produce the same count and result, so that output is
        // optional.
        EXPECT_EQ(GetNumberOfSecondaryBuffers(&device, &countOnly, c.flags, nullptr), c.result);
        EXPECT_EQ(countOnly, c.count);
    }
}

// IsHWBufferSupported returns E_PENDING without creating anything when no voice of the asked kind
// is free. It returns S_OK with no creation while some free voices are not 3D. Only when free 3D
// equals free plain does it create one trial hardware buffer, whose success or refusal decides
// S_OK or E_PENDING.
TEST(HardwareBufferProbe, OnlyWhenEveryFreeVoiceIs3DIsABufferCreatedToFindOut) {
    struct Case {
        const char* name;
        BOOL isStatic;
        // The expected trial size is 176400 bytes, that is 44100 samples a second times 2 channels
        // times 2 bytes, or one second of sound.
        DWORD freePlain;  // of the kind asked about
        DWORD free3D;
        DWORD freeMemory;
        HRESULT creation;
        HRESULT result;
        int creations;
        // When free memory is below a second, the trial size drops to that memory, rounded down to
        // the 4-byte frame: 1001 becomes 1000.
        DWORD bytes;  // of the trial buffer
    };
    const Case cases[] = {
        {"no free voice", TRUE, 0, 0, 0, KAVRA_OK, E_PENDING, 0, 0},
        {"4 and 0", TRUE, 4, 0, 0, KAVRA_OK, S_OK, 0, 0},
        {"4 and 4, created", TRUE, 4, 4, 0, KAVRA_OK, S_OK, 1, 176400},
        {"4 and 4, refused", TRUE, 4, 4, 0, KAVRAERR_ALLOCATED, E_PENDING, 1, 176400},
        {"streaming 2 and 2", FALSE, 2, 2, 0, KAVRA_OK, S_OK, 1, 176400},
        {"memory above a second", TRUE, 4, 4, 200000, KAVRA_OK, S_OK, 1, 176400},
        {"memory in whole blocks", TRUE, 4, 4, 1001, KAVRA_OK, S_OK, 1, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevice device;
        // The other kind is set the other way, so reading the wrong field shows.
        if (c.isStatic) {
            device.caps.dwFreeHwMixingStaticBuffers = c.freePlain;
            device.caps.dwFreeHw3DStaticBuffers = c.free3D;
            device.caps.dwFreeHwMixingStreamingBuffers = c.freePlain + 3;
        } else {
            device.caps.dwFreeHwMixingStreamingBuffers = c.freePlain;
            device.caps.dwFreeHw3DStreamingBuffers = c.free3D;
            device.caps.dwFreeHwMixingStaticBuffers = c.freePlain + 3;
        }
        // Rows with zero free memory still expect a full second, and so does 200000, which is more
        // than a second.
        device.caps.dwFreeHwMemBytes = c.freeMemory;
        // Every creation returns the row's result, and the fake records each description and its
        // format for the checks below.
        device.create = [&](const KAVRABUFFERDESC&) { return c.creation; };
        EXPECT_EQ(IsHWBufferSupported(&device, c.isStatic), c.result);
        // This is an ASSERT so that descriptions[0] below exists whenever it is read.
        ASSERT_EQ(static_cast<int>(device.descriptions.size()), c.creations);
        // No trial buffer outlives the probe, whether it was created or refused.
        EXPECT_EQ(device.LiveBuffers(), 0);
        if (c.creations == 0) continue;
        const KAVRABUFFERDESC& d = device.descriptions[0];
        EXPECT_EQ(d.dwSize, 36u);
        // The trial buffer is placed in hardware, with the static bit only when static buffers
        // were asked about.
        EXPECT_EQ(d.dwFlags, KAVRABCAPS_LOCHARDWARE | (c.isStatic ? KAVRABCAPS_STATIC : 0u));
        EXPECT_EQ(d.dwBufferBytes, c.bytes);
        EXPECT_EQ(device.formats[0].nSamplesPerSec, 44100u);
        EXPECT_EQ(device.formats[0].nChannels, 2);
        EXPECT_EQ(device.formats[0].wBitsPerSample, 16);
    }
    // A GetCaps failure comes back unchanged, before any free count is looked at.
    FakeDevice refusing;
    refusing.capsResult = KAVRAERR_INVALIDPARAM;
    EXPECT_EQ(IsHWBufferSupported(&refusing, TRUE), KAVRAERR_INVALIDPARAM);
}

// Is3DHWBufferSupported reads the free 3D count of the asked kind. When the count is zero, it logs
// a NOT line and the count and returns E_PENDING. When it is nonzero, it logs the count alone and
// returns S_OK. The opposite kind is set to 9 so that reading the wrong field would show in the
// logged count.
TEST(Hardware3DProbe, LogsTheFreeCountOfItsKindEitherWay) {
    ModuleLog log;
    struct Case {
        BOOL isStatic;
        DWORD free3D;
        HRESULT result;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {TRUE, 0, E_PENDING,
         {"This card does NOT have 3D-Hardware static buffers", "KAVRACAPS::dwFreeHw3DStaticBuffers = 0"}},
        {FALSE, 0, E_PENDING,
         {"This card does NOT have 3D-Hardware streaming buffers", "KAVRACAPS::dwFreeHw3DStreamingBuffers = 0"}},
        {TRUE, 5, S_OK, {"KAVRACAPS::dwFreeHw3DStaticBuffers = 5"}},
        {FALSE, 6, S_OK, {"KAVRACAPS::dwFreeHw3DStreamingBuffers = 6"}},
    };
    for (const Case& c : cases) {
        // The last expected line names the field and its count, which tells the four rows apart.
        SCOPED_TRACE(c.lines.back());
        FakeDevice device;
        (c.isStatic ? device.caps.dwFreeHw3DStaticBuffers : device.caps.dwFreeHw3DStreamingBuffers) = c.free3D;
        (c.isStatic ? device.caps.dwFreeHw3DStreamingBuffers : device.caps.dwFreeHw3DStaticBuffers) = 9;
        EXPECT_EQ(Is3DHWBufferSupported(&device, c.isStatic), c.result);
        // Each Take is compared with one row's lines only, so lines from an earlier row must not
        // carry over.
        EXPECT_EQ(log.Take(), c.lines);
    }
    FakeDevice refusing;
    refusing.capsResult = KAVRAERR_INVALIDPARAM;
    EXPECT_EQ(Is3DHWBufferSupported(&refusing, TRUE), KAVRAERR_INVALIDPARAM);
    // A refused GetCaps returns its error and logs nothing.
    EXPECT_TRUE(log.Take().empty());
}

// AddTail links nodes both ways in insertion order. ReleaseListData releases each data pointer
// once and nulls it, but keeps the nodes and the count. Empty drops the nodes and resets head,
// tail and count. The destructor frees nodes without releasing their data.
TEST(BufferList, KeepsOrderAndReleasesOnlyWhenTold) {
    FakeBuffer a, b, c;
    {
        CList list;
        // The returned nodes are kept so that each link can be checked directly.
        CNode* first = list.AddTail(&a);
        CNode* second = list.AddTail(&b);
        CNode* third = list.AddTail(&c);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(list.m_dwCount, 3u);
        EXPECT_EQ(list.m_pHead, first);
        EXPECT_EQ(list.m_pTail, third);
        EXPECT_EQ(first->m_pPrev, nullptr);
        EXPECT_EQ(first->m_pNext, second);
        EXPECT_EQ(second->m_pPrev, first);
        EXPECT_EQ(second->m_pNext, third);
        EXPECT_EQ(third->m_pPrev, second);
        EXPECT_EQ(third->m_pNext, nullptr);
        EXPECT_EQ(second->m_pData, &b);

        list.ReleaseListData();
        EXPECT_EQ(a.releases + b.releases + c.releases, 3);
        EXPECT_EQ(first->m_pData, nullptr);
        // The count still says 3 because only the data was cleared, not the nodes.
        EXPECT_EQ(list.m_dwCount, 3u);
        list.ReleaseListData();  // cleared pointers are not released twice
        EXPECT_EQ(a.releases + b.releases + c.releases, 3);

        list.Empty();
        EXPECT_EQ(list.m_dwCount, 0u);
        EXPECT_EQ(list.m_pHead, nullptr);
        EXPECT_EQ(list.m_pTail, nullptr);
        list.AddTail(&a);  // usable again; the destructor frees the node only
    }
    // a was released once, by ReleaseListData, and not again when the list holding it a second
    // time was destroyed.
    EXPECT_EQ(a.releases, 1);
}

// NumHWBuffers keeps creating buffers from the description and plays each one looping until a
// creation is refused. The number created becomes the count and the return is KAVRA_OK, with every
// buffer released afterwards. A failed play instead ends the count at once and is returned, with
// the count left unwritten.
TEST(HardwareBufferCount, APlayFailureEndsTheCountAndEveryBufferIsReleased) {
    ModuleLog log;
    KAVRABUFFERDESC description{};
    description.dwSize = KAVRABUFFERDESC_SIZE;
    description.dwFlags = KAVRABCAPS_LOCHARDWARE;

    FakeDevice device;
    int created = 0;
    // The first three creations succeed and the fourth is refused, so the count is 3.
    device.create = [&](const KAVRABUFFERDESC&) { return ++created <= 3 ? KAVRA_OK : KAVRAERR_ALLOCATED; };
    DWORD count = 99;
    EXPECT_EQ(NumHWBuffers(&device, &description, &count), KAVRA_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(device.LiveBuffers(), 0);
    // Each created buffer was played exactly once, with the looping flag only.
    for (const auto& b : device.buffers) EXPECT_EQ(b->plays, std::vector<DWORD>{KAVRABPLAY_LOOPING});
    EXPECT_EQ(log.Take(), std::vector<std::string>{
                              "this is all right, we get to the point no more haredware buffer can be created"});

    FakeDevice failing;
    int made = 0;
    // prepare runs on each new fake buffer, so only the second buffer fails its Play.
    failing.prepare = [&](FakeBuffer& b) {
        if (++made == 2) b.playResult = KAVRAERR_GENERIC;
    };
    count = 99;
    EXPECT_EQ(NumHWBuffers(&failing, &description, &count), KAVRAERR_GENERIC);
    EXPECT_EQ(count, 99u);
    // Creation stops at the buffer whose play failed, so there is no third buffer, and both made
    // are released.
    EXPECT_EQ(failing.buffers.size(), 2u);
    EXPECT_EQ(failing.LiveBuffers(), 0);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"FAIL: cannot play a hardware buffer after successfully created it"});
}

// ---- Through the wrapper on the reference device ----

class DeviceProbes : public WrapperTest {
protected:
    // Open uses EXPECT rather than ASSERT, so it can return a null Ref; callers check for that
    // with ASSERT_NE.
    Ref<ItKavra> Open() {
        ItKavra* device = nullptr;
        EXPECT_EQ(CreateTKavraObject(nullptr, &device, nullptr, KAVRASCL_NORMAL), KAVRA_OK);
        return Ref<ItKavra>(device);
    }
    // dwSize is set to the struct's own size before GetCaps is called.
    static KAVRACAPS Caps(ItKavra* device) {
        KAVRACAPS caps{};
        caps.dwSize = sizeof caps;
        EXPECT_EQ(device->GetCaps(&caps), KAVRA_OK);
        return caps;
    }
};

// On the reference card shaped by each row, the wrapper's self-opening probe and the probe on an
// opened device give the same static answer. Without 3D-only free voices the answer is S_OK even
// when hardware creation would fail. With all voices 3D, the trial creation decides. Afterwards
// every hardware voice is free again, and neither probe logs anything.
TEST_F(DeviceProbes, HardwareBufferAnswersFollowTheCard) {
    struct Case {
        const char* devices;
        const char* faults;
        HRESULT staticAnswer;
        HRESULT streamingAnswer;
    };
    const Case cases[] = {
        {"", "", S_OK, S_OK},
        {"voices=0;hwmem=0", "", E_PENDING, E_PENDING},
        // Free voices that are not all 3D ones are taken at their word.
        {"voices=4;voices3d=0", "hw_create_fails", S_OK, S_OK},
        // All free voices 3D: the trial creation decides.
        {"voices=4;voices3d=4", "", S_OK, S_OK},
        {"voices=4;voices3d=4", "hw_create_fails", E_PENDING, E_PENDING},
        // A second of sound would not fit: the trial buffer takes the free memory.
        {"voices=4;voices3d=4;hwmem=4096", "", S_OK, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.devices) + " / " + c.faults);
        // Each row builds its own Reference from the row's device and fault strings.
        Reference machine(c.devices, c.faults);
        // The CreateKavra forms open a device of their own, as the last test shows by returning
        // the creation failure, so they need no Open first.
        EXPECT_EQ(IsHWBufferSupportedCreateKavra(TRUE), c.staticAnswer);
        EXPECT_EQ(IsHWBufferSupportedCreateKavra(FALSE), c.streamingAnswer);
        Ref<ItKavra> device = Open();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(IsHWBufferSupported(device.get(), TRUE), c.staticAnswer);
        // The trial buffer gave its voice back.
        KAVRACAPS caps = Caps(device.get());
        // Free equal to maximum shows that the trial buffer was released rather than kept.
        EXPECT_EQ(caps.dwFreeHwMixingAllBuffers, caps.dwMaxHwMixingAllBuffers);
    }
    EXPECT_TRUE(log_.Take().empty());
}

// NumHWBuffers counts the card's hardware voices, and counts only its 3D voices once CTRL3D is
// added. All voices are free again afterwards. The self-opening secondary count caps buffers at 15
// but reports the full voice count as hardware. For example, voices=20 gives 15 and 20.
TEST_F(DeviceProbes, CountsAreTheCardsVoices) {
    struct Case {
        const char* devices;
        DWORD voices;
        DWORD voices3D;
    };
    for (const Case& c : {Case{"voices=6;voices3d=2", 6, 2}, Case{"voices=20;voices3d=20", 20, 20},
                          Case{"voices=0;hwmem=0", 0, 0}}) {
        SCOPED_TRACE(c.devices);
        Reference machine(c.devices, "");
        Ref<ItKavra> device = Open();
        ASSERT_NE(device, nullptr);
        tWAVEFORMATEX format{};
        FillPcmWfx(&format, 2, 22050, 16);
        KAVRABUFFERDESC description{};
        description.dwSize = KAVRABUFFERDESC_SIZE;
        description.dwFlags = KAVRABCAPS_LOCHARDWARE;
        description.dwBufferBytes = 4410;
        description.lpwfxFormat = &format;
        DWORD count = 99;
        EXPECT_EQ(NumHWBuffers(device.get(), &description, &count), KAVRA_OK);
        EXPECT_EQ(count, c.voices);
        // The same description and count are reused, and the count is overwritten by the 3D total.
        description.dwFlags |= KAVRABCAPS_CTRL3D;
        EXPECT_EQ(NumHWBuffers(device.get(), &description, &count), KAVRA_OK);
        EXPECT_EQ(count, c.voices3D);
        EXPECT_EQ(Caps(device.get()).dwFreeHwMixingAllBuffers, c.voices);  // all given back

        DWORD buffers = 99;
        DWORD hardware = 99;
        EXPECT_EQ(GetNumberOfSecondaryBuffersCreateKavra(&buffers, KAVRABCAPS_LOCHARDWARE, &hardware), KAVRA_OK);
        EXPECT_EQ(buffers, std::min<DWORD>(c.voices, 15));
        EXPECT_EQ(hardware, c.voices);
        EXPECT_EQ(Is3DHWBufferSupported(device.get(), TRUE), c.voices3D != 0 ? S_OK : E_PENDING);
        // The 3D probe's log lines are dropped, so they do not mix with the next row.
        log_.Take();
    }
}

// The fault string makes a play fail partway through counting. The play error is returned, the
// count is left at 99, and every created buffer is released, so all 8 voices are free again.
TEST_F(DeviceProbes, APlayRefusedWhileCountingIsReturnedAndNothingIsLeftPlaying) {
    Reference machine("voices=8", "play_fail=3");
    Ref<ItKavra> device = Open();
    ASSERT_NE(device, nullptr);
    tWAVEFORMATEX format{};
    FillPcmWfx(&format, 1, 22050, 16);
    KAVRABUFFERDESC description{};
    description.dwSize = KAVRABUFFERDESC_SIZE;
    description.dwFlags = KAVRABCAPS_LOCHARDWARE;
    description.dwBufferBytes = 4410;
    description.lpwfxFormat = &format;
    DWORD count = 99;
    EXPECT_EQ(NumHWBuffers(device.get(), &description, &count), KAVRAERR_GENERIC);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(log_.Take(), std::vector<std::string>{"FAIL: cannot play a hardware buffer after successfully created it"});
    EXPECT_EQ(Caps(device.get()).dwFreeHwMixingAllBuffers, 8u);
}

// With no playback device, the self-opening probes return the creation failure, KAVRAERR_NODRIVER,
// and leave the count unwritten.
TEST_F(DeviceProbes, ProbesWithoutAPlaybackDeviceReturnTheCreationFailure) {
    Reference machine("playback=0", "");
    DWORD count = 99;
    EXPECT_EQ(GetNumberOfSecondaryBuffersCreateKavra(&count, KAVRABCAPS_LOCSOFTWARE, nullptr), KAVRAERR_NODRIVER);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(IsHWBufferSupportedCreateKavra(TRUE), KAVRAERR_NODRIVER);
}

}  // namespace
