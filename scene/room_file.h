// Rooms of one's own: a Wavefront OBJ file with its MTL material libraries,
// read with tinyobjloader into a room plan (scene/room_plan.h). No picture is
// decoded here and nothing touches OpenGL; the reader only checks that every
// picture a face needs can be opened.
//
// What a room file holds:
//   - Every face of 3 or more corners whose material has no emission is a
//     surface of the room, in file order. A flat convex quad (within
//     FlatTolerance, scene/polygon_check.h) stays one quad, its corners in
//     the face's order; any other face (a triangle, a polygon, concave or
//     not, a quad a little off flat) becomes triangles (scene/face_split.h),
//     which keep the face's facing. Corners run counter-clockwise seen from
//     the side the face lights (into the room for floor, walls and ceiling,
//     out of a block). A face whose corners lie on a line, that has an edge
//     of no length or that folds over itself is refused.
//   - A face whose material has an emission (`Ke` with a channel above 0) is
//     a lamp: a flat convex polygon of 3 or more corners, drawn in its Ke
//     colour (below 0 counts as 0; an emission brighter than 1 keeps its hue,
//     divided by its largest channel). A concave or bent lamp is refused,
//     as a lamp is drawn as one polygon of one plane. A room needs a lamp.
//   - Texture coordinates (vt) of a face's corners place its picture, which
//     repeats beyond 0..1; faces of one material with and without them get
//     surface slots of their own. A face without them: a quad's corners
//     take (0,0) (1,0) (1,1) (0,1) in order; a face split into triangles has
//     the picture spanning its box in its plane (PlaneBoxCoords). Either
//     every corner of a face names a vt line, or none does.
//   - A material needs a `Kd` line: the colour of the surface, or, with
//     `map_Kd` (a BMP, TGA, PNG or JPEG picture, named relative to the MTL
//     file's folder), the colour the picture is multiplied by; a map_Kd
//     without Kd shows the picture as it is. (tinyobjloader would make a
//     missing Kd 0.6, or that of the material before it.) map_Kd's -o, -s,
//     -t and -mm options are refused.
//   - A face before any `usemtl` is white: "white.bmp" of the scene folder.
//   - Normals (vn) are not used: the corners' order gives the facing.
//   - A library or picture named under several spellings ("./a.mtl",
//     "a.mtl", a link) is read once.
//
// Anything else that would make the room differ from the model is an error
// with the file and line (see ERoomFileError): bent, concave or degenerate
// lamps, vertex and texture coordinate numbers out of range, coordinates and
// colours that are not finite numbers ("nan", "inf", "1e999"), missing
// libraries, materials and pictures, binary files, subdivision tags (t) and
// skin weights (vw), more than one library on an mtllib line, more than
// MaxRoomFaces faces or MaxRoomLamps lamps.
#pragma once

#include "platform/file.h"
#include "scene/room_plan.h"

#include <cstdint>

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
    // What tells one file from another whatever path names it ("./a.mtl",
    // "a.mtl", a link to it): on disk its device and inode; so each library
    // and picture is read once.
    std::function<std::string(const std::string& path)> IdentityOf;
};

// Larger files are refused before they are read whole: a room of
// MaxRoomFaces faces, each a line of about 30 characters, takes half of it.
constexpr int64_t LargestRoomFileBytes = 64 << 20;

// The files on disk, each at most `largestBytes`.
TRoomFileAccess DiskFileAccess(int64_t largestBytes = LargestRoomFileBytes);
// The whole of an opened file, a pipe read to its end; raises EInOutError
// ("File too large ...") for more than `largestBytes`, before reading a
// regular file.
std::string ReadWholeFile(TFile& file, const std::string& path, int64_t largestBytes);

// Hands one notice to the caller: something a room file holds that the
// program leaves out, as "scene.gltf: skins[0]: ... not used".
using TRoomNotice = std::function<void(const std::string& notice)>;
// Files held in memory, by path; a picture is there when its path is a key
// (its text is not looked at); paths that differ only in "." and ".." name
// one file. For tests and the fuzzer.
TRoomFileAccess MemoryFileAccess(std::map<std::string, std::string> files);

// Reads a room from the OBJ text `objText`, which came from `objPath`; paths
// in it are taken relative to objPath's folder. Throws ERoomFileError.
TRoomPlan ParseRoom(const std::string& objText, const std::string& objPath, const TRoomFileAccess& files);

// Reads the room file `objPath` and the files it names from disk.
TRoomPlan ReadRoomFile(const std::string& objPath);
