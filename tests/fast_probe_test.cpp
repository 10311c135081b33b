// The batched probe against the one-by-one probe: the same seed must give
// the same lighting, byte for byte within the rounding a rasteriser may do
// differently at the edges of a tile.
#include "solver/fast_probe.h"

#include "scene/room.h"
#include "solver/gather.h"
#include "solver/probe.h"
#include "solver/texel_walk.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TAgreement {
    int Worst = 0;
    double Mean = 0;
};

TAgreement Compare(const Pixels& a, const Pixels& b)
{
    TAgreement agreement;
    double sum = 0;
    long count = 0;
    EXPECT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        EXPECT_EQ(a[i].size(), b[i].size());
        for (size_t k = 0; k < a[i].size() && k < b[i].size(); ++k) {
            int d = std::abs(a[i][k] - b[i][k]);
            agreement.Worst = std::max(agreement.Worst, d);
            sum += d;
            ++count;
        }
    }
    agreement.Mean = count ? sum / count : 0;
    return agreement;
}

class FastProbe : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // 12 x 12 lightmaps: 2,304 probes a pass, a full batch and a part one.
        WriteScene(Scene, 12);
    }
    void TearDown() override { ReleaseRoomTextures(Box); }

    TGatherResult Run(GatherMethod method, uint32_t seed, int workers = TProbeWorkerSettings().Count)
    {
        TGatherOptions options;
        options.SceneFolder = Scene.Path();
        options.Seed = seed;
        options.Method = method;
        options.Workers.Count = workers;
        options.Notice = [this](const std::string& text) { Notices.push_back(text); };
        return CreateLightmaps(Box, options);
    }

    // The probe set up as a computation sets it up (seed 3), and the first
    // `count` probes of a pass as it walks them.
    std::vector<TTexelProbe> FirstProbesOfAPass(TProbe& probe, int count)
    {
        SetProbeView(probe, 32, 32, 1, 3);
        AllocProbePixels(probe);
        BuildProbeWeights(probe);
        std::vector<TTexelProbe> probes(static_cast<size_t>(count));
        TPassWalk walk;
        probes.resize(static_cast<size_t>(NextTexelProbes(Box, walk, probe.Random, probes.data(), count)));
        return probes;
    }

    TempFolder Scene;
    std::vector<std::string> Notices;
    TRoom Box = BuiltInRoom();
};

// Where the fast path renders: its worker processes (layered views, nearest
// lightmap copies) or this process (tiles, filtered lightmaps).
struct LampCase {
    const char* Name;
    int Side;
    int Workers;
};

class FastProbeLamp : public FastProbe, public ::testing::WithParamInterface<LampCase> {};

TEST_P(FastProbeLamp, AgreesWithTheReferencePath)
{
    Box.LampSide = GetParam().Side;
    TGatherResult reference = Run(GatherMethod::Reference, 21);
    Pixels expected = CopyLightmaps(Box);
    TGatherResult fast = Run(GatherMethod::Fast, 21, GetParam().Workers);
    ASSERT_EQ(fast.MethodUsed, GatherMethod::Fast) << (Notices.empty() ? "" : Notices[0]);
    EXPECT_EQ(fast.WorkersUsed, GetParam().Workers) << (Notices.empty() ? "" : Notices[0]);
    EXPECT_EQ(fast.Probes, reference.Probes);
    TAgreement agreement = Compare(expected, CopyLightmaps(Box));
    EXPECT_LE(agreement.Worst, 4);
    EXPECT_LT(agreement.Mean, 0.5);
    // It is lighting, not black: the lamp's side of the room is lit.
    int lit = GetParam().Side > 0 ? 1 : 0;  // ceiling over a ceiling lamp, floor over a floor lamp
    EXPECT_GT(Box.Lightmaps[lit].Pixels[(6 * 12 + 6) * 4], 200);
}

INSTANTIATE_TEST_SUITE_P(Lamp, FastProbeLamp,
                         ::testing::Values(LampCase{"OnTheCeilingInWorkers", 1, 2},
                                           LampCase{"OnTheFloorInWorkers", -1, 2},
                                           LampCase{"OnTheCeilingInThisProcess", 1, 0},
                                           LampCase{"OnTheFloorInThisProcess", -1, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Each placement and sampling of the views against the one-by-one probe, on
// 600 probes of a lit room: how far any probe's average may be, and how many
// probes may differ at all.
struct ViewCase {
    const char* Name;
    TViewPlacement Placement;
    TLightmapSampling Sampling;
    double Worst;     // per channel, 0..1
    double Differing;  // share of probes
};

class FastProbeViews : public FastProbe, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(FastProbeViews, AverageAsTheOneByOneProbeDoes)
{
    Box.LampSide = 1;
    Run(GatherMethod::Fast, 4);  // lit lightmaps to look at
    TProbe probe;
    const std::vector<TTexelProbe> probes = FirstProbesOfAPass(probe, 600);
    const int count = static_cast<int>(probes.size());
    TFastProbeSettings settings;
    settings.Placement = GetParam().Placement;
    settings.Sampling = GetParam().Sampling;
    settings.BatchSize = 256;
    std::string why;
    TFastProbePtr fast = CreateFastProbe(Box, probe, settings, why);
    ASSERT_TRUE(fast) << why;
    std::vector<TVector3> colours(static_cast<size_t>(count));
    for (int first = 0; first < count; first += 256)
        RenderFastProbes(*fast, probe, Box, probes.data() + first, std::min(256, count - first), colours.data() + first);
    double worst = 0;
    int differing = 0;
    for (int k = 0; k < count; ++k) {
        const TTexelProbe& p = probes[k];
        const TVector3 expected = RenderProbe(probe, Box, p.Centre, Box.Quads[p.Quad].Normal, p.Up);
        const TVector3& got = colours[static_cast<size_t>(k)];
        differing += expected.x != got.x || expected.y != got.y || expected.z != got.z ? 1 : 0;
        for (float d : {expected.x - got.x, expected.y - got.y, expected.z - got.z})
            worst = std::max(worst, static_cast<double>(std::abs(d)));
    }
    EXPECT_LE(worst, GetParam().Worst);
    EXPECT_LE(differing, GetParam().Differing * count);
    fast.reset();
    ReleaseProbeView(probe);
}

// One level of one pixel moves an average by at most 1 / (1024 * 255).
constexpr double OnePixelLevel = 1.0 / (1024 * 255) + 1e-9;

INSTANTIATE_TEST_SUITE_P(
    Placements, FastProbeViews,
    ::testing::Values(
        // Layered views filtered as the renderer filters: the one-by-one
        // pixels but for a pixel here and there where two quads meet.
        ViewCase{"LayersFiltered", TViewPlacement::Layers, TLightmapSampling::Filtered, 2 * OnePixelLevel, 0.02},
        // Nearest copies: every lightmap lookup within an eighth of a texel
        // of where it looks, a probe's average within half a level.
        ViewCase{"LayersNearestCopies", TViewPlacement::Layers, TLightmapSampling::NearestCopies, 0.002, 1.0},
        // Tiles: window coordinates away from the origin round the edges of
        // triangles a little differently.
        ViewCase{"TilesFiltered", TViewPlacement::Tiles, TLightmapSampling::Filtered, 0.0015, 1.0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FastProbe, QuadsWithoutTexturesAreDrawnAsTheRendererDrawsThem)
{
    // A white.bmp that the reader refuses on a first build leaves 14 surfaces
    // without a texture: the room renderer draws each of them with whatever
    // texture is still bound (the floor and ceiling with the last lightmap,
    // the quads after the red wall in red), and so must the batched views.
    // Coloured lightmaps make any other choice show.
    WriteFileBytes(Scene.File("white.bmp"), FlatBmpBytes(4, 4, {255, 255, 255}, 20));
    Box.LampSide = 1;
    BuildRoom(Box, Scene.Path());
    for (int i = 0; i < 16; ++i) {
        TTextureImage& image = Box.Lightmaps[i];
        for (int k = 0; k < image.Width * image.Height; ++k) {
            uint8_t* p = image.Pixels.get() + 4 * k;
            p[0] = i == 15 ? 40 : 200;
            p[1] = i == 15 ? 90 : 200;
            p[2] = i == 15 ? 250 : 200;
        }
        UploadTexture(image);
    }
    TProbe probe;
    const std::vector<TTexelProbe> probes = FirstProbesOfAPass(probe, 600);
    const int count = static_cast<int>(probes.size());
    std::string why;
    TFastProbePtr fast = CreateFastProbe(Box, probe, TFastProbeSettings(), why);
    ASSERT_TRUE(fast) << why;
    std::vector<TVector3> colours(count);
    RenderFastProbes(*fast, probe, Box, probes.data(), count, colours.data());
    double worst = 0;
    for (int k = 0; k < count; ++k) {
        const TTexelProbe& p = probes[k];
        TVector3 expected = RenderProbe(probe, Box, p.Centre, Box.Quads[p.Quad].Normal, p.Up);
        // The renderer's own draws of quads that share a texture are merged
        // by the GL and leave a stray pixel or two unmultiplied at their
        // edges; that is worth at most a few thousandths of a probe's average.
        for (float d : {expected.x - colours[k].x, expected.y - colours[k].y, expected.z - colours[k].z})
            worst = std::max(worst, static_cast<double>(std::abs(d)));
    }
    EXPECT_LT(worst, 0.01);
    fast.reset();
    ReleaseProbeView(probe);
}

TEST_F(FastProbe, CancelWithABatchInFlightKeepsWholePasses)
{
    Box.LampSide = 1;
    const int64_t perPass = 16 * 144;
    TGatherOptions options;
    options.SceneFolder = Scene.Path();
    options.Seed = 8;
    options.Method = GatherMethod::Fast;
    options.Progress = [&](const TGatherProgress& p) { return p.ProbesDone < 2 * perPass; };
    // Every batch reported, however fast a pass goes: pass 3 has a middle.
    options.ReportInterval = 0;
    TGatherResult atPassEnd = CreateLightmaps(Box, options);
    EXPECT_EQ(atPassEnd.PassesDone, 2);
    Pixels twoPasses = CopyLightmaps(Box);

    // Pass 3's second batch is drawn when the first is reported: it is
    // dropped with the rest of the pass.
    options.Progress = [&](const TGatherProgress& p) { return !(p.Pass == 3 && p.ProbesDone > 2 * perPass); };
    TGatherResult midPass = CreateLightmaps(Box, options);
    EXPECT_FALSE(midPass.Completed);
    EXPECT_EQ(midPass.PassesDone, 2);
    EXPECT_EQ(CopyLightmaps(Box), twoPasses);
}

TEST_F(FastProbe, LeavesTheStateTheRoomRendererExpects)
{
    Box.LampSide = 1;
    Run(GatherMethod::Fast, 2);
    GLint program = -1, activeTexture = 0, vertexArray = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(activeTexture, GL_TEXTURE0);
    EXPECT_EQ(vertexArray, 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(glIsEnabled(GL_CLIP_DISTANCE0 + k));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), TestContext().Target().Name());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
