// The 3D buffer cases 42 to 46 and the manual cases 101 to 104: each passes the healthy
// reference device, takes the no-virtualization path without 3D voices, ends PENDING
// without hardware voices and fails under the fault aimed at it; cone angles are drawn
// inside below outside; the manual cases show their prompts and questions and fail on
// the operator's No.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "familysupport.h"
#include "harness/brannock.h"
#include "harness/messagebox.h"
#include "module/families/buffer3d.h"
#include "scene3d.h"

namespace {

using families::CaseRun;
using families::Joined;
using families::kFailBannerLine;
using families::Repeated;
using families::RunAnswering;
using families::RunCase;
using scene3d::Draws;
using scene3d::ExpectReleased;
using scene3d::kSeed;
using scene3d::kStep;
using scene3d::Verdict;

// The question that ends every manual case's prompts; the manual test picks it out by exact text
// and expects it in an MB_YESNO box, and every other prompt in an MB_OK box.
constexpr const char* kQuestion = "Did everything happen as planned?";
// Logged once for each No; its count is each manual row's notAsPlanned, and the test expects it
// before the FAIL banner.
constexpr const char* kNotAsPlanned = "FAIL: Everything did NOT happen as planned";
// Caption of the case's own boxes; only the measuring service's minimum-distance prompts carry a
// different one.
constexpr const char* kBoxCaption = "User Verification Message Box";

// ---- Every case on the healthy device, the two smaller machines and its faults ----

std::vector<Verdict> Verdicts() {
    // The rows shared by all nine cases come from scene3d::SceneVerdicts; the aimed rows below add
    // single faults on top.
    std::vector<Verdict> rows = scene3d::SceneVerdicts({
        {"42", Test_BufferPosition},
        {"43", Test_BufferVelocity},
        {"44", Test_BufferConeAngles},
        {"45", Test_BufferConeOrientation},
        {"46", Test_BufferConeOutsideVolume},
        {"101", Test_BufferMinimumDistanceManual},
        {"102", Test_BufferMaximumDistanceManual},
        {"103", Test_BufferPositionManual},
        {"104", Test_BufferVelocityManual},
    });
    // Vector skews expect scene3d::kNotEqual as their message and the limit and play faults give
    // none; play_fail=1 refuses the first Play, which fails an automatic and a manual case alike.
    const Verdict aimed[] = {
        {"42", Test_BufferPosition, "vector_skewed=buffer_position", nullptr, TPR_FAIL, scene3d::kNotEqual},
        {"43", Test_BufferVelocity, "vector_skewed=buffer_velocity", nullptr, TPR_FAIL, scene3d::kNotEqual},
        {"44", Test_BufferConeAngles, "cone_angle_limit=180", nullptr, TPR_FAIL, nullptr},
        {"45", Test_BufferConeOrientation, "vector_skewed=cone_orientation", nullptr, TPR_FAIL, scene3d::kNotEqual},
        {"46", Test_BufferConeOutsideVolume, "cone_volume_limit=-3000", nullptr, TPR_FAIL, nullptr},
        {"42", Test_BufferPosition, "play_fail=1", nullptr, TPR_FAIL, nullptr},
        {"101", Test_BufferMinimumDistanceManual, "play_fail=1", nullptr, TPR_FAIL, nullptr},
        // Faults aimed elsewhere leave a case alone.
        {"42", Test_BufferPosition, "vector_skewed=listener_position", nullptr, TPR_PASS, nullptr},
        {"44", Test_BufferConeAngles, "cone_volume_limit=-3000", nullptr, TPR_PASS, nullptr},
    };
    rows.insert(rows.end(), std::begin(aimed), std::end(aimed));
    return rows;
}

class Buffer3DVerdict : public testing::TestWithParam<Verdict> {};

TEST_P(Buffer3DVerdict, ReachesItsVerdictWithItsMessage) {
    const Verdict& v = GetParam();
    // The operator agrees; only the device can fail a manual case here.
    CaseRun run = RunAnswering(IDYES, v.entry, v.fault, v.devices, kSeed);
    // ExpectVerdict compares the run's result and message with the row; the stop-at-failure check
    // that follows is left out only for hw_create_fails.
    scene3d::ExpectVerdict(run, v);
    // The format search goes on through the table after a refusal; everything else stops.
    if (v.fault == nullptr || std::string(v.fault) != "hw_create_fails") families::ExpectReleasedAndStoppedAtFailure(run);
}

// scene3d::VerdictName is the gtest name generator, giving each instance a name built from its
// row.
INSTANTIATE_TEST_SUITE_P(Catalogue, Buffer3DVerdict, testing::ValuesIn(Verdicts()), scene3d::VerdictName());

// ---- What the automatic workers do, in order and at their pace ----

struct Pacing {
    const char* name;
    // The automatic case's entry, run on the reference device with no fault and the shared seed.
    DWORD (*entry)();
    // Setter and getter names as they appear in the filtered call list; each round expects set,
    // then get, then one kStep pause.
    const char* set;
    const char* get;
    // Rounds in the loop: 20 for position and velocity, 10 for each cone case.
    int steps;
    bool layout;  // the listener and the source placed first
};

// gtest prints a parameter this way when a test fails, so only the row name appears.
void PrintTo(const Pacing& p, std::ostream* os) { *os << p.name; }

// Only Position has no layout: its listener alone is placed, at the origin, before the loop.
const Pacing kPacings[] = {
    {"Position", Test_BufferPosition, "IKavra3DBuffer::SetPosition", "IKavra3DBuffer::GetPosition", 20, false},
    {"Velocity", Test_BufferVelocity, "IKavra3DBuffer::SetVelocity", "IKavra3DBuffer::GetVelocity", 20, true},
    {"ConeAngles", Test_BufferConeAngles, "IKavra3DBuffer::SetConeAngles", "IKavra3DBuffer::GetConeAngles", 10, true},
    {"ConeOrientation", Test_BufferConeOrientation, "IKavra3DBuffer::SetConeOrientation",
     "IKavra3DBuffer::GetConeOrientation", 10, true},
    {"ConeOutsideVolume", Test_BufferConeOutsideVolume, "IKavra3DBuffer::SetConeOutsideVolume",
     "IKavra3DBuffer::GetConeOutsideVolume", 10, true},
};

class Buffer3DPacing : public testing::TestWithParam<Pacing> {};

TEST_P(Buffer3DPacing, SetsAndReadsBackAtItsPaceWhileTheToneLoops) {
    const Pacing& p = GetParam();
    // No fault and no devices; the run has to pass before its calls are compared.
    CaseRun run = RunCase(p.entry, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS}) << Joined(run.log);
    // The expected entries carry no argument lists, so scene3d::Calls must reduce each line
    // matching these prefixes to its bare call name.
    const std::vector<std::string> calls = scene3d::Calls(
        run, {"IKavraBuffer::Play(", "IKavra3DListener::Set", "IKavra3DBuffer::", "Sleep(", "IKavraBuffer::Stop("});
    std::vector<std::string> expected = {"IKavraBuffer::Play"};
    // With layout the source is placed as well, and the IKavra3DBuffer:: prefix catches its
    // SetPosition ahead of the loop.
    if (p.layout) {
        expected.insert(expected.end(), {"IKavra3DListener::SetPosition", "IKavra3DBuffer::SetPosition"});
    } else {
        expected.push_back("IKavra3DListener::SetPosition");  // the listener at the origin
    }
    // Repeated lays the three-entry round down p.steps times: for Position, 20 × 3 = 60 entries
    // between the listener and Stop.
    for (const std::string& line : Repeated({p.set, p.get, kStep}, p.steps)) expected.push_back(line);
    expected.push_back("IKavraBuffer::Stop");
    // Exact equality pins the whole order: Play first, each setter read back before its pause,
    // Stop last.
    EXPECT_EQ(calls, expected);
}

INSTANTIATE_TEST_SUITE_P(Workers, Buffer3DPacing, testing::ValuesIn(kPacings), families::RowName());

TEST(Buffer3DValues, ThePositionCaseKeepsTheListenerAtTheOriginAndStepsTheSource) {
    CaseRun run = RunCase(Test_BufferPosition, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    // A fresh Draws on the same seed replays the module's draws, so the test can rebuild the
    // values the case used.
    Draws draws{kSeed};
    // The first three draws form the source's centre; the first move sits at centre minus 10 and
    // the twentieth at centre plus 9, so a centre x of 500 runs from 490 to 509.
    const float x = draws.Next(0xffff), y = draws.Next(0xffff), z = draws.Next(0xffff);
    // The listener is placed exactly once, at the origin and applied immediately.
    EXPECT_EQ(run.Matching("IKavra3DListener::SetPosition("),
              std::vector<std::string>{"IKavra3DListener::SetPosition(0, 0, 0, immediate)"});
    const auto moves = run.Matching("IKavra3DBuffer::SetPosition(");
    ASSERT_EQ(moves.size(), 20u);
    EXPECT_EQ(moves.front(), "IKavra3DBuffer::SetPosition(" + scene3d::Vector3(x - 10, y - 10, z - 10));
    EXPECT_EQ(moves.back(), "IKavra3DBuffer::SetPosition(" + scene3d::Vector3(x + 9, y + 9, z + 9));
}

TEST(Buffer3DValues, OutsideVolumesAreDrawnBelowZero) {
    CaseRun run = RunCase(Test_BufferConeOutsideVolume, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    Draws draws{kSeed};
    // The first three draws go before the volumes, so they are skipped here to keep Draws in step
    // with the module.
    for (int i = 0; i < 3; ++i) draws.Next(0xffff);
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        // Each volume is the draw minus 10000; a draw of 2500 gives -7500.
        const long d = static_cast<long>(draws.Next(10000));
        expected.push_back("IKavra3DBuffer::SetConeOutsideVolume(" + std::to_string(d - 10000) + ", immediate)");
    }
    EXPECT_EQ(run.Matching("IKavra3DBuffer::SetConeOutsideVolume("), expected);
}

TEST(Buffer3DValues, ConeAnglesAreTheSeedsDrawsWithTheSmallerInside) {
    CaseRun run = RunCase(Test_BufferConeAngles, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS}) << Joined(run.log);
    Draws draws{kSeed};
    for (int i = 0; i < 3; ++i) draws.Next(0xffff);
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        // Two draws per step, the smaller becoming the inside angle: draws of 200 and 10 give
        // "(10, 200, immediate)".
        const DWORD a = draws.Next(360), b = draws.Next(360);
        expected.push_back("IKavra3DBuffer::SetConeAngles(" + std::to_string(std::min(a, b)) + ", " +
                           std::to_string(std::max(a, b)) + ", immediate)");
    }
    EXPECT_EQ(run.Matching("IKavra3DBuffer::SetConeAngles("), expected);
}

// The module's generator never draws the same angle twice in a row (consecutive values
// differ in their low three bits, and 8 divides 360), so equal draws are pinned here.
struct AnglePair {
    const char* name;
    // a and b are the angles passed in; inside and outside are what OrderConeAngles must write
    // back.
    DWORD a, b, inside, outside;
};

void PrintTo(const AnglePair& p, std::ostream* os) { *os << p.name; }

// Equal angles come out one apart, the outside one above the inside: 0 and 0 give 0 and 1, 359 and
// 359 give 359 and 360.
const AnglePair kAnglePairs[] = {
    {"Rising", 10, 200, 10, 200},
    {"Falling", 200, 10, 10, 200},
    {"EqualZero", 0, 0, 0, 1},
    {"EqualTop", 359, 359, 359, 360},
};

class ConeAngleOrder : public testing::TestWithParam<AnglePair> {};

TEST_P(ConeAngleOrder, InsideIsAlwaysBelowOutside) {
    const AnglePair& p = GetParam();
    // 999 is none of the expected values, so an output left unwritten fails its check.
    DWORD inside = 999, outside = 999;
    OrderConeAngles(p.a, p.b, &inside, &outside);
    EXPECT_EQ(inside, p.inside);
    EXPECT_EQ(outside, p.outside);
}

INSTANTIATE_TEST_SUITE_P(Buffer3D, ConeAngleOrder, testing::ValuesIn(kAnglePairs), families::RowName());

// ---- The manual cases and the operator ----

struct Manual {
    const char* name;
    DWORD (*entry)();
    // IDYES or IDNO, given to every question the case asks.
    int answer;
    DWORD result;
    std::vector<std::string> prompts;  // every box shown, in order
    int notAsPlanned;                  // how often the operator's No was logged
    int steps;                         // 200 ms pauses
};

void PrintTo(const Manual& m, std::ostream* os) { *os << m.name; }

// What the minimum distance case shows for each of its four distances.
const std::vector<std::string> kMinimumDistancePrompts = {
    "We'll now move the buffer from flMinDistance/2 to flMinDistance. No change should be heard.",
    "We'll now move the buffer from flMinDistance to flMinDistance * 2. Sound volume should be cut in half.",
    "We'll now move the buffer from flMinDistance to flMinDistance * 4. Sound volume should be cut in half.",
    "We'll now move the buffer from flMinDistance to flMinDistance * 4.Sound volume should be cut in half.",
    kQuestion,
};
// The maximum distance case's two legs, then the question.
const std::vector<std::string> kMaximumDistancePrompts = {
    "We'll now move the buffer from 0 to flMaxDistance. Sound volume should decrease.",
    "We'll now move the buffer from flMaxDistance to flMaxDistance * 2. Sound volume should not change",
    kQuestion,
};

// `axisFirst`: the axis letter comes before the two ranges in `format`.
std::vector<std::string> AxisPrompts(const char* format, double range, bool axisFirst) {
    std::vector<std::string> prompts;
    // One prompt per axis in X, Y, Z order, then the question: four texts for each call.
    for (char axis : {'X', 'Y', 'Z'}) {
        char text[256];
        // snprintf takes its arguments in the format's order, so the axis letter must sit where %c
        // is: first for velocity, last for position.
        if (axisFirst) {
            std::snprintf(text, sizeof text, format, axis, range, range);
        } else {
            std::snprintf(text, sizeof text, format, range, range, axis);
        }
        prompts.push_back(text);
    }
    prompts.push_back(kQuestion);
    return prompts;
}

// %19.9g right-aligns the range in 19 characters, so a range of 5 prints as 18 spaces and then 5;
// the expected texts keep that padding.
const char* const kPositionFormat = "We will move the 3DBuffer from -%19.9g to +%19.9g along the %c axis. Press a key";
const char* const kVelocityFormat = "We will change the velocity's %c value from -%19.9g to +%19.9g. Press a key";

// Pauses follow the legs walked: maximum distance pauses 50 times per leg, 100 for both and 50
// when a No ends it after the first. Position and velocity ask once, after all three axes, so a No
// changes neither their prompts nor their 60 pauses. Minimum distance never pauses.
const Manual kManual[] = {
    {"MinimumDistanceYes", Test_BufferMinimumDistanceManual, IDYES, TPR_PASS, Repeated(kMinimumDistancePrompts, 4), 0,
     0},
    // Every distance is tried even after the operator said No.
    {"MinimumDistanceNo", Test_BufferMinimumDistanceManual, IDNO, TPR_FAIL, Repeated(kMinimumDistancePrompts, 4), 4, 0},
    {"MaximumDistanceYes", Test_BufferMaximumDistanceManual, IDYES, TPR_PASS, Repeated(kMaximumDistancePrompts, 2), 0,
     100},
    // After a No the second distance is not tried.
    {"MaximumDistanceNo", Test_BufferMaximumDistanceManual, IDNO, TPR_FAIL, kMaximumDistancePrompts, 1, 50},
    {"PositionYes", Test_BufferPositionManual, IDYES, TPR_PASS, AxisPrompts(kPositionFormat, 5, false), 0, 60},
    {"PositionNo", Test_BufferPositionManual, IDNO, TPR_FAIL, AxisPrompts(kPositionFormat, 5, false), 1, 60},
    {"VelocityYes", Test_BufferVelocityManual, IDYES, TPR_PASS, AxisPrompts(kVelocityFormat, 100, true), 0, 60},
    {"VelocityNo", Test_BufferVelocityManual, IDNO, TPR_FAIL, AxisPrompts(kVelocityFormat, 100, true), 1, 60},
};

class Buffer3DManual : public testing::TestWithParam<Manual> {};

TEST_P(Buffer3DManual, ShowsItsPromptsAndFailsOnTheOperatorsNo) {
    const Manual& m = GetParam();
    // The same answer goes to every question; there is no fault and no device string.
    CaseRun run = RunAnswering(m.answer, m.entry, nullptr, nullptr, kSeed);
    EXPECT_EQ(run.result, m.result) << Joined(run.log);
    std::vector<std::string> texts;
    for (const auto& p : run.prompts) {
        texts.push_back(p.text);
        const bool question = p.text == kQuestion;
        EXPECT_EQ(p.style, question ? UINT{MB_YESNO} : UINT{MB_OK}) << p.text;
        // The measuring service's prompts carry its own caption; the case's boxes carry theirs.
        const bool measurePrompt =
            p.text.rfind("We'll now move the buffer from flMinDistance", 0) == 0 &&
            p.text != "We'll now move the buffer from flMinDistance to flMinDistance * 4. Sound volume should be cut in half.";
        EXPECT_EQ(p.caption, measurePrompt ? "User Verification" : kBoxCaption) << p.text;
    }
    EXPECT_EQ(texts, m.prompts);
    // std::count matches whole lines, so each No must be logged exactly as kNotAsPlanned.
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), kNotAsPlanned), m.notAsPlanned);
    // The routines log the FAIL line for each No, the case one more for the worker.
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), kFailBannerLine),
              m.notAsPlanned + (m.result == TPR_FAIL ? 1 : 0));
    // Follows checks for a No line followed by the banner.
    if (m.notAsPlanned > 0) {
        EXPECT_TRUE(run.Follows(kNotAsPlanned, kFailBannerLine));
    }
    // For MaximumDistanceNo this is 50: one leg walked.
    EXPECT_EQ(run.Count(kStep), m.steps);
    // Both release checks hold whatever the operator answered.
    families::ExpectReleasedAndStoppedAtFailure(run);
    ExpectReleased(run);
}

INSTANTIATE_TEST_SUITE_P(Operator, Buffer3DManual, testing::ValuesIn(kManual), families::RowName());

TEST(Buffer3DManualValues, TheMinimumDistanceCaseSetsEachDistanceAndMovesTheSourceToHalfOneTwoAndFourTimesIt) {
    CaseRun run = RunAnswering(IDYES, Test_BufferMinimumDistanceManual, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    // Four minimum distances, 0.01 and then three steps up by a factor of 1000; 0.01 as a float
    // prints as 0.00999999978 at nine significant digits.
    EXPECT_EQ(run.Matching("IKavra3DBuffer::SetMinDistance("),
              (std::vector<std::string>{"IKavra3DBuffer::SetMinDistance(0.00999999978, immediate)",
                                        "IKavra3DBuffer::SetMinDistance(1, immediate)",
                                        "IKavra3DBuffer::SetMinDistance(1000, immediate)",
                                        "IKavra3DBuffer::SetMinDistance(1000000, immediate)"}));
    // The logged distance uses %19.9g as well, so 1000000 is right-aligned in 19 characters.
    char passed[64];
    std::snprintf(passed, sizeof passed, "fMinDistance passed is %19.9g", 1000000.0);
    EXPECT_TRUE(run.Logged(passed));
    // Sixteen source moves, four for each distance, and one listener placement for each distance.
    EXPECT_EQ(run.Count("IKavra3DBuffer::SetPosition("), 16);
    EXPECT_EQ(run.Count("IKavra3DListener::SetPosition("), 4);
}

TEST(Buffer3DManualValues, TheMaximumDistanceCaseWalksTheSourceOutToTwiceTheDistanceInFiftySteps) {
    CaseRun run = RunAnswering(IDYES, Test_BufferMaximumDistanceManual, nullptr, nullptr, kSeed);
    ASSERT_EQ(run.result, DWORD{TPR_PASS});
    // One maximum distance per leg: 10, then 20.
    EXPECT_EQ(run.Matching("IKavra3DBuffer::SetMaxDistance("),
              (std::vector<std::string>{"IKavra3DBuffer::SetMaxDistance(10, immediate)",
                                        "IKavra3DBuffer::SetMaxDistance(20, immediate)"}));
    // On the listener first, then 50 steps for each distance.
    EXPECT_EQ(run.Count("IKavra3DBuffer::SetPosition("), 2 * 51);
    // Each leg's text is logged after a line break (the log writes it as "\r\n").
    for (const std::string text : {"We'll now move the buffer from 0 to flMaxDistance. Sound volume should decrease.",
                                   "We'll now move the buffer from flMaxDistance to flMaxDistance * 2. Sound volume "
                                   "should not change"}) {
        // Two entries per text, matching the two rounds of prompts the Yes run shows in kManual.
        EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "\r\n" + text), 2) << text;
    }
}

}  // namespace
