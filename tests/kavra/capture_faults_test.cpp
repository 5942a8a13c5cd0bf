// Every named fault of the capture side changes the behaviour it names, and the
// healthy device shows none of them. The matrix runs every probe under every fault.
#include <cctype>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture_support.h"
#include "sys/event.h"

namespace {

using kt::Pcm;

// Checks that each named fault of the reference capture device trips exactly the probes listed for
// it, and that the healthy device trips none. Each probe opens its own capture object and buffer,
// drives it (start, wait, read positions, status, caps or format, or record a looping tone played
// on the playback side), and returns true when it sees the faulty behaviour. Probes share no state
// beyond kFormat; HearTone and RunNotifications each serve several probes. The test builds a
// kt::Reference from the fault string and, while it lives, runs every probe in the table.
const tWAVEFORMATEX kFormat = Pcm(2, 22050, 16);

// Uses a one-second looping buffer and reads both cursors twice, 100 ms apart; it reports a fault
// only if nothing moved at all.
bool CursorStalls() {
    auto capture = kt::OpenCapture();
    auto buffer = kt::CaptureBufferOf(capture.get(), kFormat, kFormat.nAvgBytesPerSec);
    buffer->Start(KAVRACBSTART_LOOPING);
    kt::Wait(100);
    DWORD capture1 = 0, read1 = 0, capture2 = 0, read2 = 0;
    buffer->GetCurrentPosition(&capture1, &read1);
    kt::Wait(100);
    buffer->GetCurrentPosition(&capture2, &read2);
    // Both positions stay where the run began.
    return capture1 == capture2 && read1 == read2 && capture1 == read1;
}

bool CursorStepsBack() {
    auto capture = kt::OpenCapture();
    // Five seconds of buffer against about 300 ms of polling (30 × 10 ms), so a single pass never
    // wraps and any decrease in the read cursor is a fault rather than a lap.
    auto buffer = kt::CaptureBufferOf(capture.get(), kFormat, 5 * kFormat.nAvgBytesPerSec);
    buffer->Start(0);
    DWORD last = kt::ReadPosition(buffer.get());
    bool back = false;
    for (int i = 0; i < 30; ++i) {
        kt::Wait(10);
        const DWORD now = kt::ReadPosition(buffer.get());
        back = back || now < last;
        last = now;
    }
    return back;
}

bool NeverCapturing() {
    auto capture = kt::OpenCapture();
    auto buffer = kt::CaptureBufferOf(capture.get(), kFormat, kFormat.nAvgBytesPerSec);
    buffer->Start(KAVRACBSTART_LOOPING);
    kt::Wait(50);
    // Fault when the CAPTURING bit is clear 50 ms into a looping run of a one-second buffer.
    return !(kt::CaptureStatus(buffer.get()) & KAVRACBSTATUS_CAPTURING);
}

// The status of a buffer before its first run and after one.
bool IdleCapturing() {
    auto capture = kt::OpenCapture();
    auto buffer = kt::CaptureBufferOf(capture.get(), kFormat, kFormat.nAvgBytesPerSec);
    const DWORD before = kt::CaptureStatus(buffer.get());
    buffer->Start(0);
    kt::Wait(50);
    buffer->Stop();
    // The status before the first Start and the status after Stop are ORed, so a CAPTURING bit in
    // either idle state counts.
    return ((before | kt::CaptureStatus(buffer.get())) & KAVRACBSTATUS_CAPTURING) != 0;
}

bool SinglePassLooping() {
    auto capture = kt::OpenCapture();
    auto buffer = kt::CaptureBufferOf(capture.get(), kFormat, kFormat.nAvgBytesPerSec);
    buffer->Start(0);
    kt::Wait(50);
    // Start(0) asks for a single pass, and 50 ms into a one-second buffer it is still running, so
    // a LOOPING bit here is the fault.
    return (kt::CaptureStatus(buffer.get()) & KAVRACBSTATUS_LOOPING) != 0;
}

// A looping run shows CAPTURING, a single pass does not.
bool SinglePassIdle() {
    auto capture = kt::OpenCapture();
    auto buffer = kt::CaptureBufferOf(capture.get(), kFormat, kFormat.nAvgBytesPerSec);
    buffer->Start(KAVRACBSTART_LOOPING);
    kt::Wait(50);
    const DWORD looping = kt::CaptureStatus(buffer.get());
    buffer->Stop();
    buffer->Start(0);
    kt::Wait(50);
    // Needs CAPTURING during the looping run, so a device that never reports CAPTURING trips only
    // the never-capturing probe, not this one.
    return (looping & KAVRACBSTATUS_CAPTURING) && !(kt::CaptureStatus(buffer.get()) & KAVRACBSTATUS_CAPTURING);
}

bool CapsDisagree() {
    auto capture = kt::OpenCapture();
    auto buffer = kt::CaptureBufferOf(capture.get(), kFormat, kFormat.nAvgBytesPerSec);
    KAVRACBCAPS caps{};
    caps.dwSize = sizeof caps;
    // The buffer was created with flags 0 and nAvgBytesPerSec bytes, so a failed call, another
    // size or any flag bit counts as disagreement.
    return buffer->GetCaps(&caps) < 0 || caps.dwBufferBytes != kFormat.nAvgBytesPerSec || caps.dwFlags != 0;
}

bool FormatDiffers() {
    auto capture = kt::OpenCapture();
    auto buffer = kt::CaptureBufferOf(capture.get(), kFormat, kFormat.nAvgBytesPerSec);
    tWAVEFORMATEX got{};
    return buffer->GetFormat(&got, sizeof got, nullptr) < 0 || got.nChannels != kFormat.nChannels ||
           got.nSamplesPerSec != kFormat.nSamplesPerSec || got.wBitsPerSample != kFormat.wBitsPerSample;
}

// A tone recorded over a fixed span (not until the status says so, which a
// status fault would cut short): left and right amplitudes at f, the left's at 2f.
struct Heard {
    double left = 0, right = 0, leftOctave = 0;
};

// Plays a 1 kHz tone at 0.3 of full scale on both channels and captures 48 kHz stereo into a
// quarter-second buffer as a single pass. The 400 ms wait outlasts the 250 ms buffer, so the whole
// buffer holds recorded audio before it is read. Measuring starts at sample 2400 (50 ms), which
// skips the beginning of the recording.
Heard HearTone(DWORD location = 0) {
    auto kavra = kt::Open();
    auto tone = kt::PlayTone(kavra.get(), 1000.0, 0.3, 0.3, 0, location);
    auto capture = kt::OpenCapture();
    const tWAVEFORMATEX format = Pcm(2, 48000, 16);
    auto buffer = kt::CaptureBufferOf(capture.get(), format, format.nAvgBytesPerSec / 4);
    buffer->Start(0);
    kt::Wait(400);
    kt::Recording r = kt::ReadAll(buffer.get(), format);
    // A recording without two channels gives an all-zero Heard, which the no-tone probe reads as
    // silence.
    if (r.channels.size() != 2) return {};
    return {kt::AmplitudeAt(r.channels[0], 48000, 1000.0, 2400), kt::AmplitudeAt(r.channels[1], 48000, 1000.0, 2400),
            kt::AmplitudeAt(r.channels[0], 48000, 2000.0, 2400)};
}

bool NoTone() {
    Heard h = HearTone();
    // The tone is played at 0.3, so below 0.01 at both f and 2f on the left means nothing arrived.
    return h.left < 0.01 && h.leftOctave < 0.01;
}

// The tone comes back at another frequency: an octave up, louder than itself.
bool Distorted() {
    Heard h = HearTone();
    return h.leftOctave > 0.01 && h.leftOctave > h.left;
}

bool OneChannelLow() {
    Heard h = HearTone();
    // A difference of more than 1 dB either way counts; a silent right channel gives Db of 0,
    // minus infinity, which also counts.
    return h.left > 0.01 && std::fabs(kt::Db(h.right / h.left)) > 1.0;
}

// The same tone from a hardware and from a software buffer.
bool HardwareLevelDiffers() {
    // Two separate runs, each with its own playback and capture objects. Both levels must be above
    // 0.001 so a silent run is not mistaken for a level offset, and 1 dB is below both offsets the
    // matrix uses, -6 and +3.
    const double hardware = HearTone(KAVRABCAPS_LOCHARDWARE).left;
    const double software = HearTone(KAVRABCAPS_LOCSOFTWARE).left;
    return hardware > 0.001 && software > 0.001 && std::fabs(kt::Db(hardware / software)) > 1.0;
}

DWORD CaptureCapsFlags() {
    auto capture = kt::OpenCapture();
    KAVRACCAPS caps{};
    caps.dwSize = sizeof caps;
    // The result is not checked; if the call fails, dwFlags stays 0, which reads as uncertified
    // and not emulated.
    capture->GetCaps(&caps);
    return caps.dwFlags;
}

bool Uncertified() { return !(CaptureCapsFlags() & KAVRACCAPS_CERTIFIED); }
bool Emulated() { return (CaptureCapsFlags() & KAVRACCAPS_EMULDRIVER) != 0; }

// Events of two positions far apart and the stop, on one second at 8000 bytes/s,
// watched until the single pass is over.
struct NotifyRun {
    std::vector<std::shared_ptr<sys::Event>> events;
    bool outOfOrder = false;
};

NotifyRun RunNotifications() {
    auto capture = kt::OpenCapture();
    // In mono 8-bit PCM at 8000 bytes/s, offsets 800 and 6400 are at 0.1 s and 0.8 s. The 120
    // polls of 10 ms last about 1.2 s, which outlasts the one-second pass.
    auto buffer = kt::CaptureBufferOf(capture.get(), Pcm(1, 8000, 8), 8000);
    NotifyRun run;
    std::vector<KAVRABPOSITIONNOTIFY> list;
    for (DWORD offset : {800u, 6400u, KAVRABPN_OFFSETSTOP}) {
        // Manual reset keeps an event signalled, so the repeated Wait(0) checks and the later
        // missing check all see it.
        run.events.push_back(sys::Event::Create(sys::Event::ResetMode::Manual));
        list.push_back({offset, run.events.back().get()});
    }
    auto notify = kt::Query<IKavraNotify>(buffer.get(), IID_IKavraNotify);
    notify->SetNotificationPositions(3, list.data());
    buffer->Start(0);
    auto set = [&](int i) { return run.events[i]->Wait(0) == sys::WaitResult::Signaled; };
    for (int poll = 0; poll < 120; ++poll) {
        // Checked on every poll: a later event signalled while an earlier one is not, including
        // the stop ahead of the second offset.
        run.outOfOrder = run.outOfOrder || (set(1) && !set(0)) || (set(2) && !set(1));
        kt::Wait(10);
    }
    return run;
}

bool NotificationMissing() {
    NotifyRun run = RunNotifications();
    for (const auto& event : run.events) {
        if (event->Wait(0) != sys::WaitResult::Signaled) return true;
    }
    return false;
}

bool NotificationOutOfOrder() { return RunNotifications().outOfOrder; }

// name must match the strings in FaultCase::shows exactly, or the probe is expected to stay false
// for every fault.
struct Probe {
    const char* name;
    bool (*faulty)();
};

const std::vector<Probe>& Probes() {
    static const std::vector<Probe> probes = {
        {"cursor stalls", CursorStalls},   {"cursor steps back", CursorStepsBack},
        {"never capturing", NeverCapturing}, {"caps disagree", CapsDisagree},
        {"idle capturing", IdleCapturing}, {"single pass looping", SinglePassLooping},
        {"single pass idle", SinglePassIdle},
        {"format differs", FormatDiffers}, {"no tone", NoTone},
        {"distorted", Distorted},          {"one channel low", OneChannelLow},
        {"uncertified", Uncertified},      {"emulated", Emulated},
        {"hardware level differs", HardwareLevelDiffers},
        {"notification missing", NotificationMissing}, {"notification out of order", NotificationOutOfOrder},
    };
    return probes;
}

struct FaultCase {
    const char* fault;
    std::set<std::string> shows;
};

class CaptureFault : public testing::TestWithParam<FaultCase> {};

TEST_P(CaptureFault, ChangesExactlyTheBehaviourItNames) {
    const FaultCase& c = GetParam();
    kt::Reference reference(nullptr, c.fault);
    for (const Probe& probe : Probes()) {
        // The healthy case has an empty set, so every probe must report false there. Two faults
        // each map to "hardware level differs" and two to "notification missing".
        EXPECT_EQ(probe.faulty(), c.shows.count(probe.name) != 0) << "probe: " << probe.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reference, CaptureFault,
    testing::Values(FaultCase{"", {}}, FaultCase{"capture_cursor_stall", {"cursor stalls"}},
                    FaultCase{"capture_cursor_backwards", {"cursor steps back"}},
                    FaultCase{"capture_never_capturing", {"never capturing"}},
                    FaultCase{"capture_status_wrong=idle_capturing", {"idle capturing"}},
                    FaultCase{"capture_status_wrong=single_pass_looping", {"single pass looping"}},
                    FaultCase{"capture_status_wrong=single_pass_idle", {"single pass idle"}},
                    FaultCase{"capture_caps_wrong", {"caps disagree"}},
                    FaultCase{"capture_format_wrong", {"format differs"}}, FaultCase{"no_cable", {"no tone"}},
                    FaultCase{"loopback_distorts", {"distorted"}},
                    FaultCase{"loopback_right_loss=6", {"one channel low"}},
                    FaultCase{"hw_level_offset=-6", {"hardware level differs"}},
                    FaultCase{"hw_level_offset=3", {"hardware level differs"}},
                    FaultCase{"uncertified", {"uncertified"}}, FaultCase{"emulated", {"emulated"}},
                    FaultCase{"notify_missing", {"notification missing"}},
                    FaultCase{"notify_stop_missing", {"notification missing"}},
                    FaultCase{"notify_out_of_order", {"notification out of order"}}),
    [](const testing::TestParamInfo<FaultCase>& info) {
        // An empty fault string becomes "healthy". Replacing every non-alphanumeric keeps names
        // distinct: "hw_level_offset=-6" becomes "hw_level_offset__6" and "hw_level_offset=3"
        // becomes "hw_level_offset_3".
        std::string name = *info.param.fault ? info.param.fault : "healthy";
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

}  // namespace
