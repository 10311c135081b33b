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

void SetWindowProjection(const TRoom& room, int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A height of 0 gives an infinite (or NaN) aspect; GLU takes it without
    // harm and the next real size sets the view right again.
    const TWindowCamera camera = WindowCamera(room, 1);
    gluPerspective(WindowFieldOfView, static_cast<double>(width) / static_cast<double>(height), camera.Near,
                   camera.Far);
    glMatrixMode(GL_MODELVIEW);
}

void DrawWindowFrame(const TRoom& room, const TRoomTextures& textures, const TViewAngles& angles)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const TWindowCamera camera = WindowCamera(room, angles.Zoom);
    const TVector3 c = camera.Target;
    gluLookAt(c.x, c.y, c.z - camera.Distance, c.x, c.y, c.z, 0, 1, 0);
    glColor3f(1, 1, 1);
    // Turned about the room's middle: tilted towards the viewer, then turned.
    glTranslatef(c.x, c.y, c.z);
    glRotatef(angles.Tilt, 1, 0, 0);
    glRotatef(angles.Turn, 0, 1, 0);
    glTranslatef(-c.x, -c.y, -c.z);
    DrawRoom(room, textures);
}
