// The cpu path against the reference path on whole computations: with the
// same seed, the same light files. On this platform's software GL (Mesa's
// llvmpipe, a processor with FMA) byte for byte; on any other GL within the
// agreement contract (every byte within 4, the mean difference below 0.5).
// And the same bytes whatever the number of threads and whichever per-pixel
// code runs.
#include "app/commands/room_choice.h"
#include "platform/gl.h"
#include "scene/room.h"
#include "scene/room_file.h"
#include "solver/light_passes.h"
#include "tests/support/gather_support.h"
#include "tests/support/odd_room.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iostream>

namespace {

const std::string Rooms = std::string(RADIOSITY_SOURCE_DIR) + "/rooms";

// Whether the GL here is the software rasteriser the cpu path reproduces
// to the byte.
bool GlIsTheCpuPathsTwin()
{
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer && std::strstr(renderer, "llvmpipe") && __builtin_cpu_supports("fma");
}


// A room to light: a file of rooms/ (or the odd test room, or the built-in
// room), the start lightmaps' size and the lamp side.
struct TRoomCase {
    const char* Name;
    const char* File;  // "" for the built-in room, "odd" for the odd room
    int LightmapSize;
    int LampSide;
};

class CpuPath : public GlTest, public ::testing::WithParamInterface<TRoomCase> {
protected:
    TRoomPlan Plan()
    {
        const std::string file = GetParam().File;
        if (file.empty())
            return BuiltInRoomPlan();
        if (file == "odd")
            return ReadRoomFile(OddRoomFile(Scene));
        // Rooms of triangles and polygons as other programs write them, lit
        // in an atlas.
        if (file.rfind("tests/", 0) == 0)
            return ChosenRoomPlan(std::string(RADIOSITY_SOURCE_DIR) + "/" + file);
        return ReadRoomFile(Rooms + "/" + file);
    }

    Pixels Light(TProbePath path, int threads = 0, TPixelCode code = TPixelCode::Best)
    {
        Room = MakeRoom(Plan());
        Room.LampSide = GetParam().LampSide;
        TPassOptions options;
        options.Seed = 29;
        options.Path = path;
        options.Threads = threads;
        options.PixelCode = code;
        const TGatherResult result = LoadAndGather(Room, Scene.Path(), options);
        EXPECT_TRUE(result.Completed);
        EXPECT_EQ(result.PathUsed, path);
        return CopyLightmaps(Room);
    }

    void SetUp() override
    {
        GlTest::SetUp();
        // The odd room writes its own start lightmap, 6 x 5.
        if (GetParam().LightmapSize > 0)
            WriteScene(Scene, GetParam().LightmapSize);
        else
            OddRoomFile(Scene);
    }

    TempFolder Scene;
    TRoom Room = BuiltInRoom();
};

TEST_P(CpuPath, GivesTheReferenceLight)
{
    const Pixels reference = Light(TProbePath::Reference);
    const Pixels cpu = Light(TProbePath::Cpu);
    const TLightDifference difference = LightDifference(reference, cpu);
    if (GlIsTheCpuPathsTwin()) {
        std::cout << "byte for byte with the reference path (llvmpipe here)\n";
        EXPECT_EQ(difference.Worst, 0);
    } else {
        std::cout << "within the agreement contract (another GL): worst " << difference.Worst << ", mean "
                  << difference.Mean << "\n";
        EXPECT_LE(difference.Worst, 4);
        EXPECT_LT(difference.Mean, 0.5);
    }
    // Lit, not black: the gathering saw the lamps.
    size_t lit = 0;
    for (const auto& lightmap : cpu)
        for (size_t k = 0; k < lightmap.size(); k += 4)
            lit += lightmap[k] > 0 ? 1 : 0;
    EXPECT_GT(lit, 0u);
}

TEST_P(CpuPath, GivesTheSameBytesOnAnyThreadsAndWithThePlainCode)
{
    const Pixels one = Light(TProbePath::Cpu, 1);
    EXPECT_EQ(Light(TProbePath::Cpu, 2), one) << "two threads";
    EXPECT_EQ(Light(TProbePath::Cpu, 3), one) << "three threads";
    EXPECT_EQ(Light(TProbePath::Cpu, 2, TPixelCode::Plain), one) << "the plain per-pixel code";
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, CpuPath,
    ::testing::Values(TRoomCase{"BuiltInLampOnTheCeiling", "", 8, 1}, TRoomCase{"BuiltInLampOnTheFloor", "", 8, -1},
                      TRoomCase{"Box", "box.obj", 4, 1}, TRoomCase{"Hall", "hall.obj", 4, 1},
                      TRoomCase{"Studio", "studio.obj", 4, -1}, TRoomCase{"OddRoom", "odd", 0, 1},
                      TRoomCase{"CornellBoxInAnAtlas", "tests/rooms/cornell_box.obj", 4, 1},
                      TRoomCase{"BlenderPolygonsInAnAtlas", "tests/rooms/blender_polygons.gltf", 4, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
