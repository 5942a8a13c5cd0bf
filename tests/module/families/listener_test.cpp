// The 3D listener cases 38.1 to 38.5: each passes the healthy reference device, takes
// the no-virtualization path without 3D voices, ends PENDING without hardware voices,
// and fails under the fault aimed at it; what each sets, in which order and at which
// pace; a scene that cannot be built is a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "familysupport.h"
#include "module/families/listener.h"
#include "module/support/random.h"

namespace {

using families::CaseRun;
using families::kFailBannerLine;
using families::kPendingBannerLine;
using families::Repeated;
using families::RunCase;

constexpr DWORD kSeed = 777;
constexpr const char* kFallback = " testing fallback path for no virtualization algorithm ... ";
constexpr const char* kNoThreeD = "voices3d=0";
constexpr const char* kNoHardware = "voices=0;hwmem=0";
constexpr const char* kNotEqual = "The two vectors are NOT equal in direction";
constexpr const char* kAccepted = "FAIL: IKavra3DListener::SetOrientation was expected to FAIL";
constexpr const char* kRefused = "IKavra3DListener::SetOrientation FAILED as expected";

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Every device object, buffer, listener and 3D buffer the case made was released, and the
// sound library holds nothing more than before. (The orientation case goes on after the
// refusals it provokes, so the shared stop-at-failure check does not fit it.)
void ExpectReleased(const CaseRun& run) {
    EXPECT_EQ(run.Count("tKavraCreate returned KAVRA_OK"), run.Count("IKavra::Release returned 0"));
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer returned KAVRA_OK"), run.Count("IKavraBuffer::Release returned 0"));
    EXPECT_EQ(run.Count("IKavraBuffer::QueryInterface returned KAVRA_OK"),
              run.Count("IKavra3DListener::Release returned 0") + run.Count("IKavra3DBuffer::Release returned 0"));
    EXPECT_EQ(run.liveObjects, 0);
}

// A call line names the call and its arguments ("IKavra3DListener::SetPosition(1, 2, 3,
// immediate)"); outcome and detail lines have a blank before any parenthesis.
bool IsCall(const std::string& line) {
    const std::size_t open = line.find('(');
    return open != std::string::npos && line.find(' ') > open;
}

// The wrapper's calls and the sleeps among them, with the calls' arguments cut off.
std::vector<std::string> Calls(const CaseRun& run, std::initializer_list<const char*> prefixes) {
    std::vector<std::string> calls;
    for (std::string line : run.Only(prefixes)) {
        if (!IsCall(line)) continue;
        if (line.rfind("Sleep(", 0) != 0) line = line.substr(0, line.find('('));
        calls.push_back(line);
    }
    return calls;
}

// The module's generator written out, to know what a case draws from its seed.
struct Draws {
    DWORD seed;
    DWORD Next(DWORD range) {
        seed = seed * 214013u + 2531011u;
        return seed % range;
    }
};

// ---- Every case on the healthy device, the two smaller machines and its faults ----

struct Verdict {
    const char* id;
    DWORD (*entry)();
    const char* fault;
    const char* devices;
    DWORD result;
    const char* line;  // logged right before the FAIL banner (null: not asked for)
};

void PrintTo(const Verdict& v, std::ostream* os) {
    *os << "case " << v.id << " with " << (v.fault ? v.fault : "no fault") << " on "
        << (v.devices ? v.devices : "the default card");
}

struct Case {
    const char* id;
    DWORD (*entry)();
};

const Case kCases[] = {
    {"38.1", Test_ListenerOrientation}, {"38.2", Test_ListenerPosition},  {"38.3", Test_ListenerRolloffFactor},
    {"38.4", Test_ListenerDopplerFactor}, {"38.5", Test_ListenerVelocity},
};

std::vector<Verdict> Verdicts() {
    std::vector<Verdict> rows;
    for (const Case& c : kCases) {
        rows.push_back({c.id, c.entry, nullptr, nullptr, TPR_PASS, nullptr});
        rows.push_back({c.id, c.entry, nullptr, kNoThreeD, TPR_PASS, nullptr});
        rows.push_back({c.id, c.entry, nullptr, kNoHardware, TPR_PENDING, nullptr});
        // A scene that cannot be built (no hardware buffer can be had) or a tone that
        // will not play tested nothing.
        rows.push_back({c.id, c.entry, "hw_create_fails", nullptr, TPR_FAIL, nullptr});
        rows.push_back({c.id, c.entry, "play_fail=1", nullptr, TPR_FAIL, nullptr});
    }
    const Verdict aimed[] = {
        {"38.1", Test_ListenerOrientation, "orientation_unchecked", nullptr, TPR_FAIL, kAccepted},
        {"38.2", Test_ListenerPosition, "vector_skewed=listener_position", nullptr, TPR_FAIL, kNotEqual},
        {"38.3", Test_ListenerRolloffFactor, "listener_rolloff_off=0.5", nullptr, TPR_FAIL, nullptr},
        {"38.4", Test_ListenerDopplerFactor, "listener_doppler_off=0.000001", nullptr, TPR_FAIL, nullptr},
        {"38.5", Test_ListenerVelocity, "vector_skewed=listener_velocity", nullptr, TPR_FAIL, kNotEqual},
        // Faults aimed elsewhere leave a case alone.
        {"38.2", Test_ListenerPosition, "vector_skewed=listener_velocity", nullptr, TPR_PASS, nullptr},
        {"38.3", Test_ListenerRolloffFactor, "listener_doppler_off=0.5", nullptr, TPR_PASS, nullptr},
    };
    rows.insert(rows.end(), std::begin(aimed), std::end(aimed));
    return rows;
}

class ListenerVerdict : public testing::TestWithParam<Verdict> {};

TEST_P(ListenerVerdict, ReachesItsVerdictWithItsMessage) {
    const Verdict& v = GetParam();
    CaseRun run = RunCase(v.entry, v.fault, v.devices, kSeed);
    EXPECT_EQ(run.result, v.result) << Joined(run.log);
    EXPECT_EQ(run.Logged(kFailBannerLine), v.result == TPR_FAIL) << Joined(run.log);
    EXPECT_EQ(run.Logged(kPendingBannerLine), v.result == TPR_PENDING);
    EXPECT_EQ(run.Logged(kFallback), v.devices == kNoThreeD);
    if (v.line != nullptr) {
        EXPECT_TRUE(run.Follows(v.line, kFailBannerLine)) << Joined(run.log);
    }
    if (v.result == TPR_PENDING) {
        // Nothing of the scene is built and no worker runs.
        EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer("), 0);
        EXPECT_EQ(run.Count("Sleep("), 0);
    }
    if (v.result == TPR_PASS) {
        EXPECT_EQ(run.Count("IKavraBuffer::Stop returned KAVRA_OK"), 1);
    }
    ExpectReleased(run);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ListenerVerdict, testing::ValuesIn(Verdicts()),
                         [](const testing::TestParamInfo<Verdict>& info) {
                             const Verdict& v = info.param;
                             std::string name = families::CaseName(v.id) + "_" +
                                                (v.fault ? v.fault : "healthy") + "_" +
                                                (v.devices ? v.devices : "card");
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// ---- What each worker does, in order and at its pace ----

struct Pacing {
    const char* name;
    DWORD (*entry)();
    std::initializer_list<const char*> prefixes;
    std::vector<std::string> calls;  // the calls and sleeps of those prefixes, from Play on
};

void PrintTo(const Pacing& p, std::ostream* os) { *os << p.name; }

const char* const kLSet = "IKavra3DListener::SetPosition";
const char* const kBSet = "IKavra3DBuffer::SetPosition";
const char* const kStep = "Sleep(200)";

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Pacing kPacings[] = {
    {"Orientation",
     Test_ListenerOrientation,
     {"IKavraBuffer::Play(", "IKavra3DListener::Set", "IKavra3DBuffer::Set", "IKavraBuffer::Stop(", "Sleep("},
     {"IKavraBuffer::Play", kLSet, kBSet, "IKavra3DListener::SetOrientation", "IKavra3DListener::SetOrientation",
      "IKavra3DListener::SetOrientation", "IKavraBuffer::Stop"}},
    {"Position",
     Test_ListenerPosition,
     {"IKavraBuffer::Play(", "IKavra3D", "IKavraBuffer::Stop(", "Sleep("},
     Concat(Concat({"IKavraBuffer::Play", kBSet}, Repeated({kLSet, "IKavra3DListener::GetPosition", kStep}, 20)),
            {"IKavraBuffer::Stop"})},
    {"Rolloff",
     Test_ListenerRolloffFactor,
     {"IKavraBuffer::Play(", "IKavra3D", "IKavraBuffer::Stop(", "Sleep("},
     Concat(Concat({"IKavraBuffer::Play", kLSet, kBSet},
                   Repeated({"IKavra3DListener::SetRolloffFactor", "IKavra3DListener::GetRolloffFactor", kStep}, 10)),
            {"IKavraBuffer::Stop"})},
    {"Doppler",
     Test_ListenerDopplerFactor,
     {"IKavraBuffer::Play(", "IKavra3D", "IKavraBuffer::Stop(", "Sleep("},
     Concat(Concat({"IKavraBuffer::Play"},
                   Repeated({"IKavra3DListener::SetDopplerFactor", "IKavra3DListener::GetDopplerFactor", kStep}, 10)),
            {"IKavraBuffer::Stop"})},
    {"Velocity",
     Test_ListenerVelocity,
     {"IKavraBuffer::Play(", "IKavra3D", "IKavraBuffer::Stop(", "Sleep("},
     Concat(Concat({"IKavraBuffer::Play", kLSet, kBSet},
                   Repeated({"IKavra3DListener::SetVelocity", "IKavra3DListener::GetVelocity", kStep}, 20)),
            {"IKavraBuffer::Stop"})},
};

class ListenerPacing : public testing::TestWithParam<Pacing> {};

TEST_P(ListenerPacing, SetsAndReadsBackAtItsPaceWhileTheToneLoops) {
    const Pacing& p = GetParam();
    CaseRun run = RunCase(p.entry, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS}) << Joined(run.log);
    EXPECT_EQ(Calls(run, p.prefixes), p.calls);
    EXPECT_EQ(run.Matching("IKavraBuffer::Play(").front(), "IKavraBuffer::Play(0, 0, flags=0x00000001)");
}

INSTANTIATE_TEST_SUITE_P(Workers, ListenerPacing, testing::ValuesIn(kPacings), families::RowName());

// ---- The values set ----

std::string Vector3(float x, float y, float z) {
    char text[96];
    std::snprintf(text, sizeof text, "%.9g, %.9g, %.9g, immediate)", x, y, z);
    return text;
}

TEST(ListenerValues, TheSceneSetsTheSourceFiveUnitsFromTheListenerAndTheVelocitiesStepFromARandomVector) {
    CaseRun run = RunCase(Test_ListenerVelocity, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    Draws draws{kSeed};
    const float vx = draws.Next(0xffff), vy = draws.Next(0xffff), vz = draws.Next(0xffff);
    const float wx = draws.Next(0xffff), wy = draws.Next(0xffff), wz = draws.Next(0xffff);
    EXPECT_EQ(run.Matching(std::string(kLSet) + "("),
              std::vector<std::string>{std::string(kLSet) + "(" + Vector3(vx + 5, vy, vz)});
    EXPECT_EQ(run.Matching(std::string(kBSet) + "("),
              std::vector<std::string>{std::string(kBSet) + "(" + Vector3(vx, vy, vz)});
    const auto velocities = run.Matching("IKavra3DListener::SetVelocity(");
    ASSERT_EQ(velocities.size(), 20u);
    EXPECT_EQ(velocities.front(), "IKavra3DListener::SetVelocity(" + Vector3(wx - 10, wy - 10, wz - 10));
    EXPECT_EQ(velocities.back(), "IKavra3DListener::SetVelocity(" + Vector3(wx + 9, wy + 9, wz + 9));
}

TEST(ListenerValues, RolloffFactorsAreWholeNumbersBelowTenDrawnAfterTheScene) {
    CaseRun run = RunCase(Test_ListenerRolloffFactor, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    Draws draws{kSeed};
    for (int i = 0; i < 3; ++i) draws.Next(0xffff);
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        expected.push_back("IKavra3DListener::SetRolloffFactor(" + std::to_string(draws.Next(10)) + ", immediate)");
    }
    EXPECT_EQ(run.Matching("IKavra3DListener::SetRolloffFactor("), expected);
}

TEST(ListenerValues, TheOrientationCaseOffersTheThreeInvalidPairsAndStopsAtTheFirstOneTaken) {
    CaseRun healthy = RunCase(Test_ListenerOrientation, nullptr, nullptr, kSeed);
    EXPECT_EQ(healthy.Matching("IKavra3DListener::SetOrientation("),
              (std::vector<std::string>{
                  "IKavra3DListener::SetOrientation(front (0, 0, 0), top (1, 0, 0), immediate)",
                  "IKavra3DListener::SetOrientation(front (1, 0, 0), top (0, 0, 0), immediate)",
                  "IKavra3DListener::SetOrientation(front (1, 0, 0), top (1, 0, 0), immediate)"}));
    EXPECT_EQ(std::count(healthy.log.begin(), healthy.log.end(), kRefused), 3);
    CaseRun faulty = RunCase(Test_ListenerOrientation, "orientation_unchecked", nullptr, kSeed);
    EXPECT_EQ(faulty.Count("IKavra3DListener::SetOrientation("), 1);
    EXPECT_EQ(faulty.Count("IKavraBuffer::Stop("), 0);
}

// A read-back that misses ends the loop after that step's pause, and nothing more is set.
TEST(ListenerValues, AMismatchEndsTheLoopAfterItsPause) {
    CaseRun run = RunCase(Test_ListenerPosition, "vector_skewed=listener_position", nullptr, kSeed);
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    EXPECT_EQ(Calls(run, {"IKavra3DListener::", "IKavraBuffer::Stop(", "Sleep("}),
              (std::vector<std::string>{kLSet, "IKavra3DListener::GetPosition", kStep}));
}

TEST(ListenerScene, ThePrimaryBufferCarriesTheListenerAndTheToneIsOneSecondOfHardware3D) {
    CaseRun run = RunCase(Test_ListenerDopplerFactor, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    const auto creations = run.Matching("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00000011, dwBufferBytes=0,");
    EXPECT_EQ(creations.size(), 1u);
    EXPECT_TRUE(run.Logged("IKavraBuffer::QueryInterface (IID_IKavra3DListener) returned KAVRA_OK (0x00000000)"));
    EXPECT_TRUE(run.Logged("IKavraBuffer::QueryInterface (IID_IKavra3DBuffer) returned KAVRA_OK (0x00000000)"));
    // The format search proves its format with a buffer of its own first; the tone's
    // buffer is the last one made: one second of the first table format (8 kHz, 8 bits, mono).
    const auto all = run.Matching("IKavra::CreateSoundBuffer(");
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().rfind("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00000014, dwBufferBytes=8000,", 0), 0u)
        << all.back();
}

}  // namespace
