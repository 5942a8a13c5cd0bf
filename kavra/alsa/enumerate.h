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
std::vector<DeviceInfo> DevicesOf(const std::vector<CardRecord>& cards, const std::vector<NamedPcmRecord>& named);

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
