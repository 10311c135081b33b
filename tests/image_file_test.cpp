/*
 * Checks how pictures are read and written by name and by content. ImageFileKind upper-cases a
 * name's last three characters. LoadImageFile and SaveImageFile pick the BMP or TGA code from that
 * kind alone, never from the bytes. An unknown kind gives false, frees the record's pixels and
 * leaves files untouched, while read errors throw EInOutError after freeing. InitTextureImage
 * resets the record before reading it anew. The fixture writes one 3 x 2 picture under several
 * names, and since BMP reading gives opaque pixels while TGA keeps alpha, the pixels tell which
 * reader ran. The second group checks ReadableKindOf by ending and LoadImageBytes by first bytes.
 */
#include "image/image_file.h"

#include "image/bmp.h"
#include "image/tga.h"
#include "platform/file.h"
#include "platform/gl.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_builder.h"

#include <cctype>
#include <filesystem>

namespace {

using Bytes = std::vector<uint8_t>;

// A name and the kind expected from it; the kind is empty for names shorter than three characters.
struct TKindCase {
    std::string Name;
    std::string Kind;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TKindCase& test, std::ostream* out)
{
    *out << test.Name;
}

class ImageFileKindOf : public testing::TestWithParam<TKindCase> {};

// Each case is one name, so a failing name shows up as its own test.
TEST_P(ImageFileKindOf, LastThreeCharactersUpperCased)
{
    EXPECT_EQ(ImageFileKind(GetParam().Name), GetParam().Kind);
}

// Only the last three characters count: no dot is looked for, and
// characters other than a..z stay as they are.
INSTANTIATE_TEST_SUITE_P(Names, ImageFileKindOf,
                         testing::Values(TKindCase{"light3.bmp", "BMP"}, TKindCase{"Photo.Tga", "TGA"},
                                         TKindCase{"x.bmpx", "MPX"}, TKindCase{"tga", "TGA"},
                                         TKindCase{"lightbmp", "BMP"}, TKindCase{"a/b.jpg", "JPG"},
                                         TKindCase{"f.b_1", "B_1"}, TKindCase{"\xe9mp", "\xe9MP"},
                                         TKindCase{"bm", ""}, TKindCase{"b", ""}, TKindCase{"", ""}),
                         [](const testing::TestParamInfo<TKindCase>& info) {
                             // The name made readable: letters and digits kept, the rest as _.
                             std::string name = "Name" + std::to_string(info.index) + "_";
                             // The index prefix keeps test names unique and valid, since several
                             // names could map to the same letters, e.g. "light3.bmp" at index 0
                             // becomes "Name0_light3_bmp".
                             for (char c : info.param.Name)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A folder holding one picture under several names, as BMP and as TGA.
class ImageFileChoice : public testing::Test {
protected:
    void SetUp() override
    {
        // Rgba is the 3 x 2 picture's bytes, four per pixel (24 in all), and is what a TGA read
        // must give back unchanged.
        Rgba = TestPicture(3, 2, true);
        TTextureImage image = ImageWithPixels(3, 2, Rgba);
        ASSERT_TRUE(SaveBMP(image, Folder.File("pic.bmp")));
        ASSERT_TRUE(SaveTGA(image, Folder.File("pic.tga")));
        // "picbmp" ends in bmp without a dot, and "tga" is a bare three-character name.
        std::filesystem::copy_file(Folder.File("pic.bmp"), Folder.File("picbmp"));
        std::filesystem::copy_file(Folder.File("pic.tga"), Folder.File("tga"));
        // "PIC.TgA" checks that the kind ignores case. "pic.jpg" and "pic.bmpx" hold BMP bytes
        // under kinds this reader refuses.
        std::filesystem::copy_file(Folder.File("pic.tga"), Folder.File("PIC.TgA"));
        std::filesystem::copy_file(Folder.File("pic.bmp"), Folder.File("pic.jpg"));
        std::filesystem::copy_file(Folder.File("pic.bmp"), Folder.File("pic.bmpx"));
    }

    // Sets every fourth byte (indices 3, 7, ..., 23, the alpha) to 255, which is what reading the
    // BMP copy gives.
    Bytes Opaque() const
    {
        Bytes rgba = Rgba;
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
        return rgba;
    }

    // A record that already holds a picture, to see it freed.
    static TTextureImage Holding()
    {
        // Gives the record a 1 x 1 buffer, so a null Pixels afterwards proves the call freed it.
        return ImageWithPixels(1, 1, {1, 2, 3, 4});
    }

    TempFolder Folder;
    Bytes Rgba;
};

TEST_F(ImageFileChoice, NameChoosesTheReader)
{
    struct {
        std::string Name;
        bool Bmp;
    } names[] = {{"pic.bmp", true}, {"picbmp", true}, {"pic.tga", false}, {"PIC.TgA", false}};
    for (const auto& entry : names) {
        // A fresh holding record for each name, so every load starts with pixels to replace.
        TTextureImage image = Holding();
        ASSERT_TRUE(LoadImageFile(image, Folder.File(entry.Name))) << entry.Name;
        // BMP gives opaque pixels, TGA keeps alpha: that shows which reader ran.
        EXPECT_EQ(PixelBytesOf(image), entry.Bmp ? Opaque() : Rgba) << entry.Name;
    }
    // The bare name "tga", relative to the working folder.
    std::filesystem::path here = std::filesystem::current_path();
    // The working folder is process-wide, so it is restored before the ASSERT, which could
    // otherwise return early and leave later tests in the temporary folder.
    std::filesystem::current_path(Folder.Path());
    TTextureImage image;
    bool read = LoadImageFile(image, "tga");
    std::filesystem::current_path(here);
    ASSERT_TRUE(read);
    EXPECT_EQ(PixelBytesOf(image), Rgba);
}

TEST_F(ImageFileChoice, ContentDoesNotChooseTheReader)
{
    // A BMP file named .tga goes to the TGA reader, which refuses it.
    std::filesystem::copy_file(Folder.File("pic.bmp"), Folder.File("bmp-inside.tga"));
    TTextureImage image;
    EXPECT_FALSE(LoadImageFile(image, Folder.File("bmp-inside.tga")));
    // A refused read still leaves the record with no pixels.
    EXPECT_EQ(image.Pixels, nullptr);
}

TEST_F(ImageFileChoice, UnknownKindIsFalseAndFreesPixels)
{
    // "bm" and "a" are passed bare, since names under three characters have an empty kind and need
    // no folder.
    for (std::string name : {"pic.jpg", "pic.bmpx", "bm", "a"}) {
        TTextureImage image = Holding();
        EXPECT_FALSE(LoadImageFile(image, name == "bm" || name == "a" ? name : Folder.File(name))) << name;
        EXPECT_EQ(image.Pixels, nullptr) << name;
    }
}

TEST_F(ImageFileChoice, LoadErrorsPassThroughWithPixelsFreed)
{
    TTextureImage image = Holding();
    // A known kind reaches the BMP reader, which throws for the missing file; the pixels it held
    // are freed all the same.
    EXPECT_THROW(LoadImageFile(image, Folder.File("none.bmp")), EInOutError);
    EXPECT_EQ(image.Pixels, nullptr);
}

TEST_F(ImageFileChoice, SaveChoosesTheWriter)
{
    TTextureImage image = ImageWithPixels(3, 2, Rgba);
    ASSERT_TRUE(SaveImageFile(image, Folder.File("out.Bmp")));
    ASSERT_TRUE(SaveImageFile(image, Folder.File("out.TGA")));
    EXPECT_EQ(ReadFileBytes(Folder.File("out.Bmp")), ReadFileBytes(Folder.File("pic.bmp")));
    EXPECT_EQ(ReadFileBytes(Folder.File("out.TGA")), ReadFileBytes(Folder.File("pic.tga")));
    // Writing only reads the record: its pixels are still the source bytes.
    EXPECT_EQ(PixelBytesOf(image), Rgba);  // the record is as it was
}

TEST_F(ImageFileChoice, SaveWithUnknownKindTouchesNoFile)
{
    TTextureImage image = ImageWithPixels(3, 2, Rgba);
    Bytes before = ReadFileBytes(Folder.File("pic.jpg"));
    EXPECT_FALSE(SaveImageFile(image, Folder.File("pic.jpg")));
    EXPECT_EQ(ReadFileBytes(Folder.File("pic.jpg")), before);
    EXPECT_FALSE(SaveImageFile(image, Folder.File("new.png")));
    EXPECT_FALSE(std::filesystem::exists(Folder.File("new.png")));

    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(Folder.Path());
    // Both calls must fail: if the first wrongly succeeded, || would skip the second, but the
    // existence checks below still catch it.
    bool shortName = SaveImageFile(image, "bm") || SaveImageFile(image, "b");
    std::filesystem::current_path(here);
    EXPECT_FALSE(shortName);
    EXPECT_FALSE(std::filesystem::exists(Folder.File("bm")));
    EXPECT_FALSE(std::filesystem::exists(Folder.File("b")));
}

TEST_F(ImageFileChoice, InitReadsThePictureAnew)
{
    TTextureImage image = Holding();
    // A stale size that the fresh read must overwrite.
    image.ImageSize = 1234;
    InitTextureImage(image, Folder.File("pic.bmp"));
    EXPECT_EQ(image.Width, 3);
    EXPECT_EQ(PixelBytesOf(image), Opaque());
}

TEST_F(ImageFileChoice, InitOfMissingFileRaisesAfterDefaults)
{
    TTextureImage image = Holding();
    image.Width = 9;
    try {
        InitTextureImage(image, Folder.File("none.bmp"));
        FAIL() << "no error raised";
    } catch (const EInOutError& error) {
        // Of the message, only the text "File not found" is checked.
        EXPECT_STREQ(error.what(), "File not found");
    }
    EXPECT_EQ(image.Pixels, nullptr);
    // Width was 9 before the call, so the record's fields are reset before the failing read, not
    // after.
    EXPECT_EQ(image.Width, 0);
}

TEST_F(ImageFileChoice, InitOfRefusedFileReportsNothing)
{
    TTextureImage image = Holding();
    // A refused kind throws nothing: the record just ends with every field at zero.
    InitTextureImage(image, Folder.File("pic.jpg"));
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_EQ(image.Width, 0);
    EXPECT_EQ(image.Height, 0);
    EXPECT_EQ(image.BitsPerPixel, 0);
}

}  // namespace

namespace {

// The kinds read, by the end of the name: BMP and TGA by their last three
// letters as ever, PNG and JPEG by their endings with the dot.
struct TReadableCase {
    // A name and the kind ReadableKindOf must find from its ending.
    std::string Name;
    TReadableKind Kind;
};

void PrintTo(const TReadableCase& test, std::ostream* out) { *out << test.Name; }

class ReadableKind : public testing::TestWithParam<TReadableCase> {};

// PNG and JPEG need their dotted ending, so "apng", "a.jpe" and "a.png.bak" give None, while BMP
// and TGA keep the three-letter rule ("picbmp").
TEST_P(ReadableKind, ComesFromTheEnding) { EXPECT_EQ(ReadableKindOf(GetParam().Name), GetParam().Kind); }

INSTANTIATE_TEST_SUITE_P(Names, ReadableKind,
                         testing::Values(TReadableCase{"a.png", TReadableKind::PNG},
                                         TReadableCase{"dir.x/A.PNG", TReadableKind::PNG},
                                         TReadableCase{"a.jpg", TReadableKind::JPEG},
                                         TReadableCase{"a.JPEG", TReadableKind::JPEG},
                                         TReadableCase{"a.Jpeg", TReadableKind::JPEG},
                                         TReadableCase{"apng", TReadableKind::None},
                                         TReadableCase{"a.jpe", TReadableKind::None},
                                         TReadableCase{"a.gif", TReadableKind::None},
                                         TReadableCase{"a.png.bak", TReadableKind::None},
                                         TReadableCase{"picbmp", TReadableKind::BMP},
                                         TReadableCase{"a.TgA", TReadableKind::TGA}),
                         [](const testing::TestParamInfo<TReadableCase>& info) {
                             std::string name = "Name" + std::to_string(info.index) + "_";
                             for (char c : info.param.Name)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A picture in memory is read by the kind its first bytes tell, whatever
// its name; a TGA picture has no such mark and is not read from memory.
TEST(ImageBytes, KindComesFromTheFirstBytes)
{
    // PNG and JPEG samples come from the source tree, while the BMP and TGA copies are written
    // here from a 2 x 1 picture.
    const std::string pictures = std::string(RADIOSITY_SOURCE_DIR) + "/tests/pictures/";
    TTextureImage bmp = ImageWithPixels(2, 1, {1, 2, 3, 255, 4, 5, 6, 255});
    TempFolder folder;
    ASSERT_TRUE(SaveBMP(bmp, folder.File("pic.bmp")));
    ASSERT_TRUE(SaveTGA(bmp, folder.File("pic.tga")));
    struct {
        std::string File;
        bool Read;
    } cases[] = {{pictures + "rgba8.png", true}, {pictures + "progressive.jpg", true}, {folder.File("pic.bmp"), true},
                 {folder.File("pic.tga"), false}};
    for (const auto& test : cases) {
        const Bytes bytes = ReadFileBytes(test.File);
        TTextureImage fromBytes = ImageWithPixels(1, 1, {1, 2, 3, 4});
        // The name "a.tga" is passed to show that it does not choose the kind: TGA bytes, having
        // no mark, are refused anyway.
        EXPECT_EQ(LoadImageBytes(fromBytes, bytes.data(), bytes.size(), "a.tga"), test.Read) << test.File;
        if (!test.Read) {
            EXPECT_EQ(fromBytes.Pixels, nullptr);
            continue;
        }
        TTextureImage fromFile;
        ASSERT_TRUE(LoadImageFile(fromFile, test.File));
        // Reading from memory and from the file must give the same pixels.
        EXPECT_EQ(PixelBytesOf(fromBytes), PixelBytesOf(fromFile)) << test.File;
    }
    TTextureImage none;
    // An empty buffer with a null pointer is refused rather than read.
    EXPECT_FALSE(LoadImageBytes(none, nullptr, 0, "empty"));
}

}  // namespace
