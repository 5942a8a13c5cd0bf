#pragma once
// Running one case of a test family on the reference device: the wrapper bound once,
// the device shaped and told to misbehave for that run, and what the module and the
// wrapper logged. Every test process runs the clock fast (SORREL_TIME_FACTOR=10
// unless the environment sets another factor). Also what every family's tests
// share: table rows printed and named alike, and the verdict a case must reach on
// the healthy device and under the fault aimed at it.
#include <gtest/gtest.h>

#include <concepts>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "harness/contract.h"
#include "scripted_frontend.h"

namespace families {

// What one case did.
struct CaseRun {
    DWORD result = 0;
    std::vector<std::string> log;      // the module's lines
    // Every line the wrapper logged, in order, and among them the case's own sleeps
    // as "Sleep(250)".
    std::vector<std::string> wrapper;
    // Interface objects the case left behind in the sound library (held when it returned,
    // less those held before it started).
    long liveObjects = 0;
    // The boxes the operator was shown, in order.
    std::vector<ScriptedFrontEnd::Prompt> prompts;

    // Wrapper lines that begin with `prefix`.
    int Count(const std::string& prefix) const;
    std::vector<std::string> Matching(const std::string& prefix) const;
    // Wrapper lines that begin with any of `prefixes`, in order.
    std::vector<std::string> Only(std::initializer_list<const char*> prefixes) const;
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
// RunCase with the operator answering every yes/no question with `answer` (IDYES, IDNO).
CaseRun RunAnswering(int answer, const std::function<DWORD()>& body, const char* faults,
                     const char* devices = nullptr, DWORD seed = 12345);

// Every device object and buffer (copies included) the run created was released, the sound
// library holds no object any more, and after the first failed call no further call reached the
// device.
void ExpectReleasedAndStoppedAtFailure(const CaseRun& run);

// `pattern` written out `times` times, for expected runs of calls and sleeps.
std::vector<std::string> Repeated(const std::vector<std::string>& pattern, int times);

// The display names of the files a run loaded, in order.
std::vector<std::string> LoadedFiles(const CaseRun& run);

// Lines one to a line, for a failure message.
std::string Joined(const std::vector<std::string>& lines);

inline constexpr const char* kFailBannerLine = "------------- FAIL --------------";
inline constexpr const char* kPendingBannerLine = "------------- PENDING --------------";

// PASS, no FAIL banner, everything released.
void ExpectPasses(const CaseRun& run);
// `result`, the FAIL banner (right after `failLine` when one is given), everything
// released and no call after the failure.
void ExpectFails(const CaseRun& run, DWORD result = TPR_FAIL, const char* failLine = nullptr);

// Tables of cases: a row of catalogue cases has an `id` ("20.1"), a row of workers
// that no catalogue row runs has a `name`.
template <class Row>
concept CatalogueRow = requires(const Row& row) {
    { row.id } -> std::convertible_to<const char*>;
};
template <class Row>
concept WorkerRow = requires(const Row& row) {
    { row.name } -> std::convertible_to<const char*>;
};

// How gtest shows a row: "case 20.1" or the worker's name. A test file brings
// them in with `using families::PrintTo;` so gtest finds them beside its rows.
template <CatalogueRow Row>
void PrintTo(const Row& row, std::ostream* os) {
    *os << "case " << row.id;
}
template <WorkerRow Row>
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// "Case20_1" for case "20.1".
std::string CaseName(const char* id);
// `text` with every character but letters and digits made '_', for a test name.
std::string Identifier(std::string text);

// The test-name suffix of a row: CaseName of a catalogue row, a worker's name.
struct RowName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        if constexpr (CatalogueRow<Row>) {
            return CaseName(info.param.id);
        } else {
            return info.param.name;
        }
    }
};

}  // namespace families
