// Choosing cheaply which faces a probe view may show, before any of their
// corners is transformed: the faces of a room grouped into clusters of
// neighbours facing the same way, each cluster tested as a whole against
// the view's frustum and, where all its faces face one way, against the
// eye. A cluster is passed over only when it lies outside by a clear margin,
// so that every face it holds would be dropped whole by the GL; the faces
// of the other clusters go on to the exact tests.
//
// The margins live here once for every drawing that passes over what the
// GL would not draw (the CPU rasteriser's faces and clusters, the batched
// GL path's shapes).
#pragma once

#include "math/vector.h"
#include "raster/scene_face.h"
#include "raster/view_matrix.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Whether the box from `low` to `high` lies clearly outside the plane.
bool BoxOutside(const double plane[4], const TVector3& low, const TVector3& high);

struct TFaceCluster {
    TVector3 Min, Max;  // the bounds of its faces' corners, world units
    std::vector<int> Faces;
    // All its faces face along Normal; the eye sees none of them when
    // Normal . eye < Nearest (the least Normal . corner 0 among them).
    bool OneFacing = false;
    TVector3 Normal;
    double Nearest = 0;
};

struct TFaceClusters {
    std::vector<TFaceCluster> Clusters;  // empty: too few faces to be worth it
    size_t FaceCount = 0;
    float Scale = 1;  // the room's size as a multiple of 40 units
};

// Clusters of up to 8 neighbouring faces; none for a room of few faces.
TFaceClusters ClusterFaces(const std::vector<TSceneFace>& faces, float scale);

// Sets bit f of `shown` (one bit a face, 64 a word) for each face of a
// cluster that the view with clip-from-world matrix `clipFromWorld` from
// `eye` may show; every bit when there are no clusters.
void MarkFacesInView(const TFaceClusters& clusters, const TMatrix4& clipFromWorld, const double eye[3],
                     std::vector<uint64_t>& shown);
