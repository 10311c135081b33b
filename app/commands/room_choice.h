// The room a command works on, from its options: the built-in room, or the
// room of a room file, its lamps on their side and where --lamp-at puts
// them; and the checks before it is built (its pictures can be read, the
// memory it needs is there). The bake, the export and the window all take
// their rooms here.
#pragma once

#include "scene/lamp_place.h"
#include "scene/room.h"
#include "scene/room_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TRoomOptions {
    std::string RoomFile;  // "" = the built-in room
    int32_t LampSide = 1;  // +1 where the plan places the lamps, -1 mirrored
    std::vector<TLampPlace> LampPlaces;  // --lamp-at, in order, after the side
    TLayoutOptions Layout;               // --texels-per-unit and --atlas-size
};

// The plan of the room file `roomFile`, or the built-in room's for "". The
// file's ending chooses its reader: .gltf and .glb glTF (scene/gltf_room.h),
// any other a Wavefront OBJ file (scene/room_file.h). Raises ERoomFileError
// for a room file it refuses; what the file holds that the program leaves
// out goes to `notice`.
TRoomPlan ChosenRoomPlan(const std::string& roomFile, const TRoomNotice& notice = {});

// The room of that plan, not yet built, its lamps on the side and at the
// places asked for, its lightmaps to be laid out as asked. Raises
// std::invalid_argument naming --lamp-at for a lamp the room does not have,
// and for a place outside the room's bounds (a lamp there would leave the
// room black), saying the bounds.
TRoom ChosenRoom(const TRoomOptions& options, const TRoomNotice& notice = {});
TRoom ChosenRoom(TRoomPlan plan, const TRoomOptions& options);

// What a command tells of its room before it works: each lamp of a room
// file that lies outside the room's bounds, lighting it from outside.
std::vector<std::string> RoomNotices(const TRoom& room);

// Reads every picture the room is built from (CheckRoomPictures: one that
// would leave it black raises its error), then estimates the memory it
// needs with `threads` drawing threads, with or without the GL, and raises
// std::runtime_error, saying how much and what to shrink, where this
// process cannot have it.
void CheckRoomBuildable(const TRoom& room, const std::string& sceneFolder, int threads, bool withGl);
