// The room a command works on, from its options: the built-in room, or the
// room of a room file. The bake, the export and the window all take it here.
#pragma once

#include "scene/room.h"

#include <cstdint>
#include <string>

// The plan of the room file `roomFile`, or the built-in room's for "".
// Raises ERoomFileError for a room file it refuses.
TRoomPlan ChosenRoomPlan(const std::string& roomFile);
// The room of that plan, not yet built, its lamps on `lampSide` (+1 where the
// plan places them, -1 mirrored).
TRoom ChosenRoom(const std::string& roomFile, int32_t lampSide);
