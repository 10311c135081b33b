// The bake command end to end: a real headless context, real files.
#include "app/commands/bake.h"
#include "image/image_codec.h"

#include "platform/folder_lock.h"
#include "platform/headless_gl.h"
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// This test program's command line, words joined by spaces.
std::string ProgramCommand()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string command;
    for (char c; file.get(c);)
        command += c == '\0' ? ' ' : c;
    while (!command.empty() && command.back() == ' ')
        command.pop_back();
    return command;
}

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
        UnusablePictureCase{"BlackEmpty", "black.bmp", [](const std::string& p) { WriteBytes(p, {}); },
                            "File is empty (0 bytes)"},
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
        // The name fits, the temporary written under it would not.
        EarlyCheckCase{"PreviewNameTooLongForItsTemporary",
                       [](BakeOptions& o, const TempFolder& out) {
                           o.PreviewFile = out.File(std::string(246, 'p') + ".png");
                       },
                       [](const TempFolder& out) {
                           return "radiosity: " + out.File(std::string(246, 'p') + ".png") +
                                  ": I/O error 36 (File name too long)";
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

// A density the room cannot hold is refused before any probe, and the
// folder the bake made for its files goes again.
TEST(Bake, ATooDenseAtlasIsRefusedAndLeavesNoFolder)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    BakeOptions options = SmallBake(scene, out);
    options.OutFolder = out.File("new/out");
    options.Layout.TexelsPerUnit = 1e5f;
    std::ostringstream err;
    EXPECT_EQ(RunBake(options, err), 1);
    EXPECT_NE(err.str().find("ask for fewer texels per unit"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("probes"), std::string::npos) << err.str();
    EXPECT_TRUE(FolderEntries(out.Path()).empty());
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

// ---------------------------------------------------------------------------
// The cpu path without any GL

const std::string Program = RADIOSITY_PROGRAM;
// What makes the GL unavailable here: its driver looked for where none is
// (EGL's and GLX's alike).
const std::vector<std::string> NoGl = {"LIBGL_DRIVERS_PATH=/nonexistent", "EGL_LOG_LEVEL=debug"};

// Whether a bake starts EGL to see what its GL is (and finds none).
enum class TLooksAtTheGl { Never, Always, WhereAGraphicsDeviceIs };

struct NoGlCase {
    const char* Name;
    std::vector<std::string> Args;  // more than the scene, out folder and seed; OUT/ is the out folder
    TLooksAtTheGl Looks;
    std::string Notice;  // a line the bake must print ("" none)
};

void PrintTo(const NoGlCase& test, std::ostream* out) { *out << test.Name; }

class BakeWithoutGl : public ::testing::TestWithParam<NoGlCase> {};

// The light files of the GL's machine, byte for byte; with the cpu path
// asked for, or with no path asked for on a machine without a graphics
// device (where any GL is a software one), EGL is never started (its debug
// log stays silent).
TEST_P(BakeWithoutGl, GivesTheSameLightBytes)
{
    TempFolder scene, withGl, without;
    WriteScene(scene, 4);
    BakeOptions options = SmallBake(scene, withGl);
    options.Path = TProbePath::Cpu;
    std::ostringstream err;
    ASSERT_EQ(RunBake(options, err), 0) << err.str();

    std::vector<std::string> args = {"bake", "--scene", scene.Path(), "--out", without.Path(), "--seed", "7"};
    for (const std::string& arg : GetParam().Args)
        args.push_back(arg.rfind("OUT/", 0) == 0 ? without.File(arg.substr(4)) : arg);
    const TProgramEnd end = RunProgram(Program, args, NoGl);
    ASSERT_EQ(end.Status, 0) << end.Err;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "light" + std::to_string(i) + ".bmp";
        EXPECT_EQ(ReadFileBytes(without.File(name)), ReadFileBytes(withGl.File(name))) << name;
    }
    const TLooksAtTheGl looks = GetParam().Looks;
    const bool startsEgl = looks == TLooksAtTheGl::Always ||
                           (looks == TLooksAtTheGl::WhereAGraphicsDeviceIs && GraphicsDeviceFound());
    EXPECT_EQ(end.Err.find("libEGL") != std::string::npos, startsEgl) << end.Err;
    if (!GetParam().Notice.empty()) {
        EXPECT_NE(end.Err.find(GetParam().Notice), std::string::npos) << end.Err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BakeWithoutGl,
    ::testing::Values(NoGlCase{"CpuAsked", {"--probe", "cpu"}, TLooksAtTheGl::Never, ""},
                      NoGlCase{"CpuAskedWithAGltfFile", {"--probe", "cpu", "--gltf", "OUT/room.glb"},
                               TLooksAtTheGl::Never, ""},
                      NoGlCase{"NoneAsked", {}, TLooksAtTheGl::WhereAGraphicsDeviceIs, ""},
                      NoGlCase{"GlAsked", {"--probe", "gl"}, TLooksAtTheGl::Always,
                               "radiosity: the gl probe path needs OpenGL, which cannot start here ("}),
    [](const auto& info) { return std::string(info.param.Name); });

// The preview is drawn with the GL: where there is none it is refused
// before any work, in one line, and nothing is written.
TEST(BakeWithoutGl, APreviewIsRefusedBeforeTheComputation)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    const TProgramEnd end = RunProgram(
        Program, {"bake", "--scene", scene.Path(), "--out", out.Path(), "--preview", out.File("p.png")}, NoGl);
    EXPECT_EQ(end.Status, 1) << end.Err;
    EXPECT_NE(end.Err.find("radiosity: " + out.File("p.png") +
                           ": cannot be written (a preview is drawn with OpenGL, which cannot start here: "),
              std::string::npos)
        << end.Err;
    // EGL's own code, in the hexadecimal its documents write.
    EXPECT_NE(end.Err.find("(EGL error 0x3001)"), std::string::npos) << end.Err;
    EXPECT_EQ(end.Err.find("seed"), std::string::npos) << "computed: " << end.Err;
    EXPECT_TRUE(FolderEntries(out.Path()).empty());
}

// ---------------------------------------------------------------------------
// One folder, several writers

// A folder another process writes into: the bake ends at once, naming it.
TEST(BakeFolderLock, ABakeIntoAFolderInUseEndsAtOnceNamingTheHolder)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    TFolderLock held(out.Path());
    std::ostringstream err;
    EXPECT_EQ(RunBake(SmallBake(scene, out), err), 1);
    EXPECT_EQ(err.str(), "radiosity: " + out.Path() + ": process " + std::to_string(::getpid()) + " (" +
                             ProgramCommand() + ") is writing its files into this folder; wait until it has "
                             "ended, or write into another folder\n");
    EXPECT_TRUE(FolderEntries(out.Path()).empty());
}

// Two bakes started into one folder: the second ends with status 1 and
// leaves the first to write its set, whole.
TEST(BakeFolderLock, TwoBakesAtOnceLeaveOneSeedsSet)
{
    TempFolder scene, out, alone;
    WriteScene(scene, 32);
    const std::string errFile = alone.File("first.err");
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        std::ofstream err(errFile);
        BakeOptions options = SmallBake(scene, out);
        options.Seed = 1;
        ::_exit(RunBake(options, err));
    }
    // The first holds the folder from its start; its seed line comes after.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (ReadFileBytes(errFile).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    BakeOptions second = SmallBake(scene, out);
    second.Seed = 2;
    std::ostringstream err;
    EXPECT_EQ(RunBake(second, err), 1);
    EXPECT_NE(err.str().find("radiosity: " + out.Path() + ": process " + std::to_string(first) + " ("),
              std::string::npos)
        << err.str();
    int status = 0;
    ASSERT_TRUE(WaitForChild(first, 300, status));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The folder holds the first seed's set, as a bake alone gives it.
    BakeOptions options = SmallBake(scene, alone);
    options.Seed = 1;
    ASSERT_EQ(RunBake(options, err), 0) << err.str();
    for (int i = 0; i < 16; ++i) {
        const std::string name = "light" + std::to_string(i) + ".bmp";
        EXPECT_EQ(ReadFileBytes(out.File(name)), ReadFileBytes(alone.File(name))) << name;
    }
}

// An output that is another output or an input of the bake is refused
// before the computation, naming both.
struct OverlapCase {
    const char* Name;
    std::function<void(BakeOptions& options, const TempFolder& scene, const TempFolder& out)> Set;
    std::function<std::string(const TempFolder& scene, const TempFolder& out)> Says;
};

void PrintTo(const OverlapCase& test, std::ostream* out) { *out << test.Name; }

class BakeOutputOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(BakeOutputOverlap, IsRefusedBeforeTheComputation)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    BakeOptions options = SmallBake(scene, out);
    GetParam().Set(options, scene, out);
    const std::vector<std::string> before = FolderEntries(out.Path()), sceneBefore = FolderEntries(scene.Path());
    const std::vector<uint8_t> black = ReadFileBytes(scene.File("black.bmp"));
    std::ostringstream err;
    EXPECT_EQ(RunBake(options, err), 1);
    EXPECT_EQ(err.str(), GetParam().Says(scene, out) + "\n");
    EXPECT_EQ(FolderEntries(out.Path()), before);
    EXPECT_EQ(FolderEntries(scene.Path()), sceneBefore);
    EXPECT_EQ(ReadFileBytes(scene.File("black.bmp")), black);
}

std::string Real(const std::string& path)
{
    return std::filesystem::weakly_canonical(path).string();
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, BakeOutputOverlap,
    ::testing::Values(
        OverlapCase{"PreviewOverALightFile",
                    [](BakeOptions& o, const TempFolder&, const TempFolder& out) { o.PreviewFile = out.File("light0.bmp"); },
                    [](const TempFolder&, const TempFolder& out) {
                        return "radiosity: " + out.File("light0.bmp") +
                               ": cannot be written (the preview (--preview) would replace light file 0: both are " +
                               Real(out.File("light0.bmp")) + "; give it another name); nothing was computed";
                    }},
        OverlapCase{"PreviewOverTheStartPicture",
                    [](BakeOptions& o, const TempFolder& scene, const TempFolder&) {
                        o.PreviewFile = scene.File("black.bmp");
                    },
                    [](const TempFolder& scene, const TempFolder&) {
                        return "radiosity: " + scene.File("black.bmp") +
                               ": cannot be written (the preview (--preview) would replace the scene picture "
                               "black.bmp, which the bake reads: both are " +
                               Real(scene.File("black.bmp")) + "; give it another name); nothing was computed";
                    }},
        OverlapCase{"PreviewThroughALinkToASurfacePicture",
                    [](BakeOptions& o, const TempFolder& scene, const TempFolder& out) {
                        std::filesystem::create_symlink(scene.File("white.bmp"), out.File("p.bmp"));
                        o.PreviewFile = out.File("p.bmp");
                    },
                    [](const TempFolder& scene, const TempFolder& out) {
                        return "radiosity: " + out.File("p.bmp") +
                               ": cannot be written (the preview (--preview) would replace the scene picture "
                               "white.bmp, which the bake reads: both are " +
                               Real(scene.File("white.bmp")) + "; give it another name); nothing was computed";
                    }},
        OverlapCase{"LightFileLinkedToAnother",
                    [](BakeOptions&, const TempFolder&, const TempFolder& out) {
                        WriteFileBytes(out.File("light1.bmp"), {1});
                        std::filesystem::create_symlink("light1.bmp", out.File("light0.bmp"));
                    },
                    [](const TempFolder&, const TempFolder& out) {
                        return "radiosity: " + out.File("light1.bmp") +
                               ": cannot be written (light file 1 would replace light file 0: both are " +
                               Real(out.File("light1.bmp")) + "; give it another name); nothing was computed";
                    }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Light files of a larger room left in the folder are named: this room's
// Load does not read them, and they are not its light.
TEST(Bake, LightFilesOfAnotherRoomInTheFolderAreNamed)
{
    TempFolder scene, room, out;
    WriteScene(scene, 4);
    const std::string obj = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nv 0 0 0.5\nv 0.1 0 0.5\nv 0 0.1 0.5\n"
                            "f 1 2 3 4\nusemtl lamp\nf 5 6 7\n";
    const std::string mtl = "newmtl lamp\nKe 1 1 1\n";
    WriteFileBytes(room.File("room.obj"), std::vector<uint8_t>(obj.begin(), obj.end()));
    WriteFileBytes(room.File("room.mtl"), std::vector<uint8_t>(mtl.begin(), mtl.end()));
    const std::string withLibrary = "mtllib room.mtl\n" + obj;
    WriteFileBytes(room.File("room.obj"), std::vector<uint8_t>(withLibrary.begin(), withLibrary.end()));
    WriteOldOutputs(out, {});
    BakeOptions options = SmallBake(scene, out);
    options.RoomFile = room.File("room.obj");
    std::ostringstream err;
    ASSERT_EQ(RunBake(options, err), 0) << err.str();
    EXPECT_NE(err.str().find("radiosity: " + out.Path() +
                             " also holds light1.bmp … light15.bmp (15 files), light files of another room: this "
                             "room has 1 quad, and its light is light0.bmp\n"),
              std::string::npos)
        << err.str();
}

// ---------------------------------------------------------------------------
// Signals and limits

// A bake in a child process, with `limit` set there first; its messages
// come back through a pipe (a file would meet the limits too).
struct TChildBake {
    int Status = 0;
    std::string Err;
};

TChildBake BakeInAChild(const std::function<void()>& limit, const BakeOptions& options)
{
    int said[2];
    TChildBake end;
    if (::pipe(said) != 0)
        return end;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        limit();
        std::ostringstream err;
        const int status = RunBake(options, err);
        const std::string text = err.str();
        (void)!::write(said[1], text.data(), text.size());
        ::_exit(status);
    }
    ::close(said[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;)
        end.Err.append(buffer, static_cast<size_t>(n));
    ::close(said[0]);
    ::waitpid(child, &end.Status, 0);
    return end;
}

// SIGTERM in the middle of the computation: the bake says what the folder
// holds, removes the folders it made for its files, and ends by the signal.
TEST(BakeStopped, SaysWhatTheFolderHoldsAndRemovesWhatItMade)
{
    TempFolder scene, work;
    WriteScene(scene, 32);
    const std::string made = work.File("a/b/out");
    const std::string errFile = work.File("err");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ofstream err(errFile);
        BakeOptions options = SmallBake(scene, work);
        options.OutFolder = made;
        options.Threads = 1;
        ::_exit(RunBake(options, err) + 10);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto said = [&] {
        const std::vector<uint8_t> bytes = ReadFileBytes(errFile);
        return std::string(bytes.begin(), bytes.end());
    };
    while (said().find("seed") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_TRUE(WaitForChild(child, 120, status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_NE(said().find("radiosity: stopped by signal 15 (Terminated) before any light file was written: " + made +
                          ", which it made, is removed again\n"),
              std::string::npos)
        << said();
    EXPECT_FALSE(std::filesystem::exists(work.File("a"))) << "the folders it made are left";
}

// A file size limit (ulimit -f) is an I/O error like a full disk: one line
// naming the file, status 1, the old set kept and no temporary.
TEST(BakeOutputSet, AFileSizeLimitKeepsTheOldSet)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    const OldFiles old = WriteOldOutputs(out, {});
    const TChildBake end = BakeInAChild([&] {
        struct rlimit limit = {100, 100};  // a light file of 4 x 4 takes 118 bytes
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }, SmallBake(scene, out));
    EXPECT_TRUE(WIFEXITED(end.Status) && WEXITSTATUS(end.Status) == 1) << "status " << end.Status;
    EXPECT_NE(end.Err.find("radiosity: " + out.File("light0.bmp") + ": I/O error 27 (File too large)\n"),
              std::string::npos)
        << end.Err;
    ExpectOnlyOldOutputs(out, old);
}

// A room that needs more memory than the process may have is refused
// before it is built, saying how much and what to shrink.
TEST(BakeMemory, ARoomThatCannotFitIsRefusedBeforeItIsBuilt)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    WriteFileBytes(scene.File("black.bmp"), FlatBmpBytes(1024, 1024, {0, 0, 0}));
    BakeOptions options = SmallBake(scene, out);
    options.Path = TProbePath::Cpu;
    const TChildBake end = BakeInAChild([] {
        // 16 lightmaps of 1024 x 1024 need about 500 MB; the process may
        // have 300 MB more than it has.
        std::ifstream status("/proc/self/status");
        long long size = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0)
                size = std::stoll(line.substr(7)) * 1024;
        const rlim_t bytes = static_cast<rlim_t>(size + (300 << 20));
        struct rlimit limit = {bytes, bytes};
        ::setrlimit(RLIMIT_AS, &limit);
    }, options);
    EXPECT_TRUE(WIFEXITED(end.Status) && WEXITSTATUS(end.Status) == 1) << "status " << end.Status;
    EXPECT_TRUE(std::regex_match(end.Err, std::regex("radiosity: the room needs about [0-9.]+ MB of memory to be lit "
                                                     "\\(16 lightmaps of 1024 x 1024 texels \\(the size of black.bmp\\): "
                                                     "[0-9.]+ MB; its pictures: [0-9.]+ kB\\), more than the [0-9.]+ MB "
                                                     "this process may still use \\(ulimit -v\\): make black.bmp "
                                                     "smaller \\(its size is every lightmap's\\), or give the room "
                                                     "fewer quads\n")))
        << end.Err;
    EXPECT_TRUE(FolderEntries(out.Path()).empty());
}

}  // namespace
