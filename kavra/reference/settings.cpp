/*
 * Turns the device and fault texts into per-card settings. Each text is cut into items by Split,
 * then ParseSettings pulls out the device count and hands the rest to ApplyAll, which runs
 * ApplyDevice or ApplyFault on each card an item names, every-card items before card-scoped ones.
 * An item that does not parse adds a line to the settings' problems instead of stopping the parse,
 * so one bad item leaves the others in force. LoadSettings reads the environment and prints each
 * distinct problem to stderr once for the process, however often it is called.
 */
#include "kavra/reference/settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <set>
#include <string_view>

namespace kavra::reference {
namespace {

// One item of a settings text: an optional card scope, a name, and the text after the first '='.
// hasValue tells "name" from "name=", which both leave value empty; ApplyFault relies on this for
// switches, readback_wrong and play_while_playing_fails.
struct Item {
    int card = 0;  // 0 = every card
    std::string name;
    std::string value;
    bool hasValue = false;
};

// Cuts the text at each ';', ',', blank, tab or newline; runs of separators give empty tokens,
// which are skipped, and a null text yields no items. Only a bad card number is reported here;
// every other token becomes an item and is judged later.
std::vector<Item> Split(const char* text, std::vector<std::string>& problems) {
    std::vector<Item> items;
    if (text == nullptr) return items;
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t end = rest.find_first_of(";, \t\n");
        std::string_view token = rest.substr(0, end);
        // With no separator left, find_first_of gives npos, so the token is the whole rest and
        // rest becomes empty, ending the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (token.empty()) continue;
        Item item;
        // A card prefix needs "card", a digit 1 to 9 right after it and a dot somewhere, so
        // "cards=2" (no dot) and "card0.x" (digit 0) stay whole names, the latter then not
        // understood. Example: "card2.playback=0" gives card 2, name "playback", value "0".
        if (token.size() > 5 && token.substr(0, 4) == "card" && token.find('.') != std::string_view::npos &&
            token[4] >= '1' && token[4] <= '9') {
            std::size_t dot = token.find('.');
            // atoi reads the text between "card" and the first dot; "card12.x" gives 12, which is
            // above kMaxCards and reported as out of range.
            int n = std::atoi(std::string(token.substr(4, dot - 4)).c_str());
            if (n < 1 || n > kMaxCards) {
                problems.push_back("card number out of range in '" + std::string(token) + "'");
                continue;
            }
            item.card = n;
            token = token.substr(dot + 1);
        }
        // Only the first '=' splits, so "a=b=c" gives name "a" and value "b=c".
        std::size_t eq = token.find('=');
        item.name = std::string(token.substr(0, eq));
        if (eq != std::string_view::npos) {
            item.value = std::string(token.substr(eq + 1));
            item.hasValue = true;
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Accepts only a whole base-10 number within [min, max]: strtol must consume every character, so
// "3x" and "" fail. On overflow strtol clamps to LONG_MIN or LONG_MAX, which the range check
// rejects unless the range reaches that bound. out is left unchanged on failure.
bool ParseNumber(const std::string& text, long min, long max, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < min || value > max) return false;
    out = value;
    return true;
}

// Applies one item to one card; false when the name or value is not understood.
bool ApplyDevice(const Item& item, CardSettings& card) {
    long n = 0;
    CardConfig& c = card.config;
    const std::string& name = item.name;
    // A known name whose value fails to parse does not match its branch and falls through to the
    // final else, so it is reported exactly like an unknown name.
    if (name == "playback" && ParseNumber(item.value, 0, 1, n)) {
        card.playback = n != 0;
    } else if (name == "capture" && ParseNumber(item.value, 0, 1, n)) {
        card.capture = n != 0;
    } else if (name == "voices" && ParseNumber(item.value, 0, 1024, n)) {
        c.voices = static_cast<std::uint32_t>(n);
    } else if (name == "voices3d" && ParseNumber(item.value, 0, 1024, n)) {
        c.voices3D = static_cast<std::uint32_t>(n);
    } else if (name == "hwmem" && ParseNumber(item.value, 0, 0x7FFFFFFF, n)) {
        c.memoryBytes = static_cast<std::uint32_t>(n);
    } else if (name == "cable" && (item.value == "line" || item.value == "mic" || item.value == "none")) {
        // Only the three exact words pass the check, and the cable is then chosen from that same
        // text.
        c.cable = item.value == "line" ? Cable::Line : item.value == "mic" ? Cable::Microphone : Cable::None;
    } else if (name == "levels" && ParseNumber(item.value, 0, 1, n)) {
        card.mixerLevels = n != 0;
    } else if (name == "type" && ParseNumber(item.value, 0, 2, n)) {
        card.driverType = static_cast<DWORD>(n);
    } else {
        return false;
    }
    return true;
}

// Sets one named fault in f; false makes ApplyAll report the item as not understood. A recognised
// name whose value is out of range skips its branch and drops to the switch table, and a name
// absent from that table returns false. Fields the item does not name keep what earlier items set,
// and vector_skewed, status_not_playing and readback_wrong add bits rather than replace them.
bool ApplyFault(const Item& item, Faults& f) {
    long n = 0;
    const std::string& name = item.name;
    if (name == "create_limit" && ParseNumber(item.value, 0, 1000000, n)) {
        f.createLimit = static_cast<std::uint32_t>(n);
    } else if (name == "play_fail" && ParseNumber(item.value, 1, 1000000, n)) {
        f.playFailAt = static_cast<std::uint32_t>(n);
    } else if (name == "duplicate_limit" && ParseNumber(item.value, 0, 1000000, n)) {
        f.duplicateLimit = static_cast<std::uint32_t>(n);
    } else if (name == "cursor_drift" && ParseNumber(item.value, -90, 900, n)) {
        f.cursorDrift = static_cast<std::int32_t>(n);
    } else if (name == "primary_cursor_late" && ParseNumber(item.value, 1, 1000000, n)) {
        f.primaryCursorLateReads = static_cast<std::uint32_t>(n);
    } else if (name == "hw_level_offset" && ParseNumber(item.value, -60, 20, n) && n != 0) {
        f.hardwareLevelDb = static_cast<std::int32_t>(n);
    } else if (name == "loopback_right_loss" && ParseNumber(item.value, 1, 120, n)) {
        f.loopbackRightLossDb = static_cast<std::uint32_t>(n);
    } else if (name == "loopback_drop" && ParseNumber(item.value, 10, 3600000, n)) {
        f.loopbackDropEveryMs = static_cast<std::uint32_t>(n);
    } else if (name == "loopback_pop") {
        // loopback_pop=0.05 (every second) or 0.05:6000 (every 6 s)
        const std::size_t colon = item.value.find(':');
        // Without a colon, find gives npos and substr takes the whole value as the amplitude,
        // leaving the period at 1000 ms. Example: "0.05:6000" gives amplitude 0.05 every 6000 ms;
        // "0:6000" fails because the amplitude must be above 0 and at most 1.
        const std::string amplitude = item.value.substr(0, colon);
        char* end = nullptr;
        const double a = std::strtod(amplitude.c_str(), &end);
        // strtod must consume the whole amplitude; the negated range test also rejects NaN, which
        // fails both comparisons.
        if (amplitude.empty() || *end != '\0' || !(a > 0 && a <= 1)) return false;
        long every = 1000;
        if (colon != std::string::npos && !ParseNumber(item.value.substr(colon + 1), 10, 3600000, every)) return false;
        f.loopbackPop = static_cast<float>(a);
        f.loopbackPopEveryMs = static_cast<std::uint32_t>(every);
    } else if (name == "loopback_latency" && ParseNumber(item.value, 1, 96000, n)) {
        f.loopbackLatencyFrames = static_cast<std::uint32_t>(n);
    } else if (name == "loopback_noise" && ParseNumber(item.value, -140, -6, n)) {
        f.loopbackNoiseDb = static_cast<std::int32_t>(n);
    } else if (name == "loopback_harmonic" && ParseNumber(item.value, -120, -6, n)) {
        f.loopbackHarmonicDb = static_cast<std::int32_t>(n);
    } else if (name == "loopback_channels") {
        if (item.value == "swapped") {
            f.loopbackChannels = LoopbackChannels::Swapped;
        } else if (item.value == "left_on_both") {
            f.loopbackChannels = LoopbackChannels::LeftOnBoth;
        } else {
            return false;
        }
    } else if (name == "loopback_crosstalk" && ParseNumber(item.value, -120, -6, n)) {
        f.loopbackCrosstalkDb = static_cast<std::int32_t>(n);
    } else if (name == "loopback_gain_error" && ParseNumber(item.value, -10, 10, n) && n != 0) {
        f.loopbackGainErrorDb = static_cast<std::int32_t>(n);
    } else if (name == "loopback_lowpass" && ParseNumber(item.value, 100, 20000, n)) {
        f.loopbackLowpassHz = static_cast<std::uint32_t>(n);
    } else if (name == "terminate_late" && ParseNumber(item.value, 1, 600000, n)) {
        f.terminateLateMs = static_cast<std::uint32_t>(n);
    } else if (name == "control_fail") {
        // control_fail=pan:-9000 (or volume:V, frequency:F)
        const std::size_t colon = item.value.find(':');
        if (colon == std::string::npos) return false;
        const std::string control = item.value.substr(0, colon);
        // An unknown control leaves bit at 0 and fails. controlFail is assigned, not ORed, so a
        // second control_fail item replaces the first.
        std::uint32_t bit = 0;
        if (control == "volume") bit = kReadbackVolume;
        if (control == "pan") bit = kReadbackPan;
        if (control == "frequency") bit = kReadbackFrequency;
        if (bit == 0 || !ParseNumber(item.value.substr(colon + 1), -100000, 100000, n)) return false;
        f.controlFail = bit;
        f.controlFailValue = static_cast<std::int32_t>(n);
    } else if (name == "primary_rate_refused" && ParseNumber(item.value, 100, 100000, n)) {
        f.primaryRateRefused = static_cast<std::uint32_t>(n);
    } else if (name == "primary_readback_off") {
        // primary_readback_off=pan:-1001 (every read-back) or pan:-1001:104 (the 104th only)
        const std::size_t colon = item.value.find(':');
        if (colon == std::string::npos) return false;
        const std::string control = item.value.substr(0, colon);
        const std::string rest = item.value.substr(colon + 1);
        const std::size_t second = rest.find(':');
        long at = 0;
        if (control != "volume" && control != "pan") return false;
        // The offset must be nonzero; at stays 0 when no third part is given. Example:
        // "pan:-1001:104" sets the pan bit, offset -1001 and at 104.
        if (!ParseNumber(rest.substr(0, second), -20000, 20000, n) || n == 0) return false;
        if (second != std::string::npos && !ParseNumber(rest.substr(second + 1), 1, 1000000, at)) return false;
        f.primaryReadbackOff = control == "volume" ? kReadbackVolume : kReadbackPan;
        f.primaryReadbackOffBy = static_cast<std::int32_t>(n);
        f.primaryReadbackOffAt = static_cast<std::uint32_t>(at);
    } else if (name == "listener_doppler_off" || name == "listener_rolloff_off") {
        char* end = nullptr;
        const double off = std::strtod(item.value.c_str(), &end);
        // strtod must consume the whole value, the range test also rejects NaN, and zero is
        // refused; the conditional then picks which of the two fields receives the offset.
        if (item.value.empty() || *end != '\0' || !(off >= -10 && off <= 10) || off == 0) return false;
        (name == "listener_doppler_off" ? f.listenerDopplerOff : f.listenerRolloffOff) = static_cast<float>(off);
    } else if (name == "vector_skewed") {
        const std::pair<const char*, std::uint32_t> vectors[] = {
            {"listener_position", kSkewListenerPosition}, {"listener_velocity", kSkewListenerVelocity},
            {"buffer_position", kSkewBufferPosition},     {"buffer_velocity", kSkewBufferVelocity},
            {"cone_orientation", kSkewConeOrientation},
        };
        std::uint32_t bit = 0;
        // The table names are distinct, so at most one matches; repeated vector_skewed items OR
        // their bits together, skewing several vectors at once.
        for (const auto& [text, value] : vectors) {
            if (item.value == text) bit = value;
        }
        if (bit == 0) return false;
        f.vectorSkewed |= bit;
    } else if (name == "cone_angle_limit" && ParseNumber(item.value, 0, 359, n)) {
        f.coneAngleLimit = static_cast<std::uint32_t>(n);
    } else if (name == "cone_volume_limit" && ParseNumber(item.value, -9999, 0, n)) {
        f.coneVolumeLimit = static_cast<std::int32_t>(n);
    } else if (name == "play_while_playing_fails" && item.hasValue) {
        if (!ParseNumber(item.value, 1, 1000000, n)) return false;
        f.playWhilePlayingFails = true;
        f.playWhilePlayingFailsAt = static_cast<std::uint32_t>(n);
    } else if (name == "caps_inconsistent") {
        const std::pair<const char*, CapsInconsistency> members[] = {
            {"hw3d_static", CapsInconsistency::Free3DStatic},
            {"hw3d_streaming", CapsInconsistency::Free3DStreaming},
            {"memory", CapsInconsistency::FreeMemory},
            {"mixing_all", CapsInconsistency::FreeMixingAll},
            {"mixing_static", CapsInconsistency::FreeMixingStatic},
            {"mixing_streaming", CapsInconsistency::FreeMixingStreaming},
            {"sample_rates", CapsInconsistency::SampleRates},
            {"contiguous_memory", CapsInconsistency::ContiguousMemory},
            {"memory_units", CapsInconsistency::MemoryUnits},
        };
        // capsInconsistent holds one member, so a later caps_inconsistent item replaces an earlier
        // one.
        const auto* member = std::find_if(std::begin(members), std::end(members),
                                          [&](const auto& m) { return item.value == m.first; });
        if (member == std::end(members)) return false;
        f.capsInconsistent = member->second;
    } else if (name == "status_not_playing") {
        if (item.value == "looping") {
            f.statusNotPlaying |= kNotPlayingLooping;
        } else if (item.value == "oneshot") {
            f.statusNotPlaying |= kNotPlayingOneShot;
        } else {
            return false;
        }
    } else if (name == "capture_status_wrong") {
        if (item.value == "idle_capturing") {
            f.captureStatusWrong = CaptureStatusFault::IdleCapturing;
        } else if (item.value == "single_pass_looping") {
            f.captureStatusWrong = CaptureStatusFault::SinglePassLooping;
        } else if (item.value == "single_pass_idle") {
            f.captureStatusWrong = CaptureStatusFault::SinglePassIdle;
        } else {
            return false;
        }
    } else if (name == "readback_wrong") {
        // A bare readback_wrong sets all three bits at once; a named control adds its bit to those
        // already set.
        if (!item.hasValue) {
            f.readbackWrong = kReadbackVolume | kReadbackPan | kReadbackFrequency;
        } else if (item.value == "volume") {
            f.readbackWrong |= kReadbackVolume;
        } else if (item.value == "pan") {
            f.readbackWrong |= kReadbackPan;
        } else if (item.value == "frequency") {
            f.readbackWrong |= kReadbackFrequency;
        } else {
            return false;
        }
    } else {
        // The remaining faults are switches without a value.
        const std::pair<const char*, bool Faults::*> switches[] = {
            {"cursor_stall", &Faults::cursorStall},
            {"cursors_zero", &Faults::cursorsZero},
            {"write_behind", &Faults::writeBehind},
            {"position_rounded", &Faults::positionRounded},
            {"primary_cursor_kept", &Faults::primaryCursorKept},
            {"emulated", &Faults::emulated},
            {"uncertified", &Faults::uncertified},
            {"caps_free_over_max", &Faults::capsFreeOverMax},
            {"hw_create_fails", &Faults::hardwareCreateFails},
            {"caps_free_never_drops", &Faults::capsFreeNeverDrops},
            {"stop_keeps_playing", &Faults::stopKeepsPlaying},
            {"terminated_flag_missing", &Faults::terminatedFlagMissing},
            {"cursor_backwards", &Faults::cursorBackwards},
            {"play_while_playing_fails", &Faults::playWhilePlayingFails},
            {"oneshot_keeps_playing", &Faults::oneShotKeepsPlaying},
            {"primary_lost_on_play", &Faults::primaryLostOnPlay},
            {"secondary_lost", &Faults::secondaryLost},
            {"release_breaks_copies", &Faults::releaseBreaksCopies},
            {"notify_out_of_order", &Faults::notifyOutOfOrder},
            {"notify_missing", &Faults::notifyMissing},
            {"notify_stop_missing", &Faults::notifyStopMissing},
            {"no_terminate", &Faults::noTerminate},
            {"terminate_wrong", &Faults::wrongVictim},
            {"defer_in_software", &Faults::deferInSoftware},
            {"orientation_unchecked", &Faults::orientationUnchecked},
            {"primary_format_wrong", &Faults::primaryFormatWrong},
            {"capture_cursor_stall", &Faults::captureCursorStall},
            {"capture_cursor_backwards", &Faults::captureCursorBackwards},
            {"capture_never_capturing", &Faults::captureNeverCapturing},
            {"capture_caps_wrong", &Faults::captureCapsWrong},
            {"capture_format_wrong", &Faults::captureFormatWrong},
            {"loopback_distorts", &Faults::loopbackDistorts},
            {"no_cable", &Faults::noCable},
            {"mixer_ignores_writes", &Faults::mixerIgnoresWrites},
        };
        // A listed switch given any value, even "name=", is refused: hasValue decides, not whether
        // value is empty.
        for (const auto& [key, member] : switches) {
            if (name != key) continue;
            if (item.hasValue) return false;
            f.*member = true;
            return true;
        }
        // No branch and no switch matched the name.
        return false;
    }
    return true;
}

// Every-card items first, then the card's own, so a card item overrides.
template <class Apply>
void ApplyAll(const std::vector<Item>& items, Settings& settings, const char* what, Apply apply) {
    // Two passes make the text order irrelevant: pass 0 takes every-card items, pass 1 card-scoped
    // ones, so "card2.voices=0;voices=4" leaves card 2 at 0 and the other cards at 4.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Item& item : items) {
            if ((item.card != 0) != (pass == 1)) continue;
            bool ok = true;
            for (int i = 0; i < kMaxCards; ++i) {
                // apply is evaluated before && so each named card still receives the item after
                // one card refuses it; ok only records whether any card refused.
                if (item.card == 0 || item.card == i + 1) ok = apply(item, settings.card[i]) && ok;
            }
            // At most one problem per item, however many cards it was applied to; a bare name is
            // printed without '='.
            if (!ok) settings.problems.push_back(std::string(what) + " '" + item.name + (item.hasValue ? "=" : "") +
                                                 item.value + "' is not understood");
        }
    }
}

}  // namespace

// The device count is handled here rather than in ApplyDevice because it is one number for the
// whole device: only an unscoped cards item within 0 to kMaxCards sets it. A card-scoped one is
// not understood, and fault items never set the count.
Settings ParseSettings(const char* devices, const char* faults) {
    Settings settings;
    // All kMaxCards entries exist regardless of the count, so scoped items for cards beyond it are
    // still applied and kept.
    settings.card.resize(kMaxCards);
    std::vector<Item> deviceItems = Split(devices, settings.problems);
    std::vector<Item> faultItems = Split(faults, settings.problems);
    std::vector<Item> cardItems;
    for (const Item& item : deviceItems) {
        if (item.name != "cards") {
            cardItems.push_back(item);
            continue;
        }
        long n = 0;
        if (item.card == 0 && ParseNumber(item.value, 0, kMaxCards, n)) {
            settings.cards = static_cast<int>(n);
        } else if (item.card == 0 && ParseNumber(item.value, LONG_MIN, LONG_MAX, n)) {
            settings.problems.push_back("device setting 'cards=" + item.value + "' is out of range (0 to " +
                                        std::to_string(kMaxCards) + ")");
        } else {
            settings.problems.push_back("device setting 'cards=" + item.value + "' is not understood");
        }
    }
    ApplyAll(cardItems, settings, "device setting", ApplyDevice);
    ApplyAll(faultItems, settings, "fault", [](const Item& item, CardSettings& card) {
        return ApplyFault(item, card.faults);
    });
    return settings;
}

// The mutex and set are static so that, across all calls and threads, each distinct problem line
// is printed only once; the returned settings still carry every problem found this time.
Settings LoadSettings() {
    Settings settings = ParseSettings(std::getenv(kDevicesVariable), std::getenv(kFaultsVariable));
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& problem : settings.problems) {
        if (reported.insert(problem).second) std::fprintf(stderr, "kavra: reference device: %s\n", problem.c_str());
    }
    return settings;
}

}  // namespace kavra::reference
