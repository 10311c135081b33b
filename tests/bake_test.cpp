// The bake command end to end: a real headless context, real files.
#include "app/commands/bake.h"
#include "image/image_codec.h"

#include "tests/support/file_writers.h"
#include "tests/support/image_builder.h"
#include "tests/support/processes.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <sstream>

extern char** environ;

namespace {

BakeOptions SmallBake(const TempFolder& scene, const TempFolder& out)
{
    BakeOptions options;
    options.SceneFolder = scene.Path();
    options.OutFolder = out.Path();
    options.Seed = 7;
    return options;
}

TEST(Bake, WritesSixteenLightmapsAndAPreview)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    BakeOptions options = SmallBake(scene, out);
    options.PreviewFile = out.File("preview.png");
    std::ostringstream err;
    ASSERT_EQ(RunBake(options, err), 0) << err.str();

    for (int i = 0; i < 16; ++i) {
        std::vector<uint8_t> bytes = ReadFileBytes(out.File("light" + std::to_string(i) + ".bmp"));
        ASSERT_EQ(bytes.size(), 54u + 4 * 4 * 4) << "light" << i;
        EXPECT_EQ(GetLE32(bytes.data() + 18), 4u);
        EXPECT_EQ(GetLE32(bytes.data() + 22), 4u);
    }
    // The ceiling (quad 1) right around the lamp is lit: pixels are not black.
    std::vector<uint8_t> ceiling = ReadFileBytes(out.File("light1.bmp"));
    EXPECT_GT(ceiling[54 + 2], 100);

    std::vector<uint8_t> png = ReadFileBytes(out.File("preview.png"));
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    // Nothing else is left in the folder: no temporary file of any name.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 17);
    EXPECT_NE(err.str().find("seed 7"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("probes/s"), std::string::npos) << err.str();
}

TEST(Bake, SameSeedSameBytesAndPreviewAsBmp)
{
    TempFolder scene, first, second;
    WriteScene(scene, 4);
    std::ostringstream err;
    ASSERT_EQ(RunBake(SmallBake(scene, first), err), 0) << err.str();
    BakeOptions again = SmallBake(scene, second);
    again.PreviewFile = second.File("preview.bmp");
    ASSERT_EQ(RunBake(again, err), 0) << err.str();
    for (int i = 0; i < 16; ++i) {
        std::string name = "light" + std::to_string(i) + ".bmp";
        EXPECT_EQ(ReadFileBytes(first.File(name)), ReadFileBytes(second.File(name))) << name;
    }
    std::vector<uint8_t> preview = ReadFileBytes(second.File("preview.bmp"));
    ASSERT_EQ(preview.size(), 54u + 485 * 447 * 4);
}

struct MissingFileCase {
    const char* Name;
    const char* File;
};

class BakeMissingFile : public ::testing::TestWithParam<MissingFileCase> {};

TEST_P(BakeMissingFile, StopsWithTheFileAndStatusOne)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    std::filesystem::remove(scene.File(GetParam().File));
    std::ostringstream err;
    EXPECT_EQ(RunBake(SmallBake(scene, out), err), 1);
    // Checked before the computation: this is the only line.
    EXPECT_EQ(err.str(), "radiosity: " + scene.File(GetParam().File) + ": File not found\n");
    EXPECT_FALSE(std::filesystem::exists(out.File("light0.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Scene, BakeMissingFile,
                         ::testing::Values(MissingFileCase{"black", "black.bmp"},
                                           MissingFileCase{"white", "white.bmp"},
                                           MissingFileCase{"red", "red.bmp"},
                                           MissingFileCase{"green", "green.bmp"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A scene picture the program cannot use would light the room black with
// status 0: the bake names it in one line instead and writes nothing.
struct UnusablePictureCase {
    const char* Name;
    const char* File;  // of the scene folder
    std::function<void(const std::string& path)> Make;
    std::string Says;  // the rest of the line after "radiosity: PATH: "
};

void PrintTo(const UnusablePictureCase& test, std::ostream* out) { *out << test.Name; }

class BakeUnusablePicture : public ::testing::TestWithParam<UnusablePictureCase> {};

const std::string NotRead =
    "not a picture this program reads (a BMP picture of 4, 8, 16, 24 or 32 bits, an uncompressed TGA picture of 24 "
    "or 32 bits, a PNG picture, or a baseline or progressive JPEG picture)";

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) { WriteFileBytes(path, bytes); }

std::vector<uint8_t> OneBitBmp()
{
    TBmpBytes fields;
    fields.Width = 8;
    fields.Height = 2;
    fields.Bits = 1;
    fields.Palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    fields.PixelData.assign(8, 0xFF);
    return BuildBmp(fields);
}

TEST_P(BakeUnusablePicture, IsNamedInOneLineAndNothingIsWritten)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    const std::string path = scene.File(GetParam().File);
    std::filesystem::remove(path);
    std::unique_ptr<TUnwrittenFifo> fifo;
    if (GetParam().Make)
        GetParam().Make(path);
    else
        fifo = std::make_unique<TUnwrittenFifo>(path);
    std::ostringstream err;
    EXPECT_EQ(RunBake(SmallBake(scene, out), err), 1);
    EXPECT_EQ(err.str(), "radiosity: " + path + ": " + GetParam().Says + "\n");
    EXPECT_TRUE(FolderEntries(out.Path()).empty());
    if (fifo) {
        EXPECT_FALSE(fifo->ReleasedAReader()) << "the bake waited on the FIFO";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scene, BakeUnusablePicture,
    ::testing::Values(
        UnusablePictureCase{"WhiteOfOneBit", "white.bmp", [](const std::string& p) { WriteBytes(p, OneBitBmp()); },
                            NotRead},
        UnusablePictureCase{"WhiteClaiming60000Square", "white.bmp",
                            [](const std::string& p) {
                                std::vector<uint8_t> bytes = FlatBmpBytes(4, 4, {255, 255, 255});
                                PutLE32(bytes.data() + 18, 60000);
                                PutLE32(bytes.data() + 22, 60000);
                                WriteBytes(p, bytes);
                            },
                            NotRead},
        UnusablePictureCase{"WhiteStripOf16385", "white.bmp",
                            [](const std::string& p) { WriteBytes(p, FlatBmpBytes(16385, 1, {255, 255, 255})); },
                            "too large (16385 x 1 pixels; a picture has at most 16384 pixels a side)"},
        UnusablePictureCase{"WhiteOfJunk", "white.bmp",
                            [](const std::string& p) { WriteBytes(p, std::vector<uint8_t>(200, 'j')); }, NotRead},
        UnusablePictureCase{"BlackCutShort", "black.bmp",
                            [](const std::string& p) { WriteBytes(p, FlatBmpBytes(4, 4, {0, 0, 0}, 10)); }, NotRead},
        UnusablePictureCase{"BlackOfJunk", "black.bmp",
                            [](const std::string& p) { WriteBytes(p, std::vector<uint8_t>(200, 'j')); }, NotRead},
        UnusablePictureCase{"WhiteAFifo", "white.bmp", nullptr, "Not a regular file (a FIFO)"},
        UnusablePictureCase{"BlackAFifo", "black.bmp", nullptr, "Not a regular file (a FIFO)"},
        UnusablePictureCase{"RedAFolder", "red.bmp",
                            [](const std::string& p) { std::filesystem::create_directory(p); },
                            "I/O error 21 (Is a directory)"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A room file's picture is named with the library line that names it.
TEST(Bake, UnusableRoomPictureIsNamedWithItsLibraryLine)
{
    TempFolder scene, room, out;
    WriteScene(scene, 4);
    const std::string obj = "mtllib room.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"
                            "usemtl lamp\nf 1 2 5\nusemtl tiles\nf 1 2 3 4\n";
    const std::string mtl = "newmtl lamp\nKe 1 1 1\nnewmtl tiles\nKd 1 1 1\nmap_Kd tiles.tga\n";
    WriteFileBytes(room.File("room.obj"), std::vector<uint8_t>(obj.begin(), obj.end()));
    WriteFileBytes(room.File("room.mtl"), std::vector<uint8_t>(mtl.begin(), mtl.end()));
    TTgaBytes runLength;  // run-length coded, which the reader does not take
    runLength.Width = runLength.Height = 2;
    runLength.ImageType = 10;
    runLength.PixelData = {0x83, 10, 20, 30};
    WriteFileBytes(room.File("tiles.tga"), BuildTga(runLength));
    BakeOptions options = SmallBake(scene, out);
    options.RoomFile = room.File("room.obj");
    std::ostringstream err;
    EXPECT_EQ(RunBake(options, err), 1);
    EXPECT_EQ(err.str(),
              "radiosity: " + room.File("room.mtl") + ":5: the picture " + room.File("tiles.tga") + " is " + NotRead +
                  "\n");
    EXPECT_TRUE(FolderEntries(out.Path()).empty());
}

// Every output is checked before the computation: a bad name or folder costs
// no probe and writes nothing.
struct EarlyCheckCase {
    const char* Name;
    std::function<void(BakeOptions& options, const TempFolder& out)> Set;
    std::function<std::string(const TempFolder& out)> Says;  // the one line after the usage of the options
};

void PrintTo(const EarlyCheckCase& test, std::ostream* out) { *out << test.Name; }

class BakeEarlyCheck : public ::testing::TestWithParam<EarlyCheckCase> {};

TEST_P(BakeEarlyCheck, FailsBeforeAnyProbe)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    BakeOptions options = SmallBake(scene, out);
    GetParam().Set(options, out);
    const std::vector<std::string> before = FolderEntries(out.Path());
    std::ostringstream err;
    EXPECT_EQ(RunBake(options, err), 1);
    EXPECT_EQ(err.str(), GetParam().Says(out) + "\n");
    EXPECT_EQ(FolderEntries(out.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, BakeEarlyCheck,
    ::testing::Values(
        EarlyCheckCase{"PreviewAsJpeg", [](BakeOptions& o, const TempFolder& out) { o.PreviewFile = out.File("p.jpg"); },
                       [](const TempFolder& out) {
                           return "radiosity: " + out.File("p.jpg") +
                                  ": cannot be written (a preview is a .png, .bmp or .tga file); nothing was computed";
                       }},
        EarlyCheckCase{"PreviewInAMissingFolder",
                       [](BakeOptions& o, const TempFolder& out) { o.PreviewFile = out.File("none/p.png"); },
                       [](const TempFolder& out) { return "radiosity: " + out.File("none/p.png") + ": File not found"; }},
        EarlyCheckCase{"GltfInAMissingFolder",
                       [](BakeOptions& o, const TempFolder& out) { o.GltfFile = out.File("none/room.glb"); },
                       [](const TempFolder& out) {
                           return "radiosity: " + out.File("none/room.glb") + ": File not found";
                       }},
        EarlyCheckCase{"GltfOfAnotherKind", [](BakeOptions& o, const TempFolder& out) { o.GltfFile = out.File("r.obj"); },
                       [](const TempFolder& out) {
                           return "radiosity: " + out.File("r.obj") +
                                  ": cannot be written (a glTF file is named .glb or .gltf); nothing was computed";
                       }},
        EarlyCheckCase{"GltfWhereAFolderIs",
                       [](BakeOptions& o, const TempFolder& out) {
                           std::filesystem::create_directory(out.File("room.glb"));
                           o.GltfFile = out.File("room.glb");
                       },
                       [](const TempFolder& out) {
                           return "radiosity: " + out.File("room.glb") + ": I/O error 21 (Is a directory)";
                       }},
        EarlyCheckCase{"LightFileWhereAFolderIs",
                       [](BakeOptions&, const TempFolder& out) { std::filesystem::create_directory(out.File("light7.bmp")); },
                       [](const TempFolder& out) {
                           return "radiosity: " + out.File("light7.bmp") + ": I/O error 21 (Is a directory)";
                       }}),
    [](const auto& info) { return std::string(info.param.Name); });

// The light files, the preview and the glTF file of a bake belong together:
// a disk that fills up at any of them leaves every old file as it was and no
// temporary file.
struct FullDiskCase {
    const char* Name;
    int FirstFullFile;  // 0..15 the light files, 16 the preview, 17 the glTF file
    bool ShortWrite;
};

void PrintTo(const FullDiskCase& test, std::ostream* out) { *out << test.Name; }

class BakeOutputSet : public ::testing::TestWithParam<FullDiskCase> {};

using OldFiles = std::map<std::string, std::vector<uint8_t>>;

// An older set of sixteen light files in `out`, and the files named `more`.
OldFiles WriteOldOutputs(const TempFolder& out, const std::vector<std::string>& more)
{
    OldFiles old;
    for (int n = 0; n < 16; ++n)
        old["light" + std::to_string(n) + ".bmp"] = FlatBmpBytes(2, 2, {uint8_t(n), 1, 2});
    for (const std::string& name : more)
        old[name] = {'o', 'l', 'd'};
    for (const auto& [name, bytes] : old)
        WriteFileBytes(out.File(name), bytes);
    return old;
}

// Every old file as it was, and nothing else in the folder.
void ExpectOnlyOldOutputs(const TempFolder& out, const OldFiles& old)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : old) {
        names.push_back(name);
        EXPECT_EQ(ReadFileBytes(out.File(name)), bytes) << name;
    }
    EXPECT_EQ(FolderEntries(out.Path()), names);
}

TEST_P(BakeOutputSet, FullDiskKeepsTheOldSet)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    BakeOptions options = SmallBake(scene, out);
    options.PreviewFile = out.File("preview.bmp");
    options.GltfFile = out.File("room.glb");
    const OldFiles old = WriteOldOutputs(out, {"preview.bmp", "room.glb"});
    std::ostringstream err;
    EXPECT_EQ(RunBake(options, err, FullDiskWriter(40, GetParam().ShortWrite, GetParam().FirstFullFile)), 1);
    EXPECT_NE(err.str().find("I/O error 28 (No space left on device)"), std::string::npos) << err.str();
    ExpectOnlyOldOutputs(out, old);
}

INSTANTIATE_TEST_SUITE_P(Faults, BakeOutputSet,
                         ::testing::Values(FullDiskCase{"AtTheFirstLightFile", 0, false},
                                           FullDiskCase{"AtLightFile5", 5, false},
                                           FullDiskCase{"ShortAtLightFile5", 5, true},
                                           FullDiskCase{"AtThePreview", 16, false},
                                           FullDiskCase{"ShortAtThePreview", 16, true},
                                           FullDiskCase{"AtTheGltfFile", 17, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The same on a real disk that fills up: a small tmpfs, where this test may
// mount one (as root).
TEST(BakeOutputSet, FullTmpfsKeepsTheOldSet)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    if (::mount("tmpfs", out.Path().c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const OldFiles old = WriteOldOutputs(out, {});
    BakeOptions options = SmallBake(scene, out);
    // 485 x 447 pixels of 4 bytes: more than the tmpfs holds.
    options.PreviewFile = out.File("preview.bmp");
    std::ostringstream err;
    EXPECT_EQ(RunBake(options, err), 1);
    EXPECT_NE(err.str().find("radiosity: " + out.File("preview.bmp") + ": I/O error 28 (No space left on device)"),
              std::string::npos)
        << err.str();
    ExpectOnlyOldOutputs(out, old);
    ::umount2(out.Path().c_str(), MNT_DETACH);
}

TEST(Bake, OutFolderThatCannotBeMadeIsAnError)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    WriteFileBytes(out.File("file"), {1, 2, 3});
    BakeOptions options = SmallBake(scene, out);
    options.OutFolder = out.File("file") + "/sub";
    std::ostringstream err;
    EXPECT_EQ(RunBake(options, err), 1);
    EXPECT_NE(err.str().find("cannot make the folder"), std::string::npos) << err.str();
}

}  // namespace
