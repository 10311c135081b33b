// The room a command works on, from its options: the built-in room, or the
// room of a room file. The bake, the export and the window all take it here.
#pragma once

#include "scene/room.h"
#include "scene/room_file.h"

#include <cstdint>
#include <string>

// The plan of the room file `roomFile`, or the built-in room's for "". The
// file's ending chooses its reader: .gltf and .glb glTF (scene/gltf_room.h),
// any other a Wavefront OBJ file (scene/room_file.h). Raises ERoomFileError
// for a room file it refuses; what the file holds that the program leaves
// out goes to `notice`.
TRoomPlan ChosenRoomPlan(const std::string& roomFile, const TRoomNotice& notice = {});
// The room of that plan, not yet built, its lamps on `lampSide` (+1 where the
// plan places them, -1 mirrored).
TRoom ChosenRoom(const std::string& roomFile, int32_t lampSide, const TRoomNotice& notice = {});
