// libFuzzer target for the room file reader. The input is a room file; what
// follows a line "#mtl" is the material library room.mtl beside it. The
// pictures a.bmp and b.tga exist there too. Built by fuzz/CMakeLists.txt;
// fuzz/run searches with it.
//
// A refused room (ERoomFileError) is fine; any other exception, a crash, or a
// plan that breaks what the program relies on aborts.
#include "fuzz/fuzz_check.h"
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

void CheckFaces(const TRoomPlan& plan)
{
    Require(!plan.Faces.empty() && plan.Faces.size() <= size_t(MaxRoomFaces));
    int line = 0;
    for (const TFacePlan& face : plan.Faces) {
        Require(face.Surface >= 0 && face.Surface < plan.SurfaceSlots);
        Require(face.CornerCount == 3 || face.CornerCount == 4);
        Require(face.Line >= line && face.Line > 0);  // in file order; a face's triangles share its line
        line = face.Line;
        for (int k = 0; k < face.CornerCount; ++k)
            Require(IsFinite(face.Corners[size_t(k)]) && IsFinite(face.SurfaceCoords[size_t(k)]));
        // The program draws and lights it by this normal.
        Require(VectorLength(PlaneNormal(face.Corners[0], face.Corners[1], face.Corners[2])) > 0.5f);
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
        CheckFaces(plan);
        CheckLamps(plan);
    } catch (const ERoomFileError&) {
        // A refused room: the reader's documented error.
    }
    return 0;
}
