// The room: its faces with their normals, their lightmaps, the surface
// pictures the faces are drawn with, its lamps and the side they are on. The room's owner (the window, a bake, a test) makes it from a plan
// (scene/room_plan.h) and passes it by reference to whatever draws it,
// lights it or saves its lightmaps; nothing else holds it.
#pragma once

#include "image/texture_image.h"
#include "math/vector.h"
#include "scene/lightmap_layout.h"
#include "scene/room_plan.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// One face: a triangle or a flat convex quad. Corners run counter-clockwise
// seen from the side the normal points to: into the room for floor, ceiling
// and walls, out of blocks.
struct TRoomFace {
    TVector3 Corners[4];  // the first CornerCount are used
    int CornerCount = 4;
    TVector3 Normal;      // of corners 0, 1, 2
    int Surface = 0;      // its slot of TRoom::SurfaceTextures
    TTexCoord SurfaceCoords[4];  // where each corner lies in its surface picture
    int Lightmap = 0;            // its entry of TRoom::Lightmaps
    TTexCoord LightmapCoords[4];  // where each corner lies in it (0..1)
};

// An axis-aligned box in world units.
struct TBounds {
    TVector3 Min;
    TVector3 Max;
};

struct TRoom {
    TRoomPlan Plan;  // what LoadRoom loads
    // Corners and normals all at the origin until the first complete
    // LoadRoom, so that only the lamps are drawn before it.
    std::vector<TRoomFace> Faces;
    // What the user asked of the lightmaps' layout, and the layout LoadRoom
    // made of it: one lightmap a quad (lightmap i of face i), or the pages
    // of an atlas.
    TLayoutOptions LayoutOptions;
    TLightmapLayout Layout;
    std::vector<TTextureImage> Lightmaps;
    std::vector<TTextureImage> SurfaceTextures;  // one per surface slot
    std::vector<TTextureWrap> SurfaceWraps;      // ... and how its picture wraps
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

// A room of the plan, not yet loaded: faces at the origin, no pictures, the
// lamps on their first side, the lightmaps to be laid out as `layout` asks
// (one lightmap a quad until LoadRoom lays out an atlas).
TRoom MakeRoom(TRoomPlan plan, const TLayoutOptions& layout = {});

// The largest side of a picture the room is built from: the largest texture
// Mesa's renderers make (GLU would halve a larger picture, and the CPU's
// drawing with it). A larger picture is refused.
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

// Reads every picture LoadRoom would read ("black.bmp" and each surface
// source, each file once) and raises what would leave the room black: the
// file layer's error (EInOutError: missing, unreadable, a FIFO), or
// ERefusedPicture for content the readers refuse or a picture more than
// LargestPictureSide pixels a side. The commands (the bake, the export, the
// window's Create and Load) call it before they build or light a room.
TRoomPictureSizes CheckRoomPictures(const TRoom& room, const std::string& sceneFolder = "");

// Whether every face of the plan brings its place in a lightmap layout of
// the file's own (glTF's TEXCOORD_1), which the layout then keeps.
bool HasFileLayout(const TRoomPlan& plan);
// The room's faces with their corners where the plan puts them and their
// normals: what LoadRoom lays the lightmaps out over.
std::vector<TRoomFace> FacesAsPlanned(const TRoom& room);

// Writes the faces with their normals, lays the lightmaps out over them
// (scene/lightmap_layout.h), loads every lightmap from "black.bmp" (an
// atlas page takes its mean colour) and every surface from its source into
// pixels. Scene-folder files are looked up in `sceneFolder` (empty: the
// working directory). Each load reads its file anew. A file error ends it at
// that file: the slots loaded before keep their new pictures. A picture the
// readers refuse leaves its slot without pixels (CheckRoomPictures tells
// beforehand). Raises std::invalid_argument for layout options that cannot
// be laid out. No GL: whoever draws the room with the GL makes its textures
// from these pixels (scene/room_textures.h). Any thread.
void LoadRoom(TRoom& room, const std::string& sceneFolder = "");

// A copy of the room (plan, quads, lamps, side, bounds, scale, every
// picture's pixels), for another thread.
TRoom CopyRoomData(const TRoom& room);

// The corners of a lamp where the room's lamp side puts it.
std::vector<TVector3> LampCorners(const TRoom& room, const TLamp& lamp);

// The middle of the room's bounds.
TVector3 RoomCentre(const TRoom& room);
