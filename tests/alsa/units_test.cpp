// The ALSA backend without a sound server: made-up cards and elements.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "kavra/alsa/enumerate.h"
#include "kavra/alsa/mixer.h"
#include "sys/mmbase/mixerdefs.h"

namespace {

using namespace kavra::alsa;
using kavra::DeviceInfo;

// Two lowercase hex digits per byte, giving 40 characters for a 20-byte digest. The 3-byte buffer
// holds the two digits and the terminator.
std::string Hex(const std::array<std::uint8_t, 20>& digest) {
    std::string text;
    char byte[3];
    for (std::uint8_t b : digest) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        text += byte;
    }
    return text;
}

// Prints only Data1 through Data3 and the first two bytes of Data4. GUIDs that differ only in
// Data4[2..7] print alike, which is why the uniqueness check appends Data4[7].
std::string GuidText(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x", static_cast<unsigned>(g.Data1), g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1]);
    return text;
}

TEST(AlsaGuid, Sha1MatchesTheStandardVectors) {
    // The standard SHA-1 digests of the empty string and of "abc".
    EXPECT_EQ(Hex(Sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Hex(Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 56 bytes: the length no longer fits the first block.
    EXPECT_EQ(Hex(Sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

// The top four bits of Data3 carry the UUID version, where 5 means name-based with SHA-1. The top
// two bits of Data4[0] must be 10, the standard variant. Equal inputs must give equal GUIDs.
TEST(AlsaGuid, IsANameBasedUuid) {
    const GUID guid = DeviceGuid(KAVRADEVICE_DATAFLOW_RENDER, "card:PCH/0");
    EXPECT_EQ(guid.Data3 >> 12, 5) << GuidText(guid);
    EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80) << GuidText(guid);
    EXPECT_EQ(guid, DeviceGuid(KAVRADEVICE_DATAFLOW_RENDER, "card:PCH/0"));
}

// Two cards and two named PCMs, as the system would report them.
std::vector<CardRecord> Cards() {
    // The second field becomes CARD= in the interface name, the third prefixes descriptions and
    // the fourth is the module. The HDMI PCM plays only, so it gets no capture entry.
    CardRecord pch{0, "PCH", "HDA Intel PCH", "HDA-Intel", {}};
    pch.pcms = {{0, "ALC892 Analog", true, true, 1, 1}, {3, "HDMI 0", true, false, 1, 0}};
    CardRecord usb{1, "Headset", "USB Headset", "USB-Audio", {}};
    // This card's only PCM records, so it is listed for capture only.
    usb.pcms = {{0, "USB Audio", false, true, 0, 1}};
    return {pch, usb};
}

std::vector<NamedPcmRecord> Named() {
    // `pulse` has a description and module of its own. `default` has empty ones, so its entry
    // falls back to its name for both, and it is listed for playback only with no mixer.
    return {{"pulse", "Sound Server", "pulse", true, true, true}, {"default", "", "", true, false, false}};
}

struct Listed {
    DWORD flow;
    std::string description;
    std::string module;
    std::string interfaceName;
    DWORD driverType;
    int mixer;
};

// Cards come first in card order, then named PCMs. Each PCM's playback entry comes before its
// capture entry, and capture descriptions gain " Input". A named PCM's description is its own
// description followed by its name in parentheses.
TEST(AlsaEnumeration, ListsCardsThenNamedPcmsWithTheirMixers) {
    const std::vector<DeviceInfo> devices = DevicesOf(Cards(), Named());
    const DWORD play = KAVRADEVICE_DATAFLOW_RENDER;
    const DWORD rec = KAVRADEVICE_DATAFLOW_CAPTURE;
    const DWORD hw = KAVRADEVICE_TYPE_STANDARD;
    const DWORD emulated = KAVRADEVICE_TYPE_EMULATED;
    const std::vector<Listed> expected = {
        {play, "HDA Intel PCH: ALC892 Analog", "HDA-Intel", "hw:CARD=PCH,DEV=0", hw, 0},
        {rec, "HDA Intel PCH: ALC892 Analog Input", "HDA-Intel", "hw:CARD=PCH,DEV=0", hw, 0},
        {play, "HDA Intel PCH: HDMI 0", "HDA-Intel", "hw:CARD=PCH,DEV=3", hw, 0},
        {rec, "USB Headset: USB Audio Input", "USB-Audio", "hw:CARD=Headset,DEV=0", hw, 1},
        {play, "Sound Server (pulse)", "pulse", "pulse", emulated, 2},
        {rec, "Sound Server (pulse) Input", "pulse", "pulse", emulated, 2},
        {play, "default", "default", "default", emulated, -1},
    };
    ASSERT_EQ(devices.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].description);
        EXPECT_EQ(devices[i].dataFlow, expected[i].flow);
        EXPECT_EQ(devices[i].description, expected[i].description);
        EXPECT_EQ(devices[i].module, expected[i].module);
        EXPECT_EQ(devices[i].interfaceName, expected[i].interfaceName);
        EXPECT_EQ(devices[i].driverType, expected[i].driverType);
        EXPECT_EQ(devices[i].mixer, expected[i].mixer);
    }
    // One mixer per card, named hw:CARD=<id>, then one for each named PCM that has one. These are
    // the indices the devices' mixer fields point into.
    EXPECT_EQ(MixerNames(Cards(), Named()), (std::vector<std::string>{"hw:CARD=PCH", "hw:CARD=Headset", "pulse"}));
}

TEST(AlsaEnumeration, GuidsAreUniqueAndSurviveRenumbering) {
    const std::vector<DeviceInfo> before = DevicesOf(Cards(), Named());
    std::set<std::string> seen;
    // GuidText omits Data4[7], so it is appended to make the key distinguish GUIDs that differ in
    // the last byte too.
    for (const DeviceInfo& info : before) EXPECT_TRUE(seen.insert(GuidText(info.guid) + "/" + std::to_string(info.guid.Data4[7])).second) << info.description;

    // After a reboot the kernel numbers the cards the other way round.
    std::vector<CardRecord> swapped = Cards();
    std::swap(swapped[0], swapped[1]);
    // The swapped records are renumbered so the kernel numbers follow the new positions while the
    // card ids stay the same.
    swapped[0].number = 0;
    swapped[1].number = 1;
    const std::vector<DeviceInfo> after = DevicesOf(swapped, Named());
    ASSERT_EQ(after.size(), before.size());
    for (const DeviceInfo& old : before) {
        bool found = false;
        for (const DeviceInfo& now : after) {
            // Entries are matched by description because the listing order changes with the card
            // order.
            if (now.description == old.description) {
                found = true;
                EXPECT_EQ(now.guid, old.guid) << old.description;
            }
        }
        EXPECT_TRUE(found) << old.description;
    }
    // The same device number on another card is another device.
    EXPECT_NE(before[0].guid, before[3].guid);
}

struct NamesCase {
    const char* name;
    const char* text;
    std::vector<std::string> names;
};

class AlsaPcmNames : public testing::TestWithParam<NamesCase> {};

// The expected lists show that names keep the order of their first appearance.
TEST_P(AlsaPcmNames, Parses) { EXPECT_EQ(ParsePcmNames(GetParam().text), GetParam().names); }

// Null and blank text give no names. ';', spaces and tabs separate names, while ':', ',' and '='
// stay inside a name. A repeated name is kept once.
INSTANTIATE_TEST_SUITE_P(
    Table, AlsaPcmNames,
    testing::Values(NamesCase{"unset", nullptr, {}}, NamesCase{"blank", "  ; ", {}},
                    NamesCase{"one", "pulse", {"pulse"}},
                    NamesCase{"separators", " pulse;default\tdmix ", {"pulse", "default", "dmix"}},
                    NamesCase{"alsaSyntaxKept", "hw:CARD=PCH,DEV=0;plughw:1,0", {"hw:CARD=PCH,DEV=0", "plughw:1,0"}},
                    NamesCase{"repeatsOnce", "pulse pulse;pulse", {"pulse"}}),
    [](const testing::TestParamInfo<NamesCase>& info) { return std::string(info.param.name); });

// ---- The mixer's shape ----

ElementRecord Playback(const char* name, bool mono = false) {
    // Sets both the playback volume and the playback switch, so the element can give a volume and
    // a mute control.
    ElementRecord e;
    e.name = name;
    e.playbackVolume = e.playbackSwitch = true;
    e.playbackMono = mono;
    return e;
}

// `exclusive` puts the element in an exclusive capture group. The layout table shows such a group
// becoming the multiplexer.
ElementRecord Capture(const char* name, bool exclusive = false, bool mono = false) {
    ElementRecord e;
    e.name = name;
    e.captureVolume = e.captureSwitch = true;
    e.captureExclusive = exclusive;
    e.captureMono = mono;
    return e;
}

// An element with only an enumerated capture item list, such as a source choice.
ElementRecord Choice(const char* name, std::vector<std::string> items) {
    ElementRecord e;
    e.name = name;
    e.captureEnumItems = std::move(items);
    return e;
}

// One line per mixer line and control: what the multimedia layer would list.
std::vector<std::string> Describe(const MixerLayout& layout) {
    // Lines become "line <id> d<destination> s<source or -1> type ch name". Controls become
    // "control <id> on <line> type max" followed by their binding and items. The binding is
    // capture or playback, then the element or "-", then "#n" for each enum item index and each
    // switch element's name. Items print as [param1 name]. Anything over 159 characters is
    // truncated by snprintf.
    std::vector<std::string> text;
    char line[160];
    for (const kavra::MixerLineInfo& l : layout.info.lines) {
        std::snprintf(line, sizeof line, "line %08x d%u s%d type %x ch%u %s", static_cast<unsigned>(l.lineId),
                      static_cast<unsigned>(l.destination),
                      l.source == kavra::kMixerNoSource ? -1 : static_cast<int>(l.source),
                      static_cast<unsigned>(l.componentType), static_cast<unsigned>(l.channels), l.name.c_str());
        text.push_back(line);
    }
    for (const kavra::MixerControlInfo& c : layout.info.controls) {
        std::string binding = "-";
        for (const ControlBinding& b : layout.bindings) {
            if (b.controlId != c.controlId) continue;
            binding = (b.capture ? "capture " : "playback ") + (b.element.empty() ? std::string("-") : b.element);
            for (unsigned item : b.enumItems) binding += " #" + std::to_string(item);
            for (const auto& [name, index] : b.switchElements) binding += " " + name;
        }
        std::string items;
        for (const kavra::MixerItemInfo& item : c.items) {
            std::snprintf(line, sizeof line, " [%08x %s]", static_cast<unsigned>(item.param1), item.name.c_str());
            items += line;
        }
        std::snprintf(line, sizeof line, "control %u on %08x type %08x max %u %s%s",
                      static_cast<unsigned>(c.controlId), static_cast<unsigned>(c.lineId),
                      static_cast<unsigned>(c.controlType), static_cast<unsigned>(c.maximum), binding.c_str(),
                      items.c_str());
        text.push_back(line);
    }
    return text;
}

struct LayoutCase {
    const char* name;
    std::vector<ElementRecord> elements;
    DWORD destinations;
    std::vector<std::string> expected;
};

class AlsaMixerLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(AlsaMixerLayout, ListsTheLinesTheElementsMake) {
    // The card name passed here plays no visible part in the expected lines.
    const MixerLayout layout = LayoutOf("Card", GetParam().elements);
    EXPECT_EQ(layout.info.destinations, GetParam().destinations);
    EXPECT_EQ(Describe(layout), GetParam().expected);
    // Every control is bound to where its values live, ids counting from 1.
    ASSERT_EQ(layout.bindings.size(), layout.info.controls.size());
    for (std::size_t i = 0; i < layout.info.controls.size(); ++i) {
        EXPECT_EQ(layout.info.controls[i].controlId, i + 1);
    }
}

// Volume 1, mute 2, multiplexer 3 as component and control types.
constexpr const char* kVolume = "type 50030001 max 65535";
constexpr const char* kMute = "type 20010002 max 1";
constexpr const char* kMux = "type 70010001 max 1";

// Builds an expected control line. `binding` may carry trailing item text as well.
std::string C(int id, const char* line, const char* type, const std::string& binding) {
    return "control " + std::to_string(id) + " on " + line + " " + type + " " + binding;
}

// Master binds to Speakers (d0) and Capture to Wave In (d1). Other playback elements become
// Speakers sources, and a mono one has one channel. A source choice adds a multiplexer whose items
// point at its recognised Wave In sources. "#1 #0" gives each source's enum index in line order,
// and "Front Mic" gets no line. Source ids hold the source index in the high 16 bits and the
// destination in the low 16. With no capture level, an exclusive group becomes the multiplexer and
// its sources keep only volumes. A capture-only card has Wave In as d0, and elements it cannot
// place give nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, AlsaMixerLayout,
    testing::Values(
        // A sound server's control device: a master and a capture level.
        LayoutCase{"serverControl",
                   {Playback("Master"), Capture("Capture")},
                   2,
                   {"line ffff0000 d0 s-1 type 4 ch2 Speakers", "line ffff0001 d1 s-1 type 7 ch2 Wave In",
                    C(1, "ffff0000", kVolume, "playback Master"), C(2, "ffff0000", kMute, "playback Master"),
                    C(3, "ffff0001", kVolume, "capture Capture"), C(4, "ffff0001", kMute, "capture Capture")}},
        // A codec with a capture source choice; its inputs also play through.
        LayoutCase{"codecWithSourceChoice",
                   {Playback("Master"), Playback("PCM"), Playback("Line"), Playback("Mic", true), Capture("Capture"),
                    Choice("Capture Source", {"Mic", "Line", "Front Mic"})},
                   2,
                   {"line ffff0000 d0 s-1 type 4 ch2 Speakers", "line ffff0001 d1 s-1 type 7 ch2 Wave In",
                    "line 00000000 d0 s0 type 1008 ch2 Wave Out", "line 00010000 d0 s1 type 1002 ch2 Line In",
                    "line 00020000 d0 s2 type 1003 ch1 Microphone", "line 00000001 d1 s0 type 1002 ch2 Line In",
                    "line 00010001 d1 s1 type 1003 ch2 Microphone",
                    C(1, "ffff0000", kVolume, "playback Master"), C(2, "ffff0000", kMute, "playback Master"),
                    C(3, "ffff0001", kVolume, "capture Capture"), C(4, "ffff0001", kMute, "capture Capture"),
                    C(5, "ffff0001", kMux, "capture Capture Source #1 #0 [00000001 Line In] [00010001 Microphone]"),
                    C(6, "00000000", kVolume, "playback PCM"), C(7, "00000000", kMute, "playback PCM"),
                    C(8, "00010000", kVolume, "playback Line"), C(9, "00010000", kMute, "playback Line"),
                    C(10, "00020000", kVolume, "playback Mic"), C(11, "00020000", kMute, "playback Mic")}},
        // Inputs in an exclusive capture group and no capture level: the group is the multiplexer.
        LayoutCase{"exclusiveCaptureSwitches",
                   {Playback("Speaker"), Capture("Line", true), Capture("Mic", true, true)},
                   2,
                   {"line ffff0000 d0 s-1 type 4 ch2 Speakers", "line ffff0001 d1 s-1 type 7 ch2 Wave In",
                    "line 00000001 d1 s0 type 1002 ch2 Line In", "line 00010001 d1 s1 type 1003 ch1 Microphone",
                    C(1, "ffff0000", kVolume, "playback Speaker"), C(2, "ffff0000", kMute, "playback Speaker"),
                    C(3, "ffff0001", kMux, "capture - Line Mic [00000001 Line In] [00010001 Microphone]"),
                    C(4, "00000001", kVolume, "capture Line"), C(5, "00010001", kVolume, "capture Mic")}},
        // Recording only, with a microphone that has its own capture switch.
        LayoutCase{"captureOnly",
                   {Capture("Mic", false, true)},
                   1,
                   {"line ffff0000 d0 s-1 type 7 ch2 Wave In", "line 00000000 d0 s0 type 1003 ch1 Microphone",
                    C(1, "00000000", kVolume, "capture Mic"), C(2, "00000000", kMute, "capture Mic")}},
        LayoutCase{"nothingKnown", {Playback("Headphone"), Choice("Channel Mode", {"2ch", "6ch"})}, 0, {}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

struct RangeCase {
    const char* name;
    long minimum;
    long maximum;
};

class AlsaLevels : public testing::TestWithParam<RangeCase> {};

TEST_P(AlsaLevels, ScaleToTheFullRangeAndBack) {
    // The unused name is bound only to unpack the case.
    const auto [name, minimum, maximum] = GetParam();
    // The ends of the 0..65535 level scale map exactly onto the raw range's ends and back.
    EXPECT_EQ(RawOf(0, minimum, maximum), minimum);
    EXPECT_EQ(RawOf(65535, minimum, maximum), maximum);
    EXPECT_EQ(LevelOf(minimum, minimum, maximum), 0u);
    EXPECT_EQ(LevelOf(maximum, minimum, maximum), 65535u);
    // Out-of-range raw values (a driver's quirk) clamp.
    EXPECT_EQ(LevelOf(maximum + 5, minimum, maximum), 65535u);
    // A level comes back within one raw step of what was written.
    const double step = 65535.0 / static_cast<double>(maximum - minimum);
    for (DWORD level : {1u, 12345u, 32768u, 50000u, 65534u}) {
        const long raw = RawOf(level, minimum, maximum);
        EXPECT_GE(raw, minimum);
        EXPECT_LE(raw, maximum);
        // Done in double so the absolute difference cannot wrap as unsigned DWORD arithmetic
        // would.
        EXPECT_LE(std::abs(static_cast<double>(LevelOf(raw, minimum, maximum)) - level), step / 2 + 1) << level;
    }
}

// Covers the server's 0..65536 range, a coarse 5-bit range, a negative minimum and a range wider
// than the level scale.
INSTANTIATE_TEST_SUITE_P(Table, AlsaLevels,
                         testing::Values(RangeCase{"soundServer", 0, 65536}, RangeCase{"fiveBits", 0, 31},
                                         RangeCase{"offsetRange", -100, 27}, RangeCase{"wide", 0, 1 << 24}),
                         [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(AlsaLevels, AFixedLevelReadsFullOrNothing) {
    // For a zero-width range, any level writes the one raw value, and that value reads as full
    // scale.
    EXPECT_EQ(RawOf(30000, 7, 7), 7);
    EXPECT_EQ(LevelOf(7, 7, 7), 65535u);
}

}  // namespace
