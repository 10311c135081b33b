#include "image/texture_image.h"

#include "image/texture_level.h"
#include "platform/gl.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {
size_t PixelCount(const TTextureImage& image)
{
    return static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height);
}
}  // namespace

void UploadTexture(TTextureImage& image)
{
    if (!image.Pixels)
        return;
    if (image.TextureID != 0)
        glDeleteTextures(1, &image.TextureID);
    glGenTextures(1, &image.TextureID);
    glBindTexture(GL_TEXTURE_2D, image.TextureID);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, image.WrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, image.WrapT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, image.MagFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, image.MinFilter);
    // Whatever the record asks for, the texture ends with linear filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    if (UploadKeepsPicture(image.Width, image.Height)) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, image.Width, image.Height, GL_RGBA, GL_UNSIGNED_BYTE,
                          image.Pixels.get());
        return;
    }
    // GLU's scaling reads up to one texel past the picture's end (with a
    // weight of 0 or of rounding size, image/texture_level.cpp): it gets a
    // copy followed by a texel of zeros, so it reads nothing outside a
    // buffer and always the same bytes.
    const size_t bytes = PixelCount(image) * 4;
    std::vector<uint8_t> padded(bytes + 4, 0);
    std::memcpy(padded.data(), image.Pixels.get(), bytes);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, image.Width, image.Height, GL_RGBA, GL_UNSIGNED_BYTE, padded.data());
}

void BindImage(const TTextureImage& image)
{
    if (image.TextureID != 0)
        glBindTexture(GL_TEXTURE_2D, image.TextureID);
}

void SetWrap(TTextureImage& image, int32_t wrapS, int32_t wrapT)
{
    image.WrapS = wrapS;
    image.WrapT = wrapT;
}

int32_t ImageWidth(const TTextureImage& image)
{
    return image.Width;
}

int32_t ImageHeight(const TTextureImage& image)
{
    return image.Height;
}

void SwapRedBlue(TTextureImage& image)
{
    uint8_t* pixel = image.Pixels.get();
    for (size_t i = 0, n = PixelCount(image); i < n; ++i, pixel += 4)
        std::swap(pixel[0], pixel[2]);
}

void SetAlpha(TTextureImage& image, uint8_t alpha)
{
    uint8_t* pixel = image.Pixels.get();
    for (size_t i = 0, n = PixelCount(image); i < n; ++i, pixel += 4)
        pixel[3] = alpha;
}

void FreePixels(TTextureImage& image)
{
    image.Pixels.reset();
}

void AllocPixels(TTextureImage& image)
{
    image.Pixels = std::make_unique_for_overwrite<uint8_t[]>(PixelCount(image) * 4);
}

void AddTexelColor(TTextureImage& image, int32_t column, int32_t row, uint8_t red, uint8_t green,
                   uint8_t blue)
{
    uint8_t* pixel = image.Pixels.get() + (static_cast<size_t>(row) * image.Width + column) * 4;
    auto add = [](uint8_t& byte, uint8_t amount) {
        unsigned sum = unsigned(byte) + amount;
        byte = static_cast<uint8_t>(sum > 255 ? 255 : sum);
    };
    add(pixel[0], red);
    add(pixel[1], green);
    add(pixel[2], blue);
}
