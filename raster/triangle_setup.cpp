#include "raster/triangle_setup.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The pixels a small triangle covers (bit (y - Bottom) * SmallSide + x -
// Left): its edges stepped from row to row, a row of four pixels at a time
// (SSE2, every x86-64 has it). Near the box the edge values fit 32 bits.
uint16_t SmallCoverage(const TRasterTriangle& tri)
{
    static_assert(SmallSide == 4, "a row of the box is one vector of four lanes");
    int32_t corner[3], across[3], up[3];
    for (int k = 0; k < 3; ++k) {
        corner[k] = static_cast<int32_t>(tri.C[k] + int64_t{tri.DcDy[k]} * (tri.Bottom << SubpixelBits) -
                                         int64_t{tri.DcDx[k]} * (tri.Left << SubpixelBits));
        across[k] = tri.DcDx[k] * SubpixelsPerPixel;
        up[k] = tri.DcDy[k] * SubpixelsPerPixel;
    }
    const int rows = tri.Top - tri.Bottom + 1;
    uint32_t covered = 0;
#if defined(__SSE2__)
    __m128i edge[3], step[3];
    for (int k = 0; k < 3; ++k) {
        edge[k] = _mm_setr_epi32(corner[k], corner[k] - across[k], corner[k] - 2 * across[k],
                                 corner[k] - 3 * across[k]);
        step[k] = _mm_set1_epi32(up[k]);
    }
    const __m128i zero = _mm_setzero_si128();
    for (int j = 0; j < rows; ++j) {
        const __m128i inside = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(edge[0], zero), _mm_cmpgt_epi32(edge[1], zero)),
                                             _mm_cmpgt_epi32(edge[2], zero));
        covered |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(inside))) << (j * SmallSide);
        for (int k = 0; k < 3; ++k)
            edge[k] = _mm_add_epi32(edge[k], step[k]);
    }
#else
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < SmallSide; ++i) {
            bool inside = true;
            for (int k = 0; k < 3; ++k)
                inside = inside && corner[k] + up[k] * j - across[k] * i > 0;
            covered |= (inside ? 1u : 0u) << (j * SmallSide + i);
        }
#endif
    // Only the columns of the box.
    const uint32_t row = (1u << (tri.Right - tri.Left + 1)) - 1;
    return static_cast<uint16_t>(covered & row * 0x1111u);
}

}  // namespace

bool FrontFacing(const TRasterVertex& v0, const TRasterVertex& v1, const TRasterVertex& v2)
{
    const float ex = v0.Window[0] - v2.Window[0];
    const float ey = v0.Window[1] - v2.Window[1];
    const float fx = v1.Window[0] - v2.Window[0];
    const float fy = v1.Window[1] - v2.Window[1];
    return ex * fy - ey * fx > 0;
}

bool SetUpTriangle(const TRasterVertex& a, const TRasterVertex& b, const TRasterVertex& c, TCulling culling,
                   int pixels, TRasterTriangle& tri, bool lightPlanes)
{
    int32_t x[3] = {a.Fixed[0], b.Fixed[0], c.Fixed[0]};
    int32_t y[3] = {a.Fixed[1], b.Fixed[1], c.Fixed[1]};
    const int64_t area = int64_t{x[0] - x[1]} * (y[2] - y[0]) - int64_t{x[2] - x[0]} * (y[0] - y[1]);
    // The area is negative for corners running counter-clockwise; set-up
    // wants them the other way round, so it swaps corners 0 and 1.
    const TRasterVertex* v[3] = {&a, &b, &c};
    if (area == 0 || (area > 0 && culling == TCulling::Back))
        return false;
    if (area < 0) {
        std::swap(v[0], v[1]);
        std::swap(x[0], x[1]);
        std::swap(y[0], y[1]);
    }

    // Bounding box: inclusive at the low side, exclusive at the high side.
    const int32_t minX = std::min(std::min(x[0], x[1]), x[2]), maxX = std::max(std::max(x[0], x[1]), x[2]);
    const int32_t minY = std::min(std::min(y[0], y[1]), y[2]), maxY = std::max(std::max(y[0], y[1]), y[2]);
    tri.Left = std::max(PixelOfSubpixel(minX), 0);
    tri.Right = std::min(PixelOfSubpixel(maxX - 1), pixels - 1);
    tri.Bottom = std::max(PixelOfSubpixel(minY), 0);
    tri.Top = std::min(PixelOfSubpixel(maxY - 1), pixels - 1);
    if (tri.Left > tri.Right || tri.Bottom > tri.Top)
        return false;

    for (int k = 0; k < 3; ++k) {
        const int next = k == 2 ? 0 : k + 1;
        tri.DcDx[k] = y[k] - y[next];
        tri.DcDy[k] = x[k] - x[next];
        tri.C[k] = int64_t{tri.DcDx[k]} * x[k] - int64_t{tri.DcDy[k]} * y[k];
        // Top-left rule: pixels exactly on a left or top edge are inside.
        if (tri.DcDx[k] < 0 || (tri.DcDx[k] == 0 && tri.DcDy[k] > 0))
            ++tri.C[k];
    }
    // A triangle of at most 4 x 4 pixels: the pixels it covers, found now
    // (edges stepped from pixel to pixel); none, and it is dropped before
    // its planes are worked out.
    tri.Covered = 0;
    // (Its corners near its box, too: the box of a triangle reaching
    // outside the view is cut to the view.)
    tri.Small = tri.Right - tri.Left < SmallSide && tri.Top - tri.Bottom < SmallSide &&
                minX >= (tri.Left - 2) << SubpixelBits && maxX <= (tri.Right + 3) << SubpixelBits &&
                minY >= (tri.Bottom - 2) << SubpixelBits && maxY <= (tri.Top + 3) << SubpixelBits;
    if (tri.Small) {
        tri.Covered = SmallCoverage(tri);
        if (tri.Covered == 0)
            return false;
    }
    tri.Wide = false;
    for (int k = 0; k < 3 && !tri.Small; ++k) {
        const int64_t reach = std::llabs(tri.C[k]) + (std::llabs(int64_t{tri.DcDx[k]}) +
                                                      std::llabs(int64_t{tri.DcDy[k]})) *
                                                         int64_t{SubpixelsPerPixel} * pixels;
        tri.Wide = tri.Wide || reach >= INT32_MAX;
    }

    // The planes, from the float window positions.
    const float* p0 = v[0]->Window;
    const float* p1 = v[1]->Window;
    const float* p2 = v[2]->Window;
    const float dx01 = p0[0] - p1[0], dy01 = p0[1] - p1[1];
    const float dx20 = p2[0] - p0[0], dy20 = p2[1] - p0[1];
    const float oneOverArea = 1.0f / (dx01 * dy20 - dy01 * dx20);
    tri.Dx01 = dx01 * oneOverArea;
    tri.Dy01 = dy01 * oneOverArea;
    tri.Dx20 = dx20 * oneOverArea;
    tri.Dy20 = dy20 * oneOverArea;
    tri.X0 = p0[0] - 0.5f;
    tri.Y0 = p0[1] - 0.5f;
    for (int k = 0; k < 3; ++k)
        tri.OneOverW[k] = v[k]->Window[3];
    tri.Z = LinearPlane(tri, p0[2], p1[2], p2[2]);
    tri.W = LinearPlane(tri, p0[3], p1[3], p2[3]);
    tri.S = PerspectivePlane(tri, v[0]->S, v[1]->S, v[2]->S);
    tri.T = PerspectivePlane(tri, v[0]->T, v[1]->T, v[2]->T);
    if (lightPlanes) {
        tri.LightS = PerspectivePlane(tri, v[0]->LightS, v[1]->LightS, v[2]->LightS);
        tri.LightT = PerspectivePlane(tri, v[0]->LightT, v[1]->LightT, v[2]->LightT);
    }
    return true;
}

void MakeEmptyTriangle(TRasterTriangle& tri)
{
    tri.Left = tri.Right = tri.Bottom = tri.Top = 0;
    tri.Small = true;
    tri.Covered = 0;
    tri.Wide = false;
    for (int k = 0; k < 3; ++k) {
        tri.C[k] = 0;
        tri.DcDx[k] = tri.DcDy[k] = 0;
    }
}

TPlaneEquation LinearPlane(const TRasterTriangle& tri, float a0, float a1, float a2)
{
    const float da01 = a0 - a1;
    const float da20 = a2 - a0;
    TPlaneEquation plane;
    plane.DaDx = da01 * tri.Dy20 - da20 * tri.Dy01;
    plane.DaDy = da20 * tri.Dx01 - da01 * tri.Dx20;
    plane.A0 = a0 - (plane.DaDx * tri.X0 + plane.DaDy * tri.Y0);
    return plane;
}

TPlaneEquation PerspectivePlane(const TRasterTriangle& tri, float a0, float a1, float a2)
{
    return LinearPlane(tri, a0 * tri.OneOverW[0], a1 * tri.OneOverW[1], a2 * tri.OneOverW[2]);
}

bool Covers(const TRasterTriangle& tri, int px, int py)
{
    for (int k = 0; k < 3; ++k) {
        const int64_t e = tri.C[k] + int64_t{tri.DcDy[k]} * (py << SubpixelBits) -
                          int64_t{tri.DcDx[k]} * (px << SubpixelBits);
        if (e <= 0)
            return false;
    }
    return true;
}
