// What a room is made of before any picture is read: its quads, where their
// surface pictures come from, and its lamps. The built-in room is one plan
// (scene/room.h), a room file gives another (scene/room_file.h); BuildRoom
// turns a plan into the drawn room. Plain data: no OpenGL, no files read.
#pragma once

#include "math/vector.h"

#include <array>
#include <string>
#include <vector>

// A room holds at most this many quads (each gets a lightmap of its own and
// its probes in every pass).
constexpr int MaxRoomQuads = 4096;
// ... and at most this many lamps (each is drawn into every probe view).
constexpr int MaxRoomLamps = 4096;

// Where one surface picture comes from. The picture is a BMP or TGA file read
// by the program's own readers; every texel is multiplied by Colour.
struct TSurfaceSource {
    // The picture's path: a name in the scene folder when InSceneFolder
    // (white.bmp and the like), otherwise a path as it stands. Empty: no
    // picture; the surface is Colour alone.
    std::string File;
    bool InSceneFolder = false;
    TVector3 Colour{1, 1, 1};  // red, green, blue, 0..1
    // Where a room file names the picture ("LIBRARY:LINE" of its map_Kd), for
    // the message when the picture cannot be read; "" for a scene picture.
    std::string NamedAt;
};

// One step of loading the surfaces: the picture of `Source` into surface
// slot `Slot`. The built-in room loads some slots twice (white first, then
// its colour); a room file loads each slot once.
struct TSurfaceLoad {
    int Slot = 0;
    TSurfaceSource Source;
};

struct TQuadPlan {
    // In drawing order; corner 0 carries texture coordinate (0,0), 1 (1,0),
    // 2 (1,1), 3 (0,1). The lightmap's columns run from corner 0 towards
    // corner 1, its rows from corner 0 towards corner 3.
    std::array<TVector3, 4> Corners;
    int Surface = 0;  // the surface slot it is drawn with
    int Line = 0;     // line of the room file that gave it; 0 for the built-in room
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

struct TRoomPlan {
    std::string File;  // the room file it was read from; "" for the built-in room
    std::vector<TQuadPlan> Quads;
    int SurfaceSlots = 0;
    std::vector<TSurfaceLoad> SurfaceLoads;  // in the order they are loaded
    std::vector<TLamp> Lamps;
};
