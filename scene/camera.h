// The window's view of the room, shared by the window's frames, the
// headless preview and the lamp picking (scene/lamp_pick.h): a 45-degree
// perspective, and a camera on the -z side of the room looking at the middle
// of its bounds, the room turned about the vertical axis through that middle.
// The camera stands back as far from the room's bounding sphere (the sphere
// around its bounds) as it does from the built-in room's, so that any room
// fills most of the panel: for the built-in room at z = -100, the far plane
// at 500.
#pragma once

#include "raster/view_matrix.h"
#include "scene/room.h"
#include "scene/room_textures.h"

// How the user looks at the room: Turn about the vertical axis and Tilt
// about the horizontal one (degrees), and Zoom, which multiplies the
// camera's distance.
struct TViewAngles {
    float Turn = 0;
    float Tilt = 0;
    float Zoom = 1;
};

// The camera of a view, in world units: the eye at Target - (0, 0,
// Distance), looking at Target with y up, the room turned about Target; the
// clipping planes of the projection.
struct TWindowCamera {
    TVector3 Target;
    double Distance = 0;
    double Near = 0;
    double Far = 0;
};
constexpr double WindowFieldOfView = 45;  // degrees, vertical

TWindowCamera WindowCamera(const TRoom& room, float zoom);

constexpr float MinZoom = 0.3f;
constexpr float MaxZoom = 4.0f;
constexpr float MaxTilt = 89.0f;

// The window's matrices as the GL holds them (raster/view_matrix.h): the
// projection of a panel of width x height pixels, 45 degrees, planes 0.1
// and 500 times the room's scale; and the model-view matrix of the camera
// seen from `angles`, the room tilted towards the viewer and turned about
// its middle.
TMatrix4 WindowProjection(const TRoom& room, int width, int height);
TMatrix4 WindowModelView(const TRoom& room, const TViewAngles& angles);

// Viewport (0, 0, width, height) and the window's projection; leaves the
// model-view matrix mode in force.
void SetWindowProjection(const TRoom& room, int width, int height);

// Clears colour and depth and draws the room as the window shows it from
// `angles`, with the projection in force.
void DrawWindowFrame(const TRoom& room, const TRoomTextures& textures, const TViewAngles& angles);
