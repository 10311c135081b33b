// Rooms of one's own: a Wavefront OBJ file with its MTL material libraries,
// read with tinyobjloader into a room plan (scene/room_plan.h). No picture is
// decoded here and nothing touches OpenGL; the reader only checks that every
// picture a quad needs can be opened.
//
// What a room file holds:
//   - Every face of four corners is a quad of the room, in file order: the
//     N-th such face (counting from 0) gets lightmap N. Its corners keep the
//     face's order. They run counter-clockwise seen from the side the quad
//     faces (into the room for floor, walls and ceiling, out of a block), and
//     must be flat, convex, with no two corners at one place.
//   - A face whose material has an emission (`Ke` with a channel above 0) is
//     a lamp: a flat convex polygon of 3 or more corners, drawn in its Ke
//     colour (each channel clamped to 0..1). A room needs at least one lamp.
//   - A quad's material needs a `Kd` line: the colour of the surface, or,
//     with `map_Kd` (a BMP or TGA picture, named relative to the MTL file's
//     folder), the colour the picture is multiplied by. To use a picture as
//     it is, write `Kd 1 1 1` beside its `map_Kd`. (A missing Kd is an
//     error, not a default: tinyobjloader would make it 0.6, or black after a
//     material that has a Kd.) map_Kd's -o, -s, -t and -mm options are
//     refused: a picture always covers its quad exactly once.
//   - A quad before any `usemtl` is white: "white.bmp" of the scene folder.
//   - Texture coordinates and normals (vt, vn) are not used: corner order
//     places the picture and the lightmap, corners 0, 1, 2 give the normal.
//
// Anything else that would make the room differ from the model is an error
// with the file and line (see ERoomFileError): faces of other corner counts,
// bent, concave or degenerate quads and lamps, vertex numbers out of range,
// coordinates and colours that are not finite numbers ("nan", "inf", "1e999"),
// missing libraries, materials and pictures, binary files, subdivision tags
// (t) and skin weights (vw), more than one library on an mtllib line.
#pragma once

#include "scene/room_plan.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

// The one error of the room reader. what() is "FILE:LINE: problem", or
// "FILE: problem" when no line is to blame.
struct ERoomFileError : std::runtime_error {
    ERoomFileError(const std::string& file, int line, const std::string& problem);

    std::string File;     // the OBJ or MTL file at fault
    int Line = 0;         // 1-based; 0 when the file as a whole is at fault
    std::string Problem;  // what is wrong and what would be right
};

// How the reader reaches the files a room file names. Both throw
// EInOutError (platform/file.h) when they cannot.
struct TRoomFileAccess {
    // The whole text of a material library.
    std::function<std::string(const std::string& path)> ReadText;
    // Returns when the picture can be opened for reading.
    std::function<void(const std::string& path)> CheckReadable;
};

// The files on disk.
TRoomFileAccess DiskFileAccess();
// Files held in memory, by path; a picture is there when its path is a key
// (its text is not looked at). For tests and the fuzzer.
TRoomFileAccess MemoryFileAccess(std::map<std::string, std::string> files);

// Reads a room from the OBJ text `objText`, which came from `objPath`; paths
// in it are taken relative to objPath's folder. Throws ERoomFileError.
TRoomPlan ParseRoom(const std::string& objText, const std::string& objPath, const TRoomFileAccess& files);

// Reads the room file `objPath` and the files it names from disk.
TRoomPlan ReadRoomFile(const std::string& objPath);
