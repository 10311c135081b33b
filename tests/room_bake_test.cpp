// Rooms of one's own baked end to end: the built-in room as a file gives the
// built-in room's bytes, a room's size does not change its light (or the room
// is refused with its file and line), and a bad room file stops a bake before
// anything is written.
#include "app/commands/bake.h"
#include "app/commands/gltf_export.h"
#include "scene/room_file.h"
#include "scene/room.h"
#include "solver/light_passes.h"
#include "tests/support/gather_support.h"

#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::string Rooms = std::string(RADIOSITY_SOURCE_DIR) + "/rooms";

// The project's surface pictures with an 8 x 8 start lightmap.
void WriteSmallProjectScene(const TempFolder& scene)
{
    for (const char* name : {"white.bmp", "red.bmp", "green.bmp"})
        std::filesystem::copy_file(ProjectSceneFolder() + "/" + name, scene.File(name));
    WriteFileBytes(scene.File("black.bmp"), FlatBmpBytes(8, 8, {0, 0, 0}));
}

class BoxFile : public ::testing::TestWithParam<TProbePath> {};

TEST_P(BoxFile, GivesTheBuiltInRoomsBytes)
{
    TempFolder scene, builtIn, fromFile;
    WriteSmallProjectScene(scene);
    BakeOptions options;
    options.SceneFolder = scene.Path();
    options.Seed = 77;
    options.Path = GetParam();
    for (int side : {1, -1}) {
        SCOPED_TRACE(side);
        options.LampSide = side;
        options.RoomFile = "";
        options.OutFolder = builtIn.Path();
        std::ostringstream err;
        ASSERT_EQ(RunBake(options, err), 0) << err.str();
        options.RoomFile = Rooms + "/box.obj";
        options.OutFolder = fromFile.Path();
        ASSERT_EQ(RunBake(options, err), 0) << err.str();
        for (int i = 0; i < 16; ++i) {
            const std::string name = "light" + std::to_string(i) + ".bmp";
            EXPECT_EQ(ReadFileBytes(fromFile.File(name)), ReadFileBytes(builtIn.File(name))) << name;
        }
    }
}

// The box room as OBJ, and as the glTF file the export writes of it under
// white light (so that each lit picture is its surface picture): a glTF room
// and its OBJ twin bake to the same light bytes, on both sides of the lamp.
TEST(GltfTwin, BakesToTheLightOfItsObjTwin)
{
    TempFolder scene, out;
    WriteSmallProjectScene(scene);
    TRoom room = MakeRoom(ReadRoomFile(Rooms + "/box.obj"));
    LoadRoom(room, scene.Path());
    for (TTextureImage& lightmap : room.Lightmaps)
        std::fill(lightmap.Pixels.get(), lightmap.Pixels.get() + static_cast<size_t>(lightmap.Width) * lightmap.Height * 4,
                  uint8_t{255});
    const std::string gltf = out.File("box.glb");
    ASSERT_TRUE(SaveLitRoom(room, gltf));

    BakeOptions options;
    options.SceneFolder = scene.Path();
    options.Seed = 5;
    options.Path = TProbePath::Cpu;
    for (int side : {1, -1}) {
        SCOPED_TRACE(side);
        options.LampSide = side;
        std::ostringstream err;
        options.RoomFile = Rooms + "/box.obj";
        options.OutFolder = out.File("obj");
        ASSERT_EQ(RunBake(options, err), 0) << err.str();
        options.RoomFile = gltf;
        options.OutFolder = out.File("gltf");
        ASSERT_EQ(RunBake(options, err), 0) << err.str();
        for (int i = 0; i < 16; ++i) {
            const std::string name = "light" + std::to_string(i) + ".bmp";
            EXPECT_EQ(ReadFileBytes(out.File("gltf/" + name)), ReadFileBytes(out.File("obj/" + name))) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, BoxFile,
                         ::testing::Values(TProbePath::Cpu, TProbePath::Gl, TProbePath::Reference),
                         [](const auto& info) { return std::string(ProbePathName(info.param)); });

// The built-in room shrunk by a power of two, so that every corner scales
// exactly: 40 units become 2.5.
TRoomPlan ShrunkBuiltInRoom(float factor)
{
    TRoomPlan plan = BuiltInRoomPlan();
    auto shrink = [factor](TVector3& c) { c = {c.x * factor, c.y * factor, c.z * factor}; };
    for (TFacePlan& quad : plan.Faces)
        for (TVector3& c : quad.Corners)
            shrink(c);
    for (TLamp& lamp : plan.Lamps)
        for (TVector3& c : lamp.Corners)
            shrink(c);
    return plan;
}

class RoomSize : public GlTest, public ::testing::WithParamInterface<TProbePath> {
protected:
    TRoom Large = BuiltInRoom();
    TRoom Small = MakeRoom(ShrunkBuiltInRoom(1.0f / 16));
};

TEST_P(RoomSize, DoesNotChangeTheLight)
{
    // Without the probe's eye and planes scaled with the room, the near
    // plane alone would cut away a twenty-fifth of the small room.
    TempFolder scene;
    WriteScene(scene, 8);
    TPassOptions options;
    options.Seed = 3;
    options.Path = GetParam();
    EXPECT_EQ(Small.Scale, 1.0f / 16);
    for (TRoom* room : {&Large, &Small}) {
        const TGatherResult result = LoadAndGather(*room, scene.Path(), options);
        ASSERT_TRUE(result.Completed);
        // A path that fell back would compare another path's light.
        ASSERT_EQ(result.PathUsed, GetParam());
    }
    const TLightDifference difference = LightDifference(CopyLightmaps(Large), CopyLightmaps(Small));
    EXPECT_LE(difference.Worst, 4);
    EXPECT_LT(difference.Mean, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Paths, RoomSize,
                         ::testing::Values(TProbePath::Cpu, TProbePath::Gl, TProbePath::Reference),
                         [](const auto& info) { return std::string(ProbePathName(info.param)); });

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The built-in room as a room file with every coordinate multiplied by
// `factor`, its materials beside it; returns the room file's path.
std::string WriteScaledBox(const TempFolder& folder, double factor)
{
    std::istringstream in(ReadText(Rooms + "/box.obj"));
    std::ofstream obj(folder.File("room.obj"));
    for (std::string line; std::getline(in, line);) {
        double x, y, z;
        char scaled[128];
        if (std::sscanf(line.c_str(), "v %lf %lf %lf", &x, &y, &z) == 3) {
            std::snprintf(scaled, sizeof scaled, "v %.17g %.17g %.17g", x * factor, y * factor, z * factor);
            line = scaled;
        }
        obj << line << '\n';
    }
    std::string materials = ReadText(Rooms + "/box.mtl");
    for (size_t at; (at = materials.find("../assets/")) != std::string::npos;)
        materials.replace(at, 10, std::string(RADIOSITY_SOURCE_DIR) + "/assets/");
    std::ofstream(folder.File("box.mtl")) << materials;
    return folder.File("room.obj");
}

struct TRoomScale {
    const char* Name;
    double HalfSide;  // the built-in room's is 20
    bool Refused;
};

class RoomScale : public ::testing::TestWithParam<TRoomScale> {};

// From rooms too small for single precision (refused where the file says so)
// to rooms where the probe's eye stands a unit and more off its surface.
TEST_P(RoomScale, GivesTheBuiltInRoomsLightOrARefusalWithFileAndLine)
{
    TempFolder scene, builtIn, folder;
    WriteSmallProjectScene(scene);
    BakeOptions options;
    options.SceneFolder = scene.Path();
    options.Seed = 5;
    options.OutFolder = builtIn.Path();
    std::ostringstream builtInErr, err;
    ASSERT_EQ(RunBake(options, builtInErr), 0) << builtInErr.str();

    options.RoomFile = WriteScaledBox(folder, GetParam().HalfSide / 20);
    options.OutFolder = folder.File("lights");
    const int status = RunBake(options, err);
    if (GetParam().Refused) {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err.str().rfind("radiosity: " + options.RoomFile + ":", 0), 0u) << err.str();
        EXPECT_NE(err.str().find("too small for the program's single-precision arithmetic"), std::string::npos)
            << err.str();
        EXPECT_FALSE(std::filesystem::exists(options.OutFolder));
        return;
    }
    ASSERT_EQ(status, 0) << err.str();
    const TLightDifference difference =
        LightDifference(ReadLightFiles(options.OutFolder, 16), ReadLightFiles(builtIn.Path(), 16));
    EXPECT_LE(difference.Worst, 4);
    EXPECT_LT(difference.Mean, 0.5);
}

INSTANTIATE_TEST_SUITE_P(HalfSides, RoomScale,
                         ::testing::Values(TRoomScale{"FiveE_24", 5e-24, true}, TRoomScale{"FiveE_7", 5e-7, false},
                                           TRoomScale{"Twenty", 20, false}, TRoomScale{"Just19999", 19999, false},
                                           TRoomScale{"Just20001", 20001, false},
                                           TRoomScale{"FiveE5", 5e5, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RoomBake, ABadRoomFileStopsTheBakeBeforeAnythingIsWritten)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    WriteFileBytes(out.File("room.obj"), {'v', ' ', '0', ' ', '0', ' ', '0', '\n', 'f', ' ', '1', ' ', '1', ' ',
                                          '1', '\n'});
    BakeOptions options;
    options.RoomFile = out.File("room.obj");
    options.SceneFolder = scene.Path();
    options.OutFolder = out.File("lights");
    options.PreviewFile = out.File("preview.png");
    std::ostringstream err;
    EXPECT_EQ(RunBake(options, err), 1);
    const std::string said = err.str();
    EXPECT_EQ(said.rfind("radiosity: " + out.File("room.obj") + ":2: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(std::filesystem::exists(out.File("lights")));
    EXPECT_FALSE(std::filesystem::exists(out.File("preview.png")));
}

}  // namespace
