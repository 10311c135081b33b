/*
 * Chooses a reader or writer for a texture image from the end of a file name, or a reader for
 * bytes in memory from their first bytes, and hands the work to the BMP, TGA, PNG and JPEG
 * modules. Reading is chosen by ReadableKindOf and writing by PictureKindOf, so PNG is a picture
 * kind that SaveImageFile and WriteImageFile still refuse. Both load paths free the record's
 * pixels before choosing a reader, and the Init variants also reset size and depth first.
 */
#include "image/image_file.h"

#include "image/bmp.h"
#include "image/jpeg.h"
#include "image/png.h"
#include "image/tga.h"

#include <string_view>
#include <vector>

// No dot is looked for: "photo.bmp" and "photobmp" both give "BMP", and "a.Tga" gives "TGA".
std::string ImageFileKind(const std::string& fileName)
{
    if (fileName.size() < 3)
        return {};
    std::string kind = fileName.substr(fileName.size() - 3);
    for (char& c : kind)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return kind;
}

namespace {

// The name ends with `ending` (".png"), in either case.
bool EndsWith(const std::string& fileName, std::string_view ending)
{
    if (fileName.size() < ending.size())
        return false;
    // Only the name's letters are lowered, so `ending` must be given in lower case to match.
    for (size_t i = 0; i < ending.size(); ++i) {
        char c = fileName[fileName.size() - ending.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i])
            return false;
    }
    return true;
}

void SetTextureDefaults(TTextureImage& image)
{
    image.Width = 0;
    image.Height = 0;
    image.BitsPerPixel = 0;
}

}  // namespace

TReadableKind ReadableKindOf(const std::string& fileName)
{
    const std::string kind = ImageFileKind(fileName);
    if (kind == "BMP")
        return TReadableKind::BMP;
    if (kind == "TGA")
        return TReadableKind::TGA;
    // PNG and JPEG need the dot, unlike BMP and TGA; "a.jpeg" reaches here because its last three
    // letters are "PEG".
    if (EndsWith(fileName, ".png"))
        return TReadableKind::PNG;
    if (EndsWith(fileName, ".jpg") || EndsWith(fileName, ".jpeg"))
        return TReadableKind::JPEG;
    return TReadableKind::None;
}

std::string ReadableEndings()
{
    return ".bmp, .tga, .png, .jpg or .jpeg";
}

bool LoadImageFile(TTextureImage& image, const std::string& fileName)
{
    // Freed first, so a name of no known kind returns false with no pixels left.
    FreePixels(image);
    switch (ReadableKindOf(fileName)) {
    case TReadableKind::BMP:
        return LoadBMP(image, fileName);
    case TReadableKind::TGA:
        return LoadTGA(image, fileName);
    case TReadableKind::PNG:
        return LoadPNG(image, fileName);
    case TReadableKind::JPEG:
        return LoadJPEG(image, fileName);
    default:
        return false;
    }
}

bool LoadImageBytes(TTextureImage& image, const uint8_t* bytes, size_t count, const std::string& name)
{
    FreePixels(image);
    TImageSource source = MemorySource(bytes, count, name);
    // PNG and JPEG are tested before the two-byte "BM" mark. A TGA has no mark and falls through
    // to false.
    if (IsPNGSignature(bytes, count))
        return DecodePNG(image, source);
    if (IsJPEGSignature(bytes, count))
        return DecodeJPEG(image, source);
    if (count >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return DecodeBMP(image, source);
    return false;
}

TPictureKind PictureKindOf(const std::string& fileName)
{
    const std::string kind = ImageFileKind(fileName);
    // The dot must sit fourth from the end of a name longer than four, so "x.png" is PNG but
    // ".png" alone gives None.
    if (kind == "PNG" && fileName.size() > 4 && fileName[fileName.size() - 4] == '.')
        return TPictureKind::PNG;
    if (kind == "BMP")
        return TPictureKind::BMP;
    if (kind == "TGA")
        return TPictureKind::TGA;
    return TPictureKind::None;
}

std::string PictureEndings(std::initializer_list<TPictureKind> kinds)
{
    std::vector<std::string> endings;
    // Endings come in the table's order, not the argument's: {TGA, PNG} gives ".png or .tga". A
    // kind listed twice adds its ending twice.
    for (const TPictureKindEnding& known : PictureKindEndings)
        for (TPictureKind kind : kinds)
            if (kind == known.Kind)
                endings.push_back(known.Ending);
    std::string text;
    // No separator before the first, " or " before the last, ", " between; an empty list gives "".
    for (size_t i = 0; i < endings.size(); ++i)
        text += (i == 0 ? "" : i + 1 == endings.size() ? " or " : ", ") + endings[i];
    return text;
}

bool SaveImageFile(TTextureImage& image, const std::string& fileName, const TFileWriter& writer)
{
    switch (PictureKindOf(fileName)) {
    case TPictureKind::BMP:
        return SaveBMP(image, fileName, writer);
    case TPictureKind::TGA:
        return SaveTGA(image, fileName, writer);
    default:
        return false;
    }
}

bool WriteImageFile(TAtomicFile& file, TTextureImage& image)
{
    switch (PictureKindOf(file.Name())) {
    case TPictureKind::BMP:
        return WriteBMP(file, image);
    case TPictureKind::TGA:
        return WriteTGA(file, image);
    default:
        return false;
    }
}

bool InitTextureImage(TTextureImage& image, const std::string& fileName)
{
    // Only width, height and depth are reset; ImageSize and Palette keep their values.
    SetTextureDefaults(image);
    return LoadImageFile(image, fileName);
}

bool InitTextureImageFromBytes(TTextureImage& image, const uint8_t* bytes, size_t count, const std::string& name)
{
    SetTextureDefaults(image);
    return LoadImageBytes(image, bytes, count, name);
}
