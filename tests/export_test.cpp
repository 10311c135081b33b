// The glTF commands end to end: `bake --gltf` and `export` from saved light
// files, with real headless contexts and real files.
#include "app/commands/bake.h"
#include "app/commands/export.h"
#include "platform/atomic_file.h"

#include "tests/support/file_writers.h"
#include "tests/support/image_builder.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

// Absolute path of the hall room under the source tree.
std::string HallFile()
{
    return std::string(RADIOSITY_SOURCE_DIR) + "/rooms/hall.obj";
}

struct RoundTripCase {
    const char* Name;
    bool Hall;         // rooms/hall.obj, else the built-in room
    int32_t LampSide;  // +1 ceiling, -1 floor
    const char* File;  // the asset's name: its ending chooses the form
    std::vector<TLampPlace> Places = {};  // --lamp-at of both
};

class BakeThenExport : public ::testing::TestWithParam<RoundTripCase> {};

// The light files hold everything the asset shows of the light, so an
// export from them is the asset the bake wrote, byte for byte.
TEST_P(BakeThenExport, GivesTheSameBytesAsTheBake)
{
    // scene holds the pictures, lights gets the bake's light files, and out holds both assets.
    const RoundTripCase& c = GetParam();
    TempFolder scene, lights, out;
    WriteScene(scene, 4);
    BakeOptions bake;
    // An empty RoomFile chooses the built-in room.
    bake.RoomFile = c.Hall ? HallFile() : "";
    bake.SceneFolder = scene.Path();
    bake.OutFolder = lights.Path();
    bake.LampSide = c.LampSide;
    bake.Seed = 11;
    // For example "baked.glb". The ending chooses binary or text glTF.
    bake.GltfFile = out.File(std::string("baked") + c.File);
    bake.LampPlaces = c.Places;
    std::ostringstream err;
    ASSERT_EQ(RunBake(bake, err), 0) << err.str();

    ExportOptions exported;
    // The same room, lamp side and lamp places as the bake. Only the light differs in source: it
    // comes from saved files instead of a fresh gathering.
    exported.RoomFile = bake.RoomFile;
    exported.SceneFolder = scene.Path();
    exported.LightsFolder = lights.Path();
    exported.LampSide = c.LampSide;
    exported.LampPlaces = c.Places;
    exported.OutFile = out.File(std::string("exported") + c.File);
    std::ostringstream exportErr;
    ASSERT_EQ(RunExport(exported, exportErr), 0) << exportErr.str();
    // A successful export prints nothing.
    EXPECT_EQ(exportErr.str(), "");

    const Bytes baked = ReadFileBytes(bake.GltfFile);
    // Over 1000 bytes, so an empty or stub asset cannot pass as equal.
    ASSERT_GT(baked.size(), 1000u);
    // Compares with operator== so that a mismatch prints one line, not both byte vectors.
    EXPECT_TRUE(ReadFileBytes(exported.OutFile) == baked) << "the export differs from the bake's asset";
}

// Each case's Name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Cases, BakeThenExport,
                         ::testing::Values(RoundTripCase{"BuiltInRoomGlb", false, 1, ".glb"},
                                           RoundTripCase{"BuiltInRoomFloorLampGltf", false, -1, ".gltf"},
                                           RoundTripCase{"HallGlb", true, 1, ".glb"},
                                           // Moved lamps: the asset draws them where the bake put them.
                                           RoundTripCase{"BuiltInRoomMovedLampGlb", false, -1, ".glb", {{0, {-7.5f, -18, 3}}}},
                                           RoundTripCase{"HallTwoLampsMovedGltf", true, 1, ".gltf",
                                                         {{0, {1, 3.5f, 2}}, {2, {-4, 3.9f, -1.5f}}}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Export, LightsDefaultToTheSceneFolder)
{
    TempFolder scene;
    WriteScene(scene, 4);
    BakeOptions bake;
    // Light files are written beside the scene pictures.
    bake.SceneFolder = bake.OutFolder = scene.Path();
    bake.Seed = 3;
    std::ostringstream err;
    ASSERT_EQ(RunBake(bake, err), 0) << err.str();

    // LightsFolder is left unset, so the export must look in the scene folder.
    ExportOptions options;
    options.SceneFolder = scene.Path();
    options.OutFile = scene.File("room.glb");
    ASSERT_EQ(RunExport(options, err), 0) << err.str();
    const Bytes bytes = ReadFileBytes(options.OutFile);
    ASSERT_GT(bytes.size(), 12u);
    // A .glb file begins with the four bytes "glTF".
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "glTF");
}

// ---- Bad input: the message, status 1, the old file kept ---------------------

const Bytes OldAsset = {'o', 'l', 'd'};

// Every test starts from a valid scene, sixteen light files and an old three-byte room.glb at the
// target, then breaks one thing.
class ExportFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteScene(Scene, 4);
        Options.SceneFolder = Scene.Path();
        Options.LightsFolder = Lights.Path();
        Options.OutFile = Out.File("room.glb");
        WriteFileBytes(Options.OutFile, OldAsset);
        // Sixteen dim light files, as a Save writes them.
        for (int n = 0; n < 16; ++n)
            WriteFileBytes(LightFile(n), FlatBmpBytes(4, 4, {30, 40, 50}));
    }
    // Light files are named light0.bmp through light15.bmp.
    std::string LightFile(int n) const { return Lights.File("light" + std::to_string(n) + ".bmp"); }

    // Runs the export; expects status 1, the message, and the old asset alone
    // in its folder.
    void ExpectRefused(const std::string& message)
    {
        std::ostringstream err;
        // Passes Writer, which a test may replace before calling.
        EXPECT_EQ(RunExport(Options, err, Writer), 1);
        EXPECT_EQ(err.str(), message);
        EXPECT_EQ(ReadFileBytes(Options.OutFile), OldAsset);
        // room.glb alone: a refused export leaves no temporary file beside it.
        EXPECT_EQ(FolderEntries(Out.Path()), std::vector<std::string>({"room.glb"}));
    }

    TempFolder Scene, Lights, Out;
    ExportOptions Options;
    // SystemWriter unless a test swaps it, as FullDiskKeepsTheOldAsset does.
    TFileWriter Writer = SystemWriter();
};

TEST_F(ExportFailure, MissingLightFileIsNamedAsLoadNamesIt)
{
    std::remove(LightFile(3).c_str());
    ExpectRefused("radiosity: " + LightFile(3) + ": File not found\n");
}

TEST_F(ExportFailure, RefusedLightFilesAreEachNamed)
{
    Bytes notABitmap = FlatBmpBytes(4, 4, {1, 2, 3});
    notABitmap[0] = 'X';  // no "BM" signature
    WriteFileBytes(LightFile(5), notABitmap);
    WriteFileBytes(LightFile(12), FlatBmpBytes(4, 4, {1, 2, 3}, 10));  // pixels cut short
    // Both bad files are reported, each on its own line, in file order. The export checks every
    // light file rather than stopping at the first.
    ExpectRefused("radiosity: " + LightFile(5) + ": not a picture this program reads (a light file is a BMP picture)\n" +
                  "radiosity: " + LightFile(12) + ": not a picture this program reads (a light file is a BMP picture)\n");
}

TEST_F(ExportFailure, MissingScenePictureIsNamed)
{
    std::remove(Scene.File("red.bmp").c_str());
    ExpectRefused("radiosity: " + Scene.File("red.bmp") + ": File not found\n");
}

// Drawn black, it would give an asset of a room the files do not hold.
TEST_F(ExportFailure, UnusableScenePictureIsNamed)
{
    // Two hundred bytes of text. The message lists every picture kind the scene reader takes,
    // unlike the light-file message.
    WriteFileBytes(Scene.File("white.bmp"), Bytes(200, 'j'));
    ExpectRefused("radiosity: " + Scene.File("white.bmp") +
                  ": not a picture this program reads (a BMP picture of 4, 8, 16, 24 or 32 bits, an uncompressed TGA "
                  "picture of 24 or 32 bits, a PNG picture, or a baseline or progressive JPEG picture)\n");
}

TEST_F(ExportFailure, ANameThatIsNeitherGlbNorGltfWritesNothing)
{
    // Only the last ending counts, so ".glb.txt" is neither form.
    Options.OutFile = Out.File("room.glb.txt");
    std::ostringstream err;
    EXPECT_EQ(RunExport(Options, err), 1);
    EXPECT_EQ(err.str(), "radiosity: " + Options.OutFile + ": not written (a glTF file is named .glb or .gltf)\n");
    // Nothing is added to the output folder.
    EXPECT_EQ(FolderEntries(Out.Path()), std::vector<std::string>({"room.glb"}));
}

TEST_F(ExportFailure, FullDiskKeepsTheOldAsset)
{
    // The failing writer's error is reported with its number and system text.
    Writer = FullDiskWriter(100);
    ExpectRefused("radiosity: " + Options.OutFile + ": I/O error 28 (No space left on device)\n");
}

TEST_F(ExportFailure, ReadOnlyTargetIsAccessDenied)
{
    ::chmod(Options.OutFile.c_str(), 0444);
    // Every folder is opened to all, so the read-only target is the only thing refused.
    for (const TempFolder* folder : {&Scene, &Lights, &Out})
        ::chmod(folder->Path().c_str(), 0777);
    const std::string outcome = AsUnprivileged([&] {
        std::ostringstream err;
        const int status = RunExport(Options, err);
        return std::to_string(status) + " " + err.str();
    });
    // Status and message come back joined into one string from the unprivileged run.
    EXPECT_EQ(outcome, "1 radiosity: " + Options.OutFile + ": File access denied\n");
    EXPECT_EQ(ReadFileBytes(Options.OutFile), OldAsset);
    EXPECT_EQ(FolderEntries(Out.Path()), std::vector<std::string>({"room.glb"}));
}



}  // namespace
