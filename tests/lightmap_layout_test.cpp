// The lightmaps' layout: which kind a room gets, where an atlas puts its
// charts, which texels gather light and where their probes stand, and the
// padding around the charts.
#include "scene/lightmap_layout.h"

#include "scene/room.h"
#include "scene/split_room.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

TRoomFace Face(std::vector<TVector3> corners)
{
    TRoomFace face;
    face.CornerCount = static_cast<int>(corners.size());
    std::copy(corners.begin(), corners.end(), face.Corners);
    face.Normal = PlaneNormal(corners[0], corners[1], corners[2]);
    return face;
}

// The faces of a plan, placed where LoadRoom places them.
std::vector<TRoomFace> FacesOf(const TRoomPlan& plan)
{
    std::vector<TRoomFace> faces;
    for (const TFacePlan& face : plan.Faces)
        faces.push_back(Face({face.Corners.begin(), face.Corners.begin() + face.CornerCount}));
    return faces;
}

// Every quad of the built-in room cut along its diagonal (0, 2).
std::vector<TRoomFace> BoxAsTriangles()
{
    std::vector<TRoomFace> faces;
    for (const TRoomFace& quad : FacesOf(BuiltInRoomPlan())) {
        faces.push_back(Face({quad.Corners[0], quad.Corners[1], quad.Corners[2]}));
        faces.push_back(Face({quad.Corners[0], quad.Corners[2], quad.Corners[3]}));
    }
    return faces;
}

double DistanceToPlane(const TRoomFace& face, const TVector3& p)
{
    const TVector3 d = VectorSub(p, face.Corners[0]);
    return std::abs(double(face.Normal.x) * d.x + double(face.Normal.y) * d.y + double(face.Normal.z) * d.z);
}

// Whether p (on the face's plane) lies within the face, `slack` units out.
bool WithinFace(const TRoomFace& face, const TVector3& p, double slack)
{
    for (int k = 0; k < face.CornerCount; ++k) {
        const TVector3 edge = VectorSub(face.Corners[(k + 1) % face.CornerCount], face.Corners[k]);
        const TVector3 inward = VectorNormalize(VectorCross(face.Normal, edge));
        const TVector3 d = VectorSub(p, face.Corners[k]);
        if (double(inward.x) * d.x + double(inward.y) * d.y + double(inward.z) * d.z < -slack)
            return false;
    }
    return true;
}

TEST(LightmapLayout, ARoomOfQuadsKeepsALightmapAQuad)
{
    std::vector<TRoomFace> faces = FacesOf(BuiltInRoomPlan());
    const TLightmapLayout layout = LayOutLightmaps(faces, {}, 32, 32, false);
    EXPECT_EQ(layout.Kind, TLayoutKind::LightmapPerQuad);
    EXPECT_TRUE(layout.Pages.empty());
    for (size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(faces[i].Lightmap, static_cast<int>(i));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(faces[i].LightmapCoords[k], QuadCornerCoords[static_cast<size_t>(k)]);
    }
}

struct KindCase {
    const char* Name;
    bool Triangle;
    float Density;
    bool FileLayout;
    size_t Quads;
};

class LayoutKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(LayoutKind, AnAtlasWhenAskedOrWhenQuadsAloneCannotDo)
{
    const KindCase& c = GetParam();
    std::vector<TRoomFace> faces(c.Quads, Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    if (c.Triangle)
        faces.push_back(Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    TLayoutOptions options;
    options.TexelsPerUnit = c.Density;
    EXPECT_TRUE(NeedsAtlas(faces, options, c.FileLayout));
}

INSTANTIATE_TEST_SUITE_P(Rooms, LayoutKind,
                         ::testing::Values(KindCase{"ATriangle", true, 0, false, 3},
                                           KindCase{"ADensityAskedFor", false, 2, false, 3},
                                           KindCase{"TheFilesOwnLayout", false, 0, true, 3},
                                           KindCase{"MoreQuadsThanLightFiles", false, 0, false, MaxRoomQuads + 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LightmapLayout, TheBoxAsTrianglesGetsAChartAWallOfItsOwnSize)
{
    // 32 texels a side for the 40-unit walls: the two triangles of each wall
    // share a plane and an edge, so each wall is one chart of 32 x 32
    // texels, all of them gathering, each probe at its texel's centre.
    std::vector<TRoomFace> faces = BoxAsTriangles();
    TLayoutOptions options;
    options.TexelsPerUnit = 0.8f;
    const TLightmapLayout layout = LayOutLightmaps(faces, options, 32, 32, false);
    ASSERT_EQ(layout.Kind, TLayoutKind::Atlas);
    ASSERT_EQ(layout.Pages.size(), 1u);
    std::vector<int> texelsOfFace(faces.size(), 0);
    for (const TAtlasTexel& texel : layout.Pages[0].Texels)
        ++texelsOfFace[static_cast<size_t>(texel.Face)];
    for (int wall = 0; wall < 6; ++wall)
        EXPECT_EQ(texelsOfFace[2 * wall] + texelsOfFace[2 * wall + 1], 32 * 32) << "wall " << wall;
    // Both triangles of a wall on one page, their shared corners at one place.
    for (int wall = 0; wall < 6; ++wall) {
        const TRoomFace& a = faces[static_cast<size_t>(2 * wall)];
        const TRoomFace& b = faces[static_cast<size_t>(2 * wall + 1)];
        EXPECT_EQ(a.Lightmap, b.Lightmap);
        EXPECT_EQ(a.LightmapCoords[0], b.LightmapCoords[0]);
        EXPECT_EQ(a.LightmapCoords[2], b.LightmapCoords[1]);
    }
}

TEST(LightmapLayout, ProbesStandOnTheirFacesAndChartsKeepTheirPaddingApart)
{
    // Blocks at an angle and walls split 3 x 3: texels that faces only
    // touch at every edge of every chart.
    std::vector<TRoomFace> faces = FacesOf(SplitBuiltInRoomPlan(3, 1));
    faces.push_back(Face({{-5, -20, 5}, {0, -10, 5}, {-9, -3, 5}}));  // a lone triangle
    TLayoutOptions options;
    options.TexelsPerUnit = 0.9f;
    options.AtlasSize = 64;
    const TLightmapLayout layout = LayOutLightmaps(faces, options, 8, 8, false);
    ASSERT_GT(layout.Pages.size(), 1u) << "the charts should fill more than one page of 64";
    for (size_t p = 0; p < layout.Pages.size(); ++p) {
        const TAtlasPage& page = layout.Pages[p];
        EXPECT_TRUE(page.Width <= 64 && (page.Width & (page.Width - 1)) == 0) << page.Width;
        EXPECT_TRUE(page.Height <= 64 && (page.Height & (page.Height - 1)) == 0) << page.Height;
        // The plane of the face each texel gathers for, per texel.
        std::vector<int> owner(static_cast<size_t>(page.Width) * page.Height, -1);
        for (const TAtlasTexel& t : page.Texels) {
            const TRoomFace& face = faces[static_cast<size_t>(t.Face)];
            ASSERT_EQ(face.Lightmap, static_cast<int>(p));
            EXPECT_LT(DistanceToPlane(face, t.Point), 1e-4) << "texel " << t.Column << "," << t.Row;
            EXPECT_TRUE(WithinFace(face, t.Point, 1e-4)) << "texel " << t.Column << "," << t.Row;
            owner[static_cast<size_t>(t.Row) * page.Width + t.Column] = t.Face;
        }
        // Texels of faces of other planes are more than twice the padding apart.
        for (const TAtlasTexel& t : page.Texels)
            for (int dy = -2 * PaddingTexels; dy <= 2 * PaddingTexels; ++dy)
                for (int dx = -2 * PaddingTexels; dx <= 2 * PaddingTexels; ++dx) {
                    const int x = t.Column + dx, y = t.Row + dy;
                    if (x < 0 || y < 0 || x >= page.Width || y >= page.Height)
                        continue;
                    const int other = owner[static_cast<size_t>(y) * page.Width + x];
                    if (other < 0)
                        continue;
                    const TRoomFace& a = faces[static_cast<size_t>(t.Face)];
                    const TRoomFace& b = faces[static_cast<size_t>(other)];
                    EXPECT_TRUE(DistanceToPlane(a, b.Corners[0]) < 1e-3 && VectorLength(VectorSub(a.Normal, b.Normal)) < 1e-3)
                        << "faces " << t.Face << " and " << other << " of other planes side by side";
                }
        // Every texel next to one that gathers is filled: two rings round.
        std::vector<bool> filled(owner.size());
        for (size_t i = 0; i < owner.size(); ++i)
            filled[i] = owner[i] >= 0;
        for (const TPaddingTexel& pad : page.Padding)
            filled[static_cast<size_t>(pad.Row) * page.Width + pad.Column] = true;
        for (const TAtlasTexel& t : page.Texels)
            for (int dy = -PaddingTexels; dy <= PaddingTexels; ++dy)
                for (int dx = -PaddingTexels; dx <= PaddingTexels; ++dx) {
                    const int x = t.Column + dx, y = t.Row + dy;
                    if (x >= 0 && y >= 0 && x < page.Width && y < page.Height) {
                        EXPECT_TRUE(filled[static_cast<size_t>(y) * page.Width + x]) << x << "," << y;
                    }
                }
    }
}

TEST(LightmapLayout, AChartLargerThanAPageIsDrawnCoarserWithANotice)
{
    std::vector<TRoomFace> faces = {Face({{0, 0, 0}, {100, 0, 0}, {100, 0, -10}})};
    TLayoutOptions options;
    options.TexelsPerUnit = 4;  // 400 texels along, more than a page of 64
    options.AtlasSize = 64;
    const TLightmapLayout layout = LayOutLightmaps(faces, options, 8, 8, false);
    ASSERT_EQ(layout.Pages.size(), 1u);
    EXPECT_LE(layout.Pages[0].Width, 64);
    ASSERT_EQ(layout.Notices.size(), 1u);
    EXPECT_NE(layout.Notices[0].find("larger than a page of 64 texels"), std::string::npos) << layout.Notices[0];
}

struct BadOptionsCase {
    const char* Name;
    float Density;
    int AtlasSize;
};

class LayoutOptionsRefused : public ::testing::TestWithParam<BadOptionsCase> {};

TEST_P(LayoutOptionsRefused, WithAReason)
{
    std::vector<TRoomFace> faces = BoxAsTriangles();
    TLayoutOptions options;
    options.TexelsPerUnit = GetParam().Density;
    options.AtlasSize = GetParam().AtlasSize;
    EXPECT_THROW(LayOutLightmaps(faces, options, 8, 8, false), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Options, LayoutOptionsRefused,
                         ::testing::Values(BadOptionsCase{"PageOfZero", 1, 0},
                                           BadOptionsCase{"PageNotAPowerOfTwo", 1, 1000},
                                           BadOptionsCase{"PageTooLarge", 1, 32768},
                                           BadOptionsCase{"NegativeDensity", -1, 1024},
                                           BadOptionsCase{"DensityNotANumber", NAN, 1024},
                                           BadOptionsCase{"HugeDensity", 1e6f, 1024}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LightmapLayout, TheFilesOwnCoordinatesStayAndPlaceTheProbes)
{
    // A triangle over the lower left half of the page's square: the texels
    // under it gather, each probe where the coordinates put its centre.
    std::vector<TRoomFace> faces = {Face({{0, 0, 0}, {8, 0, 0}, {0, 8, 0}})};
    faces[0].LightmapCoords[0] = {0, 0};
    faces[0].LightmapCoords[1] = {1, 0};
    faces[0].LightmapCoords[2] = {0, 1};
    TLayoutOptions options;
    options.TexelsPerUnit = 2;  // an area of 32: a page of 16
    const TLightmapLayout layout = LayOutLightmaps(faces, options, 8, 8, true);
    ASSERT_EQ(layout.Pages.size(), 1u);
    ASSERT_EQ(layout.Pages[0].Width, 16);
    EXPECT_EQ(faces[0].LightmapCoords[1], (TTexCoord{1, 0}));
    // Texels up to the hypotenuse x + y = 16 (texels past it only meet it
    // at a corner), their centres in it or on it.
    for (const TAtlasTexel& t : layout.Pages[0].Texels) {
        ASSERT_LT(t.Column + t.Row, 16) << "a texel the triangle does not touch";
        EXPECT_NEAR(t.Point.x, (t.Column + 0.5) / 2, 1e-5);
        EXPECT_NEAR(t.Point.y, (t.Row + 0.5) / 2, 1e-5);
    }
    EXPECT_EQ(layout.Pages[0].Texels.size(), 16u * 17 / 2);
}

TEST(LightmapLayout, PaddingTakesTheMeanOfItsNeighbours)
{
    TLightmapLayout layout;
    layout.Kind = TLayoutKind::Atlas;
    TAtlasPage& page = layout.Pages.emplace_back();
    page.Width = 4;
    page.Height = 1;
    page.Padding.push_back({2, 0, 2, {0, 1}});
    page.Padding.push_back({3, 0, 1, {2}});
    std::vector<uint8_t> pixels = {10, 20, 30, 255, 11, 40, 31, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    FillPadding(layout, {pixels.data()});
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 8, pixels.end()),
              (std::vector<uint8_t>{11, 30, 31, 255, 11, 30, 31, 255}));
}

TEST(LightmapLayout, AShrunkAtlasGathersOnPagesAQuarterTheSize)
{
    std::vector<TRoomFace> faces = BoxAsTriangles();
    TLayoutOptions options;
    options.TexelsPerUnit = 0.8f;
    const TLightmapLayout full = LayOutLightmaps(faces, options, 32, 32, false);
    const std::vector<TRoomFace> before = faces;
    const TLightmapLayout small = ShrunkLayout(full, faces, 4);
    ASSERT_EQ(small.Pages.size(), full.Pages.size());
    EXPECT_EQ(small.Pages[0].Width, full.Pages[0].Width / 4);
    // A wall of 32 x 32 texels covers 8 x 8 of them, and a little more.
    EXPECT_GE(small.Pages[0].Texels.size(), 16u * 8 * 8 / 2);
    EXPECT_LT(small.Pages[0].Texels.size(), full.Pages[0].Texels.size() / 4);
    for (size_t f = 0; f < faces.size(); ++f)
        EXPECT_EQ(faces[f].LightmapCoords[1], before[f].LightmapCoords[1]);
}

}  // namespace
