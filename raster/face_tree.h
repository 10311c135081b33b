// A bounding-volume tree over a scene's faces, built once a computation and
// walked for every probe view: a node whose box lies clearly outside the
// view's frustum, or whose faces all face one way with the eye clearly
// behind their planes, is passed over with everything under it before any
// of its faces is touched. What is passed over is what the GL would drop
// whole (the margins of raster/face_culling.h), and the faces that remain
// are drawn in the scene's order, so a view's bytes do not depend on the
// tree: only how many faces reach the exact tests does.
#pragma once

#include "math/vector.h"
#include "raster/face_culling.h"
#include "raster/scene_face.h"
#include "raster/view_matrix.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TFaceTreeNode {
    TVector3 Min, Max;  // the bounds of its faces' corners, world units
    // A leaf holds Faces[First .. First + Count) of the tree; an inner node
    // (Count 0) has its first child right after it and its second at First.
    int32_t First = 0;
    int32_t Count = 0;
    // All its faces face along Normal; the eye sees none of them when
    // Normal . eye < Nearest (the least Normal . corner 0 among them).
    bool OneFacing = false;
    TVector3 Normal;
    double Nearest = 0;
};

struct TFaceTree {
    std::vector<TFaceTreeNode> Nodes;  // depth first, the root first; empty: no tree
    std::vector<int32_t> Faces;        // the leaves' faces, leaf after leaf
    size_t FaceCount = 0;
    float Scale = 1;  // the room's size as a multiple of 40 units
};

// What a view's walk of the tree did, for the benchmarks.
struct TTreeWalkCounts {
    uint64_t NodesVisited = 0;
    uint64_t FacesMarked = 0;
};

// The tree over `faces`, leaves of at most a few neighbouring faces that
// face the same way; none for a scene of fewer than `fewFaces` faces, whose
// faces are cheaper to test one by one.
TFaceTree BuildFaceTree(const std::vector<TSceneFace>& faces, float scale, size_t fewFaces = 64);

// Sets bit f of `shown` (one bit a face, 64 a word) for each face that the
// view with clip-from-world matrix `clipFromWorld` from `eye` may show;
// every bit when there is no tree.
void MarkFacesInView(const TFaceTree& tree, const TMatrix4& clipFromWorld, const double eye[3],
                     std::vector<uint64_t>& shown, TTreeWalkCounts* counts = nullptr);

// Calls visit(f) for each face f below `faces` whose bit `shown` holds, in
// the faces' order.
template <class TVisit>
void ForEachShownFace(const std::vector<uint64_t>& shown, size_t faces, TVisit&& visit)
{
    for (size_t word = 0; word < shown.size(); ++word)
        for (uint64_t bits = shown[word]; bits != 0; bits &= bits - 1) {
            const size_t face = word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
            if (face >= faces)
                return;
            visit(face);
        }
}

// The bytes the tree holds.
size_t FaceTreeBytes(const TFaceTree& tree);
