// Files that other programs wrote, and our files read by another program:
// ImageMagick in both directions, and the BMP conformance suite and TGA
// samples kept beside the project (skipped when they are absent, unless the
// run requires them: tests/support/shared_testdata.h).
#include "image/bmp.h"
#include "image/image_codec.h"
#include "image/image_file.h"
#include "image/tga.h"
#include "platform/file.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_builder.h"
#include "tests/support/shared_testdata.h"

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// ImageMagick gives rows top first; our records keep the file's order,
// which for a bottom-up file is the bottom row first.
Bytes FlipRows(const Bytes& rgba, int32_t width, int32_t height)
{
    Bytes flipped(rgba.size());
    size_t stride = size_t(width) * 4;
    for (int32_t row = 0; row < height; ++row)
        std::copy_n(rgba.begin() + row * stride, stride, flipped.begin() + (height - 1 - row) * stride);
    return flipped;
}

// The largest difference of any red, green or blue byte (alpha too when
// `withAlpha`); 256 when the sizes differ.
int LargestDifference(const Bytes& a, const Bytes& b, bool withAlpha)
{
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (withAlpha || i % 4 != 3)
            largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

bool BottomUp(const std::string& bmpFile)
{
    Bytes bytes = ReadFileBytes(bmpFile);
    return bytes.size() >= 26 && static_cast<int32_t>(GetLE32(&bytes[22])) > 0;
}

// What ImageMagick sees in a file, in our row order.
std::optional<Bytes> ReferencePixels(const std::string& file, bool bottomUp, int32_t& width,
                                     int32_t& height)
{
    auto rgba = MagickRgba(file, width, height);
    if (rgba && bottomUp)
        *rgba = FlipRows(*rgba, width, height);
    return rgba;
}

class ImageMagickFiles : public testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveImageMagick())
            GTEST_SKIP() << "ImageMagick's convert is not installed";
        // 7 x 5: 35 colours, enough that ImageMagick writes an 8-bit palette.
        Source = TestPicture(Width, Height, true);
        WriteFileBytes(Folder.File("source.rgba"), FlipRows(Source, Width, Height));
    }

    static constexpr int32_t Width = 7;
    static constexpr int32_t Height = 5;
    TempFolder Folder;
    Bytes Source;  // RGBA, bottom row first, as our records hold it
};

struct TMagickBmpCase {
    std::string Name;
    std::vector<std::string> Args;  // the output file's format prefix comes first
    int Bits;
    bool Lossless;  // the colours are those of the source
};

void PrintTo(const TMagickBmpCase& test, std::ostream* out)
{
    *out << test.Name;
}

class ImageMagickBmp : public ImageMagickFiles, public testing::WithParamInterface<TMagickBmpCase> {};

TEST_P(ImageMagickBmp, ReadsToTheSamePixels)
{
    const TMagickBmpCase& test = GetParam();
    std::vector<std::string> args(test.Args.begin() + 1, test.Args.end());
    args.insert(args.begin(), {"-size", "7x5", "-depth", "8", "rgba:" + Folder.File("source.rgba")});
    std::string file = Folder.File("magick.bmp");
    args.push_back(test.Args[0] + file);
    ASSERT_TRUE(Magick(args));

    TTextureImage image;
    ASSERT_TRUE(LoadBMP(image, file));
    EXPECT_EQ(image.BitsPerPixel, test.Bits);
    ASSERT_EQ(image.Width, Width);
    ASSERT_EQ(image.Height, Height);
    Bytes pixels = PixelBytesOf(image);
    for (size_t i = 3; i < pixels.size(); i += 4)
        ASSERT_EQ(pixels[i], 255) << "alpha of pixel " << i / 4;

    int32_t width = 0;
    int32_t height = 0;
    auto reference = ReferencePixels(file, BottomUp(file), width, height);
    ASSERT_TRUE(reference);
    // 5 and 6-bit channels: ImageMagick widens them by scaling, we by
    // repeating bits; the two never differ by more than one step.
    EXPECT_LE(LargestDifference(pixels, *reference, false), test.Bits == 16 ? 1 : 0);
    if (test.Lossless) {
        EXPECT_EQ(LargestDifference(pixels, Source, false), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, ImageMagickBmp,
    testing::Values(
        TMagickBmpCase{"Pal4", {"BMP3:", "-alpha", "off", "-colors", "8", "-type", "Palette", "-compress", "none"}, 4, false},
        TMagickBmpCase{"Pal8", {"BMP3:", "-alpha", "off", "-type", "Palette", "-compress", "none"}, 8, true},
        TMagickBmpCase{"Rgb16Bitfields565", {"BMP:", "-alpha", "off", "-define", "bmp:subtype=RGB565"}, 16, false},
        TMagickBmpCase{"Rgb24", {"BMP3:", "-alpha", "off", "-type", "TrueColor"}, 24, true},
        TMagickBmpCase{"Rgb24Version5Header", {"BMP:", "-alpha", "off", "-type", "TrueColor"}, 24, true},
        TMagickBmpCase{"Rgba32Bitfields", {"BMP:", "-type", "TrueColorAlpha"}, 32, true}),
    [](const testing::TestParamInfo<TMagickBmpCase>& info) { return info.param.Name; });

TEST_F(ImageMagickFiles, TgaOfBothDepthsReadsToTheSamePixels)
{
    for (bool alpha : {false, true}) {
        std::string file = Folder.File(alpha ? "magick32.tga" : "magick24.tga");
        std::vector<std::string> args = {"-size", "7x5", "-depth", "8", "rgba:" + Folder.File("source.rgba")};
        if (!alpha)
            args.insert(args.end(), {"-alpha", "off"});
        // ImageMagick 6 writes the top row first whatever origin it declares;
        // declaring the upper left corner makes the file say what it holds.
        args.insert(args.end(), {"-orient", "TopLeft", "TGA:" + file});
        ASSERT_TRUE(Magick(args));

        TTextureImage image;
        ASSERT_TRUE(LoadTGA(image, file));
        EXPECT_EQ(image.BitsPerPixel, alpha ? 32 : 24);
        // Rows in file order: here the top row first.
        Bytes expected = FlipRows(Source, Width, Height);
        if (!alpha)
            for (size_t i = 3; i < expected.size(); i += 4)
                expected[i] = 255;
        EXPECT_EQ(PixelBytesOf(image), expected) << file;

        int32_t width = 0;
        int32_t height = 0;
        auto reference = ReferencePixels(file, false, width, height);
        ASSERT_TRUE(reference);
        EXPECT_EQ(LargestDifference(PixelBytesOf(image), *reference, true), 0);
    }
}

TEST_F(ImageMagickFiles, OurFilesReadTheSameInImageMagick)
{
    TTextureImage image = ImageWithPixels(Width, Height, Source);
    ASSERT_TRUE(SaveBMP(image, Folder.File("ours.bmp")));
    ASSERT_TRUE(SaveTGA(image, Folder.File("ours.tga")));
    for (const char* name : {"ours.bmp", "ours.tga"}) {
        int32_t width = 0;
        int32_t height = 0;
        // Both files put the bottom row first.
        auto seen = ReferencePixels(Folder.File(name), true, width, height);
        ASSERT_TRUE(seen) << name;
        EXPECT_EQ(width, Width);
        EXPECT_EQ(height, Height);
        EXPECT_EQ(LargestDifference(*seen, Source, false), 0) << name;
        if (std::string(name) == "ours.tga") {
            EXPECT_EQ(LargestDifference(*seen, Source, true), 0) << "alpha of " << name;
        }
    }
}

// The files kept beside the project.

std::vector<std::string> FilesIn(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == extension)
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// "taken", "refused", or the message of the error raised.
std::string Outcome(const std::string& file, TTextureImage& image)
{
    try {
        return LoadImageFile(image, file) ? "taken" : "refused";
    } catch (const EInOutError& error) {
        return error.what();
    }
}

class BmpSuite : public testing::Test {
protected:
    void SetUp() override
    {
        Suite = SharedTestData() + "/bmpsuite";
        if (SharedTestDataMissing(Suite))
            GTEST_SKIP() << "no BMP suite at " << Suite;
    }

    std::string Suite;
};

TEST_F(BmpSuite, GoodFilesDecodeToThePictureOrAreRefused)
{
    // What this reader does with each valid file: 1-bit, run-length and the
    // 12-byte OS/2 header are refused by design.
    const std::map<std::string, std::string> expected = {
        {"pal1.bmp", "refused"},      {"pal1bg.bmp", "refused"},     {"pal1wb.bmp", "refused"},
        {"pal4.bmp", "taken"},        {"pal4rle.bmp", "refused"},    {"pal8-0.bmp", "taken"},
        {"pal8.bmp", "taken"},        {"pal8nonsquare.bmp", "taken"}, {"pal8os2.bmp", "refused"},
        {"pal8rle.bmp", "refused"},   {"pal8topdown.bmp", "taken"},  {"pal8v4.bmp", "taken"},
        {"pal8v5.bmp", "taken"},      {"pal8w124.bmp", "taken"},     {"pal8w125.bmp", "taken"},
        {"pal8w126.bmp", "taken"},    {"rgb16-565.bmp", "taken"},    {"rgb16-565pal.bmp", "taken"},
        {"rgb16.bmp", "taken"},       {"rgb24.bmp", "taken"},        {"rgb24pal.bmp", "taken"},
        {"rgb32.bmp", "taken"},       {"rgb32bf.bmp", "taken"},
    };
    bool magick = HaveImageMagick();
    std::map<std::string, std::string> seen;
    for (const std::string& file : FilesIn(Suite + "/g", ".bmp")) {
        std::string name = fs::path(file).filename().string();
        SCOPED_TRACE(name);
        TTextureImage image;
        std::string outcome = Outcome(file, image);
        seen[name] = outcome;
        if (!expected.contains(name)) {
            EXPECT_TRUE(outcome == "taken" || outcome == "refused") << outcome;
        }
        if (outcome != "taken" || !magick)
            continue;
        int32_t width = 0;
        int32_t height = 0;
        auto reference = ReferencePixels(file, BottomUp(file), width, height);
        ASSERT_TRUE(reference);
        ASSERT_EQ(image.Width, width);
        ASSERT_EQ(image.Height, height);
        EXPECT_LE(LargestDifference(PixelBytesOf(image), *reference, false), image.BitsPerPixel == 16 ? 1 : 0);
    }
    // Every file of the table was there and met its fate; a folder emptied or
    // thinned out fails here.
    for (const auto& [name, outcome] : expected)
        EXPECT_EQ(seen.contains(name) ? seen[name] : "missing", outcome) << name;
}

TEST_F(BmpSuite, QuestionableAndBrokenFilesNeverCrash)
{
    // Any of the three outcomes is acceptable here; what counts is that none
    // reads or writes outside its buffers (the sanitizer build watches) and
    // that a refused record holds no pixels.
    for (const char* folder : {"/q", "/b"}) {
        const std::vector<std::string> files = FilesIn(Suite + folder, ".bmp");
        EXPECT_FALSE(files.empty()) << "no files in " << Suite + folder;
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            TTextureImage image;
            std::string outcome = Outcome(file, image);
            if (outcome == "taken")
                EXPECT_NE(image.Pixels, nullptr);
            else
                EXPECT_EQ(image.Pixels, nullptr) << outcome;
        }
    }
}

TEST(TgaSamples, RawFilesMatchTheirPngRenderings)
{
    std::string folder = SharedTestData() + "/tga";
    if (SharedTestDataMissing(folder))
        GTEST_SKIP() << "no TGA samples at " << folder;
    if (!HaveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    struct {
        std::string File;
        std::string Png;
        bool BottomUp;
    } samples[] = {{"200x32_rgb_bl_raw.tga", "200x32_rgb.png", true},
                   {"200x32_rgba_bl_raw.tga", "200x32_rgba.png", true},
                   {"200x32_rgba_tl_raw.tga", "200x32_rgba.png", false}};
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.File);
        TTextureImage image;
        ASSERT_TRUE(LoadImageFile(image, folder + "/" + sample.File));
        int32_t width = 0;
        int32_t height = 0;
        auto reference = ReferencePixels(folder + "/" + sample.Png, sample.BottomUp, width, height);
        ASSERT_TRUE(reference);
        ASSERT_EQ(image.Width, width);
        ASSERT_EQ(image.Height, height);
        EXPECT_EQ(LargestDifference(PixelBytesOf(image), *reference, true), 0);
    }
}

TEST(TgaSamples, OtherKindsAreRefused)
{
    std::string folder = SharedTestData() + "/tga";
    if (SharedTestDataMissing(folder))
        GTEST_SKIP() << "no TGA samples at " << folder;
    // Greyscale, colour-mapped, and a run-length file despite its name.
    for (const char* name : {"200x32_l_bl_raw.tga", "200x32_p_bl_raw.tga", "200x32_rgb_tl_raw.tga"}) {
        TTextureImage image;
        EXPECT_EQ(Outcome(folder + "/" + name, image), "refused") << name;
        EXPECT_EQ(image.Pixels, nullptr);
    }
}

}  // namespace
