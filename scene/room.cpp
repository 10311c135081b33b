#include "scene/room.h"

#include "image/image_file.h"
#include "platform/file.h"
#include "platform/gl.h"

TRoomQuad RoomQuads[RoomQuadCount];
TTextureImage Lightmaps[RoomQuadCount];
TTextureImage SurfaceTextures[RoomQuadCount];
int32_t LampSide = 0;

namespace {

// Corners of each quad in drawing order, world units, y up.
const TVector3 RoomCorners[RoomQuadCount][4] = {
    {{-20, -20, 20}, {20, -20, 20}, {20, -20, -20}, {-20, -20, -20}},  // floor
    {{-20, 20, 20}, {-20, 20, -20}, {20, 20, -20}, {20, 20, 20}},      // ceiling
    {{-20, -20, 20}, {-20, -20, -20}, {-20, 20, -20}, {-20, 20, 20}},  // wall x = -20 (green)
    {{20, -20, -20}, {20, -20, 20}, {20, 20, 20}, {20, 20, -20}},      // wall x = 20 (red)
    {{-20, -20, 20}, {-20, 20, 20}, {20, 20, 20}, {20, -20, 20}},      // wall z = 20
    {{-20, -20, -20}, {20, -20, -20}, {20, 20, -20}, {-20, 20, -20}},  // wall z = -20
    // tall block: top at y = 2.75, then its four sides
    {{-8.75f, 2.75f, 1.75f}, {1, 2.75f, -3}, {-4.25f, 2.75f, -14.25f}, {-14.25f, 2.75f, -9.75f}},
    {{-8.75f, -20, 1.75f}, {-8.75f, 2.75f, 1.75f}, {-14.25f, 2.75f, -9.75f}, {-14.25f, -20, -9.75f}},
    {{-4.25f, -20, -14.25f}, {-4.25f, 2.75f, -14.25f}, {1, 2.75f, -3}, {1, -20, -3}},
    {{-8.75f, -20, 1.75f}, {1, -20, -3}, {1, 2.75f, -3}, {-8.75f, 2.75f, 1.75f}},
    {{-14.25f, -20, -9.75f}, {-14.25f, 2.75f, -9.75f}, {-4.25f, 2.75f, -14.25f}, {-4.25f, -20, -14.25f}},
    // short block: top at y = -7, then its four sides
    {{2, -7, 8.75f}, {13, -7, 11.25f}, {15.5f, -7, 1}, {5, -7, -1.5f}},
    {{2, -20, 8.75f}, {2, -7, 8.75f}, {5, -7, -1.5f}, {5, -20, -1.5f}},
    {{15.5f, -20, 1}, {15.5f, -7, 1}, {13, -7, 11.25f}, {13, -20, 11.25f}},
    {{2, -20, 8.75f}, {13, -20, 11.25f}, {13, -7, 11.25f}, {2, -7, 8.75f}},
    {{5, -20, -1.5f}, {5, -7, -1.5f}, {15.5f, -7, 1}, {15.5f, -20, 1}},
};

constexpr int GreenWall = 2;  // x = -20
constexpr int RedWall = 3;    // x = 20

void LoadSlot(TTextureImage& image, const std::string& fileName)
{
    InitTextureImage(image, fileName);
    SetWrap(image, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    UploadTexture(image);
}

}  // namespace

void LoadLightmap(int i, const std::string& fileName)
{
    LoadSlot(Lightmaps[i], fileName);
}

void LoadSurfaceTexture(int i, const std::string& fileName)
{
    LoadSlot(SurfaceTextures[i], fileName);
}

void BuildRoom(const std::string& sceneFolder)
{
    // Every slot reads its file anew: nothing is shared between slots.
    for (int i = 0; i < RoomQuadCount; ++i)
        LoadLightmap(i, PathInFolder(sceneFolder, "black.bmp"));
    for (int i = 0; i < RoomQuadCount; ++i)
        LoadSurfaceTexture(i, PathInFolder(sceneFolder, "white.bmp"));
    LoadSurfaceTexture(RedWall, PathInFolder(sceneFolder, "red.bmp"));
    LoadSurfaceTexture(GreenWall, PathInFolder(sceneFolder, "green.bmp"));
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    for (int i = 0; i < RoomQuadCount; ++i) {
        TRoomQuad& quad = RoomQuads[i];
        for (int k = 0; k < 4; ++k)
            quad.Corners[k] = RoomCorners[i][k];
        quad.Normal = PlaneNormal(quad.Corners[0], quad.Corners[1], quad.Corners[2]);
    }
}
