// JPEG pictures, read through libjpeg-turbo: baseline and progressive,
// greyscale, colour (YCbCr or RGB) and CMYK (Adobe's inverted form and the
// plain one, turned to RGB without a colour profile), all as 8-bit RGBA with
// alpha 255. Arithmetic-coded files, 12-bit files and files cut short or
// damaged are refused (a damaged file would show grey where its data ends).
//
// Rows: the record's row 0 is the picture's bottom row, as for a PNG
// (image/png.h), so that texture coordinate (0,0) is its bottom-left corner.
#pragma once

#include "image/image_codec.h"
#include "image/texture_image.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Whether the bytes start as a JPEG file does (a start-of-image marker).
bool IsJPEGSignature(const uint8_t* bytes, size_t count);

// False (and no pixels) for content this reader does not take, or a picture
// of more pixels than its data could code (no file codes a block of 8 x 8
// pixels in less than a bit). File errors raise EInOutError.
bool DecodeJPEG(TTextureImage& image, TImageSource& source);
bool LoadJPEG(TTextureImage& image, const std::string& fileName);
