// The bake command end to end: a real headless context, real files.
#include "app/bake.h"
#include "image/image_codec.h"

#include "tests/support/processes.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
    EXPECT_EQ(err.str().substr(err.str().find('\n') + 1),
              "radiosity: " + scene.File(GetParam().File) + ": File not found\n");
    EXPECT_FALSE(std::filesystem::exists(out.File("light0.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Scene, BakeMissingFile,
                         ::testing::Values(MissingFileCase{"black", "black.bmp"},
                                           MissingFileCase{"white", "white.bmp"},
                                           MissingFileCase{"red", "red.bmp"},
                                           MissingFileCase{"green", "green.bmp"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Bake, RefusedStartImageIsReportedAndNotWritten)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    // A header that announces 4 x 4 pixels but data cut short: the lightmaps
    // get a size and no pixels.
    WriteFileBytes(scene.File("black.bmp"), FlatBmpBytes(4, 4, {0, 0, 0}, 10));
    std::ostringstream err;
    EXPECT_EQ(RunBake(SmallBake(scene, out), err), 1);
    EXPECT_NE(err.str().find("lightmap 0 has a size but no pixels"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("light15.bmp: not written"), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(out.File("light0.bmp")));
}

TEST(Bake, PreviewOfUnknownKindIsAnError)
{
    TempFolder scene, out;
    WriteScene(scene, 4);
    BakeOptions options = SmallBake(scene, out);
    options.PreviewFile = out.File("preview.jpg");
    std::ostringstream err;
    EXPECT_EQ(RunBake(options, err), 1);
    EXPECT_NE(err.str().find("preview.jpg: not written"), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(out.File("preview.jpg")));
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
