// PNG pictures written by PIL and ImageMagick (tests/pictures, made by
// make_pictures.py): every kind of PNG file reads as the one picture they
// show, bottom row first.
#include "image/png.h"

#include "image/image_file.h"
#include "platform/file.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

std::string Picture(const std::string& name) { return std::string(RADIOSITY_SOURCE_DIR) + "/tests/pictures/" + name; }

constexpr int Width = 6;
constexpr int Height = 4;

// make_pictures.py's rule, x across, y down from the top row.
std::array<uint8_t, 4> Colour(int x, int y)
{
    return {uint8_t(40 * x + 10), uint8_t(60 * y + 20), uint8_t(200 - 30 * x), uint8_t(255 - 40 * y)};
}

uint8_t Grey(int x, int y) { return uint8_t(10 * x + 40 * y + 5); }

// The record of a picture given pixel by pixel (x, y from the top): its
// bottom row first.
Bytes BottomRowFirst(const std::function<std::array<uint8_t, 4>(int x, int y)>& pixel)
{
    Bytes rgba;
    for (int row = 0; row < Height; ++row)
        for (int x = 0; x < Width; ++x) {
            const auto p = pixel(x, Height - 1 - row);
            rgba.insert(rgba.end(), p.begin(), p.end());
        }
    return rgba;
}

struct TPngCase {
    std::string File;
    int Bits;  // the file's bits a pixel
    std::function<std::array<uint8_t, 4>(int x, int y)> Pixel;
};

void PrintTo(const TPngCase& test, std::ostream* out) { *out << test.File; }

std::array<uint8_t, 4> Opaque(int x, int y)
{
    auto c = Colour(x, y);
    return {c[0], c[1], c[2], 255};
}

std::array<uint8_t, 4> OpaqueGrey(int x, int y) { return {Grey(x, y), Grey(x, y), Grey(x, y), 255}; }

class PngKinds : public testing::TestWithParam<TPngCase> {};

TEST_P(PngKinds, ReadAsThePictureBottomRowFirst)
{
    const TPngCase& test = GetParam();
    TTextureImage image;
    ASSERT_TRUE(LoadPNG(image, Picture(test.File)));
    EXPECT_EQ(image.Width, Width);
    EXPECT_EQ(image.Height, Height);
    EXPECT_EQ(image.BitsPerPixel, test.Bits);
    EXPECT_EQ(PixelBytesOf(image), BottomRowFirst(test.Pixel));
}

INSTANTIATE_TEST_SUITE_P(
    Files, PngKinds,
    testing::Values(TPngCase{"rgba8.png", 32, Colour}, TPngCase{"rgb8.png", 24, Opaque},
                    TPngCase{"rgba16.png", 64, Colour}, TPngCase{"rgba8_interlaced.png", 32, Colour},
                    TPngCase{"grey8.png", 8, OpaqueGrey}, TPngCase{"grey16.png", 16, OpaqueGrey},
                    TPngCase{"grey_alpha8.png", 16,
                             [](int x, int y) {
                                 return std::array<uint8_t, 4>{Grey(x, y), Grey(x, y), Grey(x, y), Colour(x, y)[3]};
                             }}),
    [](const testing::TestParamInfo<TPngCase>& info) { return info.param.File.substr(0, info.param.File.find('.')); });

// PIL's palette file makes its entry 0 transparent (tRNS): one pixel of
// the picture has it, and keeps its colour.
TEST(Png, PaletteWithTransparentEntry)
{
    TTextureImage image;
    ASSERT_TRUE(LoadPNG(image, Picture("palette8_trns.png")));
    EXPECT_EQ(image.BitsPerPixel, 8);
    Bytes rgba = PixelBytesOf(image);
    const Bytes expected = BottomRowFirst(Opaque);
    ASSERT_EQ(rgba.size(), expected.size());
    int transparent = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        EXPECT_EQ(Bytes(rgba.begin() + i, rgba.begin() + i + 3), Bytes(expected.begin() + i, expected.begin() + i + 3));
        EXPECT_TRUE(rgba[i + 3] == 0 || rgba[i + 3] == 255);
        transparent += rgba[i + 3] == 0;
    }
    EXPECT_EQ(transparent, 1);
}

// Damaged files are refused without pixels: cut short, not a PNG at all,
// a chunk longer than the file.
TEST(Png, DamagedFilesAreRefused)
{
    Bytes whole = ReadFileBytes(Picture("rgb8.png"));
    Bytes longChunk = whole;
    longChunk[8 + 13 + 12 + 0] = 0x7F;  // the IDAT length after IHDR's chunk
    const std::pair<std::string, Bytes> cases[] = {
        {"cut short", ReadFileBytes(Picture("cut_short.png"))},
        {"a JPEG file", ReadFileBytes(Picture("baseline.jpg"))},
        {"signature only", Bytes(whole.begin(), whole.begin() + 8)},
        {"empty", {}},
        {"a chunk longer than the file", longChunk},
    };
    for (const auto& [what, bytes] : cases) {
        TTextureImage image = ImageWithPixels(1, 1, {1, 2, 3, 4});
        TImageSource source = MemorySource(bytes.data(), bytes.size(), "bad.png");
        EXPECT_FALSE(DecodePNG(image, source)) << what;
        EXPECT_EQ(image.Pixels, nullptr) << what;
    }
}

// The same file read from memory and from disk gives the same record.
TEST(Png, MemoryAndFileAgree)
{
    Bytes bytes = ReadFileBytes(Picture("rgba8_interlaced.png"));
    TTextureImage fromMemory, fromFile;
    ASSERT_TRUE(LoadImageBytes(fromMemory, bytes.data(), bytes.size(), "embedded"));
    ASSERT_TRUE(LoadImageFile(fromFile, Picture("rgba8_interlaced.png")));
    EXPECT_EQ(PixelBytesOf(fromMemory), PixelBytesOf(fromFile));
}

}  // namespace
