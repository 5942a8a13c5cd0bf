// The 3D vector helpers: direction-only comparison with its tolerance and its verdict
// lines, vectors without length or with NaN, and random vectors drawn from the seed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "module/support/formats.h"
#include "module/support/random.h"
#include "module/support/space3d.h"
#include "tests/module/modulelog.h"

namespace {

// These are the verdict lines VectorIsEqual logs, one per comparison.
constexpr const char* kEqual = "The two vectors are equal in direction";
constexpr const char* kNotEqual = "The two vectors are NOT equal in direction";
constexpr const char* kNoLength = "One of the two vectors has length zero and no direction";
// This is the per-component tolerance allowed after normalising, as the OffByTheTolerance rows pin
// down.
constexpr float kEpsilon = 1.1920929e-07f;  // 2^-23
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each row holds a name, two vectors, the expected result as 1 or 0, and the lines the comparison
// must log.
struct Comparison {
    const char* name;
    TARNVECTOR a, b;
    int equal;
    std::vector<std::string> lines;
};

// gtest then prints a row by its name alone.
void PrintTo(const Comparison& c, std::ostream* os) { *os << c.name; }

// A zero vector against a nonzero one logs the no-length line before NOT equal. Two zero vectors
// count as equal with no length line. A NaN component makes the vectors unequal.
const Comparison kComparisons[] = {
    {"SameDirectionOtherLength", {1, 2, 3}, {2, 4, 6}, 1, {kEqual}},
    {"Opposite", {1, 2, 3}, {-1, -2, -3}, 0, {kNotEqual}},
    // A normalised component off by exactly the tolerance still counts as equal; twice it does not.
    {"OffByTheTolerance", {1, 0, 0}, {1, kEpsilon, 0}, 1, {kEqual}},
    {"OffByTwiceTheTolerance", {1, 0, 0}, {1, 2 * kEpsilon, 0}, 0, {kNotEqual}},
    {"OffInZOnly", {30000, 30000, 30000}, {30000, 30000, 30001}, 0, {kNotEqual}},
    {"ZeroAgainstNonZero", {0, 0, 0}, {1, 0, 0}, 0, {kNoLength, kNotEqual}},
    {"NonZeroAgainstZero", {0, 0, 5}, {0, 0, 0}, 0, {kNoLength, kNotEqual}},
    {"BothZero", {0, 0, 0}, {0, 0, 0}, 1, {kEqual}},
    {"NaNRead", {1, 2, 3}, {kNaN, 2, 3}, 0, {kNotEqual}},
};

class VectorComparison : public testing::TestWithParam<Comparison> {};

TEST_P(VectorComparison, ComparesDirectionOnlyAndLogsItsVerdict) {
    const Comparison& c = GetParam();
    ModuleLog log;
    EXPECT_EQ(VectorIsEqual(c.a, c.b), c.equal);
    EXPECT_EQ(log.Take(), c.lines);
}

// Each row's name becomes its test name, so names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Space3D, VectorComparison, testing::ValuesIn(kComparisons),
                         [](const testing::TestParamInfo<Comparison>& info) { return info.param.name; });

TEST(Space3D, NormalisingGivesUnitLengthAndLeavesTheZeroVectorAlone) {
    // {3, 0, 4} has length 5, so it normalises to {0.6, 0, 0.8}.
    const TARNVECTOR unit = VectorNormalize({3, 0, 4});
    EXPECT_FLOAT_EQ(unit.x, 0.6f);
    EXPECT_FLOAT_EQ(unit.y, 0.0f);
    EXPECT_FLOAT_EQ(unit.z, 0.8f);
    const TARNVECTOR zero = VectorNormalize({0, 0, 0});
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    // 1 + 0.6 * 10 = 7 and 3 + 0.8 * 10 = 11.
    const TARNVECTOR moved = VectorAdd({1, 2, 3}, VectorMultiply(unit, 10));
    EXPECT_FLOAT_EQ(moved.x, 7.0f);
    EXPECT_FLOAT_EQ(moved.y, 2.0f);
    EXPECT_FLOAT_EQ(moved.z, 11.0f);
}

// Each VectorGetRandom call draws x, then y, then z from g_dwSeed, so each component is a whole
// number below 65535. After three vectors the global seed must equal the local one, nine steps on.
TEST(Space3D, RandomVectorsAreWholeNumbersDrawnFromTheSeedInTheOrderXYZ) {
    g_dwSeed = 0;
    // The module's generator written out: next = seed * 214013 + 2531011, value = next % 65535.
    DWORD seed = 0;
    auto draw = [&seed] {
        seed = seed * 214013u + 2531011u;
        return static_cast<float>(seed % 0xffffu);
    };
    for (int i = 0; i < 3; ++i) {
        const float x = draw(), y = draw(), z = draw();
        const TARNVECTOR v = VectorGetRandom();
        EXPECT_EQ(v.x, x);
        EXPECT_EQ(v.y, y);
        EXPECT_EQ(v.z, z);
    }
    EXPECT_EQ(g_dwSeed, seed);
}

// Without a device object, CreateTKavra3DListener returns E_FAIL and both out pointers stay null.
TEST(Space3D, NoListenerWithoutADeviceObject) {
    ItKavraBuffer* primary = nullptr;
    ItKavra3DListener* listener = nullptr;
    EXPECT_EQ(CreateTKavra3DListener(nullptr, &primary, &listener), E_FAIL);
    EXPECT_EQ(primary, nullptr);
    EXPECT_EQ(listener, nullptr);
}

}  // namespace
