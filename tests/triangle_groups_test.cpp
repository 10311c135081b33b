// Triangles gathered back into quads and lamps: exactly the pairs that were
// one flat convex quad come back as it, drawn as the same two triangles;
// a lamp's triangles come back as the one convex polygon they cover, and
// as single triangles where they cover none.
#include "scene/triangle_groups.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TTriangleCorner C(float x, float y, float z, TTexCoord surface = {}) { return {{x, y, z}, surface, {}}; }

bool Same(const TVector3& a, const TVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The unit square on the floor, counter-clockwise seen from above, and the
// corners it is cut at.
const TTriangleCorner A = C(0, 0, 0, {0, 0}), B = C(1, 0, 0, {1, 0}), Cc = C(1, 0, -1, {1, 1}), D = C(0, 0, -1, {0, 1});

struct TGatherCase {
    std::string Name;
    std::vector<TCornerTriangle> Triangles;
    std::vector<std::vector<TVector3>> Faces;  // corners of each face, in order
};

void PrintTo(const TGatherCase& test, std::ostream* out) { *out << test.Name; }

class Gathering : public testing::TestWithParam<TGatherCase> {};

TEST_P(Gathering, GivesTheFacesTheTrianglesWere)
{
    const std::vector<TGatheredFace> faces = GatherQuads(GetParam().Triangles);
    ASSERT_EQ(faces.size(), GetParam().Faces.size());
    for (size_t f = 0; f < faces.size(); ++f) {
        const auto& expected = GetParam().Faces[f];
        ASSERT_EQ(size_t(faces[f].CornerCount), expected.size()) << "face " << f;
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_TRUE(Same(faces[f].Corners[k].Position, expected[k])) << "face " << f << " corner " << k;
    }
}

TTriangleCorner Moved(TTriangleCorner c, TTexCoord surface)
{
    c.Surface = surface;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gathering,
    testing::Values(
        // The split (0,1,2) (0,2,3) comes back as the quad, corner for corner.
        TGatherCase{"QuadSplitFromItsFirstCorner",
                    {{A, B, Cc}, {A, Cc, D}},
                    {{A.Position, B.Position, Cc.Position, D.Position}}},
        // Cut along the other diagonal: the quad starts where its shared
        // edge ends in the first triangle, so it draws as the same two.
        TGatherCase{
            "QuadSplitTheOtherWay", {{A, B, D}, {B, Cc, D}}, {{D.Position, A.Position, B.Position, Cc.Position}}},
        // The second triangle listed from another corner: the same quad.
        TGatherCase{
            "SecondTriangleTurned", {{A, B, Cc}, {Cc, D, A}}, {{A.Position, B.Position, Cc.Position, D.Position}}},
        // A seam of the picture along the diagonal: two triangles.
        TGatherCase{"PictureSeamOnTheDiagonal",
                    {{A, B, Cc}, {A, Moved(Cc, {5, 5}), D}},
                    {{A.Position, B.Position, Cc.Position}, {A.Position, Cc.Position, D.Position}}},
        // Folded along the diagonal: not flat, two triangles.
        TGatherCase{"FoldedPair",
                    {{A, B, Cc}, {A, Cc, C(0, 1, -1)}},
                    {{A.Position, B.Position, Cc.Position}, {A.Position, Cc.Position, {0, 1, -1}}}},
        // Making a dent: not convex, two triangles.
        TGatherCase{"ConcavePair",
                    {{A, B, Cc}, {A, Cc, C(0.9f, 0, -0.5f)}},
                    {{A.Position, B.Position, Cc.Position}, {A.Position, Cc.Position, {0.9f, 0, -0.5f}}}},
        // Only neighbours in the list pair up.
        TGatherCase{"PairsApartStayTriangles",
                    {{A, B, Cc}, {C(5, 0, 0), C(6, 0, 0), C(6, 0, -1)}, {A, Cc, D}},
                    {{A.Position, B.Position, Cc.Position},
                     {{5, 0, 0}, {6, 0, 0}, {6, 0, -1}},
                     {A.Position, Cc.Position, D.Position}}}),
    [](const testing::TestParamInfo<TGatherCase>& info) { return info.param.Name; });

struct TLampCase {
    std::string Name;
    std::vector<TPositionTriangle> Triangles;
    std::vector<size_t> Corners;  // corner counts of the lamps, in order
};

void PrintTo(const TLampCase& test, std::ostream* out) { *out << test.Name; }

class LampGathering : public testing::TestWithParam<TLampCase> {};

TEST_P(LampGathering, MakesConvexLampsWhereTheTrianglesCoverOne)
{
    std::vector<size_t> corners;
    for (const auto& lamp : LampOutlines(GetParam().Triangles))
        corners.push_back(lamp.size());
    EXPECT_EQ(corners, GetParam().Corners);
}

TPositionTriangle T(TVector3 a, TVector3 b, TVector3 c) { return {a, b, c}; }

std::vector<TPositionTriangle> HexagonAroundItsMiddle()
{
    std::vector<TPositionTriangle> fan;
    for (int k = 0; k < 6; ++k) {
        auto at = [](int i) {
            const double a = i * M_PI / 3;
            return TVector3{float(std::cos(a)), 0, float(-std::sin(a))};
        };
        fan.push_back(T({0, 0, 0}, at(k), at((k + 1) % 6)));
    }
    return fan;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LampGathering,
    testing::Values(
        TLampCase{"Square", {T({0, 0, 0}, {1, 0, 0}, {1, 0, -1}), T({0, 0, 0}, {1, 0, -1}, {0, 0, -1})}, {4}},
        // Its middle is no corner of the outline.
        TLampCase{"HexagonAroundItsMiddle", HexagonAroundItsMiddle(), {6}},
        // A corner on a straight edge is left out of the outline.
        TLampCase{"SquareWithACornerOnAnEdge",
                  {T({0, 0, 0}, {0.5f, 0, 0}, {0, 0, -1}), T({0.5f, 0, 0}, {1, 0, 0}, {1, 0, -1}),
                   T({0.5f, 0, 0}, {1, 0, -1}, {0, 0, -1})},
                  {4}},
        // An L covers no convex polygon: a lamp a triangle.
        TLampCase{"LShape",
                  {T({0, 0, 0}, {2, 0, 0}, {2, 0, -1}), T({0, 0, 0}, {2, 0, -1}, {1, 0, -1}),
                   T({0, 0, 0}, {1, 0, -1}, {1, 0, -2}), T({0, 0, 0}, {1, 0, -2}, {0, 0, -2})},
                  {3, 3, 3, 3}},
        // Two squares apart: a lamp each.
        TLampCase{"TwoSquares",
                  {T({0, 0, 0}, {1, 0, 0}, {1, 0, -1}), T({5, 0, 0}, {6, 0, 0}, {6, 0, -1}),
                   T({0, 0, 0}, {1, 0, -1}, {0, 0, -1}), T({5, 0, 0}, {6, 0, -1}, {5, 0, -1})},
                  {4, 4}},
        // Bent along its diagonal: no flat polygon.
        TLampCase{"BentSquare", {T({0, 0, 0}, {1, 0, 0}, {1, 0, -1}), T({0, 0, 0}, {1, 0, -1}, {0, 1, -1})}, {3, 3}},
        // Two layers of one square: they overlap.
        TLampCase{
            "DoubledTriangle", {T({0, 0, 0}, {1, 0, 0}, {1, 0, -1}), T({0, 0, 0}, {1, 0, 0}, {1, 0, -1})}, {3, 3}}),
    [](const testing::TestParamInfo<TLampCase>& info) { return info.param.Name; });

// The outline runs from the first border edge of the first triangle, in
// its winding: a fan (0,k,k+1) over a polygon gives the polygon's corners
// in order, as the program's glTF export writes a lamp.
TEST(LampGathering, FanGivesThePolygonCornerForCorner)
{
    const TVector3 p[] = {{0, 0, 0}, {2, 0, 0}, {3, 0, -1}, {1, 0, -2}, {-1, 0, -1}};
    const auto lamps = LampOutlines({T(p[0], p[1], p[2]), T(p[0], p[2], p[3]), T(p[0], p[3], p[4])});
    ASSERT_EQ(lamps.size(), 1u);
    ASSERT_EQ(lamps[0].size(), 5u);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_TRUE(Same(lamps[0][k], p[k])) << k;
}

}  // namespace
