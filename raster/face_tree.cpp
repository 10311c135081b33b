/*
 * Builds a bounding-volume tree over a scene's faces and walks it to mark which faces a view may
 * show. BuildFaceTree gathers each face's centre and facing bucket, then BuildNode works
 * recursively: it records each node's bounds and common normal, parts the items first by facing
 * and then at the median of their centres, and stores nodes depth first. An inner node's first
 * child follows it directly, and the index of its second child is kept in First. MarkFacesInView
 * pops nodes from an explicit stack and drops any node outside a frustum plane, or any one-facing
 * node the eye is clearly behind. It then sets the bit of every face in the leaves that remain.
 */
#include "raster/face_tree.h"

#include <algorithm>
#include <cmath>

namespace {

// Faces a leaf: two runs of the vector set-up (raster/face_setup.h), which
// tests the faces of a leaf partly in view at little cost, so that the walk
// stops early and the tree stays small.
constexpr int LeafFaces = 16;
// One bit per frustum plane: bit p stands for view.Planes[p].
constexpr uint32_t AllPlanes = 0x3f;

// Which of the six axis directions a normal points along most.
int FacingBucket(const TVector3& n)
{
    // Ties go to x, then to y, so a normal of (1, 1, 0) falls in bucket 0.
    const float ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
    if (ax >= ay && ax >= az)
        return n.x >= 0 ? 0 : 1;
    if (ay >= az)
        return n.y >= 0 ? 2 : 3;
    return n.z >= 0 ? 4 : 5;
}

// Each coordinate is divided by the corner count as it is summed; corners at x 0, 2, 2 and 0 give
// x 1.
TVector3 Centre(const TSceneFace& face)
{
    TVector3 c;
    const auto n = static_cast<float>(face.CornerCount);
    for (int k = 0; k < face.CornerCount; ++k) {
        c.x += face.Corners[k].x / n;
        c.y += face.Corners[k].y / n;
        c.z += face.Corners[k].z / n;
    }
    return c;
}

struct TBuildItem {
    TVector3 Centre;
    int Bucket = 0;
    int Face = 0;
};

float Axis(const TVector3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// The node's bounds and common facing, from every face under it.
void Describe(TFaceTreeNode& node, const std::vector<TSceneFace>& faces, const TBuildItem* begin,
              const TBuildItem* end)
{
    // The bounds start from the first face's corner 0, so the range must not be empty.
    const TSceneFace& first = faces[static_cast<size_t>(begin->Face)];
    node.Min = node.Max = first.Corners[0];
    node.OneFacing = true;
    node.Normal = first.Normal;
    node.Nearest = INFINITY;
    for (const TBuildItem* item = begin; item != end; ++item) {
        const TSceneFace& face = faces[static_cast<size_t>(item->Face)];
        for (int k = 0; k < face.CornerCount; ++k) {
            const TVector3& c = face.Corners[k];
            node.Min = VectorMin(node.Min, c);
            node.Max = VectorMax(node.Max, c);
        }
        const TVector3& n = face.Normal;
        // Exact float equality: only faces whose normals are identical, bit for bit, keep the node
        // one-facing.
        node.OneFacing = node.OneFacing && n.x == node.Normal.x && n.y == node.Normal.y && n.z == node.Normal.z;
        const TVector3& c0 = face.Corners[0];
        // The least n · corner 0 among the faces; when the node is one-facing, an eye with Normal
        // · eye below it is behind every one of their planes.
        node.Nearest = std::min(node.Nearest, double{n.x} * c0.x + double{n.y} * c0.y + double{n.z} * c0.z);
    }
}

// Where to part the items: between facings first (so that the nodes below
// face one way and can be passed over from behind), then at the middle of
// the longest extent of their centres.
TBuildItem* Split(TBuildItem* begin, TBuildItem* end)
{
    TBuildItem* middle = begin + (end - begin) / 2;
    const bool oneBucket =
        std::all_of(begin, end, [&](const TBuildItem& item) { return item.Bucket == begin->Bucket; });
    // Sorting by bucket, then by face index, fixes the order, so the same faces always give the
    // same tree.
    if (!oneBucket) {
        std::sort(begin, end, [](const TBuildItem& a, const TBuildItem& b) {
            return a.Bucket != b.Bucket ? a.Bucket < b.Bucket : a.Face < b.Face;
        });
        // The change of facing nearest the middle.
        TBuildItem* best = nullptr;
        // There are at least two buckets, so some change exists and best is never null. With
        // strict <, the change found first wins a tie, and both halves stay non-empty.
        for (TBuildItem* at = begin + 1; at != end; ++at)
            if (at->Bucket != (at - 1)->Bucket && (!best || std::abs(at - middle) < std::abs(best - middle)))
                best = at;
        return best;
    }
    TVector3 low = begin->Centre, high = low;
    for (const TBuildItem* item = begin; item != end; ++item) {
        const TVector3& c = item->Centre;
        low = VectorMin(low, c);
        high = VectorMax(high, c);
    }
    const TVector3 extent = VectorSub(high, low);
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
    // Partitions by centre along the axis of widest spread, with face index breaking ties. Since a
    // node with more than LeafFaces items gets here, both halves are non-empty.
    std::nth_element(begin, middle, end, [axis](const TBuildItem& a, const TBuildItem& b) {
        const float ca = Axis(a.Centre, axis), cb = Axis(b.Centre, axis);
        return ca != cb ? ca < cb : a.Face < b.Face;
    });
    return middle;
}

int32_t BuildNode(TFaceTree& tree, const std::vector<TSceneFace>& faces, TBuildItem* begin, TBuildItem* end)
{
    // The node is addressed by index from here on, because the recursive calls append nodes and
    // may reallocate Nodes.
    const auto index = static_cast<int32_t>(tree.Nodes.size());
    tree.Nodes.emplace_back();
    Describe(tree.Nodes.back(), faces, begin, end);
    if (end - begin <= LeafFaces) {
        tree.Nodes[static_cast<size_t>(index)].First = static_cast<int32_t>(tree.Faces.size());
        tree.Nodes[static_cast<size_t>(index)].Count = static_cast<int32_t>(end - begin);
        for (const TBuildItem* item = begin; item != end; ++item)
            tree.Faces.push_back(item->Face);
        return index;
    }
    TBuildItem* middle = Split(begin, end);
    // The first child is pushed right after this node, so its index is index + 1 and is not
    // stored.
    BuildNode(tree, faces, begin, middle);
    const int32_t second = BuildNode(tree, faces, middle, end);
    tree.Nodes[static_cast<size_t>(index)].First = second;
    return index;
}

}  // namespace

TFaceTree BuildFaceTree(const std::vector<TSceneFace>& faces, float scale, size_t fewFaces)
{
    TFaceTree tree;
    tree.FaceCount = faces.size();
    tree.Scale = scale;
    // Leaving Nodes empty makes MarkFacesInView set every bit.
    if (faces.empty() || faces.size() < fewFaces)
        return tree;
    std::vector<TBuildItem> items(faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
        items[i] = {Centre(faces[i]), FacingBucket(faces[i].Normal), static_cast<int>(i)};
    tree.Nodes.reserve(2 * faces.size() / LeafFaces + 1);
    tree.Faces.reserve(faces.size());
    BuildNode(tree, faces, items.data(), items.data() + items.size());
    // FaceTreeBytes counts capacity, so the unused reserve is released here.
    tree.Nodes.shrink_to_fit();
    return tree;
}

void MarkFacesInView(const TFaceTree& tree, const TMatrix4& clipFromWorld, const double eye[3],
                     std::vector<uint64_t>& shown, TTreeWalkCounts* counts)
{
    // One word per 64 faces, rounded up: 130 faces need 3 words.
    const size_t words = (tree.FaceCount + 63) / 64;
    if (tree.Nodes.empty()) {
        // This also sets the padding bits above FaceCount; ForEachShownFace stops at the face
        // count.
        shown.assign(words, ~uint64_t{0});
        if (counts)
            counts->FacesMarked += tree.FaceCount;
        return;
    }
    shown.assign(words, 0);
    const TViewFrustum view = MakeViewFrustum(clipFromWorld, eye, tree.Scale);
    // Nodes still to visit, each with the planes its box may lie outside
    // of (a node wholly inside a plane has its children inside it too).
    struct TPending {
        int32_t Node;
        uint32_t Planes;
    };
    TPending stack[64];
    int depth = 0;
    stack[depth++] = {0, AllPlanes};
    uint64_t visited = 0, marked = 0;
    while (depth > 0) {
        const TPending pending = stack[--depth];
        const TFaceTreeNode& node = tree.Nodes[static_cast<size_t>(pending.Node)];
        ++visited;
        if (node.OneFacing) {
            const TVector3& n = node.Normal;
            // Below zero when the eye lies behind the plane of every face in the node;
            // ClearlyBehind applies the margin for view.Scale.
            const double facing = double{n.x} * eye[0] + double{n.y} * eye[1] + double{n.z} * eye[2] - node.Nearest;
            if (ClearlyBehind(facing, view.Scale))
                continue;
        }
        uint32_t planes = pending.Planes;
        bool outside = false;
        // Only planes still pending are tested. A plane the box lies wholly inside is removed for
        // the children: with 0x3f pending and the box inside plane 2, the children get 0x3b.
        for (uint32_t left = planes; left != 0 && !outside; left &= left - 1) {
            const int p = __builtin_ctz(left);
            const TBoxSide side = BoxSide(view.Planes[p], node.Min, node.Max);
            outside = side == TBoxSide::Outside;
            if (side == TBoxSide::Inside)
                planes &= ~(1u << p);
        }
        if (outside)
            continue;
        if (node.Count > 0) {
            for (int32_t k = node.First; k < node.First + node.Count; ++k) {
                const auto f = static_cast<size_t>(tree.Faces[static_cast<size_t>(k)]);
                shown[f / 64] |= uint64_t{1} << (f % 64);
            }
            marked += static_cast<uint64_t>(node.Count);
            continue;
        }
        // The second child waits; the first, right after the node, goes next.
        stack[depth++] = {node.First, planes};
        stack[depth++] = {pending.Node + 1, planes};
    }
    // The counts add to any earlier totals, so one counter can gather many views.
    if (counts) {
        counts->NodesVisited += visited;
        counts->FacesMarked += marked;
    }
}

size_t FaceTreeBytes(const TFaceTree& tree)
{
    // Counts allocated capacity rather than size.
    return tree.Nodes.capacity() * sizeof(TFaceTreeNode) + tree.Faces.capacity() * sizeof(int32_t);
}
