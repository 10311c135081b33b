// Vector operations: single-precision results of extended-precision
// arithmetic, with the argument orders the room and the gathering rely on.
#include "math/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Compute is run inside the test body, not when the table is built, so each row's call happens
// under the test that names it. Expected holds the exact floats the call must give.
struct VectorCase {
    const char* Name;
    std::function<TVector3()> Compute;
    TVector3 Expected;
};

class VectorOperation : public ::testing::TestWithParam<VectorCase> {};

TEST_P(VectorOperation, GivesTheExpectedVector)
{
    TVector3 got = GetParam().Compute();
    TVector3 want = GetParam().Expected;
    // Components are compared with EXPECT_EQ and no tolerance, so each row's expected value must
    // be exactly what single-precision rounding gives. For example, (3,0,4) has length 5 and
    // normalizes to 3/5 and 4/5, each rounded to float.
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

// All three components are exactly representable, so SubSelfIsZero expects exact zeros.
const TVector3 A{1.5f, -2, 3};

INSTANTIATE_TEST_SUITE_P(
    Table, VectorOperation,
    ::testing::Values(
        VectorCase{"NormalizeZeroStaysZero", [] { return VectorNormalize({0, 0, 0}); }, {0, 0, 0}},
        VectorCase{"Normalize304", [] { return VectorNormalize({3, 0, 4}); }, {0.6f, 0, 0.8f}},
        VectorCase{"CrossXY", [] { return VectorCross({1, 0, 0}, {0, 1, 0}); }, {0, 0, 1}},
        VectorCase{"CrossYXIsNegated", [] { return VectorCross({0, 1, 0}, {1, 0, 0}); }, {0, 0, -1}},
        VectorCase{"CrossGeneral", [] { return VectorCross({1, 2, 3}, {4, 5, 6}); }, {-3, 6, -3}},
        VectorCase{"SubOrder", [] { return VectorSub({5, 7, 9}, {1, 2, 3}); }, {4, 5, 6}},
        VectorCase{"SubSelfIsZero", [] { return VectorSub(A, A); }, {0, 0, 0}},
        VectorCase{"Add", [] { return VectorAdd({1, 2, 3}, {0.5f, -2, 10}); }, {1.5f, 0, 13}},
        VectorCase{"ScaleByHalf", [] { return VectorScale({1, 2, 3}, 0.5f); }, {0.5f, 1, 1.5f}},
        VectorCase{"FloorNormalPointsUp",
                   [] { return PlaneNormal({-20, -20, 20}, {20, -20, 20}, {20, -20, -20}); }, {0, 1, 0}},
        VectorCase{"ReversedWindingPointsDown",
                   [] { return PlaneNormal({20, -20, -20}, {20, -20, 20}, {-20, -20, 20}); }, {0, -1, 0}},
        VectorCase{"CollinearPointsGiveZero", [] { return PlaneNormal({0, 0, 0}, {1, 1, 1}, {3, 3, 3}); },
                   {0, 0, 0}},
        VectorCase{"MakeVector", [] { return MakeVector(1, -2, 0.25f); }, {1, -2, 0.25f}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(VectorLength, OfThreeFourTwelveIsThirteen)
{
    // 9 + 16 + 144 = 169, whose root 13 is exact, so the length can be compared exactly.
    EXPECT_EQ(VectorLength({3, 4, 12}), 13.0f);
}

// A NaN component makes the length NaN. The test requires the vector back unchanged in that case:
// y and z stay 2 and 3 rather than being divided by anything.
TEST(VectorNormalize, LeavesANaNVectorAsItCame)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TVector3 got = VectorNormalize({nan, 2, 3});
    EXPECT_TRUE(std::isnan(got.x));
    EXPECT_EQ(got.y, 2.0f);
    EXPECT_EQ(got.z, 3.0f);
}

TEST(VectorNormalize, DividesEachComponentOnceByTheFloatLength)
{
    // The length of (3, 3, 6) rounded to float first, then each component
    // divided by it and rounded once. Here a division differs from a multiply
    // by the float reciprocal, and dividing by the unrounded length differs
    // too: both are checked to round apart, so that neither passes.
    const long double exactLength = std::sqrt(54.0L);
    // The length of (3,3,6) is √54 ≈ 7.35, here rounded to float as the reference divides by it.
    const float length = static_cast<float>(exactLength);
    const float three = static_cast<float>(3.0L / length);
    const float six = static_cast<float>(6.0L / length);
    // These ASSERT_NE lines first prove that the three ways of computing the result really differ
    // for this input. If they rounded alike, the test would stop here rather than pass without
    // telling them apart.
    ASSERT_NE(three, static_cast<float>(3.0L * (1 / length)));
    ASSERT_NE(six, static_cast<float>(6.0L * (1 / length)));
    ASSERT_NE(three, static_cast<float>(3.0L / exactLength));
    ASSERT_NE(six, static_cast<float>(6.0L / exactLength));

    TVector3 got = VectorNormalize({3, 3, 6});
    EXPECT_EQ(got.x, three);
    EXPECT_EQ(got.y, three);
    EXPECT_EQ(got.z, six);
}

TEST(VectorAdd, ResultMayBeStoredIntoAnArgument)
{
    TVector3 a{1, 2, 3};
    // The same vector is both operands and the target. The expected (2,4,6) holds only if both
    // operands are read as they stood before the assignment.
    a = VectorAdd(a, a);
    EXPECT_EQ(a.x, 2.0f);
    EXPECT_EQ(a.y, 4.0f);
    EXPECT_EQ(a.z, 6.0f);
}

}  // namespace
