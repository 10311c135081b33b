// The screen that drops faces before set-up decides every triangle of a
// whole face as set-up does, in the vector code and the plain code alike,
// and leaves faces that reach outside the view to clipping.
#include "raster/face_screen.h"
#include "raster/probe_view.h"
#include "tests/support/face_room.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

struct ScreenCase {
    const char* Name;
    TFaceRoomOptions Options;
    uint32_t Seed = 1;
};

class FaceScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(FaceScreen, KeepsExactlyTheTrianglesSetUpKeeps)
{
    const TProbeScene scene = FaceRoomScene(GetParam().Options, GetParam().Seed);
    const TViewport viewport = SquareViewport(scene.Pixels);
    // Lists each face index from 0 to n-1, so ScreenFaces judges every face of the scene exactly
    // once.
    std::vector<int32_t> every(scene.Faces.size());
    std::iota(every.begin(), every.end(), 0);
    std::vector<uint8_t> best(every.size()), plain(every.size());
    int wrong = 0, dropped = 0, kept = 0, exact = 0;
    for (const TRoomView& view : FaceRoomViews(scene, 200, GetParam().Seed + 5)) {
        const TMatrix4 matrix = MultiplyMatrices(scene.Projection, LookAtMatrix(view.Eye, view.Centre, view.Up));
        ScreenFaces(TPixelCode::Best, scene.Faces.data(), every.data(), every.size(), matrix, scene.Pixels,
                    best.data());
        ScreenFaces(TPixelCode::Plain, scene.Faces.data(), every.data(), every.size(), matrix, scene.Pixels,
                    plain.data());
        ASSERT_EQ(best, plain);
        for (size_t f = 0; f < scene.Faces.size(); ++f) {
            const TSceneFace& face = scene.Faces[f];
            TRasterVertex v[4];
            // all ANDs the corners' clip masks, so a bit stays set only if every corner lies
            // beyond that one plane and the face is dropped. any ORs them, so it is zero only when
            // every corner is inside.
            uint32_t all = ~0u, any = 0;
            for (int k = 0; k < face.CornerCount; ++k) {
                float clip[4];
                TransformPoint(matrix, face.Corners[k], clip);
                v[k] = MakeVertex(clip, 0, 0, viewport);
                all &= v[k].ClipMask;
                any |= v[k].ClipMask;
            }
            uint8_t expected = ScreenDropped;
            // A face that no single plane cuts off but that has some corner outside gets
            // ScreenExact with no triangle bits, leaving the face to clipping.
            if (all == 0 && any != 0)
                expected = ScreenExact;
            if (any == 0)
                for (int t = 0; t < (face.CornerCount == 4 ? 2 : 1); ++t) {
                    TRasterTriangle triangle;
                    const int* split = WholeQuadSplit[t];
                    if (SetUpTriangle(v[split[0]], v[split[1]], v[split[2]], TCulling::Back, scene.Pixels, triangle))
                        expected |= static_cast<uint8_t>(ScreenFirstTriangle << t);
                }
            wrong += best[f] == expected ? 0 : 1;
            exact += expected == ScreenExact ? 1 : 0;
            kept += (expected & (ScreenFirstTriangle | ScreenSecondTriangle)) != 0 ? 1 : 0;
            // This counts only faces wholly inside that set-up rejects, not faces lying beyond a
            // plane.
            dropped += any == 0 && expected == ScreenDropped ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Every kind of verdict was put to the test.
    EXPECT_GT(dropped, 1000);
    EXPECT_GT(kept, 1000);
    EXPECT_GT(exact, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, FaceScreen,
    ::testing::Values(ScreenCase{"TinyTriangles", {.Cells = 32, .Triangles = 1}, 3},
                      ScreenCase{"QuadsAndTrianglesOfManySizes", {.Cells = 8, .Triangles = 0.4, .RandomBoxes = 20}, 9}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.Name); });

}  // namespace
