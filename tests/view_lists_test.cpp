// Which shapes each probe view can show: plain arithmetic on a view looking
// down -z from the origin with a 90-degree field, no OpenGL.
#include "solver/view_lists.h"

#include "solver/probe_scene.h"

#include <gtest/gtest.h>

namespace {

// Clip-from-world matrix of a 90-degree square view at the origin looking
// down -z, planes 0.1 and 100 (what gluPerspective gives), column-major.
struct TLookDownZ {
    TMatrix4 M{};
    double Eye[3] = {0, 0, 0};
    TLookDownZ()
    {
        const float n = 0.1f, f = 100;
        M[0] = 1;
        M[5] = 1;
        M[10] = -(f + n) / (f - n);
        M[11] = -1;
        M[14] = -2 * f * n / (f - n);
    }
};

// A square of side 2 * half centred at (x, y) in the plane z, counter-
// clockwise seen from +z (towards the eye), facing +z.
TShape Square(float x, float y, float z, float half, bool oneSided = true)
{
    TShape shape;
    shape.Corners[0] = {x - half, y - half, z};
    shape.Corners[1] = {x + half, y - half, z};
    shape.Corners[2] = {x + half, y + half, z};
    shape.Corners[3] = {x - half, y + half, z};
    shape.OneSided = oneSided;
    shape.Normal = {0, 0, 1};
    return shape;
}

struct ShapeCase {
    const char* Name;
    TShape Shape;
    TShapeInView Expected;
};

class ClassifyShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ClassifyShapeTest, SaysWhatTheViewShows)
{
    TLookDownZ view;
    EXPECT_EQ(ClassifyShape(GetParam().Shape, view.M, MakeViewFrustum(view.M, view.Eye, 1)), GetParam().Expected);
}

TShape Flipped(TShape shape)
{
    shape.Normal = {0, 0, -1};
    return shape;
}

// A two-sided floor tile at y = -1 reaching from z = -0.05 (nearer than the
// near plane) to z = -5.
TShape TileFromTheEye()
{
    TShape shape;
    shape.Corners[0] = {-1, -1, -0.05f};
    shape.Corners[1] = {1, -1, -0.05f};
    shape.Corners[2] = {1, -1, -5};
    shape.Corners[3] = {-1, -1, -5};
    return shape;
}

TShape Triangle(float x, float z)
{
    TShape shape;
    shape.CornerCount = 3;
    shape.Corners[0] = {x, 0, z};
    shape.Corners[1] = {x + 1, 0, z};
    shape.Corners[2] = {x, 1, z};
    // A fourth corner that is not part of the triangle, far beyond a side:
    // it must not count.
    shape.Corners[3] = {1000, 0, z};
    return shape;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ClassifyShapeTest,
    ::testing::Values(ShapeCase{"InsideIsWhole", Square(0, 0, -10, 1), TShapeInView::Whole},
                      ShapeCase{"AcrossASideIsClipped", Square(10, 0, -10, 2), TShapeInView::Clipped},
                      ShapeCase{"WhollyRightOfTheViewIsNotShown", Square(30, 0, -10, 2), TShapeInView::NotShown},
                      ShapeCase{"WhollyBelowTheViewIsNotShown", Square(0, -30, -10, 2), TShapeInView::NotShown},
                      ShapeCase{"BehindTheEyeIsNotShown", Square(0, 0, 10, 1), TShapeInView::NotShown},
                      ShapeCase{"NearerThanTheNearPlaneIsNotShown", Square(0, 0, -0.05f, 1),
                                TShapeInView::NotShown},
                      ShapeCase{"AcrossTheNearPlaneIsClipped", TileFromTheEye(), TShapeInView::Clipped},
                      ShapeCase{"FacingAwayIsNotShown", Flipped(Square(0, 0, -10, 1)), TShapeInView::NotShown},
                      ShapeCase{"ALampFacingAwayIsShown", Flipped(Square(0, 0, -10, 1, false)),
                                TShapeInView::Whole},
                      ShapeCase{"ATriangleCountsItsThreeCorners", Triangle(0, -10), TShapeInView::Whole}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ViewLists, GroupViewsByShapeAndMarkTheClippedOnes)
{
    // View 0 looks down -z from the origin; view 1 stands at z = -20, beyond
    // both squares, which face +z: it sees neither.
    TLookDownZ first, second;
    for (int k = 0; k < 16; ++k)
        second.M[k] = first.M[k];
    second.M[14] += first.M[10] * 20;  // translate the world by +20 in z...
    second.M[15] += first.M[11] * 20;
    second.Eye[2] = -20;
    const TMatrix4 matrices[2] = {first.M, second.M};
    double eyes[6];
    std::copy(first.Eye, first.Eye + 3, eyes);
    std::copy(second.Eye, second.Eye + 3, eyes + 3);

    const std::vector<TShape> shapes = {Square(0, 0, -10, 1), Square(10, 0, -10, 2), Square(30, 0, -10, 2)};
    TViewLists lists;
    BuildViewLists(shapes, matrices, eyes, 2, 1, lists);
    ASSERT_EQ(lists.Begin, (std::vector<int>{0, 1, 2, 2}));
    EXPECT_EQ(lists.Entries, (std::vector<int32_t>{0 * 2, 0 * 2 + 1}));
}

TEST(SceneShapes, FacesThenLampsAsQuadsOrFanTriangles)
{
    TRoom room = MakeRoom(BuiltInRoomPlan());
    room.Lamps.push_back({{{0, 10, 0}, {1, 10, 0}, {2, 10, 1}, {1, 10, 2}, {0, 10, 1}}, {1, 0, 0}});
    room.LampSide = -1;
    TProbeScene scene;
    MakeSceneGeometry(room, scene);
    const std::vector<TShape> shapes = SceneShapes(scene);
    ASSERT_EQ(shapes.size(), 16u + 1 + 3);
    EXPECT_TRUE(shapes[0].OneSided);
    EXPECT_EQ(shapes[0].Lamp, -1);
    // A face keeps its textures and where its corners lie in each.
    EXPECT_EQ(shapes[5].Surface, scene.Faces[5].Surface);
    EXPECT_EQ(shapes[5].Lightmap, scene.Faces[5].Lightmap);
    EXPECT_EQ(shapes[5].LightS[1], 1.0f);
    EXPECT_EQ(shapes[5].SurfaceT[3], 1.0f);
    // The built-in lamp, mirrored to the floor side, as one quad.
    EXPECT_EQ(shapes[16].CornerCount, 4);
    EXPECT_EQ(shapes[16].Lamp, 0);
    EXPECT_FALSE(shapes[16].OneSided);
    EXPECT_EQ(shapes[16].Corners[0].y, -19.0f);
    // The pentagon as the GL fans it: (1,2,0) (2,3,0) (3,4,0).
    for (int t = 0; t < 3; ++t) {
        const TShape& triangle = shapes[17 + t];
        EXPECT_EQ(triangle.CornerCount, 3);
        EXPECT_EQ(triangle.Lamp, 1);
        EXPECT_EQ(triangle.Corners[0].x, room.Lamps[1].Corners[t + 1].x);
        EXPECT_EQ(triangle.Corners[0].z, room.Lamps[1].Corners[t + 1].z);
        EXPECT_EQ(triangle.Corners[1].x, room.Lamps[1].Corners[t + 2].x);
        EXPECT_EQ(triangle.Corners[1].z, room.Lamps[1].Corners[t + 2].z);
        EXPECT_EQ(triangle.Corners[2].x, 0.0f);
        EXPECT_EQ(triangle.Corners[2].z, 0.0f);
        EXPECT_EQ(triangle.Corners[2].y, -10.0f);
    }
}

TEST(SceneShapes, ATriangleFaceIsATriangleWithBothCoordinateSets)
{
    TProbeScene scene;
    TSceneFace& face = scene.Faces.emplace_back();
    face.CornerCount = 3;
    face.Corners[0] = {0, 0, -5};
    face.Corners[1] = {1, 0, -5};
    face.Corners[2] = {0, 1, -5};
    face.SurfaceS[2] = -7.5f;
    face.LightT[1] = 0.25f;
    face.Surface = 2;
    face.Lightmap = 9;
    const std::vector<TShape> shapes = SceneShapes(scene);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].CornerCount, 3);
    EXPECT_EQ(shapes[0].Corners[2].y, 1.0f);
    EXPECT_EQ(shapes[0].SurfaceS[2], -7.5f);
    EXPECT_EQ(shapes[0].LightT[1], 0.25f);
    EXPECT_EQ(shapes[0].Surface, 2);
    EXPECT_EQ(shapes[0].Lightmap, 9);
    EXPECT_TRUE(shapes[0].OneSided);
}

// The corners the batched GL path draws are transformed on the CPU; they must be
// the floats the GL's vertex pipeline makes, column by column left to right.
TEST(TransformPoint, AppliesTheViewMatrixToTheCorner)
{
    TLookDownZ view;
    float clip[4];
    TransformPoint(view.M, {1, -2, -10}, clip);
    EXPECT_EQ(clip[0], 1.0f);
    EXPECT_EQ(clip[1], -2.0f);
    EXPECT_EQ(clip[2], view.M[10] * -10.0f + view.M[14]);
    EXPECT_EQ(clip[3], 10.0f);
}

TEST(TransformPoint, SumsTheColumnsLeftToRightAsTheGlDoes)
{
    // Row 0 gets 1e8, then 1, then -1e8, then 1: left to right the 1 is
    // lost in 1e8 and the row ends at 1; summed in any other order it would
    // end at 0 or 2.
    TMatrix4 m{};
    m[0] = 1e8f;
    m[4] = 1;
    m[8] = -1e8f;
    m[12] = 1;
    m[15] = 1;
    float clip[4];
    TransformPoint(m, {1, 1, 1}, clip);
    EXPECT_EQ(clip[0], 1.0f);
    EXPECT_EQ(clip[3], 1.0f);
}

}  // namespace
