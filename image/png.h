// PNG pictures, read through libpng: every kind a PNG file holds (grey,
// grey with alpha, palette with or without transparency, RGB, RGBA; 1 to 16
// bits a channel; interlaced or not) becomes 8-bit RGBA. A channel of 16 bits
// keeps its 8 high bits as sRGB, as viewers show such a file; a file whose
// gAMA chunk says another gamma is brought to sRGB.
//
// Rows: the record's row 0 is the picture's bottom row, as a bottom-up BMP
// file stores it first, so that texture coordinate (0,0) is the bottom-left
// corner of a PNG and of a BMP alike (a PNG stores its top row first).
#pragma once

#include "image/image_codec.h"
#include "image/texture_image.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Whether the bytes start as a PNG file does.
bool IsPNGSignature(const uint8_t* bytes, size_t count);

// False (and no pixels) for content this reader does not take: not a PNG, a
// damaged or cut-short file, a picture of more pixels than the record holds,
// or one whose compressed data could not hold its pixels. File errors raise
// EInOutError.
bool DecodePNG(TTextureImage& image, TImageSource& source);
bool LoadPNG(TTextureImage& image, const std::string& fileName);
