#include "scene/camera.h"

#include "platform/gl.h"
#include "scene/renderer.h"

#include <cmath>

namespace {

// The camera's distance and the clipping planes for the built-in room, and
// the square of its bounds' diagonal (a box of 40 units a side).
constexpr double CameraDistance = 100;
constexpr double NearPlane = 0.1;
constexpr double FarPlane = 500;
constexpr double BuiltInDiagonalSquared = 3 * 40.0 * 40.0;

}  // namespace

TWindowCamera WindowCamera(const TRoom& room, float zoom)
{
    TWindowCamera camera;
    camera.Target = RoomCentre(room);
    // The bounding sphere's radius against the built-in room's, taken from
    // the squared diagonals so that the built-in room's ratio is exactly 1
    // and its view keeps every pixel.
    const TBounds& b = room.Bounds;
    const double dx = double{b.Max.x} - b.Min.x, dy = double{b.Max.y} - b.Min.y, dz = double{b.Max.z} - b.Min.z;
    const double ratio = std::sqrt((dx * dx + dy * dy + dz * dz) / BuiltInDiagonalSquared);
    camera.Distance = CameraDistance * ratio * zoom;
    camera.Near = NearPlane * room.Scale;
    camera.Far = FarPlane * room.Scale;
    return camera;
}

TMatrix4 WindowProjection(const TRoom& room, int width, int height)
{
    // A height of 0 gives an infinite (or NaN) aspect; the matrix takes it
    // without harm and the next real size sets the view right again.
    const TWindowCamera camera = WindowCamera(room, 1);
    return PerspectiveMatrix(WindowFieldOfView, static_cast<double>(width) / static_cast<double>(height),
                             camera.Near, camera.Far);
}

TMatrix4 WindowModelView(const TRoom& room, const TViewAngles& angles)
{
    const TWindowCamera camera = WindowCamera(room, angles.Zoom);
    const TVector3 c = camera.Target;
    const double eye[3] = {c.x, c.y, c.z - camera.Distance};
    const double target[3] = {c.x, c.y, c.z};
    TMatrix4 m = LookAtMatrix(eye, target, {0, 1, 0});
    // Turned about the room's middle: tilted towards the viewer, then turned.
    m = TranslateMatrix(m, c.x, c.y, c.z);
    m = RotateMatrix(m, angles.Tilt, 1, 0, 0);
    m = RotateMatrix(m, angles.Turn, 0, 1, 0);
    return TranslateMatrix(m, -c.x, -c.y, -c.z);
}

void SetWindowProjection(const TRoom& room, int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(WindowProjection(room, width, height).data());
    glMatrixMode(GL_MODELVIEW);
}

void DrawWindowFrame(const TRoom& room, const TRoomTextures& textures, const TViewAngles& angles)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadMatrixf(WindowModelView(room, angles).data());
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3f(1, 1, 1);
    DrawRoom(room, textures);
}
