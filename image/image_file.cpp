#include "image/image_file.h"

#include "image/bmp.h"
#include "image/tga.h"

#include <vector>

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

bool LoadImageFile(TTextureImage& image, const std::string& fileName)
{
    FreePixels(image);
    std::string kind = ImageFileKind(fileName);
    if (kind == "BMP")
        return LoadBMP(image, fileName);
    if (kind == "TGA")
        return LoadTGA(image, fileName);
    return false;
}

TPictureKind PictureKindOf(const std::string& fileName)
{
    const std::string kind = ImageFileKind(fileName);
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
    for (const TPictureKindEnding& known : PictureKindEndings)
        for (TPictureKind kind : kinds)
            if (kind == known.Kind)
                endings.push_back(known.Ending);
    std::string text;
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
    image.Width = 0;
    image.Height = 0;
    image.BitsPerPixel = 0;
    return LoadImageFile(image, fileName);
}
