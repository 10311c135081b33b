/*
 * Vector arithmetic on `TVector3`: each function widens its float inputs to `long double`,
 * computes there, and rounds each result component back to float through `Round`. Min and max
 * compare the floats directly, and `VectorNormalize` divides by the float length that
 * `VectorLength` has already rounded. `PlaneNormal` chains subtraction, the cross product and
 * normalization.
 */
#include "math/vector.h"

#include <algorithm>
#include <cmath>

namespace {
using Ext = long double;

// The one narrowing from extended precision to float; each result component passes through it
// exactly once.
float Round(Ext value)
{
    return static_cast<float>(value);
}
}  // namespace

TVector3 MakeVector(float x, float y, float z)
{
    return {x, y, z};
}

TVector3 VectorAdd(TVector3 a, TVector3 b)
{
    return {Round(Ext(a.x) + b.x), Round(Ext(a.y) + b.y), Round(Ext(a.z) + b.z)};
}

TVector3 VectorSub(TVector3 a, TVector3 b)
{
    return {Round(Ext(a.x) - b.x), Round(Ext(a.y) - b.y), Round(Ext(a.z) - b.z)};
}

TVector3 VectorScale(TVector3 a, float s)
{
    return {Round(Ext(a.x) * s), Round(Ext(a.y) * s), Round(Ext(a.z) * s)};
}

TVector3 VectorMin(TVector3 a, TVector3 b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

TVector3 VectorMax(TVector3 a, TVector3 b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

float VectorLength(TVector3 a)
{
    // The x and y squares are summed first, then z, matching the order stated in the header.
    Ext sum = (Ext(a.x) * a.x + Ext(a.y) * a.y) + Ext(a.z) * a.z;
    return Round(std::sqrt(sum));
}

TVector3 VectorCross(TVector3 a, TVector3 b)
{
    return {Round(Ext(a.y) * b.z - Ext(a.z) * b.y),
            Round(Ext(a.z) * b.x - Ext(a.x) * b.z),
            Round(Ext(a.x) * b.y - Ext(a.y) * b.x)};
}

TVector3 VectorNormalize(TVector3 a)
{
    float length = VectorLength(a);
    // Written as a negation so that a NaN length, for which every comparison is false, is caught
    // along with zero.
    if (!(length > 0))
        return a;
    return {Round(Ext(a.x) / length), Round(Ext(a.y) / length), Round(Ext(a.z) / length)};
}

TVector3 PlaneNormal(TVector3 p0, TVector3 p1, TVector3 p2)
{
    // Example: p0=(0,0,0), p1=(1,0,0), p2=(0,1,0) give (-1,0,0) x (1,-1,0) = (0,0,1). Collinear
    // points give a zero cross product, which normalization returns unchanged.
    return VectorNormalize(VectorCross(VectorSub(p0, p1), VectorSub(p1, p2)));
}
