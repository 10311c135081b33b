// libFuzzer target for the glTF room reader. The input is a glTF file, JSON
// or binary (.glb); the files room.bin (256 bytes) and a.png (a picture)
// exist beside it. Built by fuzz/CMakeLists.txt; fuzz/run searches with it.
//
// A refused file (ERoomFileError) is fine; any other exception, a crash, or a
// plan that breaks what the program relies on aborts.
#include "fuzz/fuzz_check.h"
#include "scene/gltf_room.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

const std::string RoomPath = "fuzz/room.gltf";

// The files beside the room: a buffer of every byte value, and a picture.
TRoomFileAccess FilesBeside()
{
    std::string buffer;
    for (int i = 0; i < 256; ++i)
        buffer += static_cast<char>(i);
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x02\0\0\0\x90wS\xde", 33);
    return MemoryFileAccess({{"fuzz/room.bin", buffer}, {"fuzz/a.png", png}});
}

void CheckPlan(const TRoomPlan& plan)
{
    Require(plan.File == RoomPath);
    Require(plan.SurfaceSlots >= 1 && size_t(plan.SurfaceSlots) == plan.SurfaceLoads.size());
    for (size_t i = 0; i < plan.SurfaceLoads.size(); ++i) {
        const TSurfaceSource& source = plan.SurfaceLoads[i].Source;
        Require(plan.SurfaceLoads[i].Slot == int(i) && IsColour(source.Colour));
        Require(!source.InSceneFolder && (source.File.empty() || source.Bytes || source.File == "fuzz/a.png"));
    }
    Require(!plan.Faces.empty() && plan.Faces.size() <= size_t(MaxRoomFaces));
    for (const TFacePlan& face : plan.Faces) {
        Require(face.Surface >= 0 && face.Surface < plan.SurfaceSlots);
        Require(face.CornerCount == 3 || face.CornerCount == 4);
        for (int k = 0; k < face.CornerCount; ++k) {
            Require(IsFinite(face.Corners[size_t(k)]) && IsFinite(face.SurfaceCoords[size_t(k)]));
            Require(IsFinite(face.LightmapCoords[size_t(k)]));
        }
    }
    CheckLamps(plan);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TRoomFileAccess files = FilesBeside();
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        CheckPlan(ParseGltfRoom(input, RoomPath, files, [](const std::string& notice) { Require(!notice.empty()); }));
    } catch (const ERoomFileError&) {
        // A refused file: the reader's documented error.
    }
    return 0;
}
