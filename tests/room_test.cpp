// The room model: geometry, normals, texture slots and what a missing scene
// file leaves behind. Real files, real textures in a headless context.
#include "scene/room.h"

#include "platform/file.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

class Room : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        ResetScene();
        WriteScene(Scene, 5);
    }
    void TearDown() override { ResetScene(); }

    TempFolder Scene;
};

struct NormalCase {
    int Quad;
    TVector3 Normal;
    bool Exact;  // floor, ceiling, walls and tops; block sides to 4 decimals
};

class RoomNormal : public Room, public ::testing::WithParamInterface<NormalCase> {};

TEST_P(RoomNormal, IsThePlaneNormalOfCorners012)
{
    BuildRoom(Scene.Path());
    const TVector3& n = RoomQuads[GetParam().Quad].Normal;
    const TVector3& want = GetParam().Normal;
    if (GetParam().Exact) {
        EXPECT_EQ(n.x, want.x);
        EXPECT_EQ(n.y, want.y);
        EXPECT_EQ(n.z, want.z);
    } else {
        EXPECT_NEAR(n.x, want.x, 5e-5);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_NEAR(n.z, want.z, 5e-5);
        EXPECT_NEAR(VectorLength(n), 1.0f, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllQuads, RoomNormal,
    ::testing::Values(NormalCase{0, {0, 1, 0}, true}, NormalCase{1, {0, -1, 0}, true},
                      NormalCase{2, {1, 0, 0}, true}, NormalCase{3, {-1, 0, 0}, true},
                      NormalCase{4, {0, 0, -1}, true}, NormalCase{5, {0, 0, 1}, true},
                      NormalCase{6, {0, 1, 0}, true}, NormalCase{7, {-0.9021f, 0, 0.4315f}, false},
                      NormalCase{8, {0.9062f, 0, -0.4229f}, false}, NormalCase{9, {0.4380f, 0, 0.8990f}, false},
                      NormalCase{10, {-0.4104f, 0, -0.9119f}, false}, NormalCase{11, {0, 1, 0}, true},
                      NormalCase{12, {-0.9597f, 0, -0.2809f}, false},
                      NormalCase{13, {0.9715f, 0, 0.2370f}, false},
                      NormalCase{14, {-0.2216f, 0, 0.9751f}, false},
                      NormalCase{15, {0.2316f, 0, -0.9728f}, false}),
    [](const auto& info) { return "Quad" + std::to_string(info.param.Quad); });

TEST_F(Room, SidesCarryRedAndGreenAndEveryLightmapHasTheStartSize)
{
    BuildRoom(Scene.Path());
    for (int i = 0; i < RoomQuadCount; ++i) {
        const uint8_t* surface = SurfaceTextures[i].Pixels.get();
        ASSERT_NE(surface, nullptr);
        uint8_t expectRed = i == 3 ? 220 : i == 2 ? 45 : 255;
        uint8_t expectGreen = i == 3 ? 45 : i == 2 ? 200 : 255;
        EXPECT_EQ(surface[0], expectRed) << "quad " << i;
        EXPECT_EQ(surface[1], expectGreen) << "quad " << i;
        EXPECT_EQ(ImageWidth(Lightmaps[i]), 5);
        EXPECT_EQ(ImageHeight(Lightmaps[i]), 5);
        ASSERT_NE(Lightmaps[i].Pixels, nullptr);
        EXPECT_EQ(Lightmaps[i].Pixels[0], 0);
    }
}

TEST_F(Room, AllThirtyTwoTexturesClampToTheEdge)
{
    BuildRoom(Scene.Path());
    for (int i = 0; i < RoomQuadCount; ++i) {
        for (const TTextureImage* image : {&Lightmaps[i], &SurfaceTextures[i]}) {
            ASSERT_NE(image->TextureID, 0u);
            glBindTexture(GL_TEXTURE_2D, image->TextureID);
            GLint wrapS = 0, wrapT = 0;
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
            EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE) << "quad " << i;
            EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE) << "quad " << i;
        }
    }
}

TEST_F(Room, ASecondBuildResetsTheLightmapsAndKeepsTheQuads)
{
    BuildRoom(Scene.Path());
    TRoomQuad before = RoomQuads[9];
    AddTexelColor(Lightmaps[4], 1, 2, 100, 100, 100);
    BuildRoom(Scene.Path());
    EXPECT_EQ(Lightmaps[4].Pixels[(2 * 5 + 1) * 4], 0);
    EXPECT_EQ(std::memcmp(&before, &RoomQuads[9], sizeof before), 0);
}

// What a missing file leaves: slots loaded before it keep their pictures, the
// failing slot is reset (keeping any texture it had), nothing later is loaded
// and the quads stay as they were (zero on a first build).
struct MissingCase {
    const char* File;
    int LightmapsLoaded;   // slots 0.. with pixels
    int SurfacesLoaded;    // slots 0.. with pixels, white
    int ResetSurfaceSlot;  // -1: none
};

class RoomMissing : public Room, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(RoomMissing, StopsAtThatFile)
{
    const MissingCase& c = GetParam();
    std::filesystem::remove(Scene.File(c.File));
    try {
        BuildRoom(Scene.Path());
        FAIL() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_STREQ(error.what(), "File not found");
        EXPECT_EQ(error.FileName, Scene.File(c.File));
    }
    for (int i = 0; i < RoomQuadCount; ++i) {
        EXPECT_EQ(Lightmaps[i].Pixels != nullptr, i < c.LightmapsLoaded) << "lightmap " << i;
        bool white = i < c.SurfacesLoaded && i != c.ResetSurfaceSlot;
        EXPECT_EQ(SurfaceTextures[i].Pixels != nullptr, white) << "surface " << i;
        if (white) {
            // Only a missing green leaves red loaded, on slot 3.
            bool red = i == 3 && c.ResetSurfaceSlot == 2;
            EXPECT_EQ(SurfaceTextures[i].Pixels[1], red ? 45 : 255) << "surface " << i;
        }
        for (const TVector3& corner : RoomQuads[i].Corners)
            EXPECT_TRUE(corner.x == 0 && corner.y == 0 && corner.z == 0);
    }
    if (c.LightmapsLoaded == 0) {
        EXPECT_EQ(ImageWidth(Lightmaps[0]), 0);
    }
    if (c.ResetSurfaceSlot >= 0) {
        const TTextureImage& reset = SurfaceTextures[c.ResetSurfaceSlot];
        EXPECT_EQ(ImageWidth(reset), 0);
        // It keeps the white texture of its first load, if it had one.
        EXPECT_EQ(reset.TextureID != 0, c.ResetSurfaceSlot != 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EachFile, RoomMissing,
                         ::testing::Values(MissingCase{"black.bmp", 0, 0, -1}, MissingCase{"white.bmp", 16, 0, 0},
                                           MissingCase{"red.bmp", 16, 16, 3}, MissingCase{"green.bmp", 16, 16, 2}),
                         [](const auto& info) {
                             std::string name = info.param.File;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
