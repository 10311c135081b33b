// Choosing cheaply what a probe view cannot show, before any corner is
// transformed: a box of faces (raster/face_tree.h) or a face tested against
// the view's frustum and the eye. Something is passed over only when it
// lies outside by a clear margin, so that the GL would drop it whole as
// well; the rest goes on to the exact tests.
//
// The margins live here once for every drawing that passes over what the
// GL would not draw (the CPU rasteriser's faces and tree, the batched GL
// path's shapes).
#pragma once

#include <algorithm>
#include <cmath>

#include "math/vector.h"
#include "raster/scene_face.h"
#include "raster/view_matrix.h"

// What is passed over is beyond the view, or facing away from the eye, by
// this share of the size of the numbers its test adds up (times the room's
// scale for facing): a thousand times the rounding of the GL's float
// transform, so that the GL would drop it whole as well.
constexpr double CullMargin = 1e-4;

// `facing`: the distance of the eye in front of a face's plane (along its
// normal), world units; true when the face is clearly seen from behind.
bool ClearlyBehind(double facing, float scale);

// A view's frustum in world units: its six planes a.(x, y, z) + d >= 0
// inside (w - x, x + w, w - y, y + w, z + w, w - z in clip coordinates,
// taken from the rows of the clip-from-world matrix), its eye and the
// room's scale.
struct TViewFrustum {
    double Planes[6][4];
    double Eye[3];
    float Scale = 1;
};
TViewFrustum MakeViewFrustum(const TMatrix4& clipFromWorld, const double eye[3], float scale);

// Where the box from `low` to `high` lies against the plane: clearly
// outside it (what is passed over), wholly inside it (so that nothing in
// the box can lie outside it), or across it.
enum class TBoxSide { Outside, Inside, Across };
// (Inline: a view's walk of a tree asks it of hundreds of nodes.)
inline TBoxSide BoxSide(const double plane[4], const TVector3& lowCorner, const TVector3& highCorner)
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

// Whether the box from `low` to `high` lies clearly outside the plane.
bool BoxOutside(const double plane[4], const TVector3& low, const TVector3& high);
