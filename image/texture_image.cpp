/*
 * Small operations on a TTextureImage's RGBA buffer, each sizing it as Width * Height * 4 bytes.
 * Width and Height must be set before AllocPixels, and the loops expect Pixels to hold that many
 * bytes.
 */
#include "image/texture_image.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
size_t PixelCount(const TTextureImage& image)
{
    // Both sides are widened before multiplying, so 50000 x 50000 does not overflow 32 bits.
    return static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height);
}
}  // namespace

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
    // The bytes start uninitialised; the caller's decoder fills every one.
    image.Pixels = std::make_unique_for_overwrite<uint8_t[]>(PixelCount(image) * 4);
}

void AddTexelColor(TTextureImage& image, int32_t column, int32_t row, uint8_t red, uint8_t green,
                   uint8_t blue)
{
    // The row is widened before multiplying by Width, so the offset is computed in size_t.
    uint8_t* pixel = image.Pixels.get() + (static_cast<size_t>(row) * image.Width + column) * 4;
    auto add = [](uint8_t& byte, uint8_t amount) {
        // Summed in unsigned so that overflow clamps: 200 + 100 gives 300, stored as 255.
        unsigned sum = unsigned(byte) + amount;
        byte = static_cast<uint8_t>(sum > 255 ? 255 : sum);
    };
    add(pixel[0], red);
    add(pixel[1], green);
    add(pixel[2], blue);
}

TTextureImage CopyPicture(const TTextureImage& image)
{
    TTextureImage copy;
    copy.Width = image.Width;
    copy.Height = image.Height;
    copy.BitsPerPixel = image.BitsPerPixel;
    std::copy(&image.Palette[0][0], &image.Palette[0][0] + sizeof image.Palette, &copy.Palette[0][0]);
    copy.ImageSize = image.ImageSize;
    // A record without pixels gives a copy whose Pixels stays null.
    if (image.Pixels) {
        AllocPixels(copy);
        std::copy(image.Pixels.get(), image.Pixels.get() + PixelCount(image) * 4, copy.Pixels.get());
    }
    return copy;
}
