// Points and directions in double precision, for the checks and splits of a
// room file's polygons (scene/polygon_check.h, scene/face_split.h): their
// tolerances are fractions of a polygon's size that single precision would
// blur.
#pragma once

#include "math/vector.h"

#include <cmath>

struct TPoint {
    double x = 0, y = 0, z = 0;
};

inline TPoint ToPoint(const TVector3& v) { return {v.x, v.y, v.z}; }
inline TVector3 ToVector(const TPoint& p)
{
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}
inline TPoint operator+(TPoint a, TPoint b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline TPoint operator-(TPoint a, TPoint b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline TPoint Scaled(TPoint a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(TPoint a, TPoint b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline TPoint Cross(TPoint a, TPoint b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(TPoint a) { return std::sqrt(Dot(a, a)); }
