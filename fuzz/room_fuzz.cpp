// libFuzzer target for the room file reader. The input is a room file; what
// follows a line "#mtl" is the material library room.mtl beside it. The
// pictures a.bmp and b.tga exist there too. Built and run by fuzz/run,
// outside the CMake build.
//
// A refused room (ERoomFileError) is fine; any other exception, a crash, or a
// plan that breaks what the program relies on aborts.
#include "scene/room_file.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

// tinyobjloader's own code is built in here from its header, with the
// sanitizers and coverage on, instead of linked from its shared library, so
// that its paths guide the fuzzing and are checked too.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

namespace {

const std::string RoomPath = "fuzz/room.obj";
const std::string LibraryPath = "fuzz/room.mtl";
const std::string Pictures[] = {"fuzz/a.bmp", "fuzz/b.tga"};

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsFinite(const TVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsColour(const TVector3& c)
{
    auto unit = [](float v) { return v >= 0 && v <= 1; };
    return unit(c.x) && unit(c.y) && unit(c.z);
}

bool IsKnownSource(const TSurfaceSource& source)
{
    if (source.InSceneFolder)
        return source.File == "white.bmp";
    return source.File.empty() || source.File == Pictures[0] || source.File == Pictures[1];
}

void CheckSurfaces(const TRoomPlan& plan)
{
    Require(plan.SurfaceSlots >= 1 && size_t(plan.SurfaceSlots) == plan.SurfaceLoads.size());
    for (size_t i = 0; i < plan.SurfaceLoads.size(); ++i) {
        const TSurfaceLoad& load = plan.SurfaceLoads[i];
        Require(load.Slot == int(i));
        Require(IsKnownSource(load.Source) && IsColour(load.Source.Colour));
    }
}

void CheckQuads(const TRoomPlan& plan)
{
    Require(!plan.Faces.empty() && plan.Faces.size() <= size_t(MaxRoomQuads));
    int line = 0;
    for (const TFacePlan& quad : plan.Faces) {
        Require(quad.Surface >= 0 && quad.Surface < plan.SurfaceSlots);
        Require(quad.Line > line);  // in file order, one face a line
        line = quad.Line;
        for (const TVector3& corner : quad.Corners)
            Require(IsFinite(corner));
    }
}

void CheckLamps(const TRoomPlan& plan)
{
    Require(!plan.Lamps.empty());
    for (const TLamp& lamp : plan.Lamps) {
        Require(lamp.Corners.size() >= 3 && IsColour(lamp.Colour));
        for (const TVector3& corner : lamp.Corners)
            Require(IsFinite(corner));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find("\n#mtl\n");
    std::string room = input.substr(0, split);
    std::string library = split == std::string::npos ? std::string() : input.substr(split + 6);
    TRoomFileAccess files = MemoryFileAccess({{LibraryPath, library}, {Pictures[0], ""}, {Pictures[1], ""}});
    try {
        TRoomPlan plan = ParseRoom(room, RoomPath, files);
        Require(plan.File == RoomPath);
        CheckSurfaces(plan);
        CheckQuads(plan);
        CheckLamps(plan);
    } catch (const ERoomFileError&) {
        // A refused room: the reader's documented error.
    }
    return 0;
}
