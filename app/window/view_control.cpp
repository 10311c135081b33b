/*
 * Turns the view either by the clock plus TurnOffset or, during a drag, by HeldTurn alone. EndDrag
 * sets TurnOffset so the clock-driven turn resumes exactly at HeldTurn. DragTo and EndDrag do
 * nothing unless BeginDrag came first.
 */
#include "app/window/view_control.h"

#include <algorithm>
#include <cmath>

float FrameAngle(uint32_t tickCount)
{
    return static_cast<float>(static_cast<double>(tickCount) / 100.0);
}

TViewAngles CurrentView(const TViewControl& control, uint32_t tickCount)
{
    TViewAngles angles;
    // While dragging, the clock is ignored, so the room stays still under the mouse.
    angles.Turn = control.Dragging ? control.HeldTurn : FrameAngle(tickCount) + control.TurnOffset;
    angles.Tilt = control.Tilt;
    angles.Zoom = control.Zoom;
    return angles;
}

void BeginDrag(TViewControl& control, int x, int y, uint32_t tickCount)
{
    // The turn of the moment, brought into one turn so that it stays exact
    // in a float while it is held and moved.
    control.HeldTurn = std::fmod(FrameAngle(tickCount) + control.TurnOffset, 360.0f);
    control.Dragging = true;
    control.LastX = x;
    control.LastY = y;
}

void DragTo(TViewControl& control, int x, int y)
{
    if (!control.Dragging)
        return;
    control.HeldTurn += DegreesPerPixel * static_cast<float>(x - control.LastX);
    // Tilt is clamped to plus or minus MaxTilt, while the turn may grow without bound.
    control.Tilt = std::clamp(control.Tilt + DegreesPerPixel * static_cast<float>(y - control.LastY), -MaxTilt,
                              MaxTilt);
    control.LastX = x;
    control.LastY = y;
}

void EndDrag(TViewControl& control, uint32_t tickCount)
{
    if (!control.Dragging)
        return;
    control.Dragging = false;
    // With the clock at 725 degrees (5 after fmod) and HeldTurn 30, the offset is 25. The next
    // frame gives 725 + 25 = 750, the same view as 30.
    control.TurnOffset = control.HeldTurn - std::fmod(FrameAngle(tickCount), 360.0f);
}

void ZoomBy(TViewControl& control, int steps)
{
    // Two steps from zoom 1 give 1.1 squared, which is 1.21, before the clamp.
    control.Zoom = std::clamp(control.Zoom * std::pow(ZoomPerWheelStep, static_cast<float>(steps)), MinZoom, MaxZoom);
}
