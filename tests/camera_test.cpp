// The window's camera computed on the CPU against the GL calls that used to
// make it (gluPerspective, gluLookAt, the turn's glTranslatef and glRotatef):
// the same matrices to the bit, so the window's frames and the preview keep
// every pixel, and the lamp picking unprojects through exactly what is drawn.
#include "scene/camera.h"

#include "platform/gl.h"
#include "tests/support/gl_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// One view to check: the room's bounds (all zero for the built-in room), the view angles, and the
// viewport's width and height in pixels.
struct CameraCase {
    const char* Name;
    TBounds Bounds;  // the room's; the built-in room's when empty
    TViewAngles Angles;
    int Width, Height;
};

class WindowCameraLikeTheGl : public GlTest, public ::testing::WithParamInterface<CameraCase> {};

// Compares each of the 16 floats with memcmp rather than ==, so equality is bitwise: -0 and +0
// count as different, and the GL and CPU values must agree to the last bit.
void ExpectSameBits(const float* gl, const TMatrix4& cpu, const char* what)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(std::memcmp(&gl[k], &cpu[static_cast<size_t>(k)], sizeof(float)), 0)
            << what << " element " << k << ": GL " << gl[k] << ", CPU " << cpu[static_cast<size_t>(k)];
}

TEST_P(WindowCameraLikeTheGl, GivesTheMatricesTheGlCallsMade)
{
    const CameraCase& c = GetParam();
    TRoom room = MakeRoom(BuiltInRoomPlan());
    // Zero-width bounds, such as the all-zero BuiltIn, keep the built-in room. Other bounds
    // replace the room's, and Scale becomes the largest side over 40; for Hall, the sides are 12,
    // 4 and 8, giving 0.3.
    if (c.Bounds.Min.x != c.Bounds.Max.x) {
        room.Bounds = c.Bounds;
        const TVector3 size = VectorSub(c.Bounds.Max, c.Bounds.Min);
        room.Scale = std::max({size.x, size.y, size.z}) / 40;
    }
    const TWindowCamera camera = WindowCamera(room, c.Angles.Zoom);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Near and far come from the camera at zoom 1, not at the case's zoom. The last case's height
    // of 0 makes the aspect 210 / 0 in double arithmetic.
    gluPerspective(WindowFieldOfView, static_cast<double>(c.Width) / static_cast<double>(c.Height),
                   WindowCamera(room, 1).Near, WindowCamera(room, 1).Far);
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const TVector3 t = camera.Target;
    gluLookAt(t.x, t.y, t.z - camera.Distance, t.x, t.y, t.z, 0, 1, 0);
    // GL multiplies each call on the right, so points are moved by -t, turned about y, tilted
    // about x and moved back: a turn about the target, in the order the CPU model-view must match.
    glTranslatef(t.x, t.y, t.z);
    glRotatef(c.Angles.Tilt, 1, 0, 0);
    glRotatef(c.Angles.Turn, 0, 1, 0);
    glTranslatef(-t.x, -t.y, -t.z);
    float modelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    ExpectSameBits(projection, WindowProjection(room, c.Width, c.Height), "projection");
    ExpectSameBits(modelView, WindowModelView(room, c.Angles), "model-view");
}

const TBounds BuiltIn{};
const TBounds Hall{{-6, 0, -4}, {6, 4, 4}};
const TBounds FarAway{{1000.5f, -3, 2000}, {1012, 5, 2009.25f}};

INSTANTIATE_TEST_SUITE_P(
    Views, WindowCameraLikeTheGl,
    ::testing::Values(CameraCase{"BuiltInAtStart", BuiltIn, {0, 0, 1}, 640, 480},
                      CameraCase{"BuiltInTurnedAndTilted", BuiltIn, {-60, 25, 0.8f}, 256, 256},
                      CameraCase{"BuiltInQuarterTurn", BuiltIn, {90, 0, 1}, 1000, 300},
                      CameraCase{"BuiltInZoomedFar", BuiltIn, {359.5f, -89, 4}, 17, 900},
                      CameraCase{"HallTurned", Hall, {33.3f, 12.5f, 1.3f}, 800, 600},
                      CameraCase{"RoomFarFromTheOrigin", FarAway, {-123.4f, 45, 0.3f}, 1024, 768},
                      CameraCase{"PanelOfNoHeight", BuiltIn, {10, 10, 1}, 210, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
