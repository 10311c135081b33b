// The tree over a scene's faces only spares work: every view of a room
// drawn with it has the bytes of the same view drawn with every face
// tested one by one, and the tree holds every face once inside boxes that
// hold them.
#include "raster/face_tree.h"
#include "raster/probe_view.h"
#include "solver/probe_scene.h"
#include "tests/support/face_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct TreeCase {
    const char* Name;
    TFaceRoomOptions Options;
    uint32_t Seed = 1;
    int Views = 400;
};

class FaceTree : public ::testing::TestWithParam<TreeCase> {};

// The scene with a tree down to single leaves (fewFaces 1), and the same
// scene without one.
TProbeScene WithTree(TProbeScene scene)
{
    scene.Tree = BuildFaceTree(scene.Faces, scene.Scale, 1);
    return scene;
}

TProbeScene WithoutTree(TProbeScene scene)
{
    scene.Tree = TFaceTree();
    scene.Tree.FaceCount = scene.Faces.size();
    scene.Tree.Scale = scene.Scale;
    return scene;
}

TEST_P(FaceTree, ViewsHaveTheBytesOfEveryFaceTested)
{
    const TProbeScene base = FaceRoomScene(GetParam().Options, GetParam().Seed);
    const TProbeScene tree = WithTree(base), flat = WithoutTree(base);
    ASSERT_FALSE(tree.Tree.Nodes.empty());
    TViewScratch treeScratch, flatScratch;
    TViewWork work;
    treeScratch.Work = &work;
    std::vector<uint32_t> treePixels(32 * 32), flatPixels(32 * 32);
    int different = 0, first = -1;
    const std::vector<TRoomView> views = FaceRoomViews(base, GetParam().Views, GetParam().Seed + 100);
    for (size_t k = 0; k < views.size(); ++k) {
        const TRoomView& view = views[k];
        const TMatrix4 matrix = MultiplyMatrices(base.Projection, LookAtMatrix(view.Eye, view.Centre, view.Up));
        DrawProbeView(tree, matrix, view.Eye, treeScratch, treePixels.data());
        DrawProbeView(flat, matrix, view.Eye, flatScratch, flatPixels.data());
        if (treePixels != flatPixels) {
            ++different;
            first = first < 0 ? static_cast<int>(k) : first;
        }
    }
    EXPECT_EQ(different, 0) << "of " << views.size() << " views, the first view " << first;
    // The tree did pass over faces: otherwise the test shows nothing.
    EXPECT_LT(work.Tree.FacesMarked, work.Views * base.Faces.size() * 3 / 4);
}

TEST_P(FaceTree, HoldsEveryFaceOnceInsideItsBoxes)
{
    const TProbeScene scene = WithTree(FaceRoomScene(GetParam().Options, GetParam().Seed));
    const TFaceTree& tree = scene.Tree;
    std::vector<int> held(scene.Faces.size(), 0);
    // Each node's faces: those of its leaves, which lie after it in depth
    // first order up to the node after its subtree.
    for (size_t n = 0; n < tree.Nodes.size(); ++n) {
        const TFaceTreeNode& node = tree.Nodes[n];
        if (node.Count == 0) {
            ASSERT_GT(node.First, static_cast<int32_t>(n + 1)) << "node " << n;
            continue;
        }
        for (int32_t k = node.First; k < node.First + node.Count; ++k) {
            const auto f = static_cast<size_t>(tree.Faces[static_cast<size_t>(k)]);
            ++held[f];
            const TSceneFace& face = scene.Faces[f];
            for (int c = 0; c < face.CornerCount; ++c) {
                const TVector3& p = face.Corners[c];
                EXPECT_TRUE(p.x >= node.Min.x && p.y >= node.Min.y && p.z >= node.Min.z && p.x <= node.Max.x &&
                            p.y <= node.Max.y && p.z <= node.Max.z)
                    << "face " << f << " outside leaf " << n;
            }
            if (node.OneFacing) {
                EXPECT_TRUE(face.Normal.x == node.Normal.x && face.Normal.y == node.Normal.y &&
                            face.Normal.z == node.Normal.z);
            }
        }
    }
    EXPECT_TRUE(std::all_of(held.begin(), held.end(), [](int count) { return count == 1; }));
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, FaceTree,
    ::testing::Values(
        TreeCase{"RandomBoxes", {.Cells = 4, .Triangles = 0.4, .RandomBoxes = 12}, 3},
        TreeCase{"ManyBoxesOfTinyFaces", {.Cells = 16, .Triangles = 0.5, .RandomBoxes = 40}, 7},
        TreeCase{"TiesOfEqualDepth", {.Cells = 5, .Triangles = 0.5, .Twins = 0.3, .RandomBoxes = 10}, 11},
        TreeCase{"OwnLightCoordinatesAndRepeats",
                 {.Cells = 6, .Triangles = 0.3, .OwnLightCoordinates = true, .LightPages = 2,
                  .RepeatingSurfaces = true, .RandomBoxes = 15},
                 13}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.Name); });

}  // namespace
