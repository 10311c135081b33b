// The lit room as a glTF 2.0 asset, for programs that know nothing of
// lightmaps: every quad with its lit picture (surface times lightmap, as the
// window draws it), the lamps in their colours, all unlit
// (KHR_materials_unlit). Positions are in the room's own units.
#pragma once

#include "platform/atomic_file.h"
#include "scene/room.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The two forms of the asset: one binary file (.glb), or JSON with the
// buffer and the pictures embedded as data URIs (.gltf).
enum class GltfForm { Binary, Embedded };

// The form a file name asks for by its ending, in either case; none for any
// other name.
std::optional<GltfForm> GltfFormOf(const std::string& fileName);
// The endings of the forms, for messages: ".glb or .gltf".
std::string GltfEndings();

// The asset in memory. The room must be built (LoadRoom, BuildRoom, or with
// its light files read): the lit pictures are made from the texels the GL
// would draw, computed from the pictures' pixels without it. Raises
// std::runtime_error naming the quad when a quad has no surface picture or
// no lightmap to draw with.
std::vector<uint8_t> LitRoomGltf(const TRoom& room, GltfForm form);

// Writes the asset to `fileName` in the form its name asks for, replacing
// the file whole or not at all, its bytes handed to the system by `writer`.
// False, touching no file, for a name that is neither .glb nor .gltf. File
// errors raise EInOutError; a quad without textures raises
// std::runtime_error, writing nothing.
bool SaveLitRoom(const TRoom& room, const std::string& fileName, const TFileWriter& writer = SystemWriter());
// The same as one file of a set, put in place with the others by the set.
bool WriteLitRoom(TAtomicFileSet& set, const TRoom& room, const std::string& fileName);
