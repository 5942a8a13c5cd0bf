/*
 * Turns ALSA's view of the system into kavra devices in two stages. ReadCards and ReadNamedPcms
 * query alsa-lib (control handles, the configuration tree, name hints) and produce plain records.
 * DevicesOf and MixerNames then turn those records into DeviceInfo entries and a mixer name list
 * without touching ALSA. The two walk cards and named PCMs in the same order, so each device's
 * mixer index points into MixerNames. Each device's GUID is a SHA-1 name-based UUID of its flow
 * and a stable key, computed here by DeviceGuid and Sha1.
 */
#include "kavra/alsa/enumerate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "kavra/alsa/handles.h"
#include "kavra/core/debug.h"

namespace kavra::alsa {
namespace {

// Sorrel's namespace for the GUIDs of ALSA devices.
constexpr std::uint8_t kNamespace[16] = {0x6b, 0x1d, 0x52, 0x0e, 0x3a, 0x94, 0x4c, 0x57,
                                         0x8f, 0x21, 0x5a, 0x4c, 0x53, 0x41, 0x00, 0x01};

// Rotates left by `bits`; the only callers here pass 1, 5 and 30, all inside 1..31.
std::uint32_t Rotl(std::uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

// A null C string from alsa-lib becomes an empty string, so records never hold a null.
std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// The first line of a hint's description: the rest is a second, longer line.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Walks the card's devices with snd_ctl_pcm_next_device, starting at -1, until it reports -1. Each
// device is probed once per stream through subdevice 0. The PCM name comes from the first stream
// that answers. A device with neither stream is not recorded.
void ReadPcms(snd_ctl_t* ctl, CardRecord& card) {
    snd_pcm_info_t* raw = nullptr;
    // If the info block cannot be allocated, the card is still listed but has no PCM devices.
    if (snd_pcm_info_malloc(&raw) < 0) return;
    PcmInfo info(raw);
    int device = -1;
    while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
        PcmRecord pcm;
        pcm.device = device;
        for (snd_pcm_stream_t stream : {SND_PCM_STREAM_PLAYBACK, SND_PCM_STREAM_CAPTURE}) {
            // Device, subdevice and stream are set again on every pass because the same info block
            // is reused and snd_ctl_pcm_info fills it in.
            snd_pcm_info_set_device(info.get(), static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(info.get(), 0);
            snd_pcm_info_set_stream(info.get(), stream);
            // -ENOENT: the device has no such stream.
            if (snd_ctl_pcm_info(ctl, info.get()) < 0) continue;
            if (pcm.name.empty()) pcm.name = Text(snd_pcm_info_get_name(info.get()));
            const int subdevices = static_cast<int>(snd_pcm_info_get_subdevices_count(info.get()));
            if (stream == SND_PCM_STREAM_PLAYBACK) {
                pcm.playback = true;
                pcm.playbackSubdevices = subdevices;
            } else {
                pcm.capture = true;
                pcm.captureSubdevices = subdevices;
            }
        }
        if (pcm.playback || pcm.capture) card.pcms.push_back(std::move(pcm));
    }
}

// A named PCM's hint from the configuration: its description and directions.
void ReadHint(NamedPcmRecord& record) {
    void** raw = nullptr;
    // Card -1 asks for the hints of every card and of the configuration. A failure leaves the
    // record's defaults: an empty description and both directions.
    if (Report(snd_device_name_hint(-1, "pcm", &raw), "snd_device_name_hint", "pcm") < 0) return;
    Hints hints(raw);
    // The hint array ends at a null entry. Hints frees it on every way out, including the early
    // return on a match.
    for (void** hint = raw; *hint != nullptr; ++hint) {
        CString name(snd_device_name_get_hint(*hint, "NAME"));
        // Names must match exactly, and the first matching hint is the only one read.
        if (!name || record.name != name.get()) continue;
        CString description(snd_device_name_get_hint(*hint, "DESC"));
        CString ioid(snd_device_name_get_hint(*hint, "IOID"));
        record.description = FirstLine(Text(description.get()));
        // No IOID: both directions.
        if (ioid) {
            // "Output" gives playback only and "Input" gives capture only. Any other IOID text
            // clears both flags.
            record.playback = std::strcmp(ioid.get(), "Output") == 0;
            record.capture = std::strcmp(ioid.get(), "Input") == 0;
        }
        return;
    }
}

// Whether the configuration defines `name` of class `base` ("pcm", "ctl"); the
// PCM's plug-in type into *type when asked.
bool Defined(snd_config_t* top, const char* base, const std::string& name, std::string* type) {
    snd_config_t* raw = nullptr;
    // A name the configuration does not define returns false before anything is allocated. A found
    // definition is owned by Config and deleted on return.
    if (snd_config_search_definition(top, base, name.c_str(), &raw) < 0) return false;
    Config definition(raw);
    snd_config_t* node = nullptr;
    const char* text = nullptr;
    if (type != nullptr && snd_config_search(definition.get(), "type", &node) == 0 &&
        snd_config_get_string(node, &text) == 0) {
        *type = Text(text);
    }
    return true;
}

// The card's long name if it has one, otherwise its id string.
std::string CardDevicePrefix(const CardRecord& card) { return card.name.empty() ? card.id : card.name; }

// Lists `info` once for each side the PCM has: playback under its own description,
// capture with " Input" added, each with the GUID of its side.
void AddSides(DeviceInfo info, const std::string& key, const std::string& description, bool playback, bool capture,
              std::vector<DeviceInfo>& list) {
    // Every listed side is given 2 channels; the PCM's own channel range is not consulted here.
    info.wave.channels = 2;
    if (playback) {
        // Both sides share one key; the flow text hashed in front of it keeps their GUIDs
        // distinct.
        info.guid = DeviceGuid(KAVRADEVICE_DATAFLOW_RENDER, key);
        info.dataFlow = KAVRADEVICE_DATAFLOW_RENDER;
        info.description = description;
        list.push_back(info);
    }
    if (capture) {
        info.guid = DeviceGuid(KAVRADEVICE_DATAFLOW_CAPTURE, key);
        info.dataFlow = KAVRADEVICE_DATAFLOW_CAPTURE;
        info.description = description + " Input";
        list.push_back(info);
    }
}

}  // namespace

// Card numbers come from snd_card_next, starting at -1 and stopping when it reports -1. Each card
// is opened as "hw:N" only to read its info and PCM devices. The Ctl and CardInfo owners close it
// at the end of every iteration, including on `continue`.
std::vector<CardRecord> ReadCards() {
    std::vector<CardRecord> cards;
    int number = -1;
    while (snd_card_next(&number) == 0 && number >= 0) {
        const std::string hw = "hw:" + std::to_string(number);
        snd_ctl_t* rawCtl = nullptr;
        if (Report(snd_ctl_open(&rawCtl, hw.c_str(), 0), "snd_ctl_open", hw.c_str()) < 0) continue;
        Ctl ctl(rawCtl);
        snd_ctl_card_info_t* rawInfo = nullptr;
        // A failed allocation skips the card without a debug line, unlike the two Report calls
        // around it.
        if (snd_ctl_card_info_malloc(&rawInfo) < 0) continue;
        CardInfo info(rawInfo);
        if (Report(snd_ctl_card_info(ctl.get(), info.get()), "snd_ctl_card_info", hw.c_str()) < 0) continue;
        CardRecord card;
        card.number = number;
        card.id = Text(snd_ctl_card_info_get_id(info.get()));
        card.name = Text(snd_ctl_card_info_get_name(info.get()));
        card.driver = Text(snd_ctl_card_info_get_driver(info.get()));
        ReadPcms(ctl.get(), card);
        cards.push_back(std::move(card));
    }
    return cards;
}

// Splits on ';', space, tab, CR and LF, keeping the first copy of each name. For example, "pulse;
// default  pulse" gives {"pulse", "default"}, and "hw:CARD=PCH,DEV=0" stays one name. A null or
// all-separator text gives an empty list.
std::vector<std::string> ParsePcmNames(const char* text) {
    std::vector<std::string> names;
    if (text == nullptr) return names;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of("; \t\r\n");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        // With no separator after the name, find_first_of returns npos and the min caps it at the
        // remaining length, so the last name runs to the end.
        const std::size_t end = std::min(rest.find_first_of("; \t\r\n"), rest.size());
        std::string name(rest.substr(0, end));
        rest.remove_prefix(end);
        bool seen = false;
        for (const std::string& other : names) seen = seen || other == name;
        if (!seen) names.push_back(std::move(name));
    }
    return names;
}

// "*" sets `all` and is not kept among the names. Any other entry is kept as written.
NameSet NameSet::Parse(const char* text) {
    NameSet set;
    for (std::string& name : ParsePcmNames(text)) {
        if (name == "*") {
            set.all = true;
        } else {
            set.names.push_back(std::move(name));
        }
    }
    return set;
}

bool NameSet::Has(const std::string& name) const {
    if (all) return true;
    for (const std::string& listed : names) {
        if (listed == name) return true;
    }
    return false;
}

FlagSettings FlagSettings::FromEnvironment() {
    FlagSettings settings;
    settings.drivers = NameSet::Parse(std::getenv(kDriversVariable));
    settings.certified = NameSet::Parse(std::getenv(kCertifiedVariable));
    return settings;
}

// A card's PCM is never emulated; only the certified setting affects it.
DeviceFlags CardFlags(const std::string& cardId, const FlagSettings& settings) {
    return {false, settings.certified.Has(cardId)};
}

// Emulated unless the drivers setting lists the name; "*" there makes no named PCM emulated.
DeviceFlags NamedPcmFlags(const std::string& name, const FlagSettings& settings) {
    return {!settings.drivers.Has(name), settings.certified.Has(name)};
}

// Worked example: count 4, available 1, poolFree 3. The clamp keeps 1, others = 4 - 1 - 1 = 2,
// free = 3 - 2 = 1, and the cap at 4 leaves 1. When available equals count, others would be -1 and
// max makes it 0.
HardwareVoices VoicesOf(int count, int available, std::uint32_t poolFree) {
    if (count <= 1) return {};
    HardwareVoices voices;
    voices.voices = static_cast<std::uint32_t>(count);
    // The device object's own stream holds one of the opened substreams.
    const int others = std::max(0, count - std::clamp(available, 0, count) - 1);
    voices.free = poolFree > static_cast<std::uint32_t>(others) ? poolFree - static_cast<std::uint32_t>(others) : 0;
    voices.free = std::min(voices.free, voices.voices);
    return voices;
}

std::vector<NamedPcmRecord> ReadNamedPcms(const std::vector<std::string>& names) {
    std::vector<NamedPcmRecord> records;
    // An empty name list returns without loading the configuration at all.
    if (names.empty()) return records;
    snd_config_t* top = nullptr;
    // snd_config_update_ref hands back a reference to the global configuration tree. If that
    // fails, no named PCMs are listed at all.
    if (Report(snd_config_update_ref(&top), "snd_config_update_ref", "") < 0) return records;
    for (const std::string& name : names) {
        NamedPcmRecord record;
        record.name = name;
        if (!Defined(top, "pcm", name, &record.type)) {
            Dpf(1, "alsa: %s names the PCM \"%s\", which the configuration does not define", kPcmsVariable,
                name.c_str());
            continue;
        }
        // Whether a "ctl" of the same name exists; this later decides whether the PCM gets a mixer
        // index.
        record.hasControl = Defined(top, "ctl", name, nullptr);
        records.push_back(std::move(record));
    }
    // The reference is dropped before the hints are read; ReadHint makes its own
    // snd_device_name_hint query.
    snd_config_unref(top);
    for (NamedPcmRecord& record : records) ReadHint(record);
    return records;
}

std::string CardControlName(const CardRecord& card) { return "hw:CARD=" + card.id; }

// The `mixer` counter advances once per card even when the card has no PCM devices, which keeps it
// in step with MixerNames listing every card. For example, take cards a and b, named PCM "x" with
// a control and "y" without. Card devices get mixers 0 and 1, "x" gets 2 and "y" gets -1, and
// MixerNames gives {"hw:CARD=a", "hw:CARD=b", "x"}.
std::vector<DeviceInfo> DevicesOf(const std::vector<CardRecord>& cards, const std::vector<NamedPcmRecord>& named,
                                  const FlagSettings& settings) {
    std::vector<DeviceInfo> list;
    int mixer = 0;
    for (const CardRecord& card : cards) {
        for (const PcmRecord& pcm : card.pcms) {
            DeviceInfo info;
            info.module = card.driver;
            // Uses the card's id string rather than its number, so the name survives renumbering.
            info.interfaceName = "hw:CARD=" + card.id + ",DEV=" + std::to_string(pcm.device);
            info.driverType = KAVRADEVICE_TYPE_STANDARD;
            info.mixer = mixer;
            const std::string description =
                pcm.name.empty() ? CardDevicePrefix(card) : CardDevicePrefix(card) + ": " + pcm.name;
            AddSides(info, "card:" + card.id + "/" + std::to_string(pcm.device), description, pcm.playback,
                     pcm.capture, list);
        }
        ++mixer;  // every card has its control device
    }
    for (const NamedPcmRecord& pcm : named) {
        DeviceInfo info;
        // The plug-in type when the configuration gave one, otherwise the PCM's own name.
        info.module = pcm.type.empty() ? pcm.name : pcm.type;
        info.interfaceName = pcm.name;
        // A plug-in converts and mixes in software: the interface's emulated
        // driver, unless the settings judge it as a driver.
        info.driverType =
            NamedPcmFlags(pcm.name, settings).emulated ? KAVRADEVICE_TYPE_EMULATED : KAVRADEVICE_TYPE_STANDARD;
        // Post-increment: the PCM takes the current index and the next PCM with a control gets the
        // following one.
        info.mixer = pcm.hasControl ? mixer++ : -1;
        const std::string description =
            pcm.description.empty() ? pcm.name : pcm.description + " (" + pcm.name + ")";
        AddSides(info, "pcm:" + pcm.name, description, pcm.playback, pcm.capture, list);
    }
    return list;
}

// Must list mixers in exactly the order DevicesOf numbers them: every card, then each named PCM
// with a control.
std::vector<std::string> MixerNames(const std::vector<CardRecord>& cards, const std::vector<NamedPcmRecord>& named) {
    std::vector<std::string> names;
    for (const CardRecord& card : cards) names.push_back(CardControlName(card));
    for (const NamedPcmRecord& pcm : named) {
        if (pcm.hasControl) names.push_back(pcm.name);
    }
    return names;
}

// The namespace bytes come first, then "playback/" or "capture/", then the key, and the whole
// string is hashed. Data1, Data2 and Data3 take hash bytes 0..7 big-endian, Data4 takes bytes
// 8..15, and bytes 16..19 are unused. The same flow and key always give the same GUID.
GUID DeviceGuid(DWORD dataFlow, const std::string& key) {
    std::string name(reinterpret_cast<const char*>(kNamespace), sizeof kNamespace);
    name += dataFlow == KAVRADEVICE_DATAFLOW_CAPTURE ? "capture/" : "playback/";
    name += key;
    std::array<std::uint8_t, 20> hash = Sha1(name);
    // Keeps the low nibble of byte 6 and sets its high nibble to 5.
    hash[6] = static_cast<std::uint8_t>((hash[6] & 0x0F) | 0x50);  // version 5
    // Keeps the low six bits of byte 8 and sets its top two bits to binary 10.
    hash[8] = static_cast<std::uint8_t>((hash[8] & 0x3F) | 0x80);  // the standard variant
    GUID guid{};
    guid.Data1 = (std::uint32_t{hash[0]} << 24) | (std::uint32_t{hash[1]} << 16) | (std::uint32_t{hash[2]} << 8) | hash[3];
    guid.Data2 = static_cast<std::uint16_t>((hash[4] << 8) | hash[5]);
    guid.Data3 = static_cast<std::uint16_t>((hash[6] << 8) | hash[7]);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = hash[static_cast<std::size_t>(8 + i)];
    return guid;
}

// Pads a copy of the input with 0x80, zeros up to 56 mod 64, and the bit length as 8 big-endian
// bytes. For example, 0 bytes pad to a single 64-byte block, while 56 bytes pad to 120 and then
// 128, which is two blocks. Each block is read as 16 big-endian words, expanded to 80 and mixed
// into h.
std::array<std::uint8_t, 20> Sha1(const std::string& bytes) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string message = bytes;
    const std::uint64_t bits = std::uint64_t{bytes.size()} * 8;
    message.push_back(static_cast<char>(0x80));
    while (message.size() % 64 != 56) message.push_back('\0');
    for (int shift = 56; shift >= 0; shift -= 8) message.push_back(static_cast<char>((bits >> shift) & 0xFF));
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(message.data() + block + 4 * static_cast<std::size_t>(i));
            w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
        }
        for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f = 0;
            std::uint32_t k = 0;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = Rotl(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<std::uint8_t, 20> digest{};
    // Digest byte i is byte i % 4 of word i / 4, most significant first.
    for (std::size_t i = 0; i < 20; ++i) digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

}  // namespace kavra::alsa
