// One picture in memory as 8-bit RGBA pixels, with the OpenGL texture made
// from it and the parameters used to make it.
#pragma once

#include <cstdint>
#include <memory>

struct TTextureImage {
    uint32_t TextureID = 0;  // texture made by the last upload; 0 while none
    int32_t Width = 0;       // pixels per row, as the last header read said
    int32_t Height = 0;      // rows, as the last header read said
    int32_t BitsPerPixel = 0;  // depth of the file read last (memory is always 4 bytes a pixel)
    // Width * Height * 4 bytes, row 0 first (the file's first row), each pixel
    // red, green, blue, alpha; null when the record holds no picture.
    std::unique_ptr<uint8_t[]> Pixels;
    // Colour table of a palette BMP (blue, green, red, reserved per entry);
    // for a 16-bit bit-field BMP its first three 32-bit words are the masks.
    uint8_t Palette[256][4] = {};
    int32_t MinFilter = 0;  // GL enumerants handed to OpenGL on upload
    int32_t MagFilter = 0;
    int32_t WrapS = 0;
    int32_t WrapT = 0;
    int32_t ImageSize = 0;  // bytes of pixel data in the file read last
};

// Makes a new texture from the pixels (deleting the previous one first) with
// mipmaps and linear filters; does nothing without pixels. Needs a context.
void UploadTexture(TTextureImage& image);
// Binds the image's texture when it has one; otherwise leaves the binding.
void BindImage(const TTextureImage& image);
// Stores the wrap modes; they take effect at the next upload.
void SetWrap(TTextureImage& image, int32_t wrapS, int32_t wrapT);
int32_t ImageWidth(const TTextureImage& image);
int32_t ImageHeight(const TTextureImage& image);
// Exchanges bytes 0 and 2 of every pixel (BGRA <-> RGBA).
void SwapRedBlue(TTextureImage& image);
// Writes `alpha` into byte 3 of every pixel.
void SetAlpha(TTextureImage& image, uint8_t alpha);
// Gives the pixel memory back; the texture stays.
void FreePixels(TTextureImage& image);
// Takes Width * Height * 4 bytes of pixel memory, uninitialised.
void AllocPixels(TTextureImage& image);
// Adds to the red, green and blue bytes of one texel, each saturating at 255.
// No checks: the caller guarantees pixels and 0 <= column < Width,
// 0 <= row < Height.
void AddTexelColor(TTextureImage& image, int32_t column, int32_t row, uint8_t red, uint8_t green,
                   uint8_t blue);
