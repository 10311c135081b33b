#include "raster/face_culling.h"

#include <algorithm>
#include <cmath>

namespace {

// Rooms of fewer faces are tested face by face.
constexpr size_t FewFaces = 64;
constexpr size_t ClusterSize = 8;

// Which of the six axis directions a normal points along most.
int FacingBucket(const TVector3& n)
{
    const float ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
    if (ax >= ay && ax >= az)
        return n.x >= 0 ? 0 : 1;
    if (ay >= az)
        return n.y >= 0 ? 2 : 3;
    return n.z >= 0 ? 4 : 5;
}

// Interleaved bits of three 10-bit numbers: neighbours in space are
// mostly neighbours in this order.
uint32_t Interleave(uint32_t x, uint32_t y, uint32_t z)
{
    uint32_t code = 0;
    for (int bit = 0; bit < 10; ++bit)
        code |= ((x >> bit) & 1) << (3 * bit) | ((y >> bit) & 1) << (3 * bit + 1) | ((z >> bit) & 1) << (3 * bit + 2);
    return code;
}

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

void AddToCluster(TFaceCluster& cluster, const TSceneFace& face, int index)
{
    if (cluster.Faces.empty()) {
        cluster.Min = cluster.Max = face.Corners[0];
        cluster.OneFacing = true;
        cluster.Normal = face.Normal;
        cluster.Nearest = INFINITY;
    }
    cluster.Faces.push_back(index);
    for (int k = 0; k < face.CornerCount; ++k) {
        const TVector3& c = face.Corners[k];
        cluster.Min = {std::min(cluster.Min.x, c.x), std::min(cluster.Min.y, c.y), std::min(cluster.Min.z, c.z)};
        cluster.Max = {std::max(cluster.Max.x, c.x), std::max(cluster.Max.y, c.y), std::max(cluster.Max.z, c.z)};
    }
    const TVector3& n = face.Normal;
    cluster.OneFacing = cluster.OneFacing && n.x == cluster.Normal.x && n.y == cluster.Normal.y &&
                        n.z == cluster.Normal.z;
    const TVector3& c0 = face.Corners[0];
    cluster.Nearest = std::min(cluster.Nearest, double{n.x} * c0.x + double{n.y} * c0.y + double{n.z} * c0.z);
}

}  // namespace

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

bool BoxOutside(const double plane[4], const TVector3& lowCorner, const TVector3& highCorner)
{
    double nearest = plane[3], size = std::abs(plane[3]);
    const double low[3] = {lowCorner.x, lowCorner.y, lowCorner.z}, high[3] = {highCorner.x, highCorner.y, highCorner.z};
    for (int k = 0; k < 3; ++k) {
        nearest += plane[k] * (plane[k] > 0 ? high[k] : low[k]);
        size += std::abs(plane[k]) * std::max(std::abs(low[k]), std::abs(high[k]));
    }
    return nearest < -CullMargin * size;
}

TFaceClusters ClusterFaces(const std::vector<TSceneFace>& faces, float scale)
{
    TFaceClusters clusters;
    clusters.FaceCount = faces.size();
    clusters.Scale = scale;
    if (faces.size() < FewFaces)
        return clusters;
    // Faces in order of facing, then of place.
    TVector3 low = faces[0].Corners[0], high = low;
    for (const TSceneFace& face : faces)
        for (int k = 0; k < face.CornerCount; ++k) {
            const TVector3& c = face.Corners[k];
            low = {std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z)};
            high = {std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z)};
        }
    auto grid = [](float v, float lo, float hi) {
        return static_cast<uint32_t>(std::clamp((v - lo) / std::max(hi - lo, 1e-30f) * 1023.0f, 0.0f, 1023.0f));
    };
    std::vector<std::pair<uint64_t, int>> order;
    for (size_t i = 0; i < faces.size(); ++i) {
        const TVector3 c = Centre(faces[i]);
        const uint64_t key = uint64_t(FacingBucket(faces[i].Normal)) << 32 |
                             Interleave(grid(c.x, low.x, high.x), grid(c.y, low.y, high.y), grid(c.z, low.z, high.z));
        order.push_back({key, static_cast<int>(i)});
    }
    std::sort(order.begin(), order.end());
    for (size_t k = 0; k < order.size(); ++k) {
        const bool newBucket = k == 0 || (order[k].first >> 32) != (order[k - 1].first >> 32);
        if (newBucket || clusters.Clusters.back().Faces.size() >= ClusterSize)
            clusters.Clusters.emplace_back();
        AddToCluster(clusters.Clusters.back(), faces[static_cast<size_t>(order[k].second)], order[k].second);
    }
    return clusters;
}

void MarkFacesInView(const TFaceClusters& clusters, const TMatrix4& clipFromWorld, const double eye[3],
                     std::vector<uint64_t>& shown)
{
    const size_t words = (clusters.FaceCount + 63) / 64;
    if (clusters.Clusters.empty()) {
        shown.assign(words, ~uint64_t{0});
        return;
    }
    shown.assign(words, 0);
    const TViewFrustum view = MakeViewFrustum(clipFromWorld, eye, clusters.Scale);
    for (const TFaceCluster& cluster : clusters.Clusters) {
        if (cluster.OneFacing) {
            const TVector3& n = cluster.Normal;
            const double facing = double{n.x} * eye[0] + double{n.y} * eye[1] + double{n.z} * eye[2] - cluster.Nearest;
            if (ClearlyBehind(facing, view.Scale))
                continue;
        }
        bool outside = false;
        for (int p = 0; p < 6 && !outside; ++p)
            outside = BoxOutside(view.Planes[p], cluster.Min, cluster.Max);
        if (outside)
            continue;
        for (int f : cluster.Faces)
            shown[static_cast<size_t>(f) / 64] |= uint64_t{1} << (f % 64);
    }
}
