// Choosing cheaply which quads a probe view may show, before any of their
// corners is transformed: the quads of a room grouped into clusters of
// neighbours facing the same way, each cluster tested as a whole against
// the view's frustum and, where all its quads face one way, against the
// eye. A cluster is passed over only when it lies outside by a clear margin,
// so that every quad it holds would be dropped whole by the GL; the quads
// of the other clusters go on to the exact tests.
#pragma once

#include "math/vector.h"
#include "raster/scene_quad.h"
#include "raster/view_matrix.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TQuadCluster {
    TVector3 Min, Max;  // the bounds of its quads' corners, world units
    std::vector<int> Quads;
    // All its quads face along Normal; the eye sees none of them when
    // Normal . eye < Nearest (the least Normal . corner 0 among them).
    bool OneFacing = false;
    TVector3 Normal;
    double Nearest = 0;
};

struct TQuadClusters {
    std::vector<TQuadCluster> Clusters;  // empty: too few quads to be worth it
    size_t QuadCount = 0;
    float Scale = 1;  // the room's size as a multiple of 40 units
};

// Clusters of up to 8 neighbouring quads; none for a room of few
// quads.
TQuadClusters ClusterQuads(const std::vector<TSceneQuad>& quads, float scale);

// Sets bit q of `shown` (one bit a quad, 64 a word) for each quad of a
// cluster that the view with clip-from-world matrix `clipFromWorld` from
// `eye` may show; every bit when there are no clusters.
void MarkQuadsInView(const TQuadClusters& clusters, const TMatrix4& clipFromWorld, const double eye[3],
                     std::vector<uint64_t>& shown);
