// What a room is made of before any picture is read: its faces (triangles
// and flat convex quads), where their surface pictures come from, and its
// lamps. The built-in room is one plan
// (scene/room.h), a room file gives another (scene/room_file.h); LoadRoom
// turns a plan into the room that is drawn. Plain data: no OpenGL, no files read.
#pragma once

#include "math/vector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A room laid out one lightmap a quad holds at most this many quads (each
// gets a lightmap file of its own and its probes in every pass).
constexpr int MaxRoomQuads = 4096;
// A room holds at most this many faces whatever its layout.
constexpr int MaxRoomFaces = 1 << 20;
// ... and at most this many lamps (each is drawn into every probe view).
constexpr int MaxRoomLamps = 4096;

// How a picture's coordinates outside 0..1 read it: its edge texels going on
// (the lightmaps, and surface pictures laid once over a face), or the
// picture repeating (surfaces placed by a file's texture coordinates).
enum class TTextureWrap { ClampToEdge, Repeat };

// Where one surface picture comes from: a picture file (BMP, TGA, PNG or
// JPEG, image/image_file.h) or bytes held in memory; every texel is
// multiplied by Colour.
struct TSurfaceSource {
    // The picture's path: a name in the scene folder when InSceneFolder
    // (white.bmp and the like), otherwise a path as it stands. Empty: no
    // picture; the surface is Colour alone. With Bytes, only the picture's
    // name in messages.
    std::string File;
    bool InSceneFolder = false;
    TVector3 Colour{1, 1, 1};  // red, green, blue, 0..1
    // Texture coordinates outside 0..1 repeat the picture (faces placed by
    // the file's own texture coordinates); otherwise its edge texels go on.
    bool Repeat = false;
    // Where a room file names the picture ("LIBRARY:LINE" of its map_Kd,
    // "SCENE.gltf: images[2]"), for the message when the picture cannot be
    // read; "" for a scene picture.
    std::string NamedAt;
    // A picture the room file holds itself (a glTF file's embedded one),
    // decoded from these bytes instead of a file; shared by every surface
    // that shows it.
    std::shared_ptr<const std::vector<uint8_t>> Bytes;
};

// One step of loading the surfaces: the picture of `Source` into surface
// slot `Slot`. The built-in room loads some slots twice (white first, then
// its colour); a room file loads each slot once.
struct TSurfaceLoad {
    int Slot = 0;
    TSurfaceSource Source;
};

// A point of a picture: s across it, t up it (0..1 spans it once).
struct TTexCoord {
    float S = 0;
    float T = 0;
    friend bool operator==(const TTexCoord&, const TTexCoord&) = default;
};

// Where a quad's corners lie in its pictures when nothing else says: corner
// 0 at (0,0), 1 at (1,0), 2 at (1,1), 3 at (0,1). A quad's lightmap of its
// own lies on it this way: its columns from corner 0 towards corner 1, its
// rows from corner 0 towards corner 3.
constexpr std::array<TTexCoord, 4> QuadCornerCoords = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

// One face: a triangle, or a flat convex quad.
struct TFacePlan {
    // In drawing order, counter-clockwise seen from the side the face
    // lights; the first CornerCount are used.
    std::array<TVector3, 4> Corners;
    int Surface = 0;  // the surface slot it is drawn with
    int Line = 0;     // line of the room file that gave it; 0 for the built-in room
    int CornerCount = 4;  // 3 or 4
    // Where each corner lies in the surface picture.
    std::array<TTexCoord, 4> SurfaceCoords = QuadCornerCoords;
    // Where each corner lies in the lightmap layout the file brings (0..1
    // of its page), when it brings one; otherwise the program lays the
    // lightmaps out.
    bool HasLightmapCoords = false;
    std::array<TTexCoord, 4> LightmapCoords{};
};

// A lamp: a flat convex polygon drawn in one colour, never lit by a
// lightmap, seen from both sides.
struct TLamp {
    // Corners with the lamp on its first side (the lamp choice's item 0);
    // the other side mirrors them across the horizontal plane through the
    // middle of the room's bounds.
    std::vector<TVector3> Corners;
    TVector3 Colour{1, 1, 1};  // red, green, blue, 0..1
};

// A lamp's colour from an emission of any strength (a room file's Ke, a
// glTF file's emissive factor times its strength): a channel below 0 counts
// as 0, and an emission brighter than 1 keeps its hue, divided by its
// largest channel: 17 12 4 gives (1, 0.71, 0.24), not white.
inline TVector3 LampColour(double red, double green, double blue)
{
    const double r = red > 0 ? red : 0, g = green > 0 ? green : 0, b = blue > 0 ? blue : 0;
    double largest = r > g ? r : g;
    largest = largest > b ? largest : b;
    const double divisor = largest > 1 ? largest : 1;
    return {static_cast<float>(r / divisor), static_cast<float>(g / divisor), static_cast<float>(b / divisor)};
}

struct TRoomPlan {
    std::string File;  // the room file it was read from; "" for the built-in room
    std::vector<TFacePlan> Faces;
    int SurfaceSlots = 0;
    std::vector<TSurfaceLoad> SurfaceLoads;  // in the order they are loaded
    std::vector<TLamp> Lamps;
};
