#include "app/commands/room_choice.h"

#include "scene/room_file.h"

TRoomPlan ChosenRoomPlan(const std::string& roomFile)
{
    return roomFile.empty() ? BuiltInRoomPlan() : ReadRoomFile(roomFile);
}

TRoom ChosenRoom(const std::string& roomFile, int32_t lampSide)
{
    TRoom room = MakeRoom(ChosenRoomPlan(roomFile));
    room.LampSide = lampSide;
    return room;
}
