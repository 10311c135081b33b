// The room: its quads with their normals, a lightmap for each quad, the
// surface pictures the quads are drawn with, its lamps and the side they are
// on. The room's owner (the window, a bake, a test) makes it from a plan
// (scene/room_plan.h) and passes it by reference to whatever draws it,
// lights it or saves its lightmaps; nothing else holds it.
#pragma once

#include "image/texture_image.h"
#include "math/vector.h"
#include "scene/room_plan.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// One flat quad; corner 0 carries texture coordinate (0,0), 1 (1,0), 2 (1,1),
// 3 (0,1). Corners run counter-clockwise seen from the side the normal points
// to: into the room for floor, ceiling and walls, out of blocks.
struct TRoomQuad {
    TVector3 Corners[4];
    TVector3 Normal;
    int Surface = 0;  // its slot of TRoom::SurfaceTextures
};

// An axis-aligned box in world units.
struct TBounds {
    TVector3 Min;
    TVector3 Max;
};

struct TRoom {
    TRoomPlan Plan;  // what BuildRoom builds
    // Corners and normals all at the origin until the first complete
    // BuildRoom, so that only the lamps are drawn before it.
    std::vector<TRoomQuad> Quads;
    std::vector<TTextureImage> Lightmaps;        // entry i belongs to quad i
    std::vector<TTextureImage> SurfaceTextures;  // one per surface slot
    std::vector<TLamp> Lamps;  // as the plan places them
    // +1: the lamps as the plan places them (the built-in lamp under the
    // ceiling); -1: mirrored across the horizontal plane through the middle
    // of Bounds (the built-in lamp above the floor).
    int32_t LampSide = 1;
    TBounds Bounds;  // of the plan's quads
    // The room's size as a multiple of the built-in 40-unit room: its
    // largest side / 40. Distances that depend on the room's size (the
    // probe's eye offset and clipping planes, the window's camera) scale
    // with it; for the built-in room it is exactly 1.
    float Scale = 1;
};

// The built-in room: a closed box from -20 to 20 on every axis with two
// blocks on its floor, a green wall at x = -20 (quad 2), a red wall at x = 20
// (quad 3), white elsewhere, and a white 10 x 10 lamp one unit under the
// ceiling. Its surfaces are loaded as sixteen slots of "white.bmp", then
// "red.bmp" into slot 3 and "green.bmp" into slot 2, all from the scene folder.
TRoomPlan BuiltInRoomPlan();

// A room of the plan, not yet built: quads at the origin, no pictures, the
// lamps on their first side.
TRoom MakeRoom(TRoomPlan plan);

// The largest side of a picture the room is built from: the largest texture
// Mesa's renderers make, and what the probe workers take. A larger picture
// comes out black.
constexpr int32_t LargestPictureSide = 16384;

// A picture the room is built from whose content the program's readers
// refuse, or that is too large: drawn without pixels it would light nothing.
// what() is "FILE: PROBLEM" for a scene picture, "LIBRARY:LINE: PROBLEM" for
// a room file's picture, as the command line prints it.
struct ERefusedPicture : std::runtime_error {
    // `why`: what is wrong with it, as in "not a picture this program reads".
    ERefusedPicture(std::string fileName, const std::string& namedAt, const std::string& why);

    std::string FileName;  // the picture
    std::string Problem;   // what is wrong, naming the picture for a room file's
};

// The sizes of the pictures a room is built from, as CheckRoomPictures read
// them: the start picture (every lightmap's size), and each other picture
// file once, for an estimate of the memory the room needs.
struct TPictureSize {
    int32_t Width = 0;
    int32_t Height = 0;
};
struct TRoomPictureSizes {
    TPictureSize Start;
    std::vector<TPictureSize> Surfaces;
};

// Reads every picture BuildRoom would read ("black.bmp" and each surface
// source, each file once) and raises what would leave the room black: the
// file layer's error (EInOutError: missing, unreadable, a FIFO), or
// ERefusedPicture for content the readers refuse or a picture more than
// LargestPictureSide pixels a side. The commands (the bake, the export, the
// window's Create and Load) call it before they build or light a room.
TRoomPictureSizes CheckRoomPictures(const TRoom& room, const std::string& sceneFolder = "");

// Loads every lightmap from "black.bmp" and every surface from its source,
// uploads each (clamped to the edge), enables texturing and culling and
// writes the quads with their normals. Scene-folder files are looked up in
// `sceneFolder` (empty: the working directory). Each load reads its file
// anew. A file error ends it at that file: the slots loaded before keep their
// new pictures, the quads keep what they held. A picture the readers refuse
// leaves its slot without pixels (CheckRoomPictures tells beforehand).
void BuildRoom(TRoom& room, const std::string& sceneFolder = "");

// BuildRoom without the GL: the same pictures read into pixels and the same
// quads, no texture made, no GL state touched (for computations on CPU
// data only). Any thread.
void LoadRoom(TRoom& room, const std::string& sceneFolder = "");

// A copy of the room's data (plan, quads, lamps, side, bounds, scale, every
// picture's pixels) without its GL textures: the copy's TextureIDs are 0,
// and it may go to another thread.
TRoom CopyRoomData(const TRoom& room);

// Deletes the room's textures and forgets its pictures (the context that
// made them must be current).
void ReleaseRoomTextures(TRoom& room);

// The corners of a lamp where the room's lamp side puts it.
std::vector<TVector3> LampCorners(const TRoom& room, const TLamp& lamp);

// The middle of the room's bounds.
TVector3 RoomCentre(const TRoom& room);
