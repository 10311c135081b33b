#include "image/bmp.h"

#include "platform/atomic_file.h"
#include "platform/file.h"
#include "tests/support/file_writers.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_builder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t Pad = 0xEE;  // padding bytes, which must never reach a pixel

// Expected pixels: red, green, blue per pixel; alpha is always 255 from a BMP.
Bytes Rgb(std::initializer_list<std::array<uint8_t, 3>> pixels)
{
    Bytes rgba;
    for (const auto& p : pixels)
        rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
    return rgba;
}

std::vector<std::array<uint8_t, 4>> TableOf(int entries)
{
    // Entry i: blue 10i+1, green 10i+2, red 10i+3.
    std::vector<std::array<uint8_t, 4>> table;
    for (int i = 0; i < entries; ++i)
        table.push_back({uint8_t(10 * i + 1), uint8_t(10 * i + 2), uint8_t(10 * i + 3), 0});
    return table;
}

std::array<uint8_t, 3> EntryColor(int i)
{
    return {uint8_t(10 * i + 3), uint8_t(10 * i + 2), uint8_t(10 * i + 1)};
}

struct TDecodeCase {
    std::string Name;
    TBmpBytes File;
    bool Result;
    Bytes Pixels;  // expected RGBA when the result is true
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TDecodeCase& test, std::ostream* out)
{
    *out << test.Name;
}

std::string CaseName(const testing::TestParamInfo<TDecodeCase>& info)
{
    return info.param.Name;
}

TBmpBytes Rgb24File(int32_t width, int32_t height, Bytes data)
{
    TBmpBytes file;
    file.Width = width;
    file.Height = height;
    file.Bits = 24;
    file.PixelData = std::move(data);
    return file;
}

// 3 x 2 at 24 bits: stride 12, three bytes of padding after each row.
const Bytes Rgb24Rows3x2 = {1, 2, 3, 4, 5, 6, 7, 8, 9, Pad, Pad, Pad,
                            10, 11, 12, 13, 14, 15, 16, 17, 18, Pad, Pad, Pad};
const Bytes Rgb24Pixels3x2 = Rgb({{3, 2, 1}, {6, 5, 4}, {9, 8, 7}, {12, 11, 10}, {15, 14, 13}, {18, 17, 16}});

std::vector<TDecodeCase> DecodeCases()
{
    std::vector<TDecodeCase> cases;

    cases.push_back({"Rgb24ThreeWideSkipsThreePaddingBytes", Rgb24File(3, 2, Rgb24Rows3x2), true,
                     Rgb24Pixels3x2});
    {
        Bytes data;
        for (int i = 1; i <= 15; ++i)
            data.push_back(uint8_t(i));
        data.push_back(Pad);
        for (int i = 16; i <= 30; ++i)
            data.push_back(uint8_t(i));
        data.push_back(Pad);
        Bytes pixels;
        for (int k = 0; k < 10; ++k)
            pixels.insert(pixels.end(), {uint8_t(3 * k + 3), uint8_t(3 * k + 2), uint8_t(3 * k + 1), 255});
        cases.push_back({"Rgb24FiveWideSkipsOnePaddingByte", Rgb24File(5, 2, data), true, pixels});
    }
    {
        // Rows stay in file order: the first row in the file is row 0, for a
        // bottom-up file and for a top-down one alike.
        Bytes data = {1, 2, 3, Pad, 4, 5, 6, Pad};
        cases.push_back({"Rgb24BottomUpKeepsFileOrder", Rgb24File(1, 2, data), true, Rgb({{3, 2, 1}, {6, 5, 4}})});
        cases.push_back({"Rgb24TopDownKeepsFileOrder", Rgb24File(1, -2, data), true, Rgb({{3, 2, 1}, {6, 5, 4}})});
    }
    {
        TBmpBytes file = Rgb24File(3, 2, Rgb24Rows3x2);
        file.SizeImage = 0;
        cases.push_back({"SizeImageZeroMeansStrideTimesHeight", file, true, Rgb24Pixels3x2});
        file.SizeImage = 4;
        cases.push_back({"SizeImageTooSmallStillReadsEveryRow", file, true, Rgb24Pixels3x2});
    }
    {
        TBmpBytes file = Rgb24File(3, 2, Bytes(Rgb24Rows3x2.begin(), Rgb24Rows3x2.end() - 4));
        file.SizeImage = 24;
        cases.push_back({"PixelDataShorterThanSizeImage", file, false, {}});
        file.SizeImage = 0;
        cases.push_back({"PixelDataShorterThanRows", file, false, {}});
    }
    {
        // 5 wide at 4 bits: stride 4; the fifth pixel is the high half of the
        // third byte, whose low half (15) belongs to no pixel.
        TBmpBytes file;
        file.Width = 5;
        file.Height = 2;
        file.Bits = 4;
        file.ColorsUsed = 6;
        file.Palette = TableOf(6);
        file.PixelData = {0x01, 0x23, 0x4F, Pad, 0x54, 0x32, 0x1F, Pad};
        cases.push_back({"Pal4OddWidth", file, true,
                         Rgb({EntryColor(0), EntryColor(1), EntryColor(2), EntryColor(3), EntryColor(4),
                              EntryColor(5), EntryColor(4), EntryColor(3), EntryColor(2), EntryColor(1)})});
    }
    {
        // biClrUsed 0: the full 16 entries of a 4-bit table are read.
        TBmpBytes file;
        file.Width = 2;
        file.Height = 1;
        file.Bits = 4;
        file.Palette = TableOf(16);
        file.PixelData = {0xF0, Pad, Pad, Pad};
        cases.push_back({"Pal4ColorsUsedZeroReadsWholeTable", file, true, Rgb({EntryColor(15), EntryColor(0)})});
    }
    {
        TBmpBytes file;
        file.Width = 2;
        file.Height = 1;
        file.Bits = 8;
        file.ColorsUsed = 2;
        file.Palette = {{10, 20, 30, 0}, {40, 50, 60, 0}};
        file.PixelData = {0, 1, Pad, Pad};
        cases.push_back({"Pal8EntryIsBlueGreenRed", file, true, Rgb({{30, 20, 10}, {60, 50, 40}})});

        // An index the table does not give is black, not a stale colour.
        file.PixelData = {1, 7, Pad, Pad};
        cases.push_back({"Pal8IndexBeyondTableIsBlack", file, true, Rgb({{60, 50, 40}, {0, 0, 0}})});

        // The version 5 header is 124 bytes; the table follows it.
        file.InfoSize = 124;
        file.PixelData = {1, 0, Pad, Pad};
        cases.push_back({"Pal8TableAfterVersion5Header", file, true, Rgb({{60, 50, 40}, {30, 20, 10}})});
        file.InfoSize = 108;
        cases.push_back({"Pal8TableAfterVersion4Header", file, true, Rgb({{60, 50, 40}, {30, 20, 10}})});

        // A table announced longer than the file holds.
        file.InfoSize = 40;
        file.ColorsUsed = 4;
        file.PixelData = {};
        cases.push_back({"Pal8ColourTableShort", file, false, {}});
    }
    {
        // 300 entries: the first 256 are kept, the rest skipped.
        TBmpBytes file;
        file.Width = 2;
        file.Height = 1;
        file.Bits = 8;
        file.ColorsUsed = 300;
        for (int i = 0; i < 300; ++i)
            file.Palette.push_back({uint8_t(i), uint8_t(i / 2), uint8_t(255 - i % 256), 0});
        file.PixelData = {255, 3, Pad, Pad};
        cases.push_back({"Pal8OversizedTableKeeps256", file, true, Rgb({{0, 127, 255}, {252, 1, 3}})});
    }
    {
        TBmpBytes file;
        file.Width = 2;
        file.Height = 1;
        file.Bits = 16;
        file.Compression = 3;
        file.Masks = {0xF800, 0x07E0, 0x001F};
        // All bits set is white; the top bit alone is a 5-bit red of 16,
        // widened to 132.
        file.PixelData = {0xFF, 0xFF, 0x00, 0x80};
        cases.push_back({"Rgb16Bitfields565", file, true, Rgb({{255, 255, 255}, {132, 0, 0}})});

        file.InfoSize = 108;  // masks inside the version 4 header, still at 54
        file.PixelData = {0x00, 0xF8, 0xE0, 0x07};
        cases.push_back({"Rgb16Bitfields565InVersion4Header", file, true, Rgb({{255, 0, 0}, {0, 255, 0}})});

        // Blue in the top bits: each channel is shifted down to its lowest bit.
        file.InfoSize = 40;
        file.Masks = {0x001F, 0x07E0, 0xF800};
        file.PixelData = {0x00, 0xF8, 0x1F, 0x00};
        cases.push_back({"Rgb16BlueInHighBits", file, true, Rgb({{0, 0, 255}, {255, 0, 0}})});

        file.Masks = {0xF800, 0, 0x001F};
        file.PixelData = {0xFF, 0xFF, 0xFF, 0xFF};
        cases.push_back({"Rgb16ZeroMaskGivesZero", file, true, Rgb({{255, 0, 255}, {255, 0, 255}})});

        // Three zero masks place no channel anywhere: the pixels are read as
        // those of a file without masks, five bits each, blue lowest.
        file.Masks = {0, 0, 0};
        file.PixelData = {0x10, 0x7C, 0xE0, 0x03};
        cases.push_back({"Rgb16BitfieldsAllMasksZeroReadAs555", file, true, Rgb({{255, 0, 132}, {0, 255, 0}})});
    }
    {
        // Compression 0 at 16 bits: five bits each, blue lowest. 3 wide:
        // two bytes of padding per row.
        TBmpBytes file;
        file.Width = 3;
        file.Height = 2;
        file.Bits = 16;
        file.PixelData = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, Pad, Pad,
                          0x10, 0x42, 0x00, 0x00, 0xFF, 0x7F, Pad, Pad};
        cases.push_back({"Rgb16Default555", file, true,
                         Rgb({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {132, 132, 132}, {0, 0, 0}, {255, 255, 255}})});
    }
    {
        TBmpBytes file;
        file.Width = 2;
        file.Height = 1;
        file.Bits = 32;
        file.PixelData = {1, 2, 3, 4, 5, 6, 7, 8};
        cases.push_back({"Rgb32FourthByteDropped", file, true, Rgb({{3, 2, 1}, {7, 6, 5}})});

        // Bit fields in the usual layout: blue, green, red, x as above.
        file.Compression = 3;
        file.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
        cases.push_back({"Rgb32BitfieldsUsualMasks", file, true, Rgb({{3, 2, 1}, {7, 6, 5}})});

        // Other masks are applied: red in the top byte, a green of 8 bits
        // starting at bit 4, blue in the third byte.
        file.Masks = {0xFF000000, 0x00000FF0, 0x00FF0000};
        cases.push_back({"Rgb32BitfieldsOtherMasks", file, true, Rgb({{4, 32, 3}, {8, 96, 7}})});
        file.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
        cases.push_back({"Rgb32BitfieldsRedGreenBlue", file, true, Rgb({{1, 2, 3}, {5, 6, 7}})});

        // Three zero masks place no channel anywhere: the pixels are read as
        // those of a file without masks. A single nonzero mask still counts.
        file.Masks = {0, 0, 0};
        cases.push_back({"Rgb32BitfieldsAllMasksZeroReadAsBlueGreenRed", file, true, Rgb({{3, 2, 1}, {7, 6, 5}})});
        file.Masks = {0, 0, 0x0000FF00};
        cases.push_back({"Rgb32BitfieldsOnlyBlueMask", file, true, Rgb({{0, 0, 2}, {0, 0, 6}})});

        // 32-bit rows are Width * 4 bytes with no padding, so biSizeImage
        // adds nothing and a wrong one must not lose the picture: too large
        // for the record's 32-bit count, or beyond the end of the file.
        file.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
        file.SizeImage = 0x80000000u;
        cases.push_back({"Rgb32BitfieldsSizeImage2To31Ignored", file, true, Rgb({{3, 2, 1}, {7, 6, 5}})});
        file.Compression = 0;
        file.Masks = {};
        cases.push_back({"Rgb32SizeImage2To31Ignored", file, true, Rgb({{3, 2, 1}, {7, 6, 5}})});
        file.SizeImage = 0xFFFFFFFFu;
        cases.push_back({"Rgb32SizeImageAllOnesIgnored", file, true, Rgb({{3, 2, 1}, {7, 6, 5}})});
        file.SizeImage = 1000;
        cases.push_back({"Rgb32SizeImageBeyondFileIgnored", file, true, Rgb({{3, 2, 1}, {7, 6, 5}})});
        file.SizeImage.reset();

        file.Compression = 0;
        file.Masks = {};
        file.PixelData = {1, 2, 3, 4, 5, 6, 7};
        cases.push_back({"Rgb32PixelDataShort", file, false, {}});
        file.SizeImage = 0x80000000u;
        cases.push_back({"Rgb32PixelDataShortWithHugeSizeImage", file, false, {}});
    }
    {
        TBmpBytes file = Rgb24File(0, 2, {});
        cases.push_back({"WidthZero", file, false, {}});
        file = Rgb24File(2, 0, {});
        cases.push_back({"HeightZero", file, false, {}});
        file = Rgb24File(-1, 2, {1, 2, 3, Pad, 4, 5, 6, Pad});
        cases.push_back({"NegativeWidth", file, false, {}});
        file = Rgb24File(1, INT32_MIN, {1, 2, 3, Pad});
        cases.push_back({"MostNegativeHeight", file, false, {}});
        // A 60000 x 60000 claim in a file of a few bytes is refused at once,
        // without trying to take the memory.
        file = Rgb24File(60000, 60000, {1, 2, 3, Pad});
        cases.push_back({"SizeBeyond32BitCount", file, false, {}});
        file = Rgb24File(INT32_MAX, INT32_MAX, {1, 2, 3, Pad});
        cases.push_back({"SidesNear2To31", file, false, {}});
        file = Rgb24File(20000, 20000, {1, 2, 3, Pad});
        cases.push_back({"SizeBeyondFileBytes", file, false, {}});
        file = Rgb24File(3, 2, Rgb24Rows3x2);
        file.Bits = 32;
        file.Width = 20000;
        file.Height = 20000;
        cases.push_back({"Rgb32SizeBeyondFileBytes", file, false, {}});
    }
    {
        TBmpBytes file = Rgb24File(3, 2, Rgb24Rows3x2);
        file.Compression = 1;
        cases.push_back({"RunLengthRefused", file, false, {}});
        file.Compression = 0;
        file.InfoSize = 12;
        cases.push_back({"OldHeaderRefused", file, false, {}});
        file.InfoSize = 40;
        file.Signature = 0x4142;
        cases.push_back({"WrongSignature", file, false, {}});
        file.Signature = 0x4D42;
        file.Bits = 2;
        file.Palette = TableOf(4);
        cases.push_back({"TwoBitRefused", file, false, {}});
    }
    return cases;
}

class BmpDecode : public testing::TestWithParam<TDecodeCase> {};

TEST_P(BmpDecode, FromFile)
{
    const TDecodeCase& test = GetParam();
    TempFolder folder;
    std::string name = folder.File("case.bmp");
    WriteFileBytes(name, BuildBmp(test.File));

    TTextureImage image;
    std::memset(image.Palette, 0x77, sizeof image.Palette);  // stale colours must not show
    ASSERT_EQ(LoadBMP(image, name), test.Result);
    EXPECT_EQ(PixelBytesOf(image), test.Pixels);
    if (test.Result) {
        EXPECT_EQ(image.Width, test.File.Width);
        EXPECT_EQ(image.Height, std::abs(test.File.Height));
        EXPECT_EQ(image.BitsPerPixel, test.File.Bits);
        // At 32 bits exactly the pixels' bytes are read, whatever biSizeImage says.
        if (test.File.Bits == 32) {
            EXPECT_EQ(image.ImageSize, test.File.Width * std::abs(test.File.Height) * 4);
        }
    } else {
        EXPECT_EQ(image.Pixels, nullptr);
    }
}

TEST_P(BmpDecode, FromMemoryAsFromFile)
{
    // The fuzzers feed bytes from memory; they must see what a file gives.
    const TDecodeCase& test = GetParam();
    Bytes bytes = BuildBmp(test.File);
    TTextureImage image;
    std::memset(image.Palette, 0x77, sizeof image.Palette);
    TImageSource source = MemorySource(bytes.data(), bytes.size(), "memory");
    ASSERT_EQ(DecodeBMP(image, source), test.Result);
    EXPECT_EQ(PixelBytesOf(image), test.Pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, BmpDecode, testing::ValuesIn(DecodeCases()), CaseName);

TEST(Bmp, OneBitFileIsRefusedAfterItsColourTable)
{
    TBmpBytes file;
    file.Width = 8;
    file.Height = 1;
    file.Bits = 1;
    file.ColorsUsed = 2;
    file.Palette = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    file.PixelData = {0xA5, 0, 0, 0};
    TempFolder folder;
    WriteFileBytes(folder.File("a.bmp"), BuildBmp(file));

    TTextureImage image;
    EXPECT_FALSE(LoadBMP(image, folder.File("a.bmp")));
    EXPECT_EQ(image.Pixels, nullptr);
    // What was read stays: the header's fields and the table.
    EXPECT_EQ(image.Width, 8);
    EXPECT_EQ(image.Height, 1);
    EXPECT_EQ(image.BitsPerPixel, 1);
    EXPECT_EQ(Bytes(image.Palette[1], image.Palette[1] + 4), Bytes({4, 5, 6, 0}));
}

TEST(Bmp, BitfieldMasksAreKeptInPalette)
{
    TBmpBytes file;
    file.Width = 1;
    file.Height = 1;
    file.Bits = 16;
    file.Compression = 3;
    file.Masks = {0xF800, 0x07E0, 0x001F};
    file.PixelData = {0, 0, Pad, Pad};
    TempFolder folder;
    WriteFileBytes(folder.File("a.bmp"), BuildBmp(file));
    TTextureImage image;
    ASSERT_TRUE(LoadBMP(image, folder.File("a.bmp")));
    EXPECT_EQ(GetLE32(image.Palette[0]), 0xF800u);
    EXPECT_EQ(GetLE32(image.Palette[1]), 0x07E0u);
    EXPECT_EQ(GetLE32(image.Palette[2]), 0x001Fu);
}

struct TChannelCase {
    uint32_t Value;
    int Bits;
    uint32_t Expanded;
};

void PrintTo(const TChannelCase& test, std::ostream* out)
{
    *out << test.Value << " in " << test.Bits << " bits";
}

std::string ChannelCaseName(const testing::TestParamInfo<TChannelCase>& info)
{
    return "Value" + std::to_string(info.param.Value) + "In" + std::to_string(info.param.Bits) + "Bits";
}

class BmpExpandChannel : public testing::TestWithParam<TChannelCase> {};

TEST_P(BmpExpandChannel, WidensToEightBits)
{
    EXPECT_EQ(ExpandChannel(GetParam().Value, GetParam().Bits), GetParam().Expanded);
}

// The largest value of each width becomes 255, the middle ones spread evenly.
INSTANTIATE_TEST_SUITE_P(Widths, BmpExpandChannel,
                         testing::Values(TChannelCase{1, 1, 255}, TChannelCase{0, 1, 0},
                                         TChannelCase{1, 2, 85}, TChannelCase{3, 2, 255},
                                         TChannelCase{4, 3, 146}, TChannelCase{7, 3, 255},
                                         TChannelCase{8, 4, 136}, TChannelCase{16, 5, 132},
                                         TChannelCase{31, 5, 255}, TChannelCase{63, 6, 255},
                                         TChannelCase{32, 6, 130}, TChannelCase{127, 7, 255},
                                         TChannelCase{200, 8, 200}, TChannelCase{0, 0, 0}),
                         ChannelCaseName);

struct TErrorCase {
    std::string Name;
    Bytes File;
    std::string Message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TErrorCase& test, std::ostream* out)
{
    *out << test.Name;
}

std::vector<TErrorCase> ErrorCases()
{
    Bytes valid = BuildBmp(Rgb24File(3, 2, Rgb24Rows3x2));
    TBmpBytes masked;
    masked.Width = 1;
    masked.Height = 1;
    masked.Bits = 16;
    masked.Compression = 3;
    masked.Masks = {0xF800, 0x07E0, 0x001F};
    Bytes bitfields = BuildBmp(masked);
    masked.Bits = 32;
    Bytes bitfields32 = BuildBmp(masked);
    return {
        {"Empty", {}, "Read beyond end of file"},
        {"FileHeaderCut", Bytes(valid.begin(), valid.begin() + 10), "Read beyond end of file"},
        {"InfoHeaderCut", Bytes(valid.begin(), valid.begin() + 30), "Read beyond end of file"},
        {"MasksCut", Bytes(bitfields.begin(), bitfields.begin() + 60), "Read beyond end of file"},
        {"Rgb32MasksCut", Bytes(bitfields32.begin(), bitfields32.begin() + 58), "Read beyond end of file"},
    };
}

class BmpError : public testing::TestWithParam<TErrorCase> {};

TEST_P(BmpError, RaisesFileLayerError)
{
    TempFolder folder;
    std::string name = folder.File("short.bmp");
    WriteFileBytes(name, GetParam().File);
    TTextureImage image;
    try {
        LoadBMP(image, name);
        FAIL() << "no error raised";
    } catch (const EInOutError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().Message);
        EXPECT_EQ(error.FileName, name);
    }
    EXPECT_EQ(image.Pixels, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, BmpError, testing::ValuesIn(ErrorCases()),
                         [](const testing::TestParamInfo<TErrorCase>& info) { return info.param.Name; });

TEST(Bmp, WrongSignatureAfterFullHeaderIsFalseNotError)
{
    TempFolder folder;
    WriteFileBytes(folder.File("a.bmp"), Bytes(14, 'x'));
    TTextureImage image;
    EXPECT_FALSE(LoadBMP(image, folder.File("a.bmp")));
}

TEST(Bmp, MissingFileIsNotFound)
{
    TempFolder folder;
    TTextureImage image;
    image.Width = 7;
    try {
        LoadBMP(image, folder.File("none.bmp"));
        FAIL() << "no error raised";
    } catch (const EInOutError& error) {
        EXPECT_STREQ(error.what(), "File not found");
    }
    EXPECT_EQ(image.Width, 7);  // the record is not changed
}

// Writing

TEST(BmpSave, WritesHeadersAndBlueGreenRedAlphaBytes)
{
    // 2 x 3, so that width and height cannot be swapped unnoticed.
    Bytes rgba = TestPicture(2, 3, true);
    TTextureImage image = ImageWithPixels(2, 3, rgba);
    TempFolder folder;
    std::string name = folder.File("out.bmp");
    ASSERT_TRUE(SaveBMP(image, name));

    Bytes file = ReadFileBytes(name);
    ASSERT_EQ(file.size(), 54u + 2 * 3 * 4);
    Bytes header = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                    40, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0,
                    24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 54), header);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(file[54 + 4 * i + 0], rgba[4 * i + 2]) << "blue of pixel " << i;
        EXPECT_EQ(file[54 + 4 * i + 1], rgba[4 * i + 1]) << "green of pixel " << i;
        EXPECT_EQ(file[54 + 4 * i + 2], rgba[4 * i + 0]) << "red of pixel " << i;
        EXPECT_EQ(file[54 + 4 * i + 3], rgba[4 * i + 3]) << "alpha of pixel " << i;
    }
    EXPECT_EQ(PixelBytesOf(image), rgba);  // back in RGBA order
}

TEST(BmpSave, RoundTripKeepsColoursWithOpaqueAlpha)
{
    Bytes rgba = TestPicture(5, 3, true);
    TTextureImage image = ImageWithPixels(5, 3, rgba);
    TempFolder folder;
    ASSERT_TRUE(SaveBMP(image, folder.File("a.bmp")));
    TTextureImage back;
    ASSERT_TRUE(LoadBMP(back, folder.File("a.bmp")));
    EXPECT_EQ(back.Width, 5);
    EXPECT_EQ(back.Height, 3);
    EXPECT_EQ(back.BitsPerPixel, 32);
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    EXPECT_EQ(PixelBytesOf(back), rgba);
}

TEST(BmpSave, WithoutPixelsTouchesNoFile)
{
    TempFolder folder;
    std::string name = folder.File("keep.bmp");
    WriteFileBytes(name, {1, 2, 3});
    TTextureImage image;
    image.Width = 2;
    image.Height = 2;
    EXPECT_FALSE(SaveBMP(image, name));
    EXPECT_EQ(ReadFileBytes(name), Bytes({1, 2, 3}));
    EXPECT_FALSE(SaveBMP(image, folder.File("new.bmp")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("new.bmp")));
}

TEST(BmpSave, ReadOnlyTargetIsAccessDeniedAndKept)
{
    TempFolder folder;
    std::string name = folder.File("locked.bmp");
    WriteFileBytes(name, {9, 9, 9});
    ::chmod(name.c_str(), 0444);
    ::chmod(folder.Path().c_str(), 0777);  // the folder itself is writable
    Bytes rgba = TestPicture(2, 2, false);

    std::string outcome = AsUnprivileged([&] {
        TTextureImage image = ImageWithPixels(2, 2, rgba);
        try {
            SaveBMP(image, name);
            return std::string("saved");
        } catch (const EInOutError& error) {
            return std::string(error.what());
        }
    });
    EXPECT_EQ(outcome, "File access denied");
    EXPECT_EQ(ReadFileBytes(name), Bytes({9, 9, 9}));
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"locked.bmp"});
}

TEST(BmpSave, FolderThatTakesNoFileIsAccessDenied)
{
    TempFolder folder;
    ::chmod(folder.Path().c_str(), 0555);
    std::string outcome = AsUnprivileged([&] {
        TTextureImage image = ImageWithPixels(1, 1, {1, 2, 3, 4});
        try {
            SaveBMP(image, folder.File("new.bmp"));
            return std::string("saved");
        } catch (const EInOutError& error) {
            return std::string(error.what());
        }
    });
    EXPECT_EQ(outcome, "File access denied");
    ::chmod(folder.Path().c_str(), 0700);
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

// A disk that fills up at some byte of the file: in the headers, at their
// end, in the pixels; with an error (as a real full disk gives) and with a
// quietly short write.
struct TFaultCase {
    int64_t FailAfter;
    bool ShortWrite;
};

void PrintTo(const TFaultCase& test, std::ostream* out)
{
    *out << (test.ShortWrite ? "short write at " : "error at ") << test.FailAfter;
}

class BmpSaveFault : public testing::TestWithParam<TFaultCase> {};

TEST_P(BmpSaveFault, LeavesOldFileIntactAndNoTemporary)
{
    TempFolder folder;
    std::string name = folder.File("light3.bmp");
    Bytes old = {'o', 'l', 'd'};
    WriteFileBytes(name, old);
    Bytes rgba = TestPicture(4, 3, true);
    TTextureImage image = ImageWithPixels(4, 3, rgba);

    const TFileWriter disk = FullDiskWriter(GetParam().FailAfter, GetParam().ShortWrite);
    if (GetParam().ShortWrite) {
        EXPECT_FALSE(SaveBMP(image, name, disk));
    } else {
        try {
            SaveBMP(image, name, disk);
            ADD_FAILURE() << "no error raised";
        } catch (const EInOutError& error) {
            EXPECT_STREQ(error.what(), "I/O error 28 (No space left on device)");
            EXPECT_EQ(error.FileName, name);
        }
    }

    EXPECT_EQ(ReadFileBytes(name), old);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"light3.bmp"});
    EXPECT_EQ(PixelBytesOf(image), rgba);
}

INSTANTIATE_TEST_SUITE_P(
    DiskFull, BmpSaveFault,
    testing::Values(TFaultCase{0, false}, TFaultCase{10, false}, TFaultCase{14, false},
                    TFaultCase{54, false}, TFaultCase{60, false}, TFaultCase{0, true},
                    TFaultCase{20, true}, TFaultCase{54, true}, TFaultCase{99, true}),
    [](const testing::TestParamInfo<TFaultCase>& info) {
        return (info.param.ShortWrite ? "ShortAt" : "ErrorAt") + std::to_string(info.param.FailAfter);
    });

}  // namespace
