// Faces of any kind made drawable: a flat convex quad stays whole, every
// other face becomes triangles that cover it exactly, face its way and use
// only its corners; faces that cannot be drawn are refused by name.
#include "scene/face_split.h"

#include "scene/point_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using TTriangles = std::vector<std::array<int, 3>>;

TPoint P(const TVector3& v) { return ToPoint(v); }

// Twice the area of a polygon, along its normal (Newell's sum).
TPoint TwiceArea(const std::vector<TVector3>& corners)
{
    TPoint sum;
    for (size_t k = 1; k + 1 < corners.size(); ++k)
        sum = sum + Cross(P(corners[k]) - P(corners[0]), P(corners[k + 1]) - P(corners[0]));
    return sum;
}

// The face seen along the axis its normal leans on most, as (a, b) points.
struct TFlatView {
    std::vector<std::array<double, 2>> Points;

    TFlatView(const std::vector<TVector3>& corners, TPoint normal)
    {
        const double n[3] = {std::abs(normal.x), std::abs(normal.y), std::abs(normal.z)};
        const int drop = n[0] >= n[1] && n[0] >= n[2] ? 0 : n[1] >= n[2] ? 1 : 2;
        for (const TVector3& c : corners) {
            const double v[3] = {c.x, c.y, c.z};
            Points.push_back({v[(drop + 1) % 3], v[(drop + 2) % 3]});
        }
    }
};

double Orient(std::array<double, 2> a, std::array<double, 2> b, std::array<double, 2> p)
{
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
}

// How many times the outline winds round p (either way).
int Winding(const std::vector<std::array<double, 2>>& outline, std::array<double, 2> p)
{
    int winding = 0;
    for (size_t k = 0; k < outline.size(); ++k) {
        const auto a = outline[k], b = outline[(k + 1) % outline.size()];
        if (a[1] <= p[1] && b[1] > p[1] && Orient(a, b, p) > 0)
            ++winding;
        else if (a[1] > p[1] && b[1] <= p[1] && Orient(a, b, p) < 0)
            --winding;
    }
    return std::abs(winding);
}

// Every point of a grid over the face's box lies in as many triangles as
// the outline winds round it: one inside the face, none outside.
void ExpectTiling(const std::vector<TVector3>& corners, const std::vector<std::array<int, 3>>& triangles, TPoint normal)
{
    const TFlatView view(corners, normal);
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (const auto& p : view.Points)
        for (int i = 0; i < 2; ++i)
            lo[i] = std::min(lo[i], p[i]), hi[i] = std::max(hi[i], p[i]);
    constexpr int Steps = 41;
    for (int i = 0; i < Steps; ++i)
        for (int j = 0; j < Steps; ++j) {
            // Off the grid of whole and half units the outlines are drawn on.
            const std::array<double, 2> p = {lo[0] + (hi[0] - lo[0]) * (i + 0.37) / Steps,
                                             lo[1] + (hi[1] - lo[1]) * (j + 0.61) / Steps};
            int inside = 0;
            for (const auto& t : triangles) {
                const auto a = view.Points[t[0]], b = view.Points[t[1]], c = view.Points[t[2]];
                const double s1 = Orient(a, b, p), s2 = Orient(b, c, p), s3 = Orient(c, a, p);
                inside += (s1 > 0 && s2 > 0 && s3 > 0) || (s1 < 0 && s2 < 0 && s3 < 0);
            }
            EXPECT_EQ(inside, Winding(view.Points, p)) << "at " << p[0] << ", " << p[1];
        }
}

struct TSplitCase {
    std::string Name;
    std::vector<TVector3> Corners;
    TTriangles Expected;  // empty: any triangles that cover the face
};

void PrintTo(const TSplitCase& test, std::ostream* out) { *out << test.Name; }

class FaceSplits : public testing::TestWithParam<TSplitCase> {};

// The triangles of a face tile it: seen along its normal every point of the
// face lies in one triangle and no point outside in any, each faces the
// face's way, and their areas add up to the face's.
TEST_P(FaceSplits, TrianglesTileTheFaceFacingItsWay)
{
    const TSplitCase& test = GetParam();
    const TFaceSplit split = SplitFace(test.Corners);
    ASSERT_EQ(split.Problem, "");
    ASSERT_FALSE(split.IsQuad);
    if (!test.Expected.empty()) {
        EXPECT_EQ(split.Triangles, test.Expected);
    }
    EXPECT_EQ(split.Triangles.size(), test.Corners.size() - 2);
    const TPoint face = TwiceArea(test.Corners);
    const TPoint unit = Scaled(face, 1 / Length(face));
    double covered = 0;
    for (const auto& t : split.Triangles) {
        for (int k : t) {
            ASSERT_TRUE(k >= 0 && k < int(test.Corners.size()));
        }
        const TPoint twice = TwiceArea({test.Corners[t[0]], test.Corners[t[1]], test.Corners[t[2]]});
        EXPECT_GT(Dot(twice, unit), 0) << "triangle " << t[0] << " " << t[1] << " " << t[2] << " faces away";
        covered += Dot(twice, unit);
    }
    EXPECT_NEAR(covered, Length(face), 1e-9 * Length(face));
    ExpectTiling(test.Corners, split.Triangles, unit);
}

// A unit square from (0,0,0) to (1,1,0) and friends, counter-clockwise
// seen from +z.
INSTANTIATE_TEST_SUITE_P(
    Faces, FaceSplits,
    testing::Values(
        TSplitCase{"Triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}},
        // A convex polygon: a fan from its first corner.
        TSplitCase{"ConvexPentagon",
                   {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}},
                   {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
        // A quad 0.1 off flat over a side of 1: two triangles along the
        // diagonal from corner 1, as the quad would be drawn.
        TSplitCase{"QuadOffFlat", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.1f}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}},
        // The archives' Cornell box left wall, 0.02 off flat over 2.
        TSplitCase{"CornellLeftWall",
                   {{-1.01f, 0, 0.99f}, {-0.99f, 0, -1.04f}, {-1.02f, 1.99f, -1.04f}, {-1.02f, 1.99f, 0.99f}},
                   {{0, 1, 2}, {0, 2, 3}}},
        // A dent at corner 3.
        TSplitCase{"ConcaveQuad", {{0, 0, 0}, {2, 0, 0}, {0.5f, 0.5f, 0}, {0, 2, 0}}, {}},
        TSplitCase{"LShape", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, {}},
        // A comb of three teeth, every other corner a dent.
        TSplitCase{"Comb",
                   {{0, 0, 0},
                    {5, 0, 0},
                    {5, 2, 0},
                    {4, 2, 0},
                    {4, 1, 0},
                    {3, 1, 0},
                    {3, 2, 0},
                    {2, 2, 0},
                    {2, 1, 0},
                    {1, 1, 0},
                    {1, 2, 0},
                    {0, 2, 0}},
                   {}},
        // A corner on the straight line between its neighbours stays a
        // corner of the triangles.
        TSplitCase{"StraightCorner", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {0, 1, 3}}},
        // A bent hexagon, cut in its best-fit plane.
        TSplitCase{"BentHexagon", {{0, 0, 0}, {2, 0, 0.2f}, {3, 1, 0}, {2, 2, 0.2f}, {0, 2, 0}, {-1, 1, 0.2f}}, {}},
        // Seen from below: the same square running the other way.
        TSplitCase{"ClockwiseFromAbove", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0.05f}}, {{0, 1, 2}, {0, 2, 3}}}),
    [](const testing::TestParamInfo<TSplitCase>& info) { return info.param.Name; });

TEST(FaceSplit, FlatConvexQuadStaysWhole)
{
    const TFaceSplit split = SplitFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    EXPECT_EQ(split.Problem, "");
    EXPECT_TRUE(split.IsQuad);
    EXPECT_TRUE(split.Triangles.empty());
    // Off flat by less than FlatTolerance of its size: still a quad.
    EXPECT_TRUE(SplitFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 5e-5f}, {0, 1, 0}}).IsQuad);
    EXPECT_FALSE(SplitFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 5e-4f}, {0, 1, 0}}).IsQuad);
}

struct TRefusedCase {
    std::string Name;
    std::vector<TVector3> Corners;
    std::string Says;
};

void PrintTo(const TRefusedCase& test, std::ostream* out) { *out << test.Name; }

class FaceRefused : public testing::TestWithParam<TRefusedCase> {};

TEST_P(FaceRefused, SaysWhy)
{
    const TFaceSplit split = SplitFace(GetParam().Corners);
    EXPECT_NE(split.Problem.find(GetParam().Says), std::string::npos) << split.Problem;
    EXPECT_TRUE(split.Triangles.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faces, FaceRefused,
    testing::Values(
        TRefusedCase{"OnALine", {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, "the corners of this triangle lie on one line"},
        TRefusedCase{"AtOnePlace",
                     {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
                     "all corners of this face are at one place"},
        TRefusedCase{"EdgeOfNoLength",
                     {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                     "corner 2 and corner 3 of this quad are at one place"},
        TRefusedCase{"FigureEight", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, "this quad folds over itself"},
        TRefusedCase{
            "CrossingPentagon",
            {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, -1, 0}, {0, 2, 0}},
            "this face folds over itself: its edge from corner 1 to corner 2 meets its edge from corner 3 to corner 4"},
        TRefusedCase{
            "TurnsBack", {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}}, "this quad folds back on itself at corner 2"},
        TRefusedCase{
            "TouchesItself", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 0, 0}, {0, 4, 0}}, "this face folds over itself"},
        TRefusedCase{"TooSmallForFloats",
                     {{0, 0, 0}, {1e-23f, 0, 0}, {0, 1e-23f, 0}},
                     "is too small for the program's single-precision arithmetic"},
        TRefusedCase{"TooLargeForFloats",
                     {{0, 0, 0}, {1e20f, 0, 0}, {0, 1e20f, 0}},
                     "is too large for the program's single-precision arithmetic"}),
    [](const testing::TestParamInfo<TRefusedCase>& info) { return info.param.Name; });

// Without texture coordinates the picture spans the face's box in its
// plane, s along its first edge: a right triangle of legs 2 and 1 gets
// (0,0) (1,0) (0,1); a face tilted out of the axes the same.
TEST(FaceSplit, PlaneBoxCoordsSpanTheBoxAlongTheFirstEdge)
{
    const std::vector<TTexCoord> flat = PlaneBoxCoords({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(flat, (std::vector<TTexCoord>{{0, 0}, {1, 0}, {0, 1}}));
    // A triangle across the axes: corner 1 at the box's start along s,
    // corner 2 at its end, corner 3 at its top.
    const std::vector<TTexCoord> back = PlaneBoxCoords({{2, 0, 0}, {0, 0, 5}, {2, 3, 0}});
    ASSERT_EQ(back.size(), 3u);
    EXPECT_FLOAT_EQ(back[0].S, 0);
    EXPECT_FLOAT_EQ(back[1].S, 1);
    EXPECT_FLOAT_EQ(back[0].T, 0);
    EXPECT_FLOAT_EQ(back[2].T, 1);
    // An L of 2 x 2: every corner inside 0..1, the box spanned.
    const std::vector<TTexCoord> l = PlaneBoxCoords({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}});
    EXPECT_EQ(l, (std::vector<TTexCoord>{{0, 0}, {1, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0, 1}}));
}

}  // namespace
