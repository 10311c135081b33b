// Rooms of one's own in glTF 2.0 (a .gltf file with its buffers and
// pictures, or one .glb), read with tinygltf into the same room plan as a
// Wavefront OBJ room file (scene/room_file.h). No picture is decoded here.
//
// What the program takes from the file:
//   - Every mesh of the default scene (scene 0 when the file names none),
//     placed by its node and the nodes above it (matrix, or translation,
//     rotation and scale), in the file's units.
//   - Triangles, triangle strips and fans. A triangle faces the side from
//     which its corners run counter-clockwise, as glTF says (a node that
//     mirrors turns its winding round). Two triangles in a row that share an
//     edge and make a flat convex quad come back as that quad (see
//     scene/triangle_groups.h), so a room of quads exported to glTF, by this
//     program or by a modelling program, reads as those quads. A triangle of
//     no area (three corners on a line, common in strips) is left out.
//   - A material's baseColorFactor times its baseColorTexture, placed by the
//     texture's TEXCOORD set (with KHR_texture_transform where given), and
//     repeating or clamped by its sampler. A picture is PNG or JPEG, in a
//     file beside the glTF file or embedded in it.
//   - A material whose emissiveFactor (times KHR_materials_emissive_strength)
//     has a channel above 0 and that has no emissiveTexture makes lamps of its
//     triangles: a group of triangles that covers one flat convex polygon is
//     one lamp, any other triangle a lamp of its own. Its colour keeps its
//     hue (LampColour). An emission that varies over the surface
//     (emissiveTexture) cannot be one lamp colour: such a material is a
//     surface of its base colour, with a notice.
//   - TEXCOORD_1, where a primitive has it, as the faces' place in the
//     file's own lightmap layout.
//
// What the program cannot use is named in one notice each kind (skins,
// animations, morph targets, points and lines, punctual lights, textures
// other than the base colour's, transparency, double-sided materials,
// triangles of no area); cameras are passed over without a word. A broken
// file is refused with the file and the JSON path of what is wrong:
//   scene.gltf: meshes[2].primitives[0].indices: accessor 7 reads past the end of bufferView 3 (...)
#pragma once

#include "scene/room_file.h"
#include "scene/room_plan.h"

#include <string>

// Reads a room from the bytes of a glTF file (JSON, or binary when they
// start with "glTF"), which came from `path`; the files it names are read
// through `files`, relative to path's folder. Notices go to `notice`.
// Throws ERoomFileError("FILE: JSON-PATH: problem").
TRoomPlan ParseGltfRoom(const std::string& bytes, const std::string& path, const TRoomFileAccess& files,
                        const TRoomNotice& notice);

// Reads the glTF file `path` and the files it names from disk.
TRoomPlan ReadGltfRoom(const std::string& path, const TRoomNotice& notice);
