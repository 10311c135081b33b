// The batched probe against the one-by-one probe: the same seed must give
// the same lighting, byte for byte within the rounding a rasteriser may do
// differently at the edges of a tile.
#include "solver/fast_probe.h"

#include "scene/room.h"
#include "solver/gl_probe.h"
#include "solver/probe.h"
#include "solver/probe_scene.h"
#include "solver/texel_walk.h"
#include "tests/support/face_room.h"
#include "tests/support/gather_support.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

class FastProbe : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // 12 x 12 lightmaps: 2,304 probes a pass, a full batch and a part one.
        WriteScene(Scene, 12);
    }
    void TearDown() override
    {
        ReleaseProbeView(Gl);
        Textures = TRoomTextures();
    }

    TGatherResult Run(TProbePath path, uint32_t seed)
    {
        TPassOptions options;
        options.Seed = seed;
        options.Path = path;
        options.Notice = [this](const std::string& text) { Notices.push_back(text); };
        return LoadAndGather(Box, Scene.Path(), options);
    }

    // The probe set up as a computation sets it up (seed 3), the room's
    // textures as they are now, and the first `count` probes of a pass as
    // it walks them.
    std::vector<TTexelProbe> FirstProbesOfAPass(TProbe& probe, int count)
    {
        PrepareProbe(probe, 32, 32, 1, 3);
        AllocProbePixels(Gl, probe);
        UploadRoomTextures(Box, Textures);
        std::vector<TTexelProbe> probes(static_cast<size_t>(count));
        TPassWalk walk;
        probes.resize(static_cast<size_t>(NextTexelProbes(Box, walk, probe.Random, probes.data(), count)));
        return probes;
    }

    // The one-by-one probe's colour of each of `probes`.
    std::vector<TVector3> OneByOne(TProbe& probe, const std::vector<TTexelProbe>& probes)
    {
        SetProbeView(Gl, probe);
        std::vector<TVector3> colours;
        for (const TTexelProbe& p : probes)
            colours.push_back(RenderProbe(Gl, probe, Box, Textures, p.Centre, p.Normal, p.Up));
        return colours;
    }

    TempFolder Scene;
    std::vector<std::string> Notices;
    TRoom Box = BuiltInRoom();
    TRoomTextures Textures;
    TGlProbe Gl;
};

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
    Run(TProbePath::Cpu, 4);  // lit lightmaps to look at
    TProbe probe;
    const std::vector<TTexelProbe> probes = FirstProbesOfAPass(probe, 600);
    const int count = static_cast<int>(probes.size());
    TFastProbeSettings settings;
    settings.Placement = GetParam().Placement;
    settings.Sampling = GetParam().Sampling;
    settings.BatchSize = 256;
    std::string why;
    TFastProbePtr fast = CreateFastProbe(Box, Textures, probe, settings, why);
    ASSERT_TRUE(fast) << why;
    std::vector<TVector3> colours(static_cast<size_t>(count));
    for (int first = 0; first < count; first += 256)
        RenderFastProbes(*fast, probe, Box, probes.data() + first, std::min(256, count - first), colours.data() + first);
    const std::vector<TVector3> oneByOne = OneByOne(probe, probes);
    double worst = 0;
    int differing = 0;
    for (int k = 0; k < count; ++k) {
        const TVector3& expected = oneByOne[static_cast<size_t>(k)];
        const TVector3& got = colours[static_cast<size_t>(k)];
        differing += expected.x != got.x || expected.y != got.y || expected.z != got.z ? 1 : 0;
        for (float d : {expected.x - got.x, expected.y - got.y, expected.z - got.z})
            worst = std::max(worst, static_cast<double>(std::abs(d)));
    }
    EXPECT_LE(worst, GetParam().Worst);
    EXPECT_LE(differing, GetParam().Differing * count);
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
    LoadRoom(Box, Scene.Path());
    for (int i = 0; i < 16; ++i) {
        TTextureImage& image = Box.Lightmaps[i];
        for (int k = 0; k < image.Width * image.Height; ++k) {
            uint8_t* p = image.Pixels.get() + 4 * k;
            p[0] = i == 15 ? 40 : 200;
            p[1] = i == 15 ? 90 : 200;
            p[2] = i == 15 ? 250 : 200;
        }
    }
    TProbe probe;
    const std::vector<TTexelProbe> probes = FirstProbesOfAPass(probe, 600);
    const int count = static_cast<int>(probes.size());
    std::string why;
    TFastProbePtr fast = CreateFastProbe(Box, Textures, probe, TFastProbeSettings(), why);
    ASSERT_TRUE(fast) << why;
    std::vector<TVector3> colours(count);
    RenderFastProbes(*fast, probe, Box, probes.data(), count, colours.data());
    const std::vector<TVector3> oneByOne = OneByOne(probe, probes);
    double worst = 0;
    for (int k = 0; k < count; ++k) {
        const TVector3& expected = oneByOne[static_cast<size_t>(k)];
        // The renderer's own draws of quads that share a texture are merged
        // by the GL and leave a stray pixel or two unmultiplied at their
        // edges; that is worth at most a few thousandths of a probe's average.
        for (float d : {expected.x - colours[k].x, expected.y - colours[k].y, expected.z - colours[k].z})
            worst = std::max(worst, static_cast<double>(std::abs(d)));
    }
    EXPECT_LT(worst, 0.01);
}

TEST_F(FastProbe, LeavesTheStateTheRoomRendererExpects)
{
    // The window draws the room in the same context right after a pass.
    Box.LampSide = 1;
    ASSERT_EQ(Run(TProbePath::Gl, 2).PathUsed, TProbePath::Gl);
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

// Rooms of faces of every kind: the batched views against the CPU
// rasteriser's (which draws the GL's own pixels one view at a time, as
// probe_view_test holds it) within the agreement contract: every channel
// of every probe's average within 4 levels, their mean difference below
// half a level. No faces drawn twice at one place: where faces tie for
// the nearest depth the batched views multiply one lightmap in, not each
// (see solver/fast_probe.h).
struct FaceViewCase {
    const char* Name;
    TFaceRoomOptions Options;
    TViewPlacement Placement;
    TLightmapSampling Sampling;
};

class FastProbeFaces : public GlTest, public ::testing::WithParamInterface<FaceViewCase> {
protected:
    void TearDown() override
    {
        Fast.reset();
        Textures = TRoomTextures();
    }

    // A room whose pictures are the scene's textures, uploaded with their
    // wraps (surface pictures first, then the lightmaps, as the scene
    // numbers them), and a face a face of the scene.
    void MakeRoomOf(const TProbeScene& scene, int surfaces)
    {
        for (size_t k = 0; k < scene.Textures.size(); ++k) {
            const TTexels& texels = scene.Textures[k];
            const bool surface = k < static_cast<size_t>(surfaces);
            TTextureImage& image = surface ? Room.SurfaceTextures.emplace_back() : Room.Lightmaps.emplace_back();
            image.Width = texels.Width;
            image.Height = texels.Height;
            image.BitsPerPixel = 32;
            AllocPixels(image);
            std::memcpy(image.Pixels.get(), texels.Rgba.data(), texels.Rgba.size() * 4);
            GlName& texture = surface ? Textures.Surfaces.emplace_back() : Textures.Lightmaps.emplace_back();
            UploadPicture(texture, image, TTextureWrap::ClampToEdge);
            // The scene's pictures may repeat one way only.
            auto glWrap = [](TWrap wrap) { return wrap == TWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE; };
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glWrap(texels.WrapS));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glWrap(texels.WrapT));
        }
        for (const TSceneFace& face : scene.Faces)
            Room.Faces.emplace_back().Normal = face.Normal;
        Room.Scale = scene.Scale;
    }

    // Probes on points of the faces, as a pass walks them.
    static std::vector<TTexelProbe> ProbesOnFaces(const TProbeScene& scene, int count)
    {
        std::mt19937 random(31);
        std::uniform_real_distribution<float> unit(0, 1), any(-1, 1);
        std::vector<TTexelProbe> probes(static_cast<size_t>(count));
        for (TTexelProbe& probe : probes) {
            probe.Face = static_cast<int>(random() % scene.Faces.size());
            const TSceneFace& face = scene.Faces[static_cast<size_t>(probe.Face)];
            probe.Normal = face.Normal;
            float a = unit(random), b = unit(random);
            if (a + b > 1)
                a = 1 - a, b = 1 - b;
            probe.Centre = VectorAdd(face.Corners[0],
                                     VectorAdd(VectorScale(VectorSub(face.Corners[1], face.Corners[0]), a),
                                               VectorScale(VectorSub(face.Corners[2], face.Corners[0]), b)));
            probe.Up = VectorCross(face.Normal, {any(random), any(random), any(random)});
        }
        return probes;
    }

    TRoom Room;
    TRoomTextures Textures;
    TProbe Probe;
    TFastProbePtr Fast;
};

TEST_P(FastProbeFaces, AverageAsTheCpuRasteriserWithinTheContract)
{
    const TProbeScene scene = FaceRoomScene(GetParam().Options, 5);
    MakeRoomOf(scene, 7);  // a surface a wall and the block's
    PrepareProbe(Probe, 32, 32, scene.Scale, 3);
    TFastProbeSettings settings;
    settings.Placement = GetParam().Placement;
    settings.Sampling = GetParam().Sampling;
    settings.BatchSize = 256;
    std::string why;
    Fast = CreateFastProbe(Room, scene, Textures, Probe, settings, why);
    ASSERT_TRUE(Fast) << why;

    const std::vector<TTexelProbe> probes = ProbesOnFaces(scene, 768);
    std::vector<TVector3> batched(probes.size());
    // A room of many faces takes fewer views a batch.
    const int batch = FastProbeBatchSize(*Fast);
    for (int first = 0; first < static_cast<int>(probes.size()); first += batch)
        RenderFastProbes(*Fast, Probe, Room, probes.data() + first,
                         std::min(batch, static_cast<int>(probes.size()) - first), batched.data() + first);
    TViewScratch scratch;
    std::vector<uint32_t> pixels(32 * 32);
    double worst = 0, sum = 0;
    for (size_t k = 0; k < probes.size(); ++k) {
        const TTexelProbe& p = probes[k];
        double eye[3], centre[3];
        ProbeEye(p.Centre, p.Normal, Probe.Scale, eye, centre);
        DrawProbeView(scene, MultiplyMatrices(scene.Projection, LookAtMatrix(eye, centre, p.Up)), eye, scratch,
                      pixels.data());
        const auto* view = reinterpret_cast<const uint8_t*>(pixels.data());
        TVector3 cpu;
        AverageProbeViews(Probe, &view, 1, 4, 32 * 4, &cpu);
        for (float d : {cpu.x - batched[k].x, cpu.y - batched[k].y, cpu.z - batched[k].z}) {
            worst = std::max(worst, std::abs(d) * 255.0);
            sum += std::abs(d) * 255.0;
        }
    }
    RecordProperty("worst_level", std::to_string(worst));
    EXPECT_LE(worst, 4);
    EXPECT_LT(sum / (3.0 * probes.size()), 0.5);
}

constexpr TViewPlacement Layers = TViewPlacement::Layers, Tiles = TViewPlacement::Tiles;
constexpr TLightmapSampling Copies = TLightmapSampling::NearestCopies, Filtered = TLightmapSampling::Filtered;

constexpr TFaceRoomOptions Everything()
{
    return {.Cells = 8, .Triangles = 0.5, .OwnLightCoordinates = true, .LightPages = 3, .RepeatingSurfaces = true,
            .MixedSizes = true};
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, FastProbeFaces,
    ::testing::Values(
        FaceViewCase{"Triangles", {.Cells = 4, .Triangles = 0.5}, Layers, Copies},
        FaceViewCase{"TinyTriangles", {.Cells = 24, .Triangles = 1}, Layers, Copies},
        FaceViewCase{"OwnLightCoordinatesOnSharedPages",
                     {.Cells = 6, .Triangles = 0.3, .OwnLightCoordinates = true, .LightPages = 2, .MixedSizes = true},
                     Layers, Copies},
        FaceViewCase{"RepeatingSurfaces",
                     {.Triangles = 0.3, .OwnLightCoordinates = true, .RepeatingSurfaces = true, .MixedSizes = true},
                     Layers, Copies},
        FaceViewCase{"EverythingInLayers", Everything(), Layers, Filtered},
        FaceViewCase{"EverythingInTiles", Everything(), Tiles, Filtered}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
