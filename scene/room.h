// The scene: sixteen quads of a closed 40-unit box with two blocks on its
// floor, a lightmap and a surface texture for each quad, and the lamp side.
#pragma once

#include "image/texture_image.h"
#include "math/vector.h"

#include <cstdint>
#include <string>

constexpr int RoomQuadCount = 16;

// One flat quad; corner 0 carries texture coordinate (0,0), 1 (1,0), 2 (1,1),
// 3 (0,1). Corners run counter-clockwise seen from the side the normal points
// to: into the room for floor, ceiling and walls, out of the blocks for their
// faces.
struct TRoomQuad {
    TVector3 Corners[4];
    TVector3 Normal;
};

// Zero at program start; filled by BuildRoom, drawn by DrawRoom. Entry i of
// each table belongs to quad i.
extern TRoomQuad RoomQuads[RoomQuadCount];
extern TTextureImage Lightmaps[RoomQuadCount];
extern TTextureImage SurfaceTextures[RoomQuadCount];
// +1: the lamp hangs under the ceiling; -1: it lies above the floor.
extern int32_t LampSide;

// Loads the sixteen lightmaps from "black.bmp" and the surface textures from
// "white.bmp", "red.bmp" (quad 3) and "green.bmp" (quad 2), uploads them,
// enables texturing and culling and writes the quads with their normals.
// The files are looked up in `sceneFolder` (empty: the working directory).
// A file error ends it at that file, with the quads left as they were.
void BuildRoom(const std::string& sceneFolder = "");
// Loads slot i from a file, clamps it to the edge and uploads it.
void LoadLightmap(int i, const std::string& fileName);
void LoadSurfaceTexture(int i, const std::string& fileName);
