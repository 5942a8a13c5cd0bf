/*
 * Turns a failed PCM open into a one-time notice for the user. SayOpenRefused resolves a hw or
 * plughw name to a card and device, and for busy errors asks HoldersOf which processes own the
 * substreams, per the kernel's status files. OpenRefusalText picks the wording by error code and
 * gives empty for codes it does not explain, in which case nothing is said. A process-wide set
 * under a mutex remembers what was already reported.
 */
#include "kavra/alsa/openrefusal.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "kavra/core/debug.h"

namespace kavra::alsa {
namespace {

std::string Trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\n");
    return text.substr(first, last - first + 1);
}

// "CARD=Loopback" -> {"CARD", "Loopback"}; a positional argument has no key.
std::pair<std::string, std::string> Argument(const std::string& text) {
    const auto equals = text.find('=');
    if (equals == std::string::npos) return {"", Trimmed(text)};
    return {Trimmed(text.substr(0, equals)), Trimmed(text.substr(equals + 1))};
}

std::string Unquoted(const std::string& value) {
    // Only a matching pair of quotes is removed: 'Loopback' gives Loopback, while a lone leading
    // quote stays.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

bool WholeNumber(const std::string& text, int* value) {
    // The six-digit cap keeps std::stoi within int, so it cannot throw; signs and blanks are
    // refused.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::stoi(text);
    return true;
}

}  // namespace

bool HardwarePcmOf(const std::string& name, std::string* card, int* device) {
    const auto colon = name.find(':');
    if (colon == std::string::npos) return false;
    const std::string kind = name.substr(0, colon);
    if (kind != "hw" && kind != "plughw") return false;
    std::string cardText;
    // The device defaults to 0 when the name gives only a card, as in "hw:Loopback".
    std::string deviceText = "0";
    std::istringstream arguments(name.substr(colon + 1));
    std::string part;
    // An unkeyed argument counts by position, so "plughw:1,0" gives card "1" and device 0; the
    // card stays text because it may be an id.
    for (int position = 0; std::getline(arguments, part, ','); ++position) {
        auto [key, value] = Argument(part);
        value = Unquoted(value);
        if (key == "CARD" || (key.empty() && position == 0)) cardText = value;
        if (key == "DEV" || (key.empty() && position == 1)) deviceText = value;
    }
    int number = 0;
    if (cardText.empty() || !WholeNumber(deviceText, &number)) return false;
    *card = cardText;
    *device = number;
    return true;
}

std::string HoldersOf(const std::string& procRoot, CardDevice where, snd_pcm_stream_t stream) {
    namespace fs = std::filesystem;
    // For card 1, device 0, playback this is procRoot/asound/card1/pcm0p; a missing directory sets
    // error and yields no entries instead of throwing.
    const fs::path pcm = fs::path(procRoot) / "asound" / ("card" + std::to_string(where.card)) /
                         ("pcm" + std::to_string(where.device) + (stream == SND_PCM_STREAM_PLAYBACK ? "p" : "c"));
    std::error_code error;
    std::set<std::string> substreams;
    for (const auto& entry : fs::directory_iterator(pcm, error)) {
        const std::string leaf = entry.path().filename().string();
        if (leaf.rfind("sub", 0) == 0) substreams.insert(leaf);
    }
    std::string holders;
    for (const std::string& substream : substreams) {
        std::ifstream status(pcm / substream / "status");
        std::string line;
        // A closed substream has no owner_pid line and adds nothing; an unreadable comm file
        // leaves just the pid.
        while (std::getline(status, line)) {
            // "owner_pid   : 412" while the substream is open
            const auto colon = line.find(':');
            int pid = 0;
            if (colon == std::string::npos || Trimmed(line.substr(0, colon)) != "owner_pid" ||
                !WholeNumber(Trimmed(line.substr(colon + 1)), &pid)) {
                continue;
            }
            std::ifstream commandFile(fs::path(procRoot) / std::to_string(pid) / "comm");
            std::string command;
            std::getline(commandFile, command);
            if (!holders.empty()) holders += ", ";
            holders += "pid " + std::to_string(pid);
            if (!Trimmed(command).empty()) holders += " (" + Trimmed(command) + ")";
        }
    }
    return holders;
}

std::string OpenRefusalText(const std::string& name, snd_pcm_stream_t stream, int error, const std::string& holders) {
    const std::string device = name + (stream == SND_PCM_STREAM_PLAYBACK ? " (playback)" : " (capture)");
    // With no holders known the text names "another program".
    if (error == -EBUSY || error == -EAGAIN) {
        return "alsa: " + device + " is busy: " + (holders.empty() ? "another program" : holders) +
               " holds it. End that program or have it let go of the device (a sound server lets go of a card "
               "while its sink is suspended, for example: pactl suspend-sink SINK 1)";
    }
    if (error == -ENOENT || error == -ENODEV || error == -ENXIO) {
        return "alsa: " + device + " cannot be opened: " + snd_strerror(error) +
               " (is the card there, and the name right? aplay -L lists the names)";
    }
    if (error == -ECONNREFUSED) {
        return "alsa: " + device + " cannot be opened: " + snd_strerror(error) +
               " (the sound server behind it is not running)";
    }
    return {};
}

void SayOpenRefused(const std::string& name, snd_pcm_stream_t stream, int error) {
    std::string holders;
    std::string card;
    CardDevice where;
    // Holders are looked up only for busy errors on a hardware name; an unknown card makes
    // snd_card_get_index negative and leaves holders empty.
    if ((error == -EBUSY || error == -EAGAIN) && HardwarePcmOf(name, &card, &where.device) &&
        (where.card = snd_card_get_index(card.c_str())) >= 0) {
        holders = HoldersOf("/proc", where, stream);
    }
    const std::string text = OpenRefusalText(name, stream, error, holders);
    if (text.empty()) return;
    static std::mutex mutex;
    static std::set<std::string> said;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The error is part of the key, so a busy failure and a missing-device failure on the same
        // device are each reported once.
        const std::string key = name + (stream == SND_PCM_STREAM_PLAYBACK ? ":p:" : ":c:") + std::to_string(error);
        if (!said.insert(key).second) return;
    }
    // The lock is already released, so other threads checking the set do not wait while the notice
    // is written.
    Notice("%s", text.c_str());
}

}  // namespace kavra::alsa
