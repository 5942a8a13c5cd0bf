// Device lists, the private description, and the machines device settings build.
#include <string>
#include <vector>

#include "kavra/reference/backend.h"
#include "support.h"

namespace {

using kt::Reference;

// One enumerated device. isDefault records a null GUID, and guid then holds GUID_NULL.
struct Seen {
    bool isDefault;
    GUID guid;
    std::string description;
    std::string module;
};

// Appends one entry to the std::vector<Seen> that context must point to, keeping module too;
// returning TRUE continues the enumeration.
BOOL Collect(const GUID* guid, const char* description, const char* module, void* context) {
    auto* list = static_cast<std::vector<Seen>*>(context);
    list->push_back({guid == nullptr, guid ? *guid : GUID_NULL, description, module});
    return TRUE;
}

// The wide strings are narrowed by copying each wchar_t into a char, which matches the ANSI list
// only while the text is plain ASCII.
BOOL CollectWide(const GUID* guid, const wchar_t* description, const wchar_t* module, void* context) {
    auto* list = static_cast<std::vector<Seen>*>(context);
    std::wstring d(description), m(module);
    list->push_back({guid == nullptr, guid ? *guid : GUID_NULL, std::string(d.begin(), d.end()),
                     std::string(m.begin(), m.end())});
    return TRUE;
}

// EXPECT is used rather than ASSERT because ASSERT may only appear in functions returning void.
std::vector<Seen> Playback() {
    std::vector<Seen> list;
    EXPECT_EQ(KavraEnumerateA(Collect, &list), KAVRA_OK);
    return list;
}

std::vector<Seen> Capture() {
    std::vector<Seen> list;
    EXPECT_EQ(KavraCaptureEnumerateA(Collect, &list), KAVRA_OK);
    return list;
}

// The playback list is the default with a fixed description, then each card in order with its
// module name, and two cards must not share a description. The wide list must match entry by
// entry, and the capture list has the same shape.
TEST(Enumerate, DefaultDeviceComesFirstWithANullGuidThenEveryCard) {
    Reference reference("cards=2", nullptr);
    std::vector<Seen> list = Playback();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0].isDefault);
    EXPECT_EQ(list[0].description, "Default Playback Device");
    EXPECT_FALSE(list[1].isDefault);
    EXPECT_EQ(list[1].guid, kavra::reference::PlaybackGuid(0));
    EXPECT_EQ(list[1].description, "Sorrel Reference Sound Card");
    EXPECT_EQ(list[1].module, "kavraref");
    EXPECT_EQ(list[2].guid, kavra::reference::PlaybackGuid(1));
    EXPECT_NE(list[1].description, list[2].description);

    std::vector<Seen> wide;
    EXPECT_EQ(KavraEnumerateW(CollectWide, &wide), KAVRA_OK);
    ASSERT_EQ(wide.size(), list.size());
    for (std::size_t i = 0; i < wide.size(); ++i) EXPECT_EQ(wide[i].description, list[i].description);

    std::vector<Seen> capture = Capture();
    ASSERT_EQ(capture.size(), 3u);
    EXPECT_EQ(capture[1].guid, kavra::reference::CaptureGuid(0));
}

// The lambda counts calls and returns FALSE on the second, so although three cards would give four
// entries, enumeration stops after two and still returns OK.
TEST(Enumerate, CallbackAnsweringZeroStopsTheList) {
    Reference reference("cards=3", nullptr);
    int calls = 0;
    auto stop = [](const GUID*, const char*, const char*, void* context) -> BOOL {
        return ++*static_cast<int*>(context) < 2;
    };
    EXPECT_EQ(KavraEnumerateA(stop, &calls), KAVRA_OK);
    EXPECT_EQ(calls, 2);
}

// Each count leaves out the default entry, and a machine with none of a kind lists no default
// either, so the expected size is 0, not 1. KavraCreate with a null GUID succeeds only when some
// playback device exists.
TEST(Enumerate, DeviceSettingsBuildTheMachinesTestsNeed) {
    struct Case {
        const char* devices;
        std::size_t playback;  // devices listed, not counting the default entry
        std::size_t capture;
    };
    for (const Case& c : {Case{nullptr, 1, 1}, Case{"playback=0", 0, 1}, Case{"cards=2;card2.capture=0", 2, 1},
                          Case{"cards=0", 0, 0}, Case{"capture=0", 1, 0}}) {
        SCOPED_TRACE(c.devices ? c.devices : "(defaults)");
        Reference reference(c.devices, nullptr);
        std::vector<Seen> playback = Playback(), capture = Capture();
        EXPECT_EQ(playback.size(), c.playback ? c.playback + 1 : 0);
        EXPECT_EQ(capture.size(), c.capture ? c.capture + 1 : 0);
        IKavra* kavra = nullptr;
        EXPECT_EQ(KavraCreate(nullptr, &kavra, nullptr), c.playback ? KAVRA_OK : KAVRAERR_NODRIVER);
        if (kavra != nullptr) kavra->Release();
    }
}

TEST(Enumerate, ACardWithoutVoicesHasNoHardwareBuffers) {
    // With no voices and no hardware memory every hardware count reads 0, and a buffer demanding
    // hardware is refused with ALLOCATED.
    Reference reference("voices=0;hwmem=0", nullptr);
    auto kavra = kt::Open();
    KAVRACAPS caps = kt::Caps(kavra.get());
    EXPECT_EQ(caps.dwMaxHwMixingAllBuffers, 0u);
    EXPECT_EQ(caps.dwFreeHwMixingStaticBuffers, 0u);
    EXPECT_EQ(caps.dwMaxHw3DAllBuffers, 0u);
    EXPECT_EQ(caps.dwTotalHwMemBytes, 0u);
    tWAVEFORMATEX f = kt::Pcm(1, 22050, 16);
    kt::Ref<IKavraBuffer> buffer;
    EXPECT_EQ(kt::TrySecondary(kavra.get(), KAVRABCAPS_LOCHARDWARE, f, 4410, buffer), KAVRAERR_ALLOCATED);
    // Without a location the buffer goes to software.
    buffer = kt::Secondary(kavra.get(), 0, f, 4410);
    KAVRABCAPS caps2{};
    caps2.dwSize = sizeof caps2;
    ASSERT_EQ(buffer->GetCaps(&caps2), KAVRA_OK);
    EXPECT_EQ(caps2.dwFlags, DWORD{KAVRABCAPS_LOCSOFTWARE});
}

TEST(Enumerate, SecondCardIsItsOwnDevice) {
    // card2's settings change only the second card, so the first keeps 32 voices while the second
    // has 4, 2 of them 3D.
    Reference reference("cards=2;card2.voices=4;card2.voices3d=2", nullptr);
    GUID second = kavra::reference::PlaybackGuid(1);
    auto first = kt::Open();
    auto other = kt::Open(KAVRASCL_NORMAL, &second);
    EXPECT_EQ(kt::Caps(first.get()).dwMaxHwMixingAllBuffers, 32u);
    EXPECT_EQ(kt::Caps(other.get()).dwMaxHwMixingAllBuffers, 4u);
    EXPECT_EQ(kt::Caps(other.get()).dwMaxHw3DAllBuffers, 2u);
    GUID unknown = kavra::reference::CaptureGuid(0);  // a capture side is no playback device
    IKavra* kavra = nullptr;
    // A capture GUID is not a playback device; creation is refused and the out pointer left null.
    EXPECT_EQ(KavraCreate(&unknown, &kavra, nullptr), KAVRAERR_NODRIVER);
    EXPECT_EQ(kavra, nullptr);
}

TEST(PrivateDescription, AnswersDriverTypeAndWaveDeviceNumber) {
    // card2.type=1 gives the second card the VXD driver type, and both its playback and capture
    // sides report it.
    Reference reference("cards=2;card2.type=1", nullptr);
    struct Case {
        GUID guid;
        DWORD type;
        DWORD flow;
        DWORD waveId;
    };
    for (const Case& c : {Case{kavra::reference::PlaybackGuid(0), KAVRADEVICE_TYPE_STANDARD, KAVRADEVICE_DATAFLOW_RENDER, 0},
                          Case{kavra::reference::PlaybackGuid(1), KAVRADEVICE_TYPE_VXD, KAVRADEVICE_DATAFLOW_RENDER, 1},
                          Case{kavra::reference::CaptureGuid(1), KAVRADEVICE_TYPE_VXD, KAVRADEVICE_DATAFLOW_CAPTURE, 1}}) {
        DWORD needed = 0;
        // With a null buffer the call only reports the size needed. That size must exceed the bare
        // structure, because the strings follow it.
        ASSERT_EQ(KavraGetDeviceDescriptionA(&c.guid, nullptr, 0, &needed), KAVRA_OK);
        ASSERT_GT(needed, sizeof(KAVRADEVICEDESCRIPTIONA));
        // A block of uint64_t rounded up with (needed + 7) / 8 gives the structure aligned storage
        // of at least needed bytes.
        std::vector<std::uint64_t> block((needed + 7) / 8);
        auto* d = reinterpret_cast<KAVRADEVICEDESCRIPTIONA*>(block.data());
        // One byte short of the reported size is refused.
        EXPECT_EQ(KavraGetDeviceDescriptionA(&c.guid, d, needed - 1, nullptr), KAVRAERR_INVALIDPARAM);
        ASSERT_EQ(KavraGetDeviceDescriptionA(&c.guid, d, needed, nullptr), KAVRA_OK);
        EXPECT_EQ(d->Type, c.type);
        EXPECT_EQ(d->DataFlow, c.flow);
        EXPECT_EQ(d->WaveDeviceId, c.waveId);
        EXPECT_EQ(d->DeviceId, c.guid);
        EXPECT_STREQ(d->Module, "kavraref");
    }
    GUID missing = kavra::reference::PlaybackGuid(5);
    DWORD needed = 0;
    // An index past the installed cards is refused with NODRIVER.
    EXPECT_EQ(KavraGetDeviceDescriptionA(&missing, nullptr, 0, &needed), KAVRAERR_NODRIVER);
    // Null asks about the default playback device.
    ASSERT_EQ(KavraGetDeviceDescriptionA(nullptr, nullptr, 0, &needed), KAVRA_OK);
}

}  // namespace
