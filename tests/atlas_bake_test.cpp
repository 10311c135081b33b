// Rooms lit in an atlas: the built-in room as triangles gets the light of
// the built-in room of quads, and the GL's filter finds no black seam at the
// charts' edges.
#include "raster/texels.h"
#include "scene/room.h"
#include "solver/light_passes.h"
#include "tests/support/gather_support.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The built-in room with every quad cut along its diagonal (0, 2), each
// triangle keeping the quad's surface and where its corners lay on it.
TRoomPlan BoxOfTriangles()
{
    TRoomPlan plan = BuiltInRoomPlan();
    std::vector<TFacePlan> triangles;
    for (const TFacePlan& quad : plan.Faces)
        for (const auto& corners : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
            TFacePlan triangle = quad;
            triangle.CornerCount = 3;
            for (int k = 0; k < 3; ++k) {
                triangle.Corners[static_cast<size_t>(k)] = quad.Corners[static_cast<size_t>(corners[k])];
                triangle.SurfaceCoords[static_cast<size_t>(k)] = quad.SurfaceCoords[static_cast<size_t>(corners[k])];
            }
            triangles.push_back(triangle);
        }
    plan.Faces = triangles;
    return plan;
}

// The light (red, green, blue) of texel (column, row) of a picture.
const uint8_t* Texel(const TTextureImage& image, int column, int row)
{
    return image.Pixels.get() + (static_cast<size_t>(row) * image.Width + column) * 4;
}

class AtlasBake : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        WriteScene(Scene, 8);
    }

    TGatherResult Light(TRoom& room, uint32_t seed = 17)
    {
        TPassOptions options;
        options.Seed = seed;
        options.Path = TProbePath::Cpu;  // or the next path that draws atlases
        return LoadAndGather(room, Scene.Path(), options);
    }

    TempFolder Scene;
};

TEST_F(AtlasBake, TheBoxAsTrianglesGetsTheLightOfTheBoxOfQuads)
{
    // 8 texels a side on the 40-unit walls, as the quads' 8 x 8 lightmaps:
    // each wall's texels stand where the quad's stand, so only the probes'
    // random rolls (drawn in another order) part the two. Measure: over the
    // six walls, the mean difference of a byte stays within one and a half
    // times what another seed gives the room of quads, and no wall's mean
    // light moves by more than two levels.
    TRoom quads = MakeRoom(BuiltInRoomPlan());
    ASSERT_TRUE(Light(quads).Completed);
    TRoom otherSeed = MakeRoom(BuiltInRoomPlan());
    ASSERT_TRUE(Light(otherSeed, 18).Completed);
    double seedDifferences = 0;
    for (int wall = 0; wall < 6; ++wall)
        for (int k = 0; k < 8 * 8 * 4; ++k)
            if (k % 4 != 3)
                seedDifferences += std::abs(quads.Lightmaps[static_cast<size_t>(wall)].Pixels[k] -
                                            otherSeed.Lightmaps[static_cast<size_t>(wall)].Pixels[k]);
    seedDifferences /= 6 * 8 * 8 * 3;
    TLayoutOptions layout;
    layout.TexelsPerUnit = 0.2f;
    TRoom triangles = MakeRoom(BoxOfTriangles(), layout);
    ASSERT_TRUE(Light(triangles).Completed);
    ASSERT_EQ(triangles.Layout.Kind, TLayoutKind::Atlas);

    double differences = 0;
    int bytes = 0;
    for (int wall = 0; wall < 6; ++wall) {
        const TRoomFace& quad = quads.Faces[static_cast<size_t>(wall)];
        const TVector3 along = VectorScale(VectorSub(quad.Corners[1], quad.Corners[0]), 1.0f / 40);
        const TVector3 up = VectorScale(VectorSub(quad.Corners[3], quad.Corners[0]), 1.0f / 40);
        double sums[2] = {};
        int texels = 0;
        for (int page = 0; page < static_cast<int>(triangles.Layout.Pages.size()); ++page)
            for (const TAtlasTexel& t : triangles.Layout.Pages[static_cast<size_t>(page)].Texels) {
                if (t.Face / 2 != wall)
                    continue;
                // Which of the quad's texels stands at the same point.
                const TVector3 d = VectorSub(t.Point, quad.Corners[0]);
                const int column = static_cast<int>((d.x * along.x + d.y * along.y + d.z * along.z) / 5);
                const int row = static_cast<int>((d.x * up.x + d.y * up.y + d.z * up.z) / 5);
                ASSERT_TRUE(column >= 0 && column < 8 && row >= 0 && row < 8) << column << "," << row;
                const uint8_t* a = Texel(quads.Lightmaps[static_cast<size_t>(wall)], column, row);
                const uint8_t* b = Texel(triangles.Lightmaps[static_cast<size_t>(page)], t.Column, t.Row);
                for (int c = 0; c < 3; ++c) {
                    differences += std::abs(a[c] - b[c]);
                    sums[0] += a[c];
                    sums[1] += b[c];
                }
                bytes += 3;
                ++texels;
            }
        ASSERT_EQ(texels, 64) << "wall " << wall;
        EXPECT_NEAR(sums[0] / (3 * texels), sums[1] / (3 * texels), 2.0) << "wall " << wall;
    }
    EXPECT_LT(differences / bytes, 1.5 * seedDifferences) << "another seed: " << seedDifferences;
}

TEST_F(AtlasBake, TheFilterFindsNoDarkSeamAtAChartsEdge)
{
    // At points of every face a tenth of a texel inside its edges, the
    // page's light as the GL filters it is no darker than the darkest texel
    // that gathered light among the four it blends and their neighbours
    // (the light's own slope: a padding texel takes the mean of the texels
    // around it), less one level. Unfilled, the black around a chart would
    // pull such points down to half their light or less.
    TLayoutOptions layout;
    layout.TexelsPerUnit = 0.2f;
    TRoom room = MakeRoom(BoxOfTriangles(), layout);
    ASSERT_TRUE(Light(room).Completed);
    int points = 0;
    for (const TRoomFace& face : room.Faces) {
        const TTextureImage& page = room.Lightmaps[static_cast<size_t>(face.Lightmap)];
        const TAtlasPage& atlas = room.Layout.Pages[static_cast<size_t>(face.Lightmap)];
        std::vector<bool> gathers(static_cast<size_t>(page.Width) * page.Height);
        for (const TAtlasTexel& t : atlas.Texels)
            gathers[static_cast<size_t>(t.Row) * page.Width + t.Column] = true;
        const TTexels texels = MakeTexels(page.Width, page.Height, page.Pixels.get());
        TTexCoord centre;
        for (int k = 0; k < face.CornerCount; ++k) {
            centre.S += face.LightmapCoords[k].S / face.CornerCount;
            centre.T += face.LightmapCoords[k].T / face.CornerCount;
        }
        for (int k = 0; k < face.CornerCount; ++k)
            for (float along : {0.1f, 0.5f, 0.9f}) {
                const TTexCoord a = face.LightmapCoords[k], b = face.LightmapCoords[(k + 1) % face.CornerCount];
                TTexCoord p{a.S + along * (b.S - a.S), a.T + along * (b.T - a.T)};
                // A tenth of a texel towards the face's middle.
                const float ds = centre.S - p.S, dt = centre.T - p.T;
                const float length = std::hypot(ds * page.Width, dt * page.Height);
                p.S += ds / length * 0.1f;
                p.T += dt / length * 0.1f;
                const uint32_t filtered = SampleLinear(texels, p.S, p.T);
                const int x = static_cast<int>(std::floor(p.S * page.Width - 0.5f));
                const int y = static_cast<int>(std::floor(p.T * page.Height - 0.5f));
                int darkest = 256;
                for (int dy = -1; dy <= 2; ++dy)
                    for (int dx = -1; dx <= 2; ++dx) {
                        const int tx = x + dx, ty = y + dy;
                        if (tx >= 0 && ty >= 0 && tx < page.Width && ty < page.Height &&
                            gathers[static_cast<size_t>(ty) * page.Width + tx])
                            darkest = std::min(darkest, static_cast<int>(Texel(page, tx, ty)[1]));
                    }
                ASSERT_LT(darkest, 256) << "no texel that gathers under a point of the face";
                EXPECT_GE(static_cast<int>((filtered >> 8) & 0xff), darkest - 1)
                    << "a dark seam at " << p.S * page.Width << "," << p.T * page.Height;
                ++points;
            }
    }
    EXPECT_EQ(points, 32 * 3 * 3);
}

}  // namespace
