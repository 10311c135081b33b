// The room as the probe views draw it: its faces with both their
// coordinate sets, each picture's texels going on past the edges as its
// texture's wrap says, and a room the CPU path cannot draw as the GL would
// refused.
#include "solver/probe_scene.h"

#include "platform/gl.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

namespace {

class ProbeScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteScene(Scene, 4);
        LoadRoom(Room, Scene.Path());
    }
    TempFolder Scene;
    TRoom Room = MakeRoom(BuiltInRoomPlan());
};

TEST_F(ProbeScene, TodaysQuadsAreFacesWithTheCornerRuleForBothPictures)
{
    TProbeScene scene;
    std::string why;
    ASSERT_TRUE(MakeProbeScene(Room, 32, scene, why)) << why;
    ASSERT_EQ(scene.Faces.size(), Room.Faces.size());
    for (size_t i = 0; i < scene.Faces.size(); ++i) {
        const TSceneFace& face = scene.Faces[i];
        EXPECT_EQ(face.CornerCount, 4);
        EXPECT_EQ(face.Surface, Room.Faces[i].Surface);
        EXPECT_EQ(face.Lightmap, LightmapTexture(Room, i));
        EXPECT_EQ(&TexturePicture(Room, face.Lightmap), &Room.Lightmaps[i]);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(face.Corners[k].x, Room.Faces[i].Corners[k].x);
            EXPECT_EQ(face.SurfaceS[k], QuadCornerCoords[static_cast<size_t>(k)].S);
            EXPECT_EQ(face.SurfaceT[k], QuadCornerCoords[static_cast<size_t>(k)].T);
        }
        EXPECT_TRUE(SharesCoordinates(face)) << "face " << i;
    }
    EXPECT_EQ(scene.Lamps.size(), Room.Lamps.size());
}

TEST_F(ProbeScene, APictureRepeatsWhereItsTextureRepeats)
{
    // Slot 3, the red wall, placed by coordinates of its own: repeating.
    Room.SurfaceWraps[3] = TTextureWrap::Repeat;
    TProbeScene scene;
    std::string why;
    ASSERT_TRUE(MakeProbeScene(Room, 32, scene, why)) << why;
    EXPECT_EQ(scene.Textures[3].WrapS, TWrap::Repeat);
    EXPECT_EQ(scene.Textures[3].WrapT, TWrap::Repeat);
    EXPECT_TRUE(scene.Pool.Entries[3].RepeatsS);
    EXPECT_TRUE(scene.Pool.Entries[3].RepeatsT);
    for (size_t k = 0; k < scene.Textures.size(); ++k)
        EXPECT_EQ(scene.Textures[k].WrapS, k == 3 ? TWrap::Repeat : TWrap::ClampToEdge) << "texture " << k;
}

TEST_F(ProbeScene, AFaceWithAPictureWithoutPixelsIsRefused)
{
    // Drawn by the GL with whatever texture was bound before: nothing the
    // CPU could reproduce.
    FreePixels(Room.Lightmaps[5]);
    TProbeScene scene;
    std::string why;
    EXPECT_FALSE(MakeProbeScene(Room, 32, scene, why));
    EXPECT_EQ(why, "face 5 has a picture without pixels");
}

}  // namespace
