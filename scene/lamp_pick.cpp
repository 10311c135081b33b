#include "scene/lamp_pick.h"

#include "scene/lamp_place.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

TPoint3 Add(TPoint3 a, TPoint3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TPoint3 Sub(TPoint3 a, TPoint3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TPoint3 Scale(TPoint3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(TPoint3 a, TPoint3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TPoint3 Cross(TPoint3 a, TPoint3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
TPoint3 Unit(TPoint3 a)
{
    const double length = std::sqrt(Dot(a, a));
    return length > 0 ? Scale(a, 1 / length) : a;
}
TPoint3 Point(TVector3 v) { return {v.x, v.y, v.z}; }
TPoint3 Point3(const std::array<double, 3>& p) { return {p[0], p[1], p[2]}; }

struct TLampPlane {
    std::vector<TPoint3> Corners;  // as drawn
    TPoint3 Normal;                // along the corners' turn (Newell), not unit
    TPoint3 Middle;                // the mean of the corners
};

TLampPlane PlaneOf(const TRoom& room, int lamp)
{
    TLampPlane plane;
    for (const TVector3& c : LampCorners(room, room.Lamps[static_cast<size_t>(lamp)]))
        plane.Corners.push_back(Point(c));
    const size_t n = plane.Corners.size();
    for (size_t i = 0; i < n; ++i) {
        const TPoint3& a = plane.Corners[i];
        const TPoint3& b = plane.Corners[(i + 1) % n];
        plane.Normal = Add(plane.Normal, {(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x),
                                          (a.x - b.x) * (a.y + b.y)});
        plane.Middle = Add(plane.Middle, a);
    }
    if (n > 0)
        plane.Middle = Scale(plane.Middle, 1.0 / static_cast<double>(n));
    return plane;
}

// Distance along the ray to the plane; none when the ray runs along it (or
// the lamp has no area) or meets it at or behind the eye.
std::optional<double> PlaneDistance(const TLampPlane& plane, const TRay& ray)
{
    const double normalLength = std::sqrt(Dot(plane.Normal, plane.Normal));
    const double facing = Dot(plane.Normal, ray.Direction);
    if (!(normalLength > 0) || std::abs(facing) <= 1e-12 * normalLength)
        return std::nullopt;
    const double t = Dot(plane.Normal, Sub(plane.Middle, ray.Origin)) / facing;
    if (!(t > 0) || !std::isfinite(t))
        return std::nullopt;
    return t;
}

}  // namespace

TRay PixelRay(const TRoom& room, const TViewAngles& angles, int width, int height, double x, double y)
{
    // The matrices the window draws with, and their product as the GL
    // forms it.
    const TMatrix4 modelView = WindowModelView(room, angles);
    const TMatrix4 clipFromRoom = MultiplyMatrices(WindowProjection(room, width, height), modelView);
    TRay ray;
    const std::optional<TMatrix4d> toRoom = InvertMatrix(WidenMatrix(modelView));
    const std::optional<TMatrix4d> fromClip = InvertMatrix(WidenMatrix(clipFromRoom));
    if (!toRoom || !fromClip)
        return ray;
    // The pixel's centre in normalised device coordinates (y up), on the
    // near plane; the eye is the origin of the camera's space.
    const double ndcX = 2 * (x + 0.5) / width - 1;
    const double ndcY = 1 - 2 * (y + 0.5) / height;
    ray.Origin = Point3(ProjectPoint(*toRoom, {0, 0, 0}));
    ray.Direction = Unit(Sub(Point3(ProjectPoint(*fromClip, {ndcX, ndcY, -1})), ray.Origin));
    return ray;
}

std::optional<double> LampHit(const TRoom& room, int lamp, const TRay& ray)
{
    const TLampPlane plane = PlaneOf(room, lamp);
    const std::optional<double> t = PlaneDistance(plane, ray);
    if (!t)
        return std::nullopt;
    const TPoint3 p = Add(ray.Origin, Scale(ray.Direction, *t));
    // Inside a convex polygon: on the inner side of every edge, the corners'
    // turn being the normal's. A hair of slack keeps a point on an edge in.
    const size_t n = plane.Corners.size();
    const double slack = 1e-9 * Dot(plane.Normal, plane.Normal);
    for (size_t i = 0; i < n; ++i) {
        const TPoint3& a = plane.Corners[i];
        const TPoint3& b = plane.Corners[(i + 1) % n];
        if (Dot(Cross(Sub(b, a), Sub(p, a)), plane.Normal) < -slack)
            return std::nullopt;
    }
    return t;
}

int PickLamp(const TRoom& room, const TRay& ray)
{
    int nearest = -1;
    double nearestDistance = 0;
    for (int lamp = 0; lamp < static_cast<int>(room.Lamps.size()); ++lamp) {
        const std::optional<double> t = LampHit(room, lamp, ray);
        if (t && (nearest < 0 || *t < nearestDistance)) {
            nearest = lamp;
            nearestDistance = *t;
        }
    }
    return nearest;
}

std::optional<TPoint3> RayOnLampPlane(const TRoom& room, int lamp, const TRay& ray)
{
    const std::optional<double> t = PlaneDistance(PlaneOf(room, lamp), ray);
    if (!t)
        return std::nullopt;
    return Add(ray.Origin, Scale(ray.Direction, *t));
}

TVector3 ClampLampCentre(const TRoom& room, int lamp, TVector3 wanted)
{
    const TVector3 centre = LampCentre(room, lamp);
    const std::vector<TVector3> corners = LampCorners(room, room.Lamps[static_cast<size_t>(lamp)]);
    float TVector3::*const axes[3] = {&TVector3::x, &TVector3::y, &TVector3::z};
    TVector3 clamped = wanted;
    for (float TVector3::*axis : axes) {
        // How far the lamp reaches below and above its centre on this axis.
        double below = 0, above = 0;
        for (const TVector3& c : corners) {
            below = std::max(below, double{centre.*axis} - c.*axis);
            above = std::max(above, double{c.*axis} - centre.*axis);
        }
        double low = double{room.Bounds.Min.*axis} + below;
        double high = double{room.Bounds.Max.*axis} - above;
        if (low > high) {
            // Larger than the room: only its centre is kept inside.
            low = room.Bounds.Min.*axis;
            high = room.Bounds.Max.*axis;
        }
        clamped.*axis = static_cast<float>(std::clamp(double{wanted.*axis}, low, high));
    }
    return clamped;
}

std::optional<TVector3> DraggedLampCentre(const TRoom& room, int lamp, TVector3 centre, const TPoint3& grip,
                                          const TRay& ray)
{
    const std::optional<TPoint3> on = RayOnLampPlane(room, lamp, ray);
    if (!on)
        return std::nullopt;
    const TPoint3 moved = Add(Point(centre), Sub(*on, grip));
    return ClampLampCentre(room, lamp,
                           {static_cast<float>(moved.x), static_cast<float>(moved.y), static_cast<float>(moved.z)});
}
