// The window's view of the room, shared by the window's frames and the
// headless preview: a 45-degree perspective, and a camera on the -z side of
// the room looking at the middle of its bounds, the room turned about the
// vertical axis through that middle. Distances scale with the room: for the
// built-in room the camera stands at z = -100 and the far plane is at 500.
#pragma once

#include "scene/room.h"

// How the user looks at the room: Turn about the vertical axis and Tilt
// about the horizontal one (degrees), and Zoom, which multiplies the
// camera's distance.
struct TViewAngles {
    float Turn = 0;
    float Tilt = 0;
    float Zoom = 1;
};

constexpr float MinZoom = 0.3f;
constexpr float MaxZoom = 4.0f;
constexpr float MaxTilt = 89.0f;

// Viewport (0, 0, width, height) and the window's projection, 45 degrees,
// planes 0.1 and 500 times the room's scale; leaves the model-view matrix
// mode in force.
void SetWindowProjection(const TRoom& room, int width, int height);

// Clears colour and depth and draws the room as the window shows it from
// `angles`, with the projection in force.
void DrawWindowFrame(const TRoom& room, const TViewAngles& angles);
