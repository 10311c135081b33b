/*
 * Builds a view's frustum planes from its matrix and applies the margin tests to faces and boxes.
 */
#include "raster/face_culling.h"

#include <algorithm>
#include <cmath>

bool ClearlyBehind(double facing, float scale)
{
    // The threshold scales with the room: facing -0.0002 counts as behind at scale 1 (threshold
    // -0.0001) but not at scale 10 (threshold -0.001).
    return facing < -CullMargin * scale;
}

TViewFrustum MakeViewFrustum(const TMatrix4& m, const double eye[3], float scale)
{
    TViewFrustum view;
    for (int k = 0; k < 4; ++k) {
        // m[4k + r] holds row r of column k, so coefficient k of each plane combines the w row
        // with the x, y or z row.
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

bool BoxOutside(const double plane[4], const TVector3& low, const TVector3& high)
{
    return BoxSide(plane, low, high) == TBoxSide::Outside;
}
