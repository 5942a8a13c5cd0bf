#pragma once
// A harness session hosting the sound test module on the reference device.
#include <cstdlib>
#include <string>
#include <vector>

#include "fixture.h"

// Device settings and faults of the reference device for one test; both are read
// when devices are enumerated or opened, so set them before the session starts.
void UseReferenceDevice(const std::string& devices = "", const std::string& faults = "");

class SorrelSession {
public:
    explicit SorrelSession(const std::string& commandLine = "");
    ~SorrelSession();
    // The harness and the module up to and including the module's first update;
    // false when the module asked to quit.
    bool Start();
    // Raw lines logged since the last call, without line ends.
    std::vector<std::string> Lines();
    bool Logged(const std::string& line);
    HarnessSession& Harness() { return session_; }

private:
    ScratchHome home_;
    HarnessSession session_;
    std::vector<std::string> seen_;
};
