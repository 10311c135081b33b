// Lamps under the mouse: a ray from a pixel of the drawing panel through the
// window's camera (scene/camera.h), the lamp it meets first, and where a
// dragged lamp goes on the plane it lies in, kept inside the room. Plain
// geometry in double precision, without the GL: the ray is unprojected
// through the very matrices the window draws with (WindowProjection and
// WindowModelView, as the GL holds them).
#pragma once

#include "math/vector.h"
#include "scene/camera.h"
#include "scene/room.h"

#include <optional>

struct TPoint3 {
    double x = 0, y = 0, z = 0;
};

// A ray in the room's own coordinates (before the view's turn), world units.
struct TRay {
    TPoint3 Origin;     // the eye
    TPoint3 Direction;  // unit length
};

// The panel of `width` x `height` pixels seen from `angles`: the ray from the
// eye through the centre of pixel (x, y), x to the right and y down from the
// panel's top left corner, as the mouse gives them.
TRay PixelRay(const TRoom& room, const TViewAngles& angles, int width, int height, double x, double y);

// Where the ray meets lamp `lamp` as drawn (the lamp side applied), from
// either side of it: the distance along the ray, none for a miss, a lamp
// seen edge-on or one behind the eye.
std::optional<double> LampHit(const TRoom& room, int lamp, const TRay& ray);

// The lamp the ray meets first; -1 for none.
int PickLamp(const TRoom& room, const TRay& ray);

// Where the ray meets the plane of the lamp as drawn; none when it runs
// along the plane or meets it behind the eye.
std::optional<TPoint3> RayOnLampPlane(const TRoom& room, int lamp, const TRay& ray);

// The centre lamp `lamp` (as drawn) may take nearest to `wanted`: each axis
// kept where the whole lamp stays inside the room's bounds, or, on an axis
// where the lamp is larger than the room, where its centre does.
TVector3 ClampLampCentre(const TRoom& room, int lamp, TVector3 wanted);

// A drag of lamp `lamp` that took hold of it at `grip` on its plane with its
// centre at `centre`, now under the ray: the centre moved by as much as the
// grip point moved across the plane, clamped as above. None when the ray
// leaves the plane (runs along it, or meets it behind the eye).
std::optional<TVector3> DraggedLampCentre(const TRoom& room, int lamp, TVector3 centre, const TPoint3& grip,
                                          const TRay& ray);
