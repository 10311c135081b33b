// How the mouse moves the window's view of the room: dragging turns it (left
// and right) and tilts it (up and down), the wheel brings the camera nearer
// or takes it farther. Without input the room turns by itself, 10 degrees a
// second; a drag holds it while the button is down, and the turning goes on
// from where the drag left it.
#pragma once

#include "scene/camera.h"

#include <cstdint>

struct TViewControl {
    float TurnOffset = 0;  // degrees added to the turn of the clock
    float Tilt = 0;
    float Zoom = 1;
    bool Dragging = false;
    float HeldTurn = 0;  // the turn while dragging
    int LastX = 0, LastY = 0;
};

constexpr float DegreesPerPixel = 0.5f;
constexpr float ZoomPerWheelStep = 1.1f;

// Degrees the room is turned by itself at a tick count (milliseconds,
// unsigned 32-bit): the count over 100 in double precision, rounded once to
// float, so the room turns at 10 degrees a second and the angle stays
// positive past 2^31 ms.
float FrameAngle(uint32_t tickCount);

// The view at a tick count.
TViewAngles CurrentView(const TViewControl& control, uint32_t tickCount);
// The mouse button went down at (x, y), in pixels.
void BeginDrag(TViewControl& control, int x, int y, uint32_t tickCount);
// The mouse moved to (x, y) with the button down: right turns the room
// right, down tilts its top towards the viewer.
void DragTo(TViewControl& control, int x, int y);
// The button went up: the room turns on by itself from where it is.
void EndDrag(TViewControl& control, uint32_t tickCount);
// `steps` of the wheel: positive (towards the user) takes the camera farther.
void ZoomBy(TViewControl& control, int steps);
