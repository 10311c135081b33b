/*
 * Chooses the room plan (built-in, glTF or room file), makes a room from it with the lamp side and
 * the checked --lamp-at places, and reports lamps that a file puts outside the room.
 * CheckRoomBuildable then reads the pictures and compares the memory estimate with what is
 * available. The helpers in the anonymous namespace only format messages and test points against
 * the bounds.
 */
#include "app/commands/room_choice.h"

#include "app/commands/gltf_export.h"
#include "app/commands/memory_need.h"
#include "platform/cores.h"
#include "scene/gltf_room.h"
#include "scene/room_file.h"

#include <charconv>
#include <stdexcept>

namespace {

std::string NumberText(float value)
{
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    // Gives the shortest text that reads back as the same float, or "?" if it does not fit.
    return error == std::errc() ? std::string(text, end) : "?";
}

std::string BoundsText(const TBounds& bounds)
{
    return "x " + NumberText(bounds.Min.x) + " to " + NumberText(bounds.Max.x) + ", y " + NumberText(bounds.Min.y) +
           " to " + NumberText(bounds.Max.y) + ", z " + NumberText(bounds.Min.z) + " to " + NumberText(bounds.Max.z);
}

bool Inside(const TBounds& bounds, const TVector3& point)
{
    // The bounds are closed, so a point on a face counts as inside. A NaN coordinate fails every
    // comparison and counts as outside.
    return point.x >= bounds.Min.x && point.x <= bounds.Max.x && point.y >= bounds.Min.y &&
           point.y <= bounds.Max.y && point.z >= bounds.Min.z && point.z <= bounds.Max.z;
}

std::string LampsText(size_t lamps)
{
    if (lamps == 1)
        return "1 lamp, numbered 0";
    return std::to_string(lamps) + " lamps, numbered 0 to " + std::to_string(lamps - 1);
}

void PlaceCheckedLamp(TRoom& room, const TLampPlace& place)
{
    const std::string option = "--lamp-at " + LampPlaceText(place) + ": ";
    // The index is checked before the bounds, so the room's lamp count is reported even for a
    // point that is also outside.
    if (place.Lamp < 0 || place.Lamp >= static_cast<int>(room.Lamps.size()))
        throw std::invalid_argument(option + "the room has " + LampsText(room.Lamps.size()));
    if (!Inside(room.Bounds, place.Centre))
        throw std::invalid_argument(option + "lamp " + std::to_string(place.Lamp) +
                                    "'s centre would lie outside the room, which spans " + BoundsText(room.Bounds) +
                                    ": give a point within it");
    PlaceLamp(room, place);
}

}  // namespace

TRoomPlan ChosenRoomPlan(const std::string& roomFile, const TRoomNotice& notice)
{
    if (roomFile.empty())
        return BuiltInRoomPlan();
    // The endings the glTF export writes are the ones read as glTF.
    if (GltfFormOf(roomFile))
        return ReadGltfRoom(roomFile, notice);
    return ReadRoomFile(roomFile);
}

// The side is set before any place, so places apply to lamps already on their side. Places are
// applied in the order given.
TRoom ChosenRoom(TRoomPlan plan, const TRoomOptions& options)
{
    TRoom room = MakeRoom(std::move(plan), options.Layout);
    room.LampSide = options.LampSide;
    for (const TLampPlace& place : options.LampPlaces)
        PlaceCheckedLamp(room, place);
    return room;
}

TRoom ChosenRoom(const TRoomOptions& options, const TRoomNotice& notice)
{
    return ChosenRoom(ChosenRoomPlan(options.RoomFile, notice), options);
}

std::vector<std::string> RoomNotices(const TRoom& room)
{
    std::vector<std::string> notices;
    // A room without a file (the built-in room) has no notices.
    if (room.Plan.File.empty())
        return notices;
    // The room is rebuilt from its plan alone, so lamp centres are checked where the file puts
    // them, not where --lamp-at moved them.
    TRoom asPlanned = MakeRoom(room.Plan);
    for (int lamp = 0; lamp < static_cast<int>(asPlanned.Lamps.size()); ++lamp) {
        const TVector3 centre = LampCentre(asPlanned, lamp);
        if (!Inside(asPlanned.Bounds, centre))
            notices.push_back(room.Plan.File + ": lamp " + std::to_string(lamp) + " (its centre at " +
                              NumberText(centre.x) + "," + NumberText(centre.y) + "," + NumberText(centre.z) +
                              ") lies outside the room, which spans " + BoundsText(asPlanned.Bounds) +
                              ": it lights the room from outside, through the walls if at all");
    }
    return notices;
}

void CheckRoomBuildable(const TRoom& room, const std::string& sceneFolder, int threads, bool withGl)
{
    const TRoomPictureSizes sizes = CheckRoomPictures(room, sceneFolder);
    // A thread count of 0 or less means every usable core.
    const TMemoryNeed need = RoomMemoryNeed(room, sizes, threads > 0 ? threads : UsableCores(), withGl);
    std::string limitedBy;
    const int64_t available = MemoryAvailable(limitedBy);
    CheckMemoryNeed(room, sizes, need, available, limitedBy);
}
