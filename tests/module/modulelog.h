#pragma once
// A harness session whose recorded raw lines show what the module logged.
#include <string>
#include <vector>

#include "fixture.h"

class ModuleLog {
public:
    ModuleLog() {
        Fixture().Reset();
        session_.Start();
        for (auto& d : session_.shell->Destinations()) d.level = 10;
        session_.shell->RecomputeMaxLevel();
        Recorder::Instance().Clear();
    }
    // The raw lines logged since the last call, without their line ends.
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        for (auto text : Recorder::Instance().Texts(LOG_RAW)) {
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            lines.push_back(text);
        }
        Recorder::Instance().Clear();
        return lines;
    }

private:
    ScratchHome home_;
    HarnessSession session_;
};
