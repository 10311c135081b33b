#include "scene/lamp_pick.h"

#include "scene/lamp_place.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// 4 x 4 matrices as the GL keeps them: column-major, element (row, column)
// at [column * 4 + row].
using TMatrix = std::array<double, 16>;

TMatrix Identity()
{
    TMatrix m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

TMatrix Multiply(const TMatrix& a, const TMatrix& b)
{
    TMatrix m{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            m[column * 4 + row] = sum;
        }
    return m;
}

// The inverse by cofactors; none for a singular matrix.
std::optional<TMatrix> Inverse(const TMatrix& m)
{
    TMatrix inv;
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0 || !std::isfinite(det))
        return std::nullopt;
    for (double& e : inv)
        e /= det;
    return inv;
}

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

// glTranslate's matrix.
TMatrix Translation(TPoint3 t)
{
    TMatrix m = Identity();
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
    return m;
}

// glRotate's matrix: `degrees` about the unit axis.
TMatrix Rotation(double degrees, TPoint3 axis)
{
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    const TPoint3 u = Unit(axis);
    TMatrix m = Identity();
    m[0] = u.x * u.x * (1 - c) + c;
    m[4] = u.x * u.y * (1 - c) - u.z * s;
    m[8] = u.x * u.z * (1 - c) + u.y * s;
    m[1] = u.y * u.x * (1 - c) + u.z * s;
    m[5] = u.y * u.y * (1 - c) + c;
    m[9] = u.y * u.z * (1 - c) - u.x * s;
    m[2] = u.z * u.x * (1 - c) - u.y * s;
    m[6] = u.z * u.y * (1 - c) + u.x * s;
    m[10] = u.z * u.z * (1 - c) + c;
    return m;
}

// gluLookAt's matrix.
TMatrix LookAt(TPoint3 eye, TPoint3 target, TPoint3 up)
{
    const TPoint3 f = Unit(Sub(target, eye));
    const TPoint3 s = Unit(Cross(f, up));
    const TPoint3 u = Cross(s, f);
    TMatrix m = Identity();
    m[0] = s.x, m[4] = s.y, m[8] = s.z;
    m[1] = u.x, m[5] = u.y, m[9] = u.z;
    m[2] = -f.x, m[6] = -f.y, m[10] = -f.z;
    return Multiply(m, Translation(Scale(eye, -1)));
}

// gluPerspective's matrix.
TMatrix Perspective(double fovY, double aspect, double zNear, double zFar)
{
    const double f = 1 / std::tan(fovY * std::numbers::pi / 360);
    TMatrix m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1;
    m[14] = 2 * zFar * zNear / (zNear - zFar);
    return m;
}

TPoint3 Transform(const TMatrix& m, TPoint3 p)
{
    const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const double z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    return {x / w, y / w, z / w};
}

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
    // The matrices of SetWindowProjection and DrawWindowFrame.
    const TWindowCamera camera = WindowCamera(room, angles.Zoom);
    const TPoint3 c = Point(camera.Target);
    const TMatrix projection = Perspective(WindowFieldOfView, static_cast<double>(width) / height, camera.Near,
                                           camera.Far);
    TMatrix modelView = LookAt({c.x, c.y, c.z - camera.Distance}, c, {0, 1, 0});
    modelView = Multiply(modelView, Translation(c));
    modelView = Multiply(modelView, Rotation(angles.Tilt, {1, 0, 0}));
    modelView = Multiply(modelView, Rotation(angles.Turn, {0, 1, 0}));
    modelView = Multiply(modelView, Translation(Scale(c, -1)));

    TRay ray;
    const std::optional<TMatrix> toRoom = Inverse(modelView);
    const std::optional<TMatrix> fromClip = Inverse(Multiply(projection, modelView));
    if (!toRoom || !fromClip)
        return ray;
    // The pixel's centre in normalised device coordinates (y up), on the
    // near plane; the eye is the origin of the camera's space.
    const double ndcX = 2 * (x + 0.5) / width - 1;
    const double ndcY = 1 - 2 * (y + 0.5) / height;
    ray.Origin = Transform(*toRoom, {0, 0, 0});
    ray.Direction = Unit(Sub(Transform(*fromClip, {ndcX, ndcY, -1}), ray.Origin));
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
