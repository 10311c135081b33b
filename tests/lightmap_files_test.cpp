// The lamp choice and the lightmap files, with real files and a real
// context: which lightmaps hold what after a save, a load and each way a
// load can fail.
#include "app/commands/lightmap_files.h"

#include "image/image_file.h"
#include "platform/file.h"
#include "platform/gl.h"
#include "scene/room.h"
#include "tests/support/file_writers.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int LightSize = 4;  // the start image of the test scene

// An asymmetric picture for file N: red runs along the columns, green along
// the rows, blue names the file, so a flipped row order, a red/blue swap or
// files exchanged between quads all show.
std::vector<uint8_t> LightPattern(int n, int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            uint8_t* p = &pixels[(static_cast<size_t>(r) * width + c) * 4];
            p[0] = static_cast<uint8_t>(20 + 50 * c);
            p[1] = static_cast<uint8_t>(10 + 60 * r);
            p[2] = static_cast<uint8_t>(100 + 9 * n);
            p[3] = 255;
        }
    return pixels;
}

void WriteLightFile(const std::string& path, int n, int width = LightSize, int height = LightSize)
{
    TTextureImage image;
    image.Width = width;
    image.Height = height;
    AllocPixels(image);
    std::vector<uint8_t> pattern = LightPattern(n, width, height);
    std::copy(pattern.begin(), pattern.end(), image.Pixels.get());
    ASSERT_TRUE(SaveImageFile(image, path));
}

std::vector<uint8_t> PixelsOf(const TTextureImage& image)
{
    if (!image.Pixels)
        return {};
    return {image.Pixels.get(), image.Pixels.get() + static_cast<size_t>(image.Width) * image.Height * 4};
}

// The texture's level 0 as RGBA bytes, row 0 first.
std::vector<uint8_t> TexturePixels(const GlName& texture, int* width = nullptr, int* height = nullptr)
{
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, texture.Name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (width)
        *width = w;
    if (height)
        *height = h;
    return pixels;
}

std::vector<uint8_t> Black(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    return pixels;
}

std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> SceneNames()
{
    return {"black.bmp", "white.bmp", "red.bmp", "green.bmp"};
}

class LightmapFiles : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        WriteScene(Folder, LightSize);
    }
    void TearDown() override { Textures = TRoomTextures(); }

    // Starts again from the room as the program starts with it.
    void ResetScene()
    {
        Textures = TRoomTextures();
        Box = BuiltInRoom();
    }

    void WriteAllLightFiles()
    {
        for (int n = 0; n < 16; ++n)
            WriteLightFile(LightmapFileName(n, Folder.Path()), n);
    }

    // Lightmap n holds file n's picture, in memory and as its texture.
    void ExpectHoldsItsFile(int n)
    {
        SCOPED_TRACE("lightmap " + std::to_string(n));
        EXPECT_EQ(PixelsOf(Box.Lightmaps[n]), LightPattern(n, LightSize, LightSize));
        EXPECT_EQ(TexturePixels(Textures.Lightmaps[n]), LightPattern(n, LightSize, LightSize));
    }

    // Lightmap n is drawn black: its texture is the start image.
    void ExpectDrawnBlack(int n)
    {
        SCOPED_TRACE("lightmap " + std::to_string(n));
        EXPECT_NE(Textures.Lightmaps[n].Name, 0u);
        EXPECT_EQ(TexturePixels(Textures.Lightmaps[n]), Black(LightSize, LightSize));
    }

    TempFolder Folder;
    TRoom Box = BuiltInRoom();
    TRoomTextures Textures;
};

struct LampCase {
    const char* Name;
    int Item;
    int32_t Side;
};

class LampChoice : public ::testing::TestWithParam<LampCase> {};

TEST_P(LampChoice, SetsTheLampSide)
{
    TRoom room = BuiltInRoom();
    room.LampSide = 7;
    ChooseLamp(room, GetParam().Item);
    EXPECT_EQ(room.LampSide, GetParam().Side);
    EXPECT_EQ(LampSideForItem(GetParam().Item), GetParam().Side);
}

INSTANTIATE_TEST_SUITE_P(Items, LampChoice,
                         ::testing::Values(LampCase{"Ceiling", 0, 1}, LampCase{"Floor", 1, -1},
                                           LampCase{"NoneChosen", -1, -1}, LampCase{"AnyOther", 2, -1}),
                         [](const ::testing::TestParamInfo<LampCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(LightmapFileNames, HaveNoLeadingZeros)
{
    EXPECT_EQ(LightmapFileName(0), "light0.bmp");
    EXPECT_EQ(LightmapFileName(9), "light9.bmp");
    EXPECT_EQ(LightmapFileName(10), "light10.bmp");
    EXPECT_EQ(LightmapFileName(15, "out"), "out/light15.bmp");
    EXPECT_EQ(LightmapFileName(3, "out/"), "out/light3.bmp");
}

TEST_F(LightmapFiles, SaveBeforeAnyCommandWritesNothing)
{
    EXPECT_EQ(SaveLightmaps(Box, Folder.Path()), 0);
    EXPECT_EQ(FilesIn(Folder.Path()), SceneNames());
}

TEST_F(LightmapFiles, SaveWritesExactlyTheSixteenFiles)
{
    LoadRoom(Box, Folder.Path());
    EXPECT_EQ(SaveLightmaps(Box, Folder.Path()), 16);
    std::set<std::string> expected = SceneNames();
    for (int n = 0; n < 16; ++n)
        expected.insert("light" + std::to_string(n) + ".bmp");
    EXPECT_EQ(FilesIn(Folder.Path()), expected);
}

TEST_F(LightmapFiles, SaveStoresTexelRowZeroAsTheFirstStoredRow)
{
    WriteAllLightFiles();
    LoadLightmaps(Box, Textures, Folder.Path());
    TempFolder out;
    ASSERT_EQ(SaveLightmaps(Box, out.Path()), 16);
    // 32-bit BMP: 54-byte header, then rows bottom-up as blue, green, red,
    // alpha; texel (c, r) of the lightmap is pixel c of stored row r.
    std::vector<uint8_t> bytes = ReadFileBytes(out.File("light6.bmp"));
    ASSERT_EQ(bytes.size(), 54u + LightSize * LightSize * 4);
    std::vector<uint8_t> expected = LightPattern(6, LightSize, LightSize);
    for (int r = 0; r < LightSize; ++r)
        for (int c = 0; c < LightSize; ++c) {
            const uint8_t* stored = &bytes[54 + (r * LightSize + c) * 4];
            const uint8_t* texel = &expected[(r * LightSize + c) * 4];
            EXPECT_EQ(stored[2], texel[0]) << "red of texel " << c << "," << r;
            EXPECT_EQ(stored[1], texel[1]) << "green of texel " << c << "," << r;
            EXPECT_EQ(stored[0], texel[2]) << "blue of texel " << c << "," << r;
        }
}

TEST_F(LightmapFiles, SaveThenLoadGivesTheSameLightmaps)
{
    // Lightmaps as a computation leaves them: the start image with light added.
    LoadRoom(Box, Folder.Path());
    for (int n = 0; n < 16; ++n)
        for (int c = 0; c < LightSize; ++c)
            for (int r = 0; r < LightSize; ++r)
                AddTexelColor(Box.Lightmaps[n], c, r, static_cast<uint8_t>(n * 16 + c), static_cast<uint8_t>(r * 40),
                              static_cast<uint8_t>(255 - n));
    std::vector<std::vector<uint8_t>> before;
    for (int n = 0; n < 16; ++n)
        before.push_back(PixelsOf(Box.Lightmaps[n]));

    ASSERT_EQ(SaveLightmaps(Box, Folder.Path()), 16);
    ResetScene();
    TLoadReport report = LoadLightmaps(Box, Textures, Folder.Path());
    EXPECT_EQ(report.Loaded, 16);
    EXPECT_TRUE(report.Refused.empty());
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(PixelsOf(Box.Lightmaps[n]), before[n]) << "lightmap " << n;
        EXPECT_EQ(TexturePixels(Textures.Lightmaps[n]), before[n]) << "texture of lightmap " << n;
    }
}

TEST_F(LightmapFiles, LoadBuildsTheRoomAndLightsEveryQuad)
{
    WriteAllLightFiles();
    Box.LampSide = -1;  // the files light the room whatever the lamp side
    TLoadReport report = LoadLightmaps(Box, Textures, Folder.Path());
    EXPECT_EQ(report.Loaded, 16);
    EXPECT_EQ(Box.LampSide, -1);
    for (int n = 0; n < 16; ++n) {
        ExpectHoldsItsFile(n);
        glBindTexture(GL_TEXTURE_2D, Textures.Lightmaps[n].Name);
        GLint wrapS = 0, wrapT = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
    }
    EXPECT_NE(Textures.Surfaces[3].Name, 0u);
    EXPECT_EQ(Box.Faces[0].Normal.y, 1.0f);  // the floor, facing into the room
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(LightmapFiles, LightFilesCanComeFromAFolderOfTheirOwn)
{
    // Light files in the scene folder too, of other patterns: only the
    // lights folder's are read, and the scene pictures only from the scene
    // folder, which the lights folder lacks.
    TempFolder lights;
    for (int n = 0; n < 16; ++n) {
        WriteLightFile(LightmapFileName(n, lights.Path()), n);
        WriteLightFile(LightmapFileName(n, Folder.Path()), 15 - n);
    }
    TLoadReport report = LoadLightmaps(Box, Textures, Folder.Path(), lights.Path());
    EXPECT_EQ(report.Loaded, 16);
    for (int n = 0; n < 16; ++n)
        ExpectHoldsItsFile(n);
    EXPECT_NE(Textures.Surfaces[2].Name, 0u);
}

TEST_F(LightmapFiles, MissingFileEndsTheLoadThere)
{
    WriteAllLightFiles();
    std::filesystem::remove(LightmapFileName(3, Folder.Path()));
    try {
        LoadLightmaps(Box, Textures, Folder.Path());
        FAIL() << "no error for the missing light3.bmp";
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "File not found");
        EXPECT_EQ(e.FileName, LightmapFileName(3, Folder.Path()));
    }
    for (int n = 0; n < 3; ++n)
        ExpectHoldsItsFile(n);
    // Lightmap 3 has given its pixels back but keeps the start texture.
    EXPECT_FALSE(Box.Lightmaps[3].Pixels);
    ExpectDrawnBlack(3);
    // The rest were never read: they hold the start image.
    for (int n = 4; n < 16; ++n) {
        EXPECT_EQ(PixelsOf(Box.Lightmaps[n]), Black(LightSize, LightSize)) << "lightmap " << n;
        ExpectDrawnBlack(n);
    }
}

TEST_F(LightmapFiles, RefusedFileLeavesItsQuadBlackAndGoesOn)
{
    WriteAllLightFiles();
    // A TGA picture under a BMP name: the BMP reader refuses it.
    std::string tga = Folder.File("five.tga");
    WriteLightFile(tga, 5);
    std::filesystem::rename(tga, LightmapFileName(5, Folder.Path()));

    TLoadReport report = LoadLightmaps(Box, Textures, Folder.Path());
    EXPECT_EQ(report.Loaded, 16 - 1);
    EXPECT_EQ(report.Refused, std::vector<int>{5});
    EXPECT_FALSE(Box.Lightmaps[5].Pixels);
    ExpectDrawnBlack(5);
    for (int n = 0; n < 16; ++n)
        if (n != 5)
            ExpectHoldsItsFile(n);
    // Nothing to write for the refused one.
    TempFolder out;
    EXPECT_EQ(SaveLightmaps(Box, out.Path()), 16 - 1);
    EXPECT_FALSE(std::filesystem::exists(out.File("light5.bmp")));
}

TEST_F(LightmapFiles, FileOfAnotherSizeIsTakenWithItsOwnSize)
{
    WriteAllLightFiles();
    // Powers of two, so the mipmap builder keeps the size as it is.
    WriteLightFile(LightmapFileName(7, Folder.Path()), 7, 2, 8);
    LoadLightmaps(Box, Textures, Folder.Path());
    EXPECT_EQ(ImageWidth(Box.Lightmaps[7]), 2);
    EXPECT_EQ(ImageHeight(Box.Lightmaps[7]), 8);
    EXPECT_EQ(PixelsOf(Box.Lightmaps[7]), LightPattern(7, 2, 8));
    int w = 0, h = 0;
    EXPECT_EQ(TexturePixels(Textures.Lightmaps[7], &w, &h), LightPattern(7, 2, 8));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 8);
    ExpectHoldsItsFile(6);
    ExpectHoldsItsFile(8);
}

TEST_F(LightmapFiles, MissingSceneFileReadsNoLightmapFile)
{
    WriteAllLightFiles();
    std::filesystem::remove(Folder.File("white.bmp"));
    try {
        LoadLightmaps(Box, Textures, Folder.Path());
        FAIL() << "no error for the missing white.bmp";
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "File not found");
        EXPECT_EQ(e.FileName, Folder.File("white.bmp"));
    }
    // The pictures are checked before the room is rebuilt: it keeps what it held.
    for (int n = 0; n < 16; ++n)
        EXPECT_FALSE(Box.Lightmaps[n].Pixels) << "lightmap " << n;
}

TEST_F(LightmapFiles, SaveReplacesOldFiles)
{
    WriteAllLightFiles();
    // Old files of another size and content stand where the save writes.
    TempFolder out;
    for (int n = 0; n < 16; ++n)
        WriteLightFile(LightmapFileName(n, out.Path()), 15 - n, 8, 2);
    LoadLightmaps(Box, Textures, Folder.Path());
    ASSERT_EQ(SaveLightmaps(Box, out.Path()), 16);
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(ReadFileBytes(LightmapFileName(n, out.Path())), ReadFileBytes(LightmapFileName(n, Folder.Path())))
            << "light" << n << ".bmp";
}

// The files of a lighting belong together: a save that fails at any of them
// leaves the whole old set, which loads as the lighting it was, and no
// temporary file.
struct SaveFaultCase {
    const char* Name;
    bool FolderAtLight5;  // a folder stands where light5.bmp would go
    int FirstFullFile;    // -1: the disk takes everything
    bool ShortWrite;
};

void PrintTo(const SaveFaultCase& test, std::ostream* out) { *out << test.Name; }

class LightmapSaveFault : public LightmapFiles, public ::testing::WithParamInterface<SaveFaultCase> {};

TEST_P(LightmapSaveFault, KeepsTheOldSet)
{
    WriteAllLightFiles();
    TempFolder out;
    for (int n = 0; n < 16; ++n)
        WriteLightFile(LightmapFileName(n, out.Path()), 15 - n, 8, 2);
    if (GetParam().FolderAtLight5) {
        std::filesystem::remove(LightmapFileName(5, out.Path()));
        std::filesystem::create_directory(LightmapFileName(5, out.Path()));
    }
    const auto bytesOf = [&](int n) {
        const std::string name = LightmapFileName(n, out.Path());
        return std::filesystem::is_directory(name) ? std::vector<uint8_t>{'d', 'i', 'r'} : ReadFileBytes(name);
    };
    std::vector<std::vector<uint8_t>> old;
    for (int n = 0; n < 16; ++n)
        old.push_back(bytesOf(n));
    LoadLightmaps(Box, Textures, Folder.Path());
    const TFileWriter writer = GetParam().FirstFullFile < 0
                                   ? SystemWriter()
                                   : FullDiskWriter(60, GetParam().ShortWrite, GetParam().FirstFullFile);
    try {
        SaveLightmaps(Box, out.Path(), writer);
        ADD_FAILURE() << "saved without an error";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.FileName, LightmapFileName(5, out.Path()));
    }
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(bytesOf(n), old[n]) << "light" << n << ".bmp";
    EXPECT_EQ(FilesIn(out.Path()).size(), 16u) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Faults, LightmapSaveFault,
                         ::testing::Values(SaveFaultCase{"AFolderWhereLight5Goes", true, -1, false},
                                           SaveFaultCase{"DiskFullAtLight5", false, 5, false},
                                           SaveFaultCase{"ShortWriteAtLight5", false, 5, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
