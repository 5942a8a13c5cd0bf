#include "framesupport.h"

#include <algorithm>

#include "module/host/sorrel.h"

void UseReferenceDevice(const std::string& devices, const std::string& faults) {
    ::setenv("SORREL_TIME_FACTOR", "50", 1);
    ::setenv("SORREL_REFERENCE_DEVICES", devices.c_str(), 1);
    ::setenv("SORREL_REFERENCE_FAULTS", faults.c_str(), 1);
}

SorrelSession::SorrelSession(const std::string& commandLine) : session_(commandLine, true, &NewTestModule) {
    // Everything the module logs at start-up reaches the recording window destination.
    WriteFile(home_.DefaultProfile(), "[Kavra Driver Test - Version 5.1]\nLogWindowLevel=10\n");
}

SorrelSession::~SorrelSession() = default;

bool SorrelSession::Start() {
    if (!session_.Start()) return false;
    for (auto& d : session_.shell->Destinations()) d.level = 10;
    session_.shell->RecomputeMaxLevel();
    return !session_.frontEnd.IsQuitPending();
}

std::vector<std::string> SorrelSession::Lines() {
    std::vector<std::string> lines;
    for (auto text : Recorder::Instance().Texts(LOG_RAW)) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        lines.push_back(text);
    }
    Recorder::Instance().Clear();
    seen_.insert(seen_.end(), lines.begin(), lines.end());
    return lines;
}

bool SorrelSession::Logged(const std::string& line) {
    Lines();
    return std::find(seen_.begin(), seen_.end(), line) != seen_.end();
}
