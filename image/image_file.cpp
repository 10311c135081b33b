#include "image/image_file.h"

#include "image/bmp.h"
#include "image/tga.h"
#include "platform/gl.h"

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

bool SaveImageFile(TTextureImage& image, const std::string& fileName)
{
    std::string kind = ImageFileKind(fileName);
    if (kind == "BMP")
        return SaveBMP(image, fileName);
    if (kind == "TGA")
        return SaveTGA(image, fileName);
    return false;
}

bool InitTextureImage(TTextureImage& image, const std::string& fileName)
{
    image.Width = 0;
    image.Height = 0;
    image.BitsPerPixel = 0;
    image.MinFilter = GL_LINEAR;
    image.MagFilter = GL_LINEAR;
    image.WrapS = GL_REPEAT;
    image.WrapT = GL_REPEAT;
    return LoadImageFile(image, fileName);
}
