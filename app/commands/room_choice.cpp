#include "app/commands/room_choice.h"

#include "app/commands/gltf_export.h"
#include "scene/gltf_room.h"

TRoomPlan ChosenRoomPlan(const std::string& roomFile, const TRoomNotice& notice)
{
    if (roomFile.empty())
        return BuiltInRoomPlan();
    // The endings the glTF export writes are the ones read as glTF.
    if (GltfFormOf(roomFile))
        return ReadGltfRoom(roomFile, notice);
    return ReadRoomFile(roomFile);
}

TRoom ChosenRoom(const std::string& roomFile, int32_t lampSide, const TRoomNotice& notice)
{
    TRoom room = MakeRoom(ChosenRoomPlan(roomFile, notice));
    room.LampSide = lampSide;
    return room;
}
