#include "raster/clip.h"

#include <cmath>

namespace {

// The frustum's planes as coefficients of x, y, z and w, in clip-mask order.
constexpr float Planes[6][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, -1, 0, 1},
                                {0, 1, 0, 1},  {0, 0, 1, 1}, {0, 0, -1, 1}};

// The signed distance of a point from a plane, positive inside: the dot
// product of its clip coordinates with the plane's coefficients, summed
// left to right.
float PlaneDistance(const float c[4], int plane)
{
    const float* p = Planes[plane];
    return c[0] * p[0] + c[1] * p[1] + c[2] * p[2] + c[3] * p[3];
}

// The window position of a corner from its clip coordinates: x times 1/w,
// times the scale, plus the translation; and where set-up snaps it.
void PlaceInWindow(TRasterVertex& v, const TViewport& viewport)
{
    const float oneOverW = 1.0f / v.Clip[3];
    for (int k = 0; k < 3; ++k)
        v.Window[k] = v.Clip[k] * oneOverW * viewport.Scale[k] + viewport.Translate[k];
    v.Window[3] = oneOverW;
    v.Fixed[0] = SnapToSubpixel(v.Window[0]);
    v.Fixed[1] = SnapToSubpixel(v.Window[1]);
}

float Lerp(float t, float out, float in)
{
    return out + t * (in - out);
}

// The corner a fraction t of the way from `out` to `in` (its window
// position is worked out from its clip coordinates once it is kept).
void Interpolate(TRasterVertex& made, float t, const TRasterVertex& out, const TRasterVertex& in)
{
    for (int k = 0; k < 4; ++k)
        made.Clip[k] = Lerp(t, out.Clip[k], in.Clip[k]);
    made.S = Lerp(t, out.S, in.S);
    made.T = Lerp(t, out.T, in.T);
    made.LightS = Lerp(t, out.LightS, in.LightS);
    made.LightT = Lerp(t, out.LightT, in.LightT);
    made.ClipMask = 0;
}

}  // namespace

TViewport SquareViewport(int pixels)
{
    const float half = static_cast<float>(pixels) / 2;
    return {{half, half, 0.5f}, {half, half, 0.5f}};
}

uint32_t ClipMask(const float c[4])
{
    uint32_t mask = 0;
    mask |= c[0] > c[3] ? 1u : 0u;
    mask |= 0 > c[0] + c[3] ? 2u : 0u;
    mask |= c[1] > c[3] ? 4u : 0u;
    mask |= 0 > c[1] + c[3] ? 8u : 0u;
    mask |= 0 > c[2] + c[3] ? 16u : 0u;
    mask |= c[2] > c[3] ? 32u : 0u;
    return mask;
}

TRasterVertex MakeVertex(const float clip[4], float s, float t, const TViewport& viewport)
{
    TRasterVertex v;
    for (int k = 0; k < 4; ++k)
        v.Clip[k] = clip[k];
    v.S = s;
    v.T = t;
    v.ClipMask = ClipMask(clip);
    // A corner outside the view never reaches set-up: clipping replaces it.
    if (v.ClipMask == 0)
        PlaceInWindow(v, viewport);
    return v;
}

int ClipTriangle(const TRasterVertex& a, const TRasterVertex& b, const TRasterVertex& c, uint32_t planes,
                 const TViewport& viewport, TRasterVertex made[MaxClippedCorners * 2],
                 const TRasterVertex* corners[MaxClippedCorners + 1])
{
    const TRasterVertex* lists[2][MaxClippedCorners + 1];
    const TRasterVertex** in = lists[0];
    const TRasterVertex** out = lists[1];
    in[0] = &a;
    in[1] = &b;
    in[2] = &c;
    int n = 3;
    int madeCount = 0;
    while (planes != 0 && n >= 3) {
        const int plane = __builtin_ctz(planes);
        planes &= planes - 1;
        const TRasterVertex* previous = in[0];
        float previousDistance = PlaneDistance(previous->Clip, plane);
        if (!std::isfinite(previousDistance))
            return 0;
        in[n] = in[0];
        int outCount = 0;
        for (int i = 1; i <= n; ++i) {
            const TRasterVertex* vertex = in[i];
            const float distance = PlaneDistance(vertex->Clip, plane);
            if (!std::isfinite(distance))
                return 0;
            bool crossing;
            if (previousDistance >= 0.0f) {
                if (outCount >= MaxClippedCorners)
                    return 0;
                out[outCount++] = previous;
                crossing = distance < 0.0f;
            } else {
                crossing = !(distance < 0.0f);
            }
            if (crossing) {
                if (outCount >= MaxClippedCorners || madeCount >= MaxClippedCorners * 2)
                    return 0;
                TRasterVertex& corner = made[madeCount++];
                out[outCount++] = &corner;
                // Interpolated from the corner nearer the plane.
                const float denominator = distance - previousDistance;
                if (distance < 0.0f) {
                    if (-distance < previousDistance)
                        Interpolate(corner, distance / denominator, *vertex, *previous);
                    else
                        Interpolate(corner, -previousDistance / denominator, *previous, *vertex);
                } else {
                    if (-previousDistance < distance)
                        Interpolate(corner, -previousDistance / denominator, *previous, *vertex);
                    else
                        Interpolate(corner, distance / denominator, *vertex, *previous);
                }
            }
            previous = vertex;
            previousDistance = distance;
        }
        const TRasterVertex** swap = in;
        in = out;
        out = swap;
        n = outCount;
    }
    if (n < 3)
        return 0;
    for (int k = 0; k < n; ++k) {
        corners[k] = in[k];
        // Corners made by the cut: placed only now, as only these are drawn.
        if (in[k] >= made && in[k] < made + madeCount)
            PlaceInWindow(made[in[k] - made], viewport);
    }
    return n;
}
