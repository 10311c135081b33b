// The CPU rasteriser against the GL: the same views of a room drawn both
// ways must agree pixel for pixel.
#include "raster/probe_view.h"

#include "raster/pixel_kernels.h"

#include "platform/gl.h"
#include "platform/random.h"
#include "scene/room.h"
#include "scene/room_file.h"
#include "scene/split_room.h"
#include "tests/support/face_room.h"
#include "tests/support/odd_room.h"
#include "solver/gl_probe.h"
#include "solver/probe.h"
#include "solver/probe_scene.h"
#include "solver/texel_walk.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

// Fills every lightmap and surface picture with noise, so that every texel
// of the filter shows.
void FillWithNoise(TRoom& room, uint32_t seed)
{
    std::mt19937 random(seed);
    for (auto* images : {&room.Lightmaps, &room.SurfaceTextures})
        for (TTextureImage& image : *images) {
            for (size_t k = 0; k < static_cast<size_t>(image.Width) * image.Height * 4; ++k)
                image.Pixels[k] = static_cast<uint8_t>(random() & 0xff);
        }
}

class ProbeView : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        WriteScene(Scene, 8);
        LoadRoom(Room, Scene.Path());
        UploadRoomTextures(Room, Textures);
        SetUpProbe();
        AllocProbePixels(Gl, Probe);
    }
    void TearDown() override
    {
        ReleaseProbeView(Gl);
        Textures = TRoomTextures();
    }

    // The probe prepared for the room as it now is, its GL view set up.
    void SetUpProbe()
    {
        PrepareProbe(Probe, 32, 32, Room.Scale, 11);
        SetProbeView(Gl, Probe);
    }

    // The number of pixels the GL and the CPU draw differently in the view
    // from `position` along `direction` rolled by `up`.
    int Differences(const TProbeScene& scene, const TVector3& position, const TVector3& direction, const TVector3& up)
    {
        RenderProbe(Gl, Probe, Room, Textures, position, direction, up);
        double eye[3], centre[3];
        ProbeEye(position, direction, Room.Scale, eye, centre);
        const TMatrix4 view = MultiplyMatrices(scene.Projection, LookAtMatrix(eye, centre, up));
        std::vector<uint32_t> pixels(32 * 32);
        DrawProbeView(scene, view, eye, Scratch, pixels.data());
        int different = 0;
        for (int k = 0; k < 32 * 32; ++k) {
            const uint8_t* gl = Gl.Pixels.get() + 3 * k;
            const uint32_t cpu = pixels[static_cast<size_t>(k)];
            const bool same = gl[0] == (cpu & 0xff) && gl[1] == ((cpu >> 8) & 0xff) && gl[2] == ((cpu >> 16) & 0xff);
            if (!same && different < 3)
                ADD_FAILURE() << "pixel " << k % 32 << "," << k / 32 << ": GL " << int(gl[0]) << " " << int(gl[1])
                              << " " << int(gl[2]) << ", CPU " << (cpu & 0xff) << " " << ((cpu >> 8) & 0xff) << " "
                              << ((cpu >> 16) & 0xff);
            different += same ? 0 : 1;
        }
        return different;
    }

    TempFolder Scene;
    TRoom Room = BuiltInRoom();
    TRoomTextures Textures;
    TProbe Probe;
    TGlProbe Gl;
    TViewScratch Scratch;
};

TEST_F(ProbeView, LookAtMatrixIsTheGlsToTheBit)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-20, 20);
    for (int k = 0; k < 2000; ++k) {
        const TVector3 position{coordinate(random), coordinate(random), coordinate(random)};
        const TVector3 direction = VectorNormalize({coordinate(random), coordinate(random), coordinate(random)});
        const TVector3 up = VectorCross(direction, {coordinate(random), coordinate(random), coordinate(random)});
        double eye[3], centre[3];
        ProbeEye(position, direction, 1, eye, centre);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], up.x, up.y, up.z);
        float gl[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, gl);
        const TMatrix4 cpu = LookAtMatrix(eye, centre, up);
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(gl[i], cpu[static_cast<size_t>(i)]) << "element " << i << " of view " << k;
    }
    float gl[16];
    glGetFloatv(GL_PROJECTION_MATRIX, gl);
    const TMatrix4 cpu = ProbeProjection(Room.Scale);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(gl[i], cpu[static_cast<size_t>(i)]) << "projection element " << i;
}

TEST_F(ProbeView, TexelProbesMatchTheGlPixelForPixel)
{
    FillWithNoise(Room, 3);
    UploadRoomTextures(Room, Textures);
    TProbeScene scene;
    std::string why;
    ASSERT_TRUE(MakeProbeScene(Room, 32, scene, why)) << why;
    TPassWalk walk;
    TTexelProbe probe;
    int views = 0, different = 0;
    while (NextTexelProbes(Room, walk, Probe.Random, &probe, 1) == 1) {
        different += Differences(scene, probe.Centre, probe.Normal, probe.Up) ? 1 : 0;
        ++views;
    }
    EXPECT_EQ(different, 0) << "of " << views << " views";
}

TEST_F(ProbeView, ViewsOfASideNotAMultipleOfEightAreRefused)
{
    // The per-pixel code works in whole rows of eight: a 12-pixel view
    // would run past each row's end.
    TProbeScene scene;
    std::string why;
    for (int side : {4, 12, 36}) {
        EXPECT_FALSE(MakeProbeScene(Room, side, scene, why)) << side;
        EXPECT_NE(why.find(std::to_string(side) + " pixels a side"), std::string::npos) << why;
    }
    EXPECT_TRUE(MakeProbeScene(Room, 16, scene, why)) << why;
}

// Views from anywhere in the room in any direction, with either lamp side:
// quads and lamps cut by every side of the view.
TEST_F(ProbeView, ViewsOfAnOddRoomMatchTheGlPixelForPixel)
{
    Room = MakeRoom(ReadRoomFile(OddRoomFile(Scene)));
    LoadRoom(Room, Scene.Path());
    FillWithNoise(Room, 4);
    UploadRoomTextures(Room, Textures);
    SetUpProbe();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-4.9f, 4.9f), y(0.1f, 5.9f), z(-3.9f, 3.9f), any(-1, 1);
    int views = 0, different = 0;
    for (int side : {1, -1}) {
        Room.LampSide = side;
        TProbeScene scene;
        std::string why;
        ASSERT_TRUE(MakeProbeScene(Room, 32, scene, why)) << why;
        for (int k = 0; k < 1500; ++k) {
            const TVector3 position{x(random), y(random), z(random)};
            const TVector3 direction = VectorNormalize({any(random), any(random), any(random)});
            const TVector3 up = VectorCross(direction, {any(random), any(random), any(random)});
            different += Differences(scene, position, direction, up) ? 1 : 0;
            ++views;
        }
    }
    EXPECT_EQ(different, 0) << "of " << views << " views";
}

// A room of many quads, chosen for each view by clusters first: views from
// texels all over it.
TEST_F(ProbeView, ViewsOfARoomOfManyQuadsMatchTheGlPixelForPixel)
{
    // Faces of 4 x 4 units: triangles of one to a few pixels, drawn by
    // set-up's pixel-by-pixel test; every seventh drawn twice, in another
    // colour (depth ties at every pixel of it).
    TRoomPlan plan = SplitBuiltInRoomPlan(10, 3);
    const size_t quads = plan.Faces.size();
    for (size_t i = 0; i < quads; i += 7) {
        TFacePlan twin = plan.Faces[i];
        twin.Surface = (twin.Surface + 1) % plan.SurfaceSlots;
        plan.Faces.push_back(twin);
    }
    Room = MakeRoom(plan);
    WriteScene(Scene, 2);
    LoadRoom(Room, Scene.Path());
    FillWithNoise(Room, 5);
    UploadRoomTextures(Room, Textures);
    TProbeScene scene;
    std::string why;
    ASSERT_TRUE(MakeProbeScene(Room, 32, scene, why)) << why;
    ASSERT_FALSE(scene.Tree.Nodes.empty());
    TPassWalk walk;
    TTexelProbe probe;
    int views = 0, different = 0;
    while (NextTexelProbes(Room, walk, Probe.Random, &probe, 1) == 1) {
        if (views++ % 10 == 0)
            different += Differences(scene, probe.Centre, probe.Normal, probe.Up) ? 1 : 0;
    }
    EXPECT_EQ(different, 0) << "of " << views / 10 << " views";
}

// The plain per-pixel code (what a processor without AVX2 and FMA runs)
// against the best one, view by view: every pixel the same. A light file
// averages a view's pixels, so a pixel that one of them rounds otherwise
// would rarely show there. Large pictures of noise make the filter show
// the last bit of every texture coordinate.
TEST_F(ProbeView, ThePlainPixelCodeDrawsTheVectorCodesPixels)
{
    Room = MakeRoom(ReadRoomFile(OddRoomFile(Scene)));
    LoadRoom(Room, Scene.Path());
    TProbeScene best;
    std::string why;
    ASSERT_TRUE(MakeProbeScene(Room, 32, best, why)) << why;
    std::mt19937 random(8);
    for (TTexels& texels : best.Textures) {
        std::vector<uint8_t> noise(512 * 512 * 4);
        for (uint8_t& byte : noise)
            byte = static_cast<uint8_t>(random());
        texels = MakeTexels(512, 512, noise.data());
    }
    PoolSceneTextures(best);
    TProbeScene plain = best;
    best.Code = TPixelCode::Best;
    plain.Code = TPixelCode::Plain;
    std::uniform_real_distribution<float> x(-4.9f, 4.9f), y(0.1f, 5.9f), z(-3.9f, 3.9f), any(-1, 1);
    TViewScratch plainScratch;
    std::vector<uint32_t> bestPixels(32 * 32), plainPixels(32 * 32);
    int different = 0;
    for (int k = 0; k < 3000; ++k) {
        const TVector3 direction = VectorNormalize({any(random), any(random), any(random)});
        const TVector3 up = VectorCross(direction, {any(random), any(random), any(random)});
        double eye[3], centre[3];
        ProbeEye({x(random), y(random), z(random)}, direction, Room.Scale, eye, centre);
        const TMatrix4 view = MultiplyMatrices(best.Projection, LookAtMatrix(eye, centre, up));
        DrawProbeView(best, view, eye, Scratch, bestPixels.data());
        DrawProbeView(plain, view, eye, plainScratch, plainPixels.data());
        different += bestPixels != plainPixels ? 1 : 0;
    }
    EXPECT_EQ(different, 0) << "of 3000 views, with the " << PixelCodeName(TPixelCode::Best) << " code";
}

// Rooms of faces of every kind, drawn by the GL with the calls the room
// renderer draws faces with, one view at a time, and by the CPU: the same
// pixels. A third of the views look from a point of a face along its
// normal, as probes do; the others from anywhere in any direction.
struct FaceRoomCase {
    const char* Name;
    TFaceRoomOptions Options;
    int Views = 900;  // fewer where the GL's thousands of draws a view take long
};

class FaceRoom : public GlTest, public ::testing::WithParamInterface<FaceRoomCase> {
protected:
    void TearDown() override
    {
        DeleteSceneTextures(Textures);
        ReleaseProbeView(Gl);
    }
    TProbe Probe;
    TGlProbe Gl;
    std::vector<GLuint> Textures;
};

TEST_P(FaceRoom, ViewsMatchTheGlPixelForPixel)
{
    const TProbeScene scene = FaceRoomScene(GetParam().Options, 17);
    Textures = UploadSceneTextures(scene);
    PrepareProbe(Probe, 32, 32, scene.Scale, 1);
    SetProbeView(Gl, Probe);
    AllocProbePixels(Gl, Probe);
    TViewScratch scratch;
    std::vector<uint32_t> pixels(32 * 32);
    int views = 0, different = 0;
    for (const TRoomView& view : FaceRoomViews(scene, GetParam().Views, 23)) {
        glClearColor(0, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        gluLookAt(view.Eye[0], view.Eye[1], view.Eye[2], view.Centre[0], view.Centre[1], view.Centre[2], view.Up.x,
                  view.Up.y, view.Up.z);
        DrawSceneWithGl(scene, Textures);
        ReadProbe(Gl, Probe);
        DrawProbeView(scene, MultiplyMatrices(scene.Projection, LookAtMatrix(view.Eye, view.Centre, view.Up)), view.Eye,
                      scratch, pixels.data());
        int wrong = 0;
        for (int k = 0; k < 32 * 32; ++k) {
            const uint8_t* gl = Gl.Pixels.get() + 3 * k;
            const uint32_t cpu = pixels[static_cast<size_t>(k)];
            const bool same = gl[0] == (cpu & 0xff) && gl[1] == ((cpu >> 8) & 0xff) && gl[2] == ((cpu >> 16) & 0xff);
            if (!same && different < 3 && wrong++ < 3)
                ADD_FAILURE() << "view " << views << ", pixel " << k % 32 << "," << k / 32 << ": GL " << int(gl[0])
                              << " " << int(gl[1]) << " " << int(gl[2]) << ", CPU " << (cpu & 0xff) << " "
                              << ((cpu >> 8) & 0xff) << " " << ((cpu >> 16) & 0xff);
            wrong += same ? 0 : 1;
        }
        different += wrong > 0 ? 1 : 0;
        ++views;
    }
    EXPECT_EQ(different, 0) << "of " << views << " views";
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, FaceRoom,
    ::testing::Values(
        FaceRoomCase{"Triangles", {.Triangles = 0.6}},
        FaceRoomCase{"TinyTriangles", {.Cells = 32, .Triangles = 1}, 150},
        FaceRoomCase{"TiesOfEqualDepth", {.Cells = 4, .Triangles = 0.5, .Twins = 0.3}},
        FaceRoomCase{"OwnLightCoordinates", {.Triangles = 0.3, .OwnLightCoordinates = true}},
        FaceRoomCase{"RepeatingSurfaces", {.Triangles = 0.3, .RepeatingSurfaces = true}},
        FaceRoomCase{"SharedLightmapPages", {.Cells = 6, .Triangles = 0.3, .OwnLightCoordinates = true, .LightPages = 2}},
        FaceRoomCase{"MixedSizes", {.Triangles = 0.5, .MixedSizes = true}},
        FaceRoomCase{"Everything",
                     {.Cells = 8, .Triangles = 0.5, .Twins = 0.15, .OwnLightCoordinates = true, .LightPages = 3,
                      .RepeatingSurfaces = true, .MixedSizes = true}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
