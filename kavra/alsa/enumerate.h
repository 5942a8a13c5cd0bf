#pragma once
// ALSA devices as kavra devices. Reading the system (cards, their PCM devices,
// named PCMs) is kept apart from turning those records into DeviceInfo, so the
// second half can be fed made-up cards.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kavra/backend.h"

namespace kavra::alsa {

// The setting naming the PCMs that are not hardware (a sound server's plug-in,
// `default`, ...) to list beside the cards: names separated by ';' or blanks.
// Commas and '=' belong to ALSA names ("hw:CARD=PCH,DEV=0"), so they do not separate.
constexpr const char* kPcmsVariable = "SORREL_ALSA_PCMS";
// The named PCMs to judge as drivers rather than as emulated ones (a plug-in
// that passes straight to hardware, say): names as in SORREL_ALSA_PCMS, or `*`.
constexpr const char* kDriversVariable = "SORREL_ALSA_DRIVERS";
// The devices whose driver counts as certified: card id strings (as in
// hw:CARD=<id>) and named PCMs, or `*`. Every other ALSA device is uncertified.
constexpr const char* kCertifiedVariable = "SORREL_ALSA_CERTIFIED";

// A list of names a setting gives (separated as in SORREL_ALSA_PCMS); `*` among
// them names everything.
struct NameSet {
    std::vector<std::string> names;
    bool all = false;

    static NameSet Parse(const char* text);
    bool Has(const std::string& name) const;
};

// The settings that decide the device flags, read once per listing or opening.
struct FlagSettings {
    NameSet drivers;    // SORREL_ALSA_DRIVERS
    NameSet certified;  // SORREL_ALSA_CERTIFIED

    static FlagSettings FromEnvironment();
};

struct DeviceFlags {
    bool emulated = false;
    bool certified = false;
};

// A card's PCM device is a driver; certified when the setting names its card's id.
DeviceFlags CardFlags(const std::string& cardId, const FlagSettings& settings);
// A named PCM is an emulated driver unless the drivers setting names it;
// certified when the certified setting names it.
DeviceFlags NamedPcmFlags(const std::string& name, const FlagSettings& settings);

// Hardware voices of a PCM device from its playback substreams: `count` of them,
// `available` not opened by anyone now (the device object's own stream among the
// opened ones), `poolFree` of the engine's voice pool not taken by its buffers.
// One substream or none: no hardware voices. Otherwise `count` voices, of which
// free are the pool's free ones less the substreams other clients hold now.
struct HardwareVoices {
    std::uint32_t voices = 0;
    std::uint32_t free = 0;
};
HardwareVoices VoicesOf(int count, int available, std::uint32_t poolFree);

struct PcmRecord {
    int device = 0;
    std::string name;         // the PCM's name (snd_pcm_info_get_name)
    bool playback = false;
    bool capture = false;
    int playbackSubdevices = 0;
    int captureSubdevices = 0;
};

struct CardRecord {
    int number = 0;           // the kernel's number: changes with the order cards appear
    std::string id;           // the card's id string: stable across reboots and replugs
    std::string name;
    std::string driver;
    std::vector<PcmRecord> pcms;
};

struct NamedPcmRecord {
    std::string name;         // as given in the setting, e.g. "pulse"
    std::string description;  // the configuration's hint, first line; may be empty
    std::string type;         // the PCM's plug-in type, e.g. "pulse"; may be empty
    bool playback = true;
    bool capture = true;
    bool hasControl = false;  // a control device of the same name exists
};

// Any thread. The cards present now and their PCM devices. A card that cannot be
// read is left out with a debug line.
std::vector<CardRecord> ReadCards();

// The names the setting text gives, in order, each once.
std::vector<std::string> ParsePcmNames(const char* text);

// Any thread. The PCMs of `names` that ALSA's configuration defines; others are
// left out with a debug line. Nothing is opened.
std::vector<NamedPcmRecord> ReadNamedPcms(const std::vector<std::string>& names);

// The control device (the mixer's name for snd_mixer_attach) serving a card.
std::string CardControlName(const CardRecord& card);

// The kavra devices of the records, cards first in the order given, each card's
// PCM devices by device number, playback before capture; then the named PCMs.
// DeviceInfo::mixer numbers the mixers in the same order: one per card, then one
// per named PCM that has a control device (see MixerNames).
// A named PCM is listed as an emulated driver unless `settings` says otherwise.
std::vector<DeviceInfo> DevicesOf(const std::vector<CardRecord>& cards, const std::vector<NamedPcmRecord>& named,
                                  const FlagSettings& settings = {});

// The control device names of the mixers DevicesOf numbers, in that order.
std::vector<std::string> MixerNames(const std::vector<CardRecord>& cards, const std::vector<NamedPcmRecord>& named);

// A device's GUID: a name-based (version 5, SHA-1) UUID of "<flow>/<key>" in
// Sorrel's ALSA namespace, where flow is "playback" or "capture" and key is
// "card:<id string>/<device number>" for a card's PCM or "pcm:<name>" for a named
// PCM. It depends on nothing the kernel renumbers, so a card keeps its GUIDs
// across reboots and replugs.
GUID DeviceGuid(DWORD dataFlow, const std::string& key);

// The SHA-1 digest of the bytes (the name-based GUID's hash).
std::array<std::uint8_t, 20> Sha1(const std::string& bytes);

}  // namespace kavra::alsa
