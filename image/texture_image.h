// One picture in memory as 8-bit RGBA pixels, and its small pixel
// operations. Plain pixels: the GL's textures are made from them by whoever
// draws with the GL (scene/room_textures.h).
#pragma once

#include <cstdint>
#include <memory>

struct TTextureImage {
    int32_t Width = 0;       // pixels per row, as the last header read said
    int32_t Height = 0;      // rows, as the last header read said
    int32_t BitsPerPixel = 0;  // depth of the file read last (memory is always 4 bytes a pixel)
    // Width * Height * 4 bytes, row 0 first (the file's first row), each pixel
    // red, green, blue, alpha; null when the record holds no picture.
    std::unique_ptr<uint8_t[]> Pixels;
    // Colour table of a palette BMP (blue, green, red, reserved per entry);
    // for a 16-bit bit-field BMP its first three 32-bit words are the masks.
    uint8_t Palette[256][4] = {};
    int32_t ImageSize = 0;  // bytes of pixel data in the file read last
};

int32_t ImageWidth(const TTextureImage& image);
int32_t ImageHeight(const TTextureImage& image);
// Exchanges bytes 0 and 2 of every pixel (BGRA <-> RGBA).
void SwapRedBlue(TTextureImage& image);
// Writes `alpha` into byte 3 of every pixel.
void SetAlpha(TTextureImage& image, uint8_t alpha);
// Gives the pixel memory back.
void FreePixels(TTextureImage& image);
// Takes Width * Height * 4 bytes of pixel memory, uninitialised.
void AllocPixels(TTextureImage& image);
// Adds to the red, green and blue bytes of one texel, each saturating at 255.
// No checks: the caller guarantees pixels and 0 <= column < Width,
// 0 <= row < Height.
void AddTexelColor(TTextureImage& image, int32_t column, int32_t row, uint8_t red, uint8_t green,
                   uint8_t blue);
// A copy of the picture (its header fields and pixels).
TTextureImage CopyPicture(const TTextureImage& image);
