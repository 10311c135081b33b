// Lightmap gathering with real rendering in a headless context: where the
// probes stand, what light they bring, and how a computation can be stopped.
#include "solver/light_passes.h"

#include "image/image_file.h"
#include "platform/random.h"
#include "scene/room.h"
#include "solver/probe.h"
#include "solver/texel_walk.h"
#include "tests/support/gather_support.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

class Gather : public GlTest {
protected:
    void TearDown() override
    {
        ReleaseProbeView(Gl);
        Textures = TRoomTextures();
    }

    // The room loaded from the scene, its textures made, and the GL's probe
    // set up as the reference path sets it up.
    void LoadWithProbe()
    {
        LoadRoom(Box, Scene.Path());
        UploadRoomTextures(Box, Textures);
        PrepareProbe(P, 32, 32, 1, 3);
        SetProbeView(Gl, P);
        AllocProbePixels(Gl, P);
    }

    const uint8_t* Texel(int quad, int column, int row) const
    {
        const TTextureImage& lightmap = Box.Lightmaps[static_cast<size_t>(quad)];
        return lightmap.Pixels.get() + (row * lightmap.Width + column) * 4;
    }

    TGatherResult Run(int lightmapSize, uint32_t seed, TProbePath path = TProbePath::Reference)
    {
        if (!SceneWritten) {
            WriteScene(Scene, lightmapSize);
            SceneWritten = true;
        }
        TPassOptions options;
        options.Seed = seed;
        options.Path = path;
        return LoadAndGather(Box, Scene.Path(), options);
    }

    TempFolder Scene;
    bool SceneWritten = false;
    TRoom Box = BuiltInRoom();
    TRoomTextures Textures;
    TProbe P;
    TGlProbe Gl;
    TRandom Random;
};

TEST_F(Gather, CeilingAboveTheLampSeesOnlyTheLamp)
{
    WriteScene(Scene, 8);
    LoadWithProbe();
    // Ceiling texel (3, 3) of 8 x 8: centre (-2.5, 20, 2.5), one unit above
    // the 10 x 10 lamp, whose square fills the 90-degree view: 255 x 0.69006.
    GatherPass(Box, Textures, P, Gl);
    EXPECT_EQ(Texel(1, 3, 3)[0], 176);
    EXPECT_EQ(Texel(1, 3, 3)[1], 176);
    EXPECT_EQ(Texel(1, 3, 3)[2], 176);
    EXPECT_EQ(Texel(1, 3, 3)[3], 255) << "alpha is never touched";
    GatherPass(Box, Textures, P, Gl);
    EXPECT_EQ(Texel(1, 3, 3)[0], 255);
    // The uploaded texture shows the pixels in memory.
    std::vector<uint8_t> texture(8 * 8 * 4);
    glBindTexture(GL_TEXTURE_2D, Textures.Lightmaps[1].Name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.data());
    EXPECT_EQ(std::memcmp(texture.data(), Box.Lightmaps[1].Pixels.get(), texture.size()), 0);
}

TEST_F(Gather, OneTexelLightmapIsProbedAtTheCentreOfItsParallelogram)
{
    WriteScene(Scene, 1);
    LoadRoom(Box, Scene.Path());
    RandomSeed(Random, 1);
    TPassWalk walk;
    TTexelProbe probes[20];
    ASSERT_EQ(NextTexelProbes(Box, walk, Random, probes, 20), 16);
    for (int i = 0; i < 16; ++i) {
        const TRoomFace& quad = Box.Faces[i];
        EXPECT_EQ(probes[i].Face, i);
        EXPECT_EQ(probes[i].Column, 0);
        EXPECT_EQ(probes[i].Row, 0);
        // Corner 0 plus half of each edge (corner 2 is not used).
        auto mid = [&](float c0, float c1, float c3) { return c0 + (c1 - c0) / 2 + (c3 - c0) / 2; };
        EXPECT_NEAR(probes[i].Centre.x, mid(quad.Corners[0].x, quad.Corners[1].x, quad.Corners[3].x), 1e-5);
        EXPECT_NEAR(probes[i].Centre.y, mid(quad.Corners[0].y, quad.Corners[1].y, quad.Corners[3].y), 1e-5);
        EXPECT_NEAR(probes[i].Centre.z, mid(quad.Corners[0].z, quad.Corners[1].z, quad.Corners[3].z), 1e-5);
    }
}

TEST_F(Gather, EachLightmapLoopsByItsOwnSizeColumnsOuter)
{
    WriteScene(Scene, 2);
    LoadRoom(Box, Scene.Path());
    // Quad 5 (wall z = -20, corner 0 at (-20, -20, -20), columns along +x,
    // rows along +y) gets a 4 x 3 lightmap.
    WriteFileBytes(Scene.File("wide.bmp"), FlatBmpBytes(4, 3, {0, 0, 0}));
    InitTextureImage(Box.Lightmaps[5], Scene.File("wide.bmp"));
    RandomSeed(Random, 1);
    TPassWalk walk;
    std::vector<TTexelProbe> probes(100);
    ASSERT_EQ(NextTexelProbes(Box, walk, Random, probes.data(), 100), 15 * 4 + 12);
    std::vector<TTexelProbe> wall;
    for (const TTexelProbe& p : probes)
        if (p.Face == 5)
            wall.push_back(p);
    ASSERT_EQ(wall.size(), 12u);
    for (int k = 0; k < 12; ++k) {
        int column = k / 3, row = k % 3;
        EXPECT_EQ(wall[k].Column, column);
        EXPECT_EQ(wall[k].Row, row);
        EXPECT_NEAR(wall[k].Centre.x, -20 + (column + 0.5) * 10, 1e-4);
        EXPECT_NEAR(wall[k].Centre.y, -20 + (row + 0.5) * 40.0 / 3, 1e-4);
        EXPECT_EQ(wall[k].Centre.z, -20);
    }
    // The walk is split anywhere without changing it.
    RandomSeed(Random, 1);
    TPassWalk again;
    std::vector<TTexelProbe> pieces(100);
    int filled = 0, n;
    while ((n = NextTexelProbes(Box, again, Random, pieces.data() + filled, 7)) > 0)
        filled += n;
    ASSERT_EQ(filled, 72);
    for (int k = 0; k < filled; ++k) {
        EXPECT_EQ(pieces[k].Up.x, probes[k].Up.x);
        EXPECT_EQ(pieces[k].Centre.z, probes[k].Centre.z);
    }
}

TEST_F(Gather, DegenerateRollDrawsAFreshTriple)
{
    WriteScene(Scene, 1);
    LoadRoom(Box, Scene.Path());
    // Find a seed whose first triple has x and z at 127 - 127 = 0: parallel to
    // the floor's normal (0, 1, 0), so the cross product is zero.
    uint32_t seed = 0;
    for (;; ++seed) {
        std::mt19937 g(seed);
        std::uniform_int_distribution<int> d(0, 254);
        int r1 = d(g), r2 = d(g), r3 = d(g);
        (void)r2;
        if (r1 == 127 && r3 == 127)
            break;
    }
    std::mt19937 g(seed);
    std::uniform_int_distribution<int> d(0, 254);
    for (int k = 0; k < 3; ++k)
        d(g);
    float x = static_cast<float>(127 - d(g)), y = static_cast<float>(127 - d(g)),
          z = static_cast<float>(127 - d(g));
    TVector3 expected = VectorCross(Box.Faces[0].Normal, VectorNormalize(MakeVector(x, y, z)));

    RandomSeed(Random, seed);
    TPassWalk walk;
    TTexelProbe probe;
    ASSERT_EQ(NextTexelProbes(Box, walk, Random, &probe, 1), 1);
    EXPECT_EQ(probe.Face, 0);
    EXPECT_EQ(probe.Up.x, expected.x);
    EXPECT_EQ(probe.Up.y, expected.y);
    EXPECT_EQ(probe.Up.z, expected.z);
    EXPECT_FALSE(probe.Up.x == 0 && probe.Up.y == 0 && probe.Up.z == 0);
}

TEST_F(Gather, LightFallsWhereTheRoomSendsIt)
{
    TGatherResult result = Run(8, 11);
    ASSERT_TRUE(result.Completed);
    EXPECT_EQ(result.PassesDone, 8);
    EXPECT_EQ(result.Probes, 8 * 16 * 64);
    // Floor (quad 0): columns along +x from corner (-20, -20, 20), rows along
    // -z. Under the lamp, clear of both blocks: texels (3, 3) and (4, 3).
    int centre = Texel(0, 3, 3)[1] + Texel(0, 4, 3)[1];
    for (auto [c, r] : {std::pair{0, 0}, {7, 0}, {0, 7}, {7, 7}})
        EXPECT_GT(centre / 2, Texel(0, c, r)[1]) << "corner " << c << "," << r;
    // Column 7 lies along the red wall (x = 20), column 0 along the green one.
    int redSideRed = 0, redSideGreen = 0, greenSideRed = 0, greenSideGreen = 0;
    for (int r = 0; r < 8; ++r) {
        redSideRed += Texel(0, 7, r)[0];
        redSideGreen += Texel(0, 7, r)[1];
        greenSideRed += Texel(0, 0, r)[0];
        greenSideGreen += Texel(0, 0, r)[1];
    }
    EXPECT_GT(redSideRed, redSideGreen);
    EXPECT_GT(greenSideGreen, greenSideRed);
    // The ceiling right above the lamp saturates.
    EXPECT_EQ(Texel(1, 3, 3)[0], 255);
}

TEST_F(Gather, SameSeedSameBytesFromBlackAndAnotherSeedDiffersSlightly)
{
    Run(4, 5);
    Pixels first = CopyLightmaps(Box);
    Run(4, 5);  // starts again from black: the same bytes, not twice the light
    EXPECT_EQ(CopyLightmaps(Box), first);
    Run(4, 6);
    Pixels other = CopyLightmaps(Box);
    EXPECT_NE(other, first);
    double sum = 0;
    int count = 0;
    for (int i = 0; i < 16; ++i)
        for (size_t k = 0; k < first[i].size(); ++k, ++count)
            sum += std::abs(first[i][k] - other[i][k]);
    EXPECT_LT(sum / count, 4.0);
}

TEST_F(Gather, CancelKeepsWholePassesOnlyAndGivesTheViewBack)
{
    const GLuint outer = TestContext().Target().Name();
    // 8 x 8 lightmaps: a pass is several batches, so there is a middle.
    WriteScene(Scene, 8);
    const int64_t perPass = 16 * 64;

    // The caller's view, which the GL path gives back between batches.
    glViewport(0, 0, 120, 80);

    // Stopped right after pass 2...
    TPassOptions options;
    options.Seed = 9;
    options.Path = TProbePath::Reference;  // batches of 256: a pass has a middle
    options.Progress = [&](const TGatherProgress& p) { return p.ProbesDone < 2 * perPass; };
    TGatherResult atPassEnd = LoadAndGather(Box, Scene.Path(), options);
    EXPECT_FALSE(atPassEnd.Completed);
    EXPECT_EQ(atPassEnd.PassesDone, 2);
    Pixels twoPasses = CopyLightmaps(Box);

    // ...and stopped in the middle of pass 3, in the window's state.
    bool stateSeen = false;
    options.Progress = [&](const TGatherProgress& p) {
        GLint bound = 0, viewport[4] = {};
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        glGetIntegerv(GL_VIEWPORT, viewport);
        stateSeen = static_cast<GLuint>(bound) == outer && viewport[2] == 120 && viewport[3] == 80;
        // What the window does with it meanwhile must not disturb the probes.
        glClearColor(1, 1, 1, 1);
        glDisable(GL_DEPTH_TEST);
        return !(p.Pass == 3 && p.ProbesDone > 2 * perPass);
    };
    TGatherResult midPass = LoadAndGather(Box, Scene.Path(), options);
    EXPECT_TRUE(stateSeen);
    EXPECT_FALSE(midPass.Completed);
    EXPECT_EQ(midPass.PassesDone, 2);
    EXPECT_EQ(CopyLightmaps(Box), twoPasses);
    GLint bound = 0, viewport[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(static_cast<GLuint>(bound), outer);
    EXPECT_EQ(viewport[2], 120);

    // A callback that always goes on changes nothing in the result.
    options.Progress = [](const TGatherProgress&) {
        glClearColor(1, 1, 1, 1);
        return true;
    };
    TGatherResult full = LoadAndGather(Box, Scene.Path(), options);
    Pixels withCallback = CopyLightmaps(Box);
    options.Progress = nullptr;
    LoadAndGather(Box, Scene.Path(), options);
    EXPECT_TRUE(full.Completed);
    EXPECT_EQ(CopyLightmaps(Box), withCallback);
}

TEST_F(Gather, LightmapsWithoutPixelsAreLeftOut)
{
    WriteScene(Scene, 4);
    WriteFileBytes(Scene.File("black.bmp"), FlatBmpBytes(4, 4, {0, 0, 0}, 8));
    TPassOptions options;
    options.Seed = 1;
    TGatherResult result = LoadAndGather(Box, Scene.Path(), options);
    EXPECT_TRUE(result.Completed);
    EXPECT_EQ(result.Probes, 0);
    EXPECT_EQ(result.SkippedLightmaps.size(), 16u);
}

}  // namespace
