#pragma once
// Running one case of a test family on the reference device: the wrapper bound once,
// the device shaped and told to misbehave for that run, and what the module and the
// wrapper logged. Every test process runs the clock fast (SORREL_TIME_FACTOR=100
// unless the environment sets another factor).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "harness/contract.h"

namespace families {

// What one case did.
struct CaseRun {
    DWORD result = 0;
    std::vector<std::string> log;      // the module's lines
    std::vector<std::string> wrapper;  // every line the wrapper logged, in order

    // Wrapper lines that begin with `prefix`.
    int Count(const std::string& prefix) const;
    std::vector<std::string> Matching(const std::string& prefix) const;
    // Index of the first wrapper line beginning with `prefix`, or -1.
    int First(const std::string& prefix) const;
    bool Logged(const std::string& line) const;
    // Whether `second` is the module line right after a line equal to `first`.
    bool Follows(const std::string& first, const std::string& second) const;
};

// Runs `body` with the reference device's settings and faults (null: none) and the
// module's seed; the variables are restored afterwards.
CaseRun RunCase(const std::function<DWORD()>& body, const char* faults, const char* devices = nullptr,
            DWORD seed = 12345);

// Every device object and buffer the run created was released, and after the first
// failed call no further call reached the device.
void ExpectReleasedAndStoppedAtFailure(const CaseRun& run);

// The display names of the files a run loaded, in order.
std::vector<std::string> LoadedFiles(const CaseRun& run);

inline constexpr const char* kFailBannerLine = "------------- FAIL --------------";
inline constexpr const char* kPendingBannerLine = "------------- PENDING --------------";

}  // namespace families
