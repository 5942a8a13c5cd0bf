// The 3D listener cases 38.1 to 38.5: each passes the healthy reference device, takes
// the no-virtualization path without 3D voices, ends PENDING without hardware voices,
// and fails under the fault aimed at it; what each sets, in which order and at which
// pace; a scene that cannot be built is a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "familysupport.h"
#include "module/families/listener.h"
#include "scene3d.h"

namespace {

using families::CaseRun;
using families::Joined;
using families::Repeated;
using families::RunCase;
using scene3d::Calls;
using scene3d::Draws;
using scene3d::kSeed;
using scene3d::kStep;
using scene3d::Vector3;
using scene3d::Verdict;

// Logged by the orientation case when the device takes an invalid pair; the aimed 38.1 row expects
// it as the failure's message.
constexpr const char* kAccepted = "FAIL: IKavra3DListener::SetOrientation was expected to FAIL";
// Logged once for each invalid pair the device refuses; the healthy orientation run below expects
// it three times.
constexpr const char* kRefused = "IKavra3DListener::SetOrientation FAILED as expected";

// ---- Every case on the healthy device, the two smaller machines and its faults ----

std::vector<Verdict> Verdicts() {
    // Each row pairs a catalogue id with the module's entry point; every list below is built from
    // these five.
    const std::initializer_list<scene3d::Case> cases = {
        {"38.1", Test_ListenerOrientation},   {"38.2", Test_ListenerPosition}, {"38.3", Test_ListenerRolloffFactor},
        {"38.4", Test_ListenerDopplerFactor}, {"38.5", Test_ListenerVelocity},
    };
    // Verdicts come in the order id, entry, fault, device settings (null: the default reference),
    // expected result and expected message (null: none checked).
    std::vector<Verdict> rows = scene3d::SceneVerdicts(cases);
    // A tone that will not play tested nothing.
    for (const scene3d::Case& c : cases) rows.push_back({c.id, c.entry, "play_fail=1", nullptr, TPR_FAIL, nullptr});
    // Each fault is paired with the one case it targets, and each case is expected to fail under
    // it.
    const Verdict aimed[] = {
        {"38.1", Test_ListenerOrientation, "orientation_unchecked", nullptr, TPR_FAIL, kAccepted},
        {"38.2", Test_ListenerPosition, "vector_skewed=listener_position", nullptr, TPR_FAIL, scene3d::kNotEqual},
        {"38.3", Test_ListenerRolloffFactor, "listener_rolloff_off=0.5", nullptr, TPR_FAIL, nullptr},
        {"38.4", Test_ListenerDopplerFactor, "listener_doppler_off=0.000001", nullptr, TPR_FAIL, nullptr},
        {"38.5", Test_ListenerVelocity, "vector_skewed=listener_velocity", nullptr, TPR_FAIL, scene3d::kNotEqual},
        // Faults aimed elsewhere leave a case alone.
        {"38.2", Test_ListenerPosition, "vector_skewed=listener_velocity", nullptr, TPR_PASS, nullptr},
        {"38.3", Test_ListenerRolloffFactor, "listener_doppler_off=0.5", nullptr, TPR_PASS, nullptr},
    };
    // Appended after the shared scene rows and the play failures, so all three groups run under
    // one suite.
    rows.insert(rows.end(), std::begin(aimed), std::end(aimed));
    return rows;
}

class ListenerVerdict : public testing::TestWithParam<Verdict> {};

// (The orientation case goes on after the refusals it provokes, so the shared
// stop-at-failure check does not fit these cases.)
TEST_P(ListenerVerdict, ReachesItsVerdictWithItsMessage) {
    const Verdict& v = GetParam();
    scene3d::ExpectVerdict(RunCase(v.entry, v.fault, v.devices, kSeed), v);
}

// VerdictName gives each row its test name; the rows are built once, when the suite is
// instantiated.
INSTANTIATE_TEST_SUITE_P(Catalogue, ListenerVerdict, testing::ValuesIn(Verdicts()), scene3d::VerdictName());

// ---- What each worker does, in order and at its pace ----

struct Pacing {
    // Used as the test-name suffix, since RowName takes a row with a `name` as a worker row.
    const char* name;
    DWORD (*entry)();
    // Wrapper-line prefixes kept for the comparison; "IKavra3D" takes both listener and buffer
    // calls, while "IKavra3DListener::Set" leaves out the orientation case's reads.
    std::initializer_list<const char*> prefixes;
    // Names only, without arguments; kStep stands for the pause between two steps.
    std::vector<std::string> calls;  // the calls and sleeps of those prefixes, from Play on
};

// In the anonymous namespace beside Pacing, so gtest finds it and prints the worker's name.
void PrintTo(const Pacing& p, std::ostream* os) { *os << p.name; }

const char* const kLSet = "IKavra3DListener::SetPosition";
const char* const kBSet = "IKavra3DBuffer::SetPosition";

// `a` is taken by value, so the literal lists below can be extended without a copy of their own.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Expected shapes: position and velocity run 20 steps and rolloff and doppler 10; orientation sets
// its three pairs with no pause, and doppler sets no position before its loop.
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
    // Stops here on a failed run and prints the module's log, as the call lists would not match
    // anyway.
    ASSERT_EQ(run.result, DWORD{TPR_PASS}) << Joined(run.log);
    EXPECT_EQ(Calls(run, p.prefixes), p.calls);
    // Only the first Play is checked with its arguments; the lists above compare names alone.
    EXPECT_EQ(run.Matching("IKavraBuffer::Play(").front(), "IKavraBuffer::Play(0, 0, flags=0x00000001)");
}

INSTANTIATE_TEST_SUITE_P(Workers, ListenerPacing, testing::ValuesIn(kPacings), families::RowName());

// ---- The values set ----

TEST(ListenerValues, TheSceneSetsTheSourceFiveUnitsFromTheListenerAndTheVelocitiesStepFromARandomVector) {
    CaseRun run = RunCase(Test_ListenerVelocity, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    // Replays the module's random draws from the same seed: three for the scene's source position,
    // then three for the base velocity.
    Draws draws{kSeed};
    const float vx = draws.Next(0xffff), vy = draws.Next(0xffff), vz = draws.Next(0xffff);
    const float wx = draws.Next(0xffff), wy = draws.Next(0xffff), wz = draws.Next(0xffff);
    // The listener sits five units along x from the source, so with vx = 2 it is set at x = 7 and
    // the buffer at x = 2.
    EXPECT_EQ(run.Matching(std::string(kLSet) + "("),
              std::vector<std::string>{std::string(kLSet) + "(" + Vector3(vx + 5, vy, vz)});
    EXPECT_EQ(run.Matching(std::string(kBSet) + "("),
              std::vector<std::string>{std::string(kBSet) + "(" + Vector3(vx, vy, vz)});
    const auto velocities = run.Matching("IKavra3DListener::SetVelocity(");
    ASSERT_EQ(velocities.size(), 20u);
    // The step i of 0 to 19 sets w + i - 10 on each axis: the first is w - 10 and the twentieth is
    // w + 9.
    EXPECT_EQ(velocities.front(), "IKavra3DListener::SetVelocity(" + Vector3(wx - 10, wy - 10, wz - 10));
    EXPECT_EQ(velocities.back(), "IKavra3DListener::SetVelocity(" + Vector3(wx + 9, wy + 9, wz + 9));
}

TEST(ListenerValues, RolloffFactorsAreWholeNumbersBelowTenDrawnAfterTheScene) {
    CaseRun run = RunCase(Test_ListenerRolloffFactor, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    Draws draws{kSeed};
    // Skips the three draws the scene's position used, so the next draws are the rolloff factors.
    for (int i = 0; i < 3; ++i) draws.Next(0xffff);
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        // Each factor comes from a draw bounded by 10, one per step, in the order the case sets
        // them.
        expected.push_back("IKavra3DListener::SetRolloffFactor(" + std::to_string(draws.Next(10)) + ", immediate)");
    }
    EXPECT_EQ(run.Matching("IKavra3DListener::SetRolloffFactor("), expected);
}

TEST(ListenerValues, TheOrientationCaseOffersTheThreeInvalidPairsAndStopsAtTheFirstOneTaken) {
    CaseRun healthy = RunCase(Test_ListenerOrientation, nullptr, nullptr, kSeed);
    // On the healthy device all three invalid pairs are offered in this order: a zero front, a
    // zero top, then front equal to top.
    EXPECT_EQ(healthy.Matching("IKavra3DListener::SetOrientation("),
              (std::vector<std::string>{
                  "IKavra3DListener::SetOrientation(front (0, 0, 0), top (1, 0, 0), immediate)",
                  "IKavra3DListener::SetOrientation(front (1, 0, 0), top (0, 0, 0), immediate)",
                  "IKavra3DListener::SetOrientation(front (1, 0, 0), top (1, 0, 0), immediate)"}));
    EXPECT_EQ(std::count(healthy.log.begin(), healthy.log.end(), kRefused), 3);
    CaseRun faulty = RunCase(Test_ListenerOrientation, "orientation_unchecked", nullptr, kSeed);
    // Under the fault the first pair is taken, so the case offers no other pair and does not stop
    // the tone.
    EXPECT_EQ(faulty.Count("IKavra3DListener::SetOrientation("), 1);
    EXPECT_EQ(faulty.Count("IKavraBuffer::Stop("), 0);
}

// A read-back that misses ends the loop after that step's pause, and nothing more is set.
TEST(ListenerValues, AMismatchEndsTheLoopAfterItsPause) {
    CaseRun run = RunCase(Test_ListenerPosition, "vector_skewed=listener_position", nullptr, kSeed);
    EXPECT_EQ(run.result, DWORD{TPR_FAIL});
    // The first read-back misses, so exactly one step is logged, with its pause, and no Stop
    // follows.
    EXPECT_EQ(Calls(run, {"IKavra3DListener::", "IKavraBuffer::Stop(", "Sleep("}),
              (std::vector<std::string>{kLSet, "IKavra3DListener::GetPosition", kStep}));
}

TEST(ListenerScene, ThePrimaryBufferCarriesTheListenerAndTheToneIsOneSecondOfHardware3D) {
    CaseRun run = RunCase(Test_ListenerDopplerFactor, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    // One buffer is made with no data bytes; its QueryInterface for the listener is checked on the
    // next line.
    const auto creations = run.Matching("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00000011, dwBufferBytes=0,");
    EXPECT_EQ(creations.size(), 1u);
    EXPECT_TRUE(run.Logged("IKavraBuffer::QueryInterface (IID_IKavra3DListener) returned KAVRA_OK (0x00000000)"));
    EXPECT_TRUE(run.Logged("IKavraBuffer::QueryInterface (IID_IKavra3DBuffer) returned KAVRA_OK (0x00000000)"));
    // The format search proves its format with a buffer of its own first; the tone's
    // buffer is the last one made: one second of the first table format (8 kHz, 8 bits, mono).
    const auto all = run.Matching("IKavra::CreateSoundBuffer(");
    ASSERT_FALSE(all.empty());
    // 8000 bytes is one second at 8000 samples a second of one byte each on one channel; rfind at
    // 0 is a prefix test.
    EXPECT_EQ(all.back().rfind("IKavra::CreateSoundBuffer(dwSize=36, dwFlags=0x00000014, dwBufferBytes=8000,", 0), 0u)
        << all.back();
}

}  // namespace
