/*
 * Tests the TGA reader and writer. Each decode case is a set of header fields plus pixel bytes,
 * which BuildTga turns into a file. The file is read from a temporary folder with LoadTGA and from
 * memory with DecodeTGA, and both reads must agree on the result and the RGBA pixels. Refused
 * pictures come back as false, while a short header, a missing file or a read-only target raise
 * EInOutError with a fixed message. The save tests check the 18-byte header, the
 * blue-green-red-alpha order, a round trip, and that a refused or failing save leaves the old file
 * and the folder as they were.
 */
#include "image/tga.h"

#include "platform/atomic_file.h"
#include "platform/file.h"
#include "tests/support/file_writers.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_builder.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Result is what LoadTGA and DecodeTGA must return. Pixels holds the expected RGBA bytes and stays
// empty for a refused case or a picture with no pixels.
struct TDecodeCase {
    std::string Name;
    TTgaBytes File;
    bool Result;
    Bytes Pixels;  // expected RGBA
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TDecodeCase& test, std::ostream* out)
{
    *out << test.Name;
}

// Sets only the size, the depth and the pixel bytes; every other header field keeps the value
// TTgaBytes gives it.
TTgaBytes TgaFile(uint16_t width, uint16_t height, uint8_t bits, Bytes data)
{
    TTgaBytes file;
    file.Width = width;
    file.Height = height;
    file.Bits = bits;
    file.PixelData = std::move(data);
    return file;
}

std::vector<TDecodeCase> DecodeCases()
{
    std::vector<TDecodeCase> cases;
    // At 24 bits each file triple is blue, green, red, and alpha is filled with 255. So the bytes
    // 1, 2, 3 become 3, 2, 1, 255.
    cases.push_back({"Rgb24BlueGreenRed", TgaFile(2, 1, 24, {1, 2, 3, 4, 5, 6}), true,
                     {3, 2, 1, 255, 6, 5, 4, 255}});
    // At 32 bits the fourth byte is the alpha and is kept as it is, zero included. So 10, 20, 30,
    // 40 becomes 30, 20, 10, 40.
    cases.push_back({"Rgba32KeepsAlpha", TgaFile(2, 1, 32, {10, 20, 30, 40, 50, 60, 70, 0}), true,
                     {30, 20, 10, 40, 70, 60, 50, 0}});
    {
        // No row padding at 24 bits: 3 x 2 is 18 bytes; rows in file order.
        Bytes data;
        Bytes pixels;
        for (int i = 0; i < 6; ++i) {
            // Pixel i holds 3i+1, 3i+2 and 3i+3 in the file, and the expected RGBA is the same
            // three bytes reversed, followed by 255.
            data.insert(data.end(), {uint8_t(3 * i + 1), uint8_t(3 * i + 2), uint8_t(3 * i + 3)});
            pixels.insert(pixels.end(), {uint8_t(3 * i + 3), uint8_t(3 * i + 2), uint8_t(3 * i + 1), 255});
        }
        TTgaBytes file = TgaFile(3, 2, 24, data);
        cases.push_back({"Rgb24RowsWithoutPadding", file, true, pixels});
        // The origin bits of the descriptor are not looked at.
        file.Descriptor = 0x20;
        cases.push_back({"TopLeftOriginKeepsFileOrder", file, true, pixels});
        // The pixels are taken from offset 18 whatever the ID length says.
        file.Descriptor = 0;
        file.IdLength = 5;
        cases.push_back({"IdLengthIgnored", file, true, pixels});
        file.IdLength = 0;
        // Drops one byte, leaving 17 of the 18 needed, so the picture is refused.
        file.PixelData.pop_back();
        cases.push_back({"Rgb24PixelDataShort", file, false, {}});
    }
    // A 2 x 1 picture at 32 bits needs 8 bytes, and only 7 are given.
    cases.push_back({"Rgba32PixelDataShort", TgaFile(2, 1, 32, {1, 2, 3, 4, 5, 6, 7}), false, {}});
    {
        TTgaBytes file = TgaFile(2, 1, 24, {1, 2, 3, 4, 5, 6});
        // Type 10 marks run-length data in the TGA format, which the reader refuses.
        file.ImageType = 10;
        cases.push_back({"RunLengthRefused", file, false, {}});
        file.ImageType = 1;
        file.ColorMapType = 1;
        cases.push_back({"ColourMappedRefused", file, false, {}});
        // Plain true colour with the colour-map flag set is refused as well, so the flag alone is
        // enough to refuse a file.
        file.ImageType = 2;
        cases.push_back({"ColourMapOnTrueColourRefused", file, false, {}});
        file.ColorMapType = 0;
        file.ImageType = 3;
        cases.push_back({"GreyscaleRefused", file, false, {}});
        file.ImageType = 2;
        // With the image type back at 2, only the depth is wrong, showing that 24 and 32 bits are
        // the only depths read.
        file.Bits = 16;
        cases.push_back({"SixteenBitsRefused", file, false, {}});
        file.Bits = 8;
        cases.push_back({"EightBitsRefused", file, false, {}});
    }
    // No pixels, yet a picture the reader takes.
    cases.push_back({"WidthZero", TgaFile(0, 4, 24, {}), true, {}});
    // A zero height at 32 bits succeeds in the same way, with no pixels.
    cases.push_back({"HeightZero", TgaFile(4, 0, 32, {}), true, {}});
    // The largest sizes the header holds, in a file of a few bytes: refused
    // without taking the memory.
    cases.push_back({"LargestSize", TgaFile(65535, 65535, 32, {1, 2, 3, 4}), false, {}});
    // This picture needs 20000 * 20000 * 3 = 1.2 billion bytes, yet the file holds 3, so the size
    // check must come before any allocation.
    cases.push_back({"SizeBeyondFileBytes", TgaFile(20000, 20000, 24, {1, 2, 3}), false, {}});
    return cases;
}

class TgaDecode : public testing::TestWithParam<TDecodeCase> {};

TEST_P(TgaDecode, FromFile)
{
    const TDecodeCase& test = GetParam();
    TempFolder folder;
    std::string name = folder.File("case.tga");
    WriteFileBytes(name, BuildTga(test.File));
    TTextureImage image;
    // ASSERT stops the test on a wrong result, so the field checks below only run when the verdict
    // matches.
    ASSERT_EQ(LoadTGA(image, name), test.Result);
    EXPECT_EQ(PixelBytesOf(image), test.Pixels);
    if (test.Result) {
        EXPECT_EQ(image.Width, test.File.Width);
        EXPECT_EQ(image.Height, test.File.Height);
        EXPECT_EQ(image.BitsPerPixel, test.File.Bits);
        // ImageSize is width times height times bytes per pixel. For the 3 x 2 case at 24 bits
        // this is 3 * 2 * 3 = 18.
        EXPECT_EQ(image.ImageSize, test.File.Width * test.File.Height * (test.File.Bits / 8));
    }
    // A refused file and an empty picture must both leave no pixel buffer behind.
    if (!test.Result || test.Pixels.empty()) {
        EXPECT_EQ(image.Pixels, nullptr);
    }
}

TEST_P(TgaDecode, FromMemoryAsFromFile)
{
    const TDecodeCase& test = GetParam();
    Bytes bytes = BuildTga(test.File);
    TTextureImage image;
    // The name "memory" is the label the source carries; no file is opened.
    TImageSource source = MemorySource(bytes.data(), bytes.size(), "memory");
    ASSERT_EQ(DecodeTGA(image, source), test.Result);
    EXPECT_EQ(PixelBytesOf(image), test.Pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, TgaDecode, testing::ValuesIn(DecodeCases()),
                         [](const testing::TestParamInfo<TDecodeCase>& info) { return info.param.Name; });

TEST(Tga, HeaderFieldsStayAfterRefusedDepth)
{
    TempFolder folder;
    // The 42 zero bytes match 7 * 3 * 2, so the data length is not what causes the refusal.
    WriteFileBytes(folder.File("a.tga"), BuildTga(TgaFile(7, 3, 16, Bytes(42, 0))));
    TTextureImage image;
    EXPECT_FALSE(LoadTGA(image, folder.File("a.tga")));
    EXPECT_EQ(image.Width, 7);
    EXPECT_EQ(image.Height, 3);
    EXPECT_EQ(image.BitsPerPixel, 16);
    // A refused depth still leaves the header fields in the record, ImageSize included.
    EXPECT_EQ(image.ImageSize, 42);
}

TEST(Tga, ShortHeaderIsReadBeyondEnd)
{
    TempFolder folder;
    std::string name = folder.File("a.tga");
    Bytes file = BuildTga(TgaFile(1, 1, 24, {1, 2, 3}));
    // Only 17 of the 18 header bytes are written, so reading the header must raise an error rather
    // than return false.
    WriteFileBytes(name, Bytes(file.begin(), file.begin() + 17));
    TTextureImage image;
    try {
        LoadTGA(image, name);
        FAIL() << "no error raised";
    } catch (const EInOutError& error) {
        EXPECT_STREQ(error.what(), "Read beyond end of file");
        // The error carries the name of the file that was being read.
        EXPECT_EQ(error.FileName, name);
    }
}

TEST(Tga, MissingFileIsNotFound)
{
    TempFolder folder;
    TTextureImage image;
    try {
        // A file that is absent raises an error instead of returning false.
        LoadTGA(image, folder.File("none.tga"));
        FAIL() << "no error raised";
    } catch (const EInOutError& error) {
        EXPECT_STREQ(error.what(), "File not found");
    }
}

// Writing

TEST(TgaSave, WritesHeaderAndBlueGreenRedAlphaBytes)
{
    // TestPicture is called with true, so the alpha bytes differ and the test can see that alpha
    // is written.
    Bytes rgba = TestPicture(3, 2, true);
    TTextureImage image = ImageWithPixels(3, 2, rgba);
    TempFolder folder;
    std::string name = folder.File("out.tga");
    ASSERT_TRUE(SaveTGA(image, name));

    Bytes file = ReadFileBytes(name);
    // The file is the 18-byte header followed by 4 bytes for each of the 3 * 2 pixels, 42 bytes in
    // all.
    ASSERT_EQ(file.size(), 18u + 3 * 2 * 4);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 18),
              Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0}));
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(file[18 + 4 * i + 0], rgba[4 * i + 2]) << "blue of pixel " << i;
        EXPECT_EQ(file[18 + 4 * i + 1], rgba[4 * i + 1]) << "green of pixel " << i;
        EXPECT_EQ(file[18 + 4 * i + 2], rgba[4 * i + 0]) << "red of pixel " << i;
        EXPECT_EQ(file[18 + 4 * i + 3], rgba[4 * i + 3]) << "alpha of pixel " << i;
    }
    // Saving writes BGRA to the file, but the image itself must still hold RGBA afterwards.
    EXPECT_EQ(PixelBytesOf(image), rgba);
}

TEST(TgaSave, RoundTripKeepsEveryByteAlphaIncluded)
{
    Bytes rgba = TestPicture(4, 3, true);
    TTextureImage image = ImageWithPixels(4, 3, rgba);
    TempFolder folder;
    ASSERT_TRUE(SaveTGA(image, folder.File("a.tga")));
    TTextureImage back;
    ASSERT_TRUE(LoadTGA(back, folder.File("a.tga")));
    EXPECT_EQ(back.Width, 4);
    EXPECT_EQ(back.Height, 3);
    EXPECT_EQ(PixelBytesOf(back), rgba);
}

TEST(TgaSave, WithoutPixelsTouchesNoFile)
{
    TempFolder folder;
    std::string name = folder.File("keep.tga");
    // The file already exists, so the test can see that a refused save does not overwrite it.
    WriteFileBytes(name, {1, 2, 3});
    TTextureImage image;
    // The record has no pixels, so SaveTGA returns false without raising an error.
    EXPECT_FALSE(SaveTGA(image, name));
    EXPECT_EQ(ReadFileBytes(name), Bytes({1, 2, 3}));
}

TEST(TgaSave, SideBeyondHeaderFieldsIsRefusedTouchingNoFile)
{
    // 65536 x 1 would be written as width 0: refused instead.
    TempFolder folder;
    std::string name = folder.File("wide.tga");
    WriteFileBytes(name, {1, 2, 3});
    // The picture is 65536 x 1 with every byte 7. That side does not fit the 16-bit header field,
    // so the save is refused rather than written with a wrong width.
    TTextureImage image = ImageWithPixels(65536, 1, Bytes(65536 * 4, 7));
    EXPECT_FALSE(SaveTGA(image, name));
    EXPECT_EQ(ReadFileBytes(name), Bytes({1, 2, 3}));
    TTextureImage high = ImageWithPixels(1, 65536, Bytes(65536 * 4, 7));
    EXPECT_FALSE(SaveTGA(high, folder.File("high.tga")));
    // The refused saves leave no temporary or new file: the folder holds only wide.tga.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"wide.tga"});
    // The largest side the header holds is written.
    TTextureImage widest = ImageWithPixels(65535, 1, Bytes(65535 * 4, 7));
    // 65535 is the largest value the 16-bit field holds, so this side is written.
    EXPECT_TRUE(SaveTGA(widest, folder.File("widest.tga")));
}

TEST(TgaSave, ReadOnlyTargetIsAccessDeniedAndKept)
{
    TempFolder folder;
    std::string name = folder.File("locked.tga");
    WriteFileBytes(name, {9, 9, 9});
    ::chmod(name.c_str(), 0444);
    ::chmod(folder.Path().c_str(), 0777);
    std::string outcome = AsUnprivileged([&] {
        TTextureImage image = ImageWithPixels(1, 1, {1, 2, 3, 4});
        try {
            SaveTGA(image, name);
            return std::string("saved");
        } catch (const EInOutError& error) {
            return std::string(error.what());
        }
    });
    // A read-only target raises EInOutError with this message, and the old bytes stay.
    EXPECT_EQ(outcome, "File access denied");
    EXPECT_EQ(ReadFileBytes(name), Bytes({9, 9, 9}));
}

class TgaSaveFault : public testing::TestWithParam<int64_t> {};

TEST_P(TgaSaveFault, LeavesOldFileIntactAndNoTemporary)
{
    TempFolder folder;
    std::string name = folder.File("pic.tga");
    Bytes old = {'o', 'l', 'd'};
    WriteFileBytes(name, old);
    Bytes rgba = TestPicture(3, 3, true);
    TTextureImage image = ImageWithPixels(3, 3, rgba);

    // The same failing writer is used in two modes: in one SaveTGA returns false, and in the other
    // it raises EInOutError.
    EXPECT_FALSE(SaveTGA(image, name, FullDiskWriter(GetParam(), true)));
    EXPECT_THROW(SaveTGA(image, name, FullDiskWriter(GetParam(), false)), EInOutError);

    EXPECT_EQ(ReadFileBytes(name), old);
    // After both failures the folder holds only the original file, and the image's pixels are
    // untouched.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"pic.tga"});
    EXPECT_EQ(PixelBytesOf(image), rgba);
}

// The file for the 3 x 3 picture is 18 + 36 = 54 bytes long. The offsets fall at its start, at the
// last header byte, at the first pixel byte, in the middle of the pixels, and one byte before the
// end.
INSTANTIATE_TEST_SUITE_P(DiskFull, TgaSaveFault, testing::Values(0, 17, 18, 30, 53),
                         [](const auto& info) { return "ShortAt" + std::to_string(info.param); });

}  // namespace
