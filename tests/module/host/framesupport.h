#pragma once
// A harness session hosting the sound test module on the reference device.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "sys/virtualclock.h"

// Device settings and faults of the reference device for one test; both are read
// when devices are enumerated or opened, so set them before the session starts.
void UseReferenceDevice(const std::string& devices = "", const std::string& faults = "");

// The module's program-lifetime state (device tables and selection, mixers, the
// cable, spectrum and focus flags, levels, seed, platform type), put back as it was
// when the guard goes, so the tests of one process leave each other alone.
class ModuleStateGuard {
public:
    ModuleStateGuard();
    ~ModuleStateGuard();
    ModuleStateGuard(const ModuleStateGuard&) = delete;
    ModuleStateGuard& operator=(const ModuleStateGuard&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

class SorrelSession {
public:
    // `profile` is added to the module's section of the default profile.
    explicit SorrelSession(const std::string& commandLine = "", const std::string& profile = "");
    ~SorrelSession();
    // The harness and the module up to and including the module's first update;
    // false when the module asked to quit.
    bool Start();
    // Raw lines logged since the last call, without line ends.
    std::vector<std::string> Lines();
    bool Logged(const std::string& line);
    HarnessSession& Harness() { return session_; }

private:
    // The test's thread drives the module as the run engine would: it takes part in the
    // virtual clock while the session lives, and the devices go before it stops.
    sys::ClockParticipant driver_{"test"};
    ModuleStateGuard state_;
    ScratchHome home_;
    HarnessSession session_;
    std::vector<std::string> seen_;
};
