#include "scene/camera.h"

#include "platform/gl.h"
#include "scene/renderer.h"

namespace {

// The camera's distance and the far plane for the built-in room.
constexpr double CameraDistance = 100;
constexpr double NearPlane = 0.1;
constexpr double FarPlane = 500;

}  // namespace

void SetWindowProjection(const TRoom& room, int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A height of 0 gives an infinite (or NaN) aspect; GLU takes it without
    // harm and the next real size sets the view right again.
    gluPerspective(45, static_cast<double>(width) / static_cast<double>(height), NearPlane * room.Scale,
                   FarPlane * room.Scale);
    glMatrixMode(GL_MODELVIEW);
}

void DrawWindowFrame(const TRoom& room, const TViewAngles& angles)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const TVector3 c = RoomCentre(room);
    const double distance = CameraDistance * room.Scale * angles.Zoom;
    gluLookAt(c.x, c.y, c.z - distance, c.x, c.y, c.z, 0, 1, 0);
    glColor3f(1, 1, 1);
    // Turned about the room's middle: tilted towards the viewer, then turned.
    glTranslatef(c.x, c.y, c.z);
    glRotatef(angles.Tilt, 1, 0, 0);
    glRotatef(angles.Turn, 0, 1, 0);
    glTranslatef(-c.x, -c.y, -c.z);
    DrawRoom(room);
}
