// The room model: geometry, normals, texture slots and what a missing scene
// file leaves behind. Real files; the textures made of them in a headless
// context.
#include "scene/room.h"

#include "scene/room_textures.h"

#include "platform/file.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// Each test starts from a fresh temporary scene folder, written by WriteScene with 5 (the tests
// below expect 5 x 5 lightmaps after loading it), and from a Box made by BuiltInRoom, whose quads
// keep all-zero corners until LoadRoom fills them.
class Room : public GlTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, ahead of everything this fixture adds, since the test bodies
        // call GL directly.
        GlTest::SetUp();
        WriteScene(Scene, 5);
    }

    TempFolder Scene;
    TRoom Box = BuiltInRoom();
};

// One expected normal per quad; Quad is the index into Box.Faces that the case checks.
struct NormalCase {
    int Quad;
    TVector3 Normal;
    bool Exact;  // floor, ceiling, walls and tops; block sides to 4 decimals
};

class RoomNormal : public Room, public ::testing::WithParamInterface<NormalCase> {};

// Exact cases must match bit for bit. The others are given to 4 decimals, so x and z may differ by
// up to 5e-5, while y must be exactly 0 and the length must stay within 1e-6 of 1, so the normal
// has to come out normalised.
TEST_P(RoomNormal, IsThePlaneNormalOfCorners012)
{
    LoadRoom(Box, Scene.Path());
    const TVector3& n = Box.Faces[GetParam().Quad].Normal;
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

// Quad 0 faces up and quad 1 faces down, and quads 2 to 5 face along x and z. Quads 6 and 11 face
// up as tops, and the four quads after each top have horizontal normals. The name lambda turns
// each case into Quad0 to Quad15.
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

// Only quads 2 and 3 get coloured surfaces, and every other slot starts white. Each lightmap must
// be 5 x 5 and have pixels whose first byte is 0.
TEST_F(Room, SidesCarryRedAndGreenAndEveryLightmapHasTheStartSize)
{
    LoadRoom(Box, Scene.Path());
    for (int i = 0; i < 16; ++i) {
        const uint8_t* surface = Box.SurfaceTextures[i].Pixels.get();
        ASSERT_NE(surface, nullptr);
        // For example, i = 3 gives red 220 and green 45, i = 2 gives 45 and 200, and i = 7 falls
        // through to 255 and 255.
        uint8_t expectRed = i == 3 ? 220 : i == 2 ? 45 : 255;
        uint8_t expectGreen = i == 3 ? 45 : i == 2 ? 200 : 255;
        EXPECT_EQ(surface[0], expectRed) << "quad " << i;
        EXPECT_EQ(surface[1], expectGreen) << "quad " << i;
        EXPECT_EQ(ImageWidth(Box.Lightmaps[i]), 5);
        EXPECT_EQ(ImageHeight(Box.Lightmaps[i]), 5);
        ASSERT_NE(Box.Lightmaps[i].Pixels, nullptr);
        EXPECT_EQ(Box.Lightmaps[i].Pixels[0], 0);
    }
}

// The 16 lightmap names and the 16 surface names make the 32. Each must be a non-zero GL name with
// both wraps set to GL_CLAMP_TO_EDGE.
TEST_F(Room, AllThirtyTwoTexturesClampToTheEdge)
{
    LoadRoom(Box, Scene.Path());
    TRoomTextures textures;
    UploadRoomTextures(Box, textures);
    for (int i = 0; i < 16; ++i) {
        for (const GlName* texture : {&textures.Lightmaps[i], &textures.Surfaces[i]}) {
            ASSERT_NE(texture->Name, 0u);
            // glGetTexParameteriv reads the bound texture, so each name is bound before it is
            // queried.
            glBindTexture(GL_TEXTURE_2D, texture->Name);
            GLint wrapS = 0, wrapT = 0;
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
            EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE) << "quad " << i;
            EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE) << "quad " << i;
        }
    }
}

// Texel (1, 2) of lightmap 4 is brightened, and then the room is loaded again from the same
// folder. The lightmap must come back cleared, while face 9 must stay byte for byte as the first
// load left it.
TEST_F(Room, ASecondBuildResetsTheLightmapsAndKeepsTheQuads)
{
    LoadRoom(Box, Scene.Path());
    TRoomFace before = Box.Faces[9];
    AddTexelColor(Box.Lightmaps[4], 1, 2, 100, 100, 100);
    LoadRoom(Box, Scene.Path());
    // Row 2, column 1 of a 5-wide RGBA lightmap: (2 * 5 + 1) * 4 = 44, which is the red byte of
    // the texel that was brightened.
    EXPECT_EQ(Box.Lightmaps[4].Pixels[(2 * 5 + 1) * 4], 0);
    EXPECT_EQ(std::memcmp(&before, &Box.Faces[9], sizeof before), 0);
}

// What a missing file leaves: slots loaded before it keep their pictures, the
// failing slot is reset, nothing later is loaded
// and the quads stay as they were (zero on a first build).
struct MissingCase {
    const char* File;
    int LightmapsLoaded;   // slots 0.. with pixels
    int SurfacesLoaded;    // slots 0.. with pixels, white
    int ResetSurfaceSlot;  // -1: none
};

class RoomMissing : public Room, public ::testing::WithParamInterface<MissingCase> {};

// Deleting one file from the scene folder must make LoadRoom throw EInOutError naming that file's
// full path, and reaching FAIL means nothing was thrown. The slot checks that follow show how far
// loading got before the throw.
TEST_P(RoomMissing, StopsAtThatFile)
{
    const MissingCase& c = GetParam();
    std::filesystem::remove(Scene.File(c.File));
    try {
        LoadRoom(Box, Scene.Path());
        FAIL() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_STREQ(error.what(), "File not found");
        EXPECT_EQ(error.FileName, Scene.File(c.File));
    }
    for (int i = 0; i < 16; ++i) {
        // A lightmap slot has pixels exactly when its index is below LightmapsLoaded; with 16 that
        // means every slot.
        EXPECT_EQ(Box.Lightmaps[i].Pixels != nullptr, i < c.LightmapsLoaded) << "lightmap " << i;
        // Surface slots below SurfacesLoaded keep their pictures, except the slot that failed,
        // which has none.
        bool white = i < c.SurfacesLoaded && i != c.ResetSurfaceSlot;
        EXPECT_EQ(Box.SurfaceTextures[i].Pixels != nullptr, white) << "surface " << i;
        if (white) {
            // Only a missing green leaves red loaded, on slot 3.
            bool red = i == 3 && c.ResetSurfaceSlot == 2;
            // Byte 1 is green: 255 in a white picture and 45 in the red one.
            EXPECT_EQ(Box.SurfaceTextures[i].Pixels[1], red ? 45 : 255) << "surface " << i;
        }
        // The quads keep the zero corners from BuiltInRoom, because the throw comes before any
        // quad is built.
        for (const TVector3& corner : Box.Faces[i].Corners)
            EXPECT_TRUE(corner.x == 0 && corner.y == 0 && corner.z == 0);
    }
    if (c.LightmapsLoaded == 0) {
        // With nothing loaded, even lightmap 0 still has zero width.
        EXPECT_EQ(ImageWidth(Box.Lightmaps[0]), 0);
    }
    if (c.ResetSurfaceSlot >= 0) {
        const TTextureImage& reset = Box.SurfaceTextures[c.ResetSurfaceSlot];
        // The failing slot loses its size as well as its pixels.
        EXPECT_EQ(ImageWidth(reset), 0);
    }
}

// The four cases encode the load order. black.bmp is read before any lightmap gets pixels, and
// white.bmp after all 16 lightmaps but before any surface, failing on slot 0. red.bmp is read next
// for slot 3, and green.bmp for slot 2 comes last, when slot 3 already holds red.
INSTANTIATE_TEST_SUITE_P(EachFile, RoomMissing,
                         ::testing::Values(MissingCase{"black.bmp", 0, 0, -1}, MissingCase{"white.bmp", 16, 0, 0},
                                           MissingCase{"red.bmp", 16, 16, 3}, MissingCase{"green.bmp", 16, 16, 2}),
                         [](const auto& info) {
                             // Names each case by the text before the first dot, so black.bmp
                             // gives black.
                             std::string name = info.param.File;
                             return name.substr(0, name.find('.'));
                         });

// Needs no GL and no scene folder: BuiltInRoom alone sets every field checked here, and only
// LoadRoom later fills in the quads' corners.
TEST(RoomRecord, TheBuiltInRoomIsTheUnitOfScaleAndStartsAtTheOrigin)
{
    TRoom box = BuiltInRoom();
    EXPECT_EQ(box.Scale, 1.0f);
    EXPECT_EQ(box.Bounds.Min.x, -20.0f);
    EXPECT_EQ(box.Bounds.Max.y, 20.0f);
    const TVector3 centre = RoomCentre(box);
    EXPECT_EQ(centre.x, 0.0f);
    EXPECT_EQ(centre.y, 0.0f);
    EXPECT_EQ(centre.z, 0.0f);
    ASSERT_EQ(box.Faces.size(), 16u);
    for (const TRoomFace& quad : box.Faces)
        for (const TVector3& c : quad.Corners)
            EXPECT_TRUE(c.x == 0 && c.y == 0 && c.z == 0);
    EXPECT_EQ(box.Lightmaps.size(), 16u);
    EXPECT_EQ(box.SurfaceTextures.size(), 16u);
    ASSERT_EQ(box.Lamps.size(), 1u);
    EXPECT_EQ(box.LampSide, 1);
}

// A room in metres: 6 wide, 3 high, 4 deep, floor at y = 0, with a lamp at
// 2.9 m; quads as walls would be, only their corners matter here.
TRoomPlan MetreRoom()
{
    // One face needs one surface slot. Its load names no file, only a white colour, which (as the
    // flat case in the surface test shows) becomes a picture of that colour.
    TRoomPlan plan;
    // Corners 0, 1, 2 give (6, 0, 0) x (6, 0, -4) = (0, 24, 0), an upward floor normal. For the
    // ceiling, (0, 0, -4) x (6, 0, -4) = (0, -24, 0) faces down, which the surface test checks as
    // Normal.y = -1.
    plan.Faces.push_back({{{{0, 0, 4}, {6, 0, 4}, {6, 0, 0}, {0, 0, 0}}}, 0, 1});          // floor
    plan.Faces.push_back({{{{0, 3, 4}, {0, 3, 0}, {6, 3, 0}, {6, 3, 4}}}, 0, 2});          // ceiling
    plan.SurfaceSlots = 1;
    plan.SurfaceLoads.push_back({0, {.File = "", .InSceneFolder = false, .Colour = {1, 1, 1}}});
    // A three-corner lamp hanging 0.1 below the 3 m ceiling, coloured 1, 0.5, 0.25.
    plan.Lamps.push_back({{{2.5f, 2.9f, 1.5f}, {3.5f, 2.9f, 1.5f}, {3.5f, 2.9f, 2.5f}}, {1, 0.5f, 0.25f}});
    return plan;
}

TEST(RoomRecord, ScaleAndMirrorFollowTheBounds)
{
    TRoom room = MakeRoom(MetreRoom());
    // Scale is the largest extent of the bounds over 40: 6 / 40 for this room, and 40 / 40 = 1 for
    // the built-in room.
    EXPECT_EQ(room.Scale, 6.0f / 40.0f);
    const TVector3 centre = RoomCentre(room);
    // The centre is the middle of the bounds: (0 + 6) / 2, (0 + 3) / 2 and (0 + 4) / 2.
    EXPECT_EQ(centre.x, 3.0f);
    EXPECT_EQ(centre.y, 1.5f);
    EXPECT_EQ(centre.z, 2.0f);

    EXPECT_EQ(LampCorners(room, room.Lamps[0])[1].y, 2.9f);
    // -1 makes LampCorners return mirrored corners, while 1 returns them as given.
    room.LampSide = -1;
    // Mirrored across y = 1.5: as far above the floor as it hung under the
    // ceiling, in the same x and z.
    const std::vector<TVector3> mirrored = LampCorners(room, room.Lamps[0]);
    ASSERT_EQ(mirrored.size(), 3u);
    EXPECT_EQ(mirrored[1].x, 3.5f);
    // Compared exactly with 3.0f - 2.9f in float: the floor plus the ceiling height, minus the
    // lamp height.
    EXPECT_EQ(mirrored[1].y, 3.0f - 2.9f);
    EXPECT_EQ(mirrored[1].z, 1.5f);
}

TEST(RoomRecord, TheBuiltInLampMirrorsToExactlyMinus19)
{
    // The centre lies at y = 0, so mirroring turns each corner's y into its negative. Every corner
    // must then land exactly on -19.
    TRoom box = BuiltInRoom();
    box.LampSide = -1;
    for (const TVector3& c : LampCorners(box, box.Lamps[0]))
        EXPECT_EQ(c.y, -19.0f);
}

// Surfaces of a room file: one colour without a picture, a picture tinted by
// its colour, a scene-folder picture, and slots shared between quads.
TEST_F(Room, SurfaceSourcesGiveFlatTintedAndSharedPictures)
{
    // Face 2 copies the floor and shares surface slot 0 with face 0, and slot 2 is loaded even
    // though no face uses it. Slot 1 names red.bmp by its full path, while slot 2 names white.bmp
    // relative to the scene folder.
    TRoomPlan plan = MetreRoom();
    plan.Faces.push_back(plan.Faces[0]);
    plan.Faces[0].Surface = 0;
    plan.Faces[1].Surface = 1;
    plan.Faces[2].Surface = 0;
    plan.SurfaceSlots = 3;
    plan.SurfaceLoads = {{0, {.File = "", .InSceneFolder = false, .Colour = {0.5f, 1, 0}}},
                         {1, {.File = Scene.File("red.bmp"), .InSceneFolder = false, .Colour = {1, 0.5f, 1}}},
                         {2, {.File = "white.bmp", .InSceneFolder = true, .Colour = {1, 1, 1}}}};
    TRoom room = MakeRoom(plan);
    LoadRoom(room, Scene.Path());

    const TTextureImage& flat = room.SurfaceTextures[0];
    // A load without a file becomes a 1-wide picture of its colour, here 0.5, 1, 0 scaled to
    // bytes, with alpha 255.
    ASSERT_EQ(ImageWidth(flat), 1);
    EXPECT_EQ(flat.Pixels[0], 128);  // 127.5 rounds to even
    EXPECT_EQ(flat.Pixels[1], 255);
    EXPECT_EQ(flat.Pixels[2], 0);
    EXPECT_EQ(flat.Pixels[3], 255);
    const TTextureImage& tinted = room.SurfaceTextures[1];
    // red.bmp's first pixel is multiplied channel by channel by the colour 1, 0.5, 1, so red and
    // blue keep 220 and 40.
    EXPECT_EQ(tinted.Pixels[0], 220);
    EXPECT_EQ(tinted.Pixels[1], 22);  // 45 * 0.5 = 22.5, halves to even
    EXPECT_EQ(tinted.Pixels[2], 40);
    EXPECT_EQ(room.SurfaceTextures[2].Pixels[0], 255);
    for (const TTextureImage& image : room.SurfaceTextures)
        EXPECT_NE(image.Pixels, nullptr);
    EXPECT_EQ(room.Faces[2].Surface, 0);
    EXPECT_EQ(room.Faces[1].Normal.y, -1.0f);
    // Three lightmap slots, each 5 wide after loading from the scene folder.
    EXPECT_EQ(room.Lightmaps.size(), 3u);
    EXPECT_EQ(ImageWidth(room.Lightmaps[2]), 5);
}

}  // namespace
