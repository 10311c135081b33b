#include "raster/face_culling.h"

#include <algorithm>
#include <cmath>

bool ClearlyBehind(double facing, float scale)
{
    return facing < -CullMargin * scale;
}

TViewFrustum MakeViewFrustum(const TMatrix4& m, const double eye[3], float scale)
{
    TViewFrustum view;
    for (int k = 0; k < 4; ++k) {
        const double x = m[4 * k], y = m[4 * k + 1], z = m[4 * k + 2], w = m[4 * k + 3];
        const double rows[6] = {w - x, w + x, w - y, w + y, w + z, w - z};
        for (int p = 0; p < 6; ++p)
            view.Planes[p][k] = rows[p];
    }
    for (int k = 0; k < 3; ++k)
        view.Eye[k] = eye[k];
    view.Scale = scale;
    return view;
}

TBoxSide BoxSide(const double plane[4], const TVector3& lowCorner, const TVector3& highCorner)
{
    // The box's greatest and least value of the plane, and the size of the
    // numbers the greatest adds up (the margin's scale).
    double most = plane[3], least = plane[3], size = std::abs(plane[3]);
    const double low[3] = {lowCorner.x, lowCorner.y, lowCorner.z}, high[3] = {highCorner.x, highCorner.y, highCorner.z};
    for (int k = 0; k < 3; ++k) {
        const bool rising = plane[k] > 0;
        most += plane[k] * (rising ? high[k] : low[k]);
        least += plane[k] * (rising ? low[k] : high[k]);
        size += std::abs(plane[k]) * std::max(std::abs(low[k]), std::abs(high[k]));
    }
    if (most < -CullMargin * size)
        return TBoxSide::Outside;
    return least >= 0 ? TBoxSide::Inside : TBoxSide::Across;
}

bool BoxOutside(const double plane[4], const TVector3& low, const TVector3& high)
{
    return BoxSide(plane, low, high) == TBoxSide::Outside;
}
