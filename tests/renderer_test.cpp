#include "scene/renderer.h"
#include "scene/camera.h"
#include "scene/room.h"
#include "tests/support/scene_folder.h"

#include <cstring>

namespace {

constexpr int N = TestTargetSize;

// A 1 x 1 picture of one colour.
void FillSolid(TTextureImage& image, uint8_t r, uint8_t g, uint8_t b)
{
    image.Width = 1;
    image.Height = 1;
    AllocPixels(image);
    uint8_t rgba[4] = {r, g, b, 255};
    std::memcpy(image.Pixels.get(), rgba, 4);
}

// A quad as a square facing the eye of an identity model-view (looking down
// -z), counter-clockwise on screen, at depth z, spanning [x0, x1] x [y0, y1].
void PlaceQuad(TRoomFace& quad, float x0, float y0, float x1, float y1, float z)
{
    quad.Corners[0] = {x0, y0, z};
    quad.Corners[1] = {x1, y0, z};
    quad.Corners[2] = {x1, y1, z};
    quad.Corners[3] = {x0, y1, z};
}

void OrthoView()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void ClearTarget()
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1, 1, 1);
}

const uint8_t* PixelAt(const std::vector<uint8_t>& rgba, int x, int y)
{
    return &rgba[(static_cast<size_t>(y) * N + x) * 4];
}

class DrawRoomTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // As the room model leaves them once it has built the room.
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_CULL_FACE);
        glDepthFunc(GL_LESS);
    }
    void TearDown() override { Textures = TRoomTextures(); }

    // Starts again from the room as the program starts with it.
    void ClearScene()
    {
        Textures = TRoomTextures();
        Box = BuiltInRoom();
    }

    // Textures of the room's pictures as they now are (a picture without
    // pixels keeps the texture it had, or none).
    const TRoomTextures& Uploaded()
    {
        Textures.Surfaces.resize(Box.SurfaceTextures.size());
        Textures.Lightmaps.resize(Box.Lightmaps.size());
        for (size_t i = 0; i < Box.SurfaceTextures.size(); ++i)
            UploadPicture(Textures.Surfaces[i], Box.SurfaceTextures[i], TTextureWrap::ClampToEdge);
        for (size_t i = 0; i < Box.Lightmaps.size(); ++i)
            UploadPicture(Textures.Lightmaps[i], Box.Lightmaps[i], TTextureWrap::ClampToEdge);
        return Textures;
    }

    TRoom Box = BuiltInRoom();
    TRoomTextures Textures;
};

struct LampRows {
    int Lit = 0;
    int Lowest = N;
    int Highest = -1;
};

LampRows FindLitRows(const std::vector<uint8_t>& rgba)
{
    LampRows rows;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const uint8_t* p = PixelAt(rgba, x, y);
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
                ++rows.Lit;
                rows.Lowest = std::min(rows.Lowest, y);
                rows.Highest = std::max(rows.Highest, y);
            } else {
                EXPECT_EQ(p[0] + p[1] + p[2], 0) << "unexpected colour at " << x << "," << y;
            }
        }
    return rows;
}

TEST_F(DrawRoomTest, BeforeTheRoomIsBuiltOnlyTheLampIsDrawnOnItsSide)
{
    for (int side : {1, -1}) {
        SCOPED_TRACE(side);
        Box.LampSide = side;
        SetWindowProjection(Box, N, N);
        TViewAngles angles;
        angles.Turn = 30;
        DrawWindowFrame(Box, Uploaded(), angles);
        LampRows rows = FindLitRows(ReadTargetRgba(N, N));
        ASSERT_GT(rows.Lit, 0) << "the lamp is not drawn";
        // Seen from y = 0 the lamp at y = +-19 is a narrow band above or below the centre.
        if (side > 0)
            EXPECT_GT(rows.Lowest, N / 2);
        else
            EXPECT_LT(rows.Highest, N / 2);
        EXPECT_LT(rows.Highest - rows.Lowest, N / 4) << "the lamp should be seen nearly edge-on";
    }
}

TEST_F(DrawRoomTest, SurfaceIsMultipliedByItsLightmap)
{
    struct Case {
        uint8_t Light;
        uint8_t Expected[3];
    } cases[] = {{255, {200, 100, 50}}, {0, {0, 0, 0}}, {128, {100, 50, 25}}};
    OrthoView();
    PlaceQuad(Box.Faces[0], -0.5f, -0.5f, 0.5f, 0.5f, 0);
    FillSolid(Box.SurfaceTextures[0], 200, 100, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Light));
        FillSolid(Box.Lightmaps[0], c.Light, c.Light, c.Light);
        ClearTarget();
        DrawRoom(Box, Uploaded());
        auto rgba = ReadTargetRgba(N, N);
        const uint8_t* centre = PixelAt(rgba, N / 2, N / 2);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(centre[ch], c.Expected[ch], 1) << "channel " << ch;
        EXPECT_EQ(PixelAt(rgba, 2, 2)[0], 0) << "outside the quad";
    }
}

TEST_F(DrawRoomTest, HiddenQuadIsNotMultipliedWhereItIsHidden)
{
    // Quad 0 in front, half-lit; quad 1 behind it and larger, lightmap black.
    // Drawn in both table orders: the depth test must decide, not the order.
    OrthoView();
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst);
        ClearScene();
        const int nearQuad = nearFirst ? 0 : 1;
        const int farQuad = nearFirst ? 1 : 0;
        PlaceQuad(Box.Faces[nearQuad], -0.5f, -0.5f, 0.5f, 0.5f, 1);
        PlaceQuad(Box.Faces[farQuad], -0.9f, -0.9f, 0.9f, 0.9f, 0);
        FillSolid(Box.SurfaceTextures[nearQuad], 255, 255, 255);
        FillSolid(Box.Lightmaps[nearQuad], 128, 128, 128);
        FillSolid(Box.SurfaceTextures[farQuad], 255, 255, 255);
        FillSolid(Box.Lightmaps[farQuad], 0, 0, 0);
        ClearTarget();
        DrawRoom(Box, Uploaded());
        auto rgba = ReadTargetRgba(N, N);
        EXPECT_NEAR(PixelAt(rgba, N / 2, N / 2)[0], 128, 1) << "the near quad was multiplied by the far lightmap";
        EXPECT_EQ(PixelAt(rgba, N / 2, 20)[0], 0) << "the far quad's own pixels are lit";
    }
}

TEST_F(DrawRoomTest, BackFacesAreCulledAndTheLampIsSeenFromBelowAndAbove)
{
    OrthoView();
    // Clockwise on screen: a back face, not drawn.
    Box.Faces[0].Corners[0] = {-0.5f, -0.5f, 0};
    Box.Faces[0].Corners[1] = {-0.5f, 0.5f, 0};
    Box.Faces[0].Corners[2] = {0.5f, 0.5f, 0};
    Box.Faces[0].Corners[3] = {0.5f, -0.5f, 0};
    FillSolid(Box.SurfaceTextures[0], 255, 255, 255);
    FillSolid(Box.Lightmaps[0], 255, 255, 255);
    ClearTarget();
    DrawRoom(Box, Uploaded());
    EXPECT_EQ(PixelAt(ReadTargetRgba(N, N), N / 2, N / 2)[0], 0);

    // Looking straight down and straight up at the lamp square.
    for (float eyeY : {40.f, 0.f}) {
        SCOPED_TRACE(eyeY);
        Box.LampSide = 1;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(90, 1, 0.1, 500);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, eyeY, 0, 0, 19, 0, 0, 0, 1);
        ClearTarget();
        DrawRoom(Box, Uploaded());
        const std::vector<uint8_t> rgba = ReadTargetRgba(N, N);
        const uint8_t* centre = PixelAt(rgba, N / 2, N / 2);
        EXPECT_EQ(centre[0] + centre[1] + centre[2], 3 * 255);
    }
}

TEST_F(DrawRoomTest, LeavesLessOrEqualDepthCullingTexturingAndWhite)
{
    // As at program start: texturing and culling off, another colour.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glColor3f(0.2f, 0.3f, 0.4f);
    DrawRoom(Box, Uploaded());
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.f);
    EXPECT_EQ(colour[1], 1.f);
    EXPECT_EQ(colour[2], 1.f);
    EXPECT_EQ(colour[3], 1.f);
}

TEST_F(DrawRoomTest, LightmapWithoutTextureUsesTheOneBoundBeforeIt)
{
    // Quad 1's lightmap has no texture: it is multiplied by quad 0's lightmap,
    // the image bound just before it in the same pass.
    OrthoView();
    PlaceQuad(Box.Faces[0], -0.9f, -0.9f, -0.1f, 0.9f, 0);
    PlaceQuad(Box.Faces[1], 0.1f, -0.9f, 0.9f, 0.9f, 0);
    FillSolid(Box.SurfaceTextures[0], 255, 255, 255);
    FillSolid(Box.SurfaceTextures[1], 255, 255, 255);
    FillSolid(Box.Lightmaps[0], 64, 64, 64);
    ClearTarget();
    DrawRoom(Box, Uploaded());
    auto rgba = ReadTargetRgba(N, N);
    EXPECT_NEAR(PixelAt(rgba, N / 4, N / 2)[0], 64, 1);
    EXPECT_NEAR(PixelAt(rgba, 3 * N / 4, N / 2)[0], 64, 1);
}

TEST_F(DrawRoomTest, QuadsSharingASurfaceSlotAreDrawnWithIt)
{
    OrthoView();
    TRoomPlan plan = BuiltInRoomPlan();
    plan.Faces.resize(2);
    plan.Faces[0].Surface = plan.Faces[1].Surface = 1;
    plan.SurfaceSlots = 2;
    plan.SurfaceLoads.resize(2);
    Box = MakeRoom(plan);
    PlaceQuad(Box.Faces[0], -0.9f, -0.9f, -0.1f, 0.9f, 0);
    PlaceQuad(Box.Faces[1], 0.1f, -0.9f, 0.9f, 0.9f, 0);
    FillSolid(Box.SurfaceTextures[0], 255, 255, 255);
    FillSolid(Box.SurfaceTextures[1], 40, 80, 120);
    FillSolid(Box.Lightmaps[0], 255, 255, 255);
    FillSolid(Box.Lightmaps[1], 255, 255, 255);
    ClearTarget();
    DrawRoom(Box, Uploaded());
    auto rgba = ReadTargetRgba(N, N);
    for (int x : {N / 4, 3 * N / 4}) {
        EXPECT_NEAR(PixelAt(rgba, x, N / 2)[0], 40, 1);
        EXPECT_NEAR(PixelAt(rgba, x, N / 2)[2], 120, 1);
    }
}

TEST_F(DrawRoomTest, ALampOfAnyCornersIsDrawnInItsColourAndLeavesWhite)
{
    // A pentagon lamp facing the eye, orange; nothing else in the room.
    OrthoView();
    Box.Lamps = {{{{0, -0.5f, 0}, {0.5f, -0.1f, 0}, {0.3f, 0.5f, 0}, {-0.3f, 0.5f, 0}, {-0.5f, -0.1f, 0}},
                  {1, 0.5f, 0}}};
    ClearTarget();
    DrawRoom(Box, Uploaded());
    auto rgba = ReadTargetRgba(N, N);
    const uint8_t* centre = PixelAt(rgba, N / 2, N / 2);
    EXPECT_EQ(centre[0], 255);
    EXPECT_NEAR(centre[1], 128, 1);
    EXPECT_EQ(centre[2], 0);
    EXPECT_EQ(PixelAt(rgba, 2, 2)[0], 0);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[1], 1.f) << "the next surface pass would be tinted by the lamp's colour";
    EXPECT_EQ(colour[3], 1.f);
}

TEST_F(DrawRoomTest, QuadsSharingAPictureAreAllMultipliedByTheirLightmaps)
{
    // The built-in room with one white picture for every quad and black
    // lightmaps, seen from a ceiling corner looking down, where the lamp is
    // out of sight: every pixel must come out black. Drawn one after another
    // with one texture, the quads' surface draws are merged by the GL and
    // rasterised unlike the lightmap pass's, which leaves white pixels.
    TempFolder scene;
    WriteScene(scene, 4);
    TRoomPlan plan = BuiltInRoomPlan();
    for (TFacePlan& quad : plan.Faces)
        quad.Surface = 0;
    plan.SurfaceSlots = 1;
    plan.SurfaceLoads = {{0, {.File = "white.bmp", .InSceneFolder = true, .Colour = {1, 1, 1}}}};
    Box = MakeRoom(plan);
    LoadRoom(Box, scene.Path());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(90, 1, 0.1, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(-17.5, 19.999, 12.5, -17.5, 19, 12.5, 0.6, 0, 0.8);
    ClearTarget();
    DrawRoom(Box, Uploaded());
    int lit = 0;
    const std::vector<uint8_t> rgba = ReadTargetRgba(N, N);
    for (size_t k = 0; k < rgba.size(); k += 4)
        lit += rgba[k] + rgba[k + 1] + rgba[k + 2] > 0 ? 1 : 0;
    EXPECT_EQ(lit, 0);
}

}  // namespace
