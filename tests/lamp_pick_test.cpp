// Lamps under the mouse: which lamp a ray meets first, where a dragged lamp
// may go inside the room, and that the ray of a pixel is the one the GL
// draws that pixel along.
#include "scene/lamp_pick.h"

#include "scene/camera.h"
#include "scene/lamp_place.h"
#include "scene/renderer.h"
#include "tests/support/gl_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

namespace {

// A lamp from its corners as listed (first side), white.
TLamp Lamp(std::vector<TVector3> corners)
{
    TLamp lamp;
    lamp.Corners = std::move(corners);
    return lamp;
}

// A square lamp of side `size` lying flat at height y, centred over (x, z).
TLamp FlatSquare(float x, float y, float z, float size)
{
    const float h = size / 2;
    return Lamp({{x - h, y, z - h}, {x + h, y, z - h}, {x + h, y, z + h}, {x - h, y, z + h}});
}

// The built-in room (bounds -20 .. 20 each way, not built) with the lamps
// given on the side given.
TRoom RoomWith(std::vector<TLamp> lamps, int32_t side = 1)
{
    TRoom room = MakeRoom(BuiltInRoomPlan());
    room.Lamps = std::move(lamps);
    room.LampSide = side;
    return room;
}

struct PickCase {
    const char* Name;
    std::vector<TLamp> Lamps;
    int32_t Side;
    TRay Ray;
    int Expected;  // the lamp met first, -1 for none
};

void PrintTo(const PickCase& c, std::ostream* out)
{
    *out << c.Name;
}

class LampPicking : public ::testing::TestWithParam<PickCase> {};

TEST_P(LampPicking, FindsTheLampTheRayMeetsFirst)
{
    const PickCase& c = GetParam();
    EXPECT_EQ(PickLamp(RoomWith(c.Lamps, c.Side), c.Ray), c.Expected);
}

const TPoint3 Up{0, 1, 0}, Down{0, -1, 0};

// A pentagon in the plane y = 19: a house shape whose roof's tip is at
// z = 10, its square part from z = -5 to 5.
TLamp Pentagon()
{
    return Lamp({{-5, 19, -5}, {5, 19, -5}, {5, 19, 5}, {0, 19, 10}, {-5, 19, 5}});
}

INSTANTIATE_TEST_SUITE_P(
    Rays, LampPicking,
    ::testing::Values(
        PickCase{"HitFromBelow", {FlatSquare(0, 19, 0, 10)}, 1, {{0, 0, 0}, Up}, 0},
        // Lamps are drawn from both sides, so they are picked from both.
        PickCase{"HitFromAbove", {FlatSquare(0, 19, 0, 10)}, 1, {{1, 30, 1}, Down}, 0},
        PickCase{"MissBesideIt", {FlatSquare(0, 19, 0, 10)}, 1, {{6, 0, 0}, Up}, -1},
        PickCase{"HitOnItsEdge", {FlatSquare(0, 19, 0, 10)}, 1, {{5, 0, 0}, Up}, 0},
        // The lower lamp comes second in the list: the nearer one wins, not the first.
        PickCase{"NearestOfTwoFromBelow", {FlatSquare(0, 19, 0, 10), FlatSquare(0, 10, 0, 10)}, 1,
                 {{0, 0, 0}, Up}, 1},
        PickCase{"NearestOfTwoFromAbove", {FlatSquare(0, 19, 0, 10), FlatSquare(0, 10, 0, 10)}, 1,
                 {{0, 30, 0}, Down}, 0},
        PickCase{"EdgeOn", {FlatSquare(0, 19, 0, 10)}, 1, {{-30, 19, 0}, {1, 0, 0}}, -1},
        PickCase{"BehindTheEye", {FlatSquare(0, 19, 0, 10)}, 1, {{0, 25, 0}, Up}, -1},
        PickCase{"FiveCornersInItsRoof", {Pentagon()}, 1, {{0, 0, 8}, Up}, 0},
        // Inside the pentagon's bounding square, outside the pentagon.
        PickCase{"FiveCornersBesideItsRoof", {Pentagon()}, 1, {{4, 0, 9}, Up}, -1},
        // On the floor side the lamp is drawn at y = -19.
        PickCase{"FloorSideFromAbove", {FlatSquare(0, 19, 0, 10)}, -1, {{0, 0, 0}, Down}, 0},
        PickCase{"FloorSideNotWhereItWas", {FlatSquare(0, 19, 0, 10)}, -1, {{0, 0, 0}, Up}, -1},
        // A wall lamp (in the plane x = 19), met by a slanted ray.
        PickCase{"WallLampSlanted", {Lamp({{19, -2, -2}, {19, -2, 2}, {19, 2, 2}, {19, 2, -2}})}, 1,
                 {{0, 0, 0}, {0.99503719, 0.09950372, 0}}, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

struct ClampCase {
    const char* Name;
    TLamp Lamp;
    TVector3 Wanted;
    TVector3 Expected;
    // The room's bounds, where they are not the built-in room's.
    std::optional<TBounds> Bounds = std::nullopt;
};

void PrintTo(const ClampCase& c, std::ostream* out)
{
    *out << c.Name;
}

class LampClamping : public ::testing::TestWithParam<ClampCase> {};

const TBounds Hall{{-20, 0, -5}, {20, 10, 5}};

TEST_P(LampClamping, KeepsTheLampInsideTheRoom)
{
    const ClampCase& c = GetParam();
    TRoom room = RoomWith({c.Lamp});
    if (c.Bounds)
        room.Bounds = *c.Bounds;
    const TVector3 got = ClampLampCentre(room, 0, c.Wanted);
    EXPECT_EQ(got.x, c.Expected.x);
    EXPECT_EQ(got.y, c.Expected.y);
    EXPECT_EQ(got.z, c.Expected.z);
}

// The built-in lamp is 10 x 10, flat: its centre may go 15 units from the
// middle across the ceiling, and up to the bounds in height.
INSTANTIATE_TEST_SUITE_P(
    Bounds, LampClamping,
    ::testing::Values(ClampCase{"InsideStays", FlatSquare(0, 19, 0, 10), {3, 19, -4}, {3, 19, -4}},
                      ClampCase{"PastMaxX", FlatSquare(0, 19, 0, 10), {30, 19, 0}, {15, 19, 0}},
                      ClampCase{"PastMinX", FlatSquare(0, 19, 0, 10), {-30, 19, 0}, {-15, 19, 0}},
                      ClampCase{"PastMaxY", FlatSquare(0, 19, 0, 10), {0, 25, 0}, {0, 20, 0}},
                      ClampCase{"PastMinY", FlatSquare(0, 19, 0, 10), {0, -25, 0}, {0, -20, 0}},
                      ClampCase{"PastMaxZ", FlatSquare(0, 19, 0, 10), {0, 19, 16}, {0, 19, 15}},
                      ClampCase{"PastMinZ", FlatSquare(0, 19, 0, 10), {0, 19, -40}, {0, 19, -15}},
                      ClampCase{"IntoACorner", FlatSquare(0, 19, 0, 10), {25, 19, -25}, {15, 19, -15}},
                      // 50 units wide on x in a room of 40: its centre stays inside.
                      ClampCase{"WiderThanTheRoomMovesItsCentre",
                                Lamp({{-25, 19, -5}, {25, 19, -5}, {25, 19, 5}, {-25, 19, 5}}),
                                {12, 19, 30},
                                {12, 19, 15}},
                      ClampCase{"WiderThanTheRoomCentreAtTheWall",
                                Lamp({{-25, 19, -5}, {25, 19, -5}, {25, 19, 5}, {-25, 19, 5}}),
                                {-33, 19, 0},
                                {-20, 19, 0}},
                      // A hall 40 long, 10 high and 10 deep: each axis stops
                      // at its own walls.
                      ClampCase{"HallPastItsLength", FlatSquare(0, 9, 0, 2), {30, 9, 0}, {19, 9, 0}, Hall},
                      ClampCase{"HallPastItsDepth", FlatSquare(0, 9, 0, 2), {0, 9, 30}, {0, 9, 4}, Hall},
                      ClampCase{"HallPastItsCeiling", FlatSquare(0, 9, 0, 2), {0, 30, -30}, {0, 10, -4}, Hall},
                      ClampCase{"HallBelowItsFloor", FlatSquare(0, 9, 0, 2), {-30, -5, 0}, {-19, 0, 0}, Hall}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(LampDragging, TheCentreFollowsTheGripAcrossThePlaneAndStopsAtTheWall)
{
    const TRoom room = RoomWith({FlatSquare(0, 19, 0, 10)});
    // Gripped 2 units off its centre; the ray now meets the ceiling's plane
    // at (5, 19, 1): the centre moves by (3, 0, 1).
    const TPoint3 grip{2, 19, 0};
    const std::optional<TVector3> moved = DraggedLampCentre(room, 0, {0, 19, 0}, grip, {{5, 0, 1}, Up});
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->x, 3, 1e-5);
    EXPECT_EQ(moved->y, 19);
    EXPECT_NEAR(moved->z, 1, 1e-5);
    const std::optional<TVector3> far = DraggedLampCentre(room, 0, {0, 19, 0}, grip, {{40, 0, 0}, Up});
    ASSERT_TRUE(far);
    EXPECT_EQ(far->x, 15);
    // A ray along the plane leaves the lamp where it is.
    EXPECT_FALSE(DraggedLampCentre(room, 0, {0, 19, 0}, grip, {{0, 19, -30}, {0, 0, 1}}));
}

TEST(PixelRay, StartsAtTheWindowsEyeAndTurnsWithTheRoom)
{
    // The ray follows the matrices the window draws with, in float: a turn
    // of 90 degrees has a cosine of -4.4e-8 there, which moves the eye 100
    // units out by 4.4e-6.
    constexpr double InFloat = 1e-5;
    TRoom room = MakeRoom(BuiltInRoomPlan());
    // The panel's middle, no turn: the eye 100 units before the room on -z,
    // looking along +z.
    TRay ray = PixelRay(room, {}, 100, 100, 49.5, 49.5);
    EXPECT_NEAR(ray.Origin.x, 0, 1e-9);
    EXPECT_NEAR(ray.Origin.z, -100, 1e-9);
    EXPECT_NEAR(ray.Direction.z, 1, 1e-9);
    // Turned 90 degrees, the room shows its +x side to the eye.
    ray = PixelRay(room, {90, 0, 1}, 100, 100, 49.5, 49.5);
    EXPECT_NEAR(ray.Origin.x, 100, InFloat);
    EXPECT_NEAR(ray.Origin.z, 0, InFloat);
    EXPECT_NEAR(ray.Direction.x, -1, InFloat);
    // Zoomed out twice as far.
    ray = PixelRay(room, {0, 0, 2}, 100, 100, 49.5, 49.5);
    EXPECT_NEAR(ray.Origin.z, -200, 1e-9);
}

TEST(WindowCamera, FramesAnyRoomFromItsBoundingSphere)
{
    TRoom room = MakeRoom(BuiltInRoomPlan());
    EXPECT_EQ(WindowCamera(room, 1).Distance, 100) << "the built-in room's view keeps every pixel";
    // A room half the size each way: the camera stands half as far.
    room.Bounds = {{0, 0, 0}, {20, 20, 20}};
    EXPECT_NEAR(WindowCamera(room, 1).Distance, 50, 1e-9);
    // A flat hall, 12 x 4 x 8: its sphere's radius against the built-in room's.
    room.Bounds = {{-6, 0, -4}, {6, 4, 4}};
    EXPECT_NEAR(WindowCamera(room, 1).Distance, 100 * std::sqrt(144.0 + 16 + 64) / std::sqrt(4800.0), 1e-9);
}

// The drawing panel's shapes: square, and wider or taller than high (a
// pixel's ray then leans by the panel's aspect, as the GL's projection).
struct PanelCase {
    const char* Name;
    int Width;
    int Height;
};

class PixelRayOnTheGl : public GlTest, public ::testing::WithParamInterface<PanelCase> {};

// The lamps alone drawn by the window's own calls: every pixel whose ray
// meets a lamp is drawn in a lamp's colour and every other pixel is black,
// but for pixels on a lamp's outline, where the two may part.
TEST_P(PixelRayOnTheGl, MeetsALampExactlyWhereTheGlDrawsOne)
{
    TRoom room = MakeRoom(BuiltInRoomPlan());
    // A second lamp on a wall, and a tilted, turned, zoomed view.
    room.Lamps.push_back(Lamp({{19, -4, -6}, {19, -4, 6}, {19, 6, 6}, {19, 6, -6}}));
    const TViewAngles angles{-60, 25, 0.8f};
    const int width = GetParam().Width, height = GetParam().Height;
    InitialGLState();
    SetWindowProjection(room, width, height);
    DrawWindowFrame(room, TRoomTextures(), angles);
    // The panel is the target's lower left part.
    const std::vector<uint8_t> rgba = ReadTargetRgba(TestTargetSize, TestTargetSize);
    const auto litAt = [&](int x, int y) {
        // The GL's rows run bottom up, the mouse's top down.
        return rgba[(static_cast<size_t>(height - 1 - y) * TestTargetSize + x) * 4] > 128;
    };

    int hits = 0, disagreements = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool lit = litAt(x, y);
            const bool picked = PickLamp(room, PixelRay(room, angles, width, height, x, y)) >= 0;
            hits += picked;
            if (lit == picked)
                continue;
            // Tolerated on the outline only: a neighbour agrees.
            bool outline = false;
            for (int dy = -1; dy <= 1 && !outline; ++dy)
                for (int dx = -1; dx <= 1 && !outline; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    outline = litAt(nx, ny) == picked;
                }
            disagreements += !outline;
        }
    EXPECT_GT(hits, 200) << "both lamps are in view";
    EXPECT_EQ(disagreements, 0);
}

INSTANTIATE_TEST_SUITE_P(Panels, PixelRayOnTheGl,
                         ::testing::Values(PanelCase{"Square", TestTargetSize, TestTargetSize},
                                           PanelCase{"Wide", TestTargetSize, TestTargetSize / 2},
                                           PanelCase{"Tall", TestTargetSize / 3, TestTargetSize}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
