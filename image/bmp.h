// Windows BMP files: reads 4, 8, 16, 24 and 32-bit pictures, uncompressed or
// with bit-field masks; writes the uncompressed 32-bit form with a 54-byte
// header.
#pragma once

#include "image/image_codec.h"
#include "image/texture_image.h"
#include "platform/atomic_file.h"

#include <array>
#include <cstdint>
#include <string>

// False (and no pixels) for content this reader does not take; file errors
// raise EInOutError.
bool LoadBMP(TTextureImage& image, const std::string& fileName);
// False, touching no file, without pixels; true when the whole file was
// written. The file is replaced whole or not at all, its bytes handed to the
// system by `writer`. The pixels are in RGBA order again after every outcome.
bool SaveBMP(TTextureImage& image, const std::string& fileName, const TFileWriter& writer = SystemWriter());
// The bytes of the file SaveBMP writes, into a file of a set (put in place
// by the set); false without pixels or after a short write.
bool WriteBMP(TAtomicFile& file, TTextureImage& image);

// LoadBMP without the opening: reads the file's bytes from `source`.
bool DecodeBMP(TTextureImage& image, TImageSource& source);
// The two headers of the file SaveBMP writes for `image`.
std::array<uint8_t, 54> BMPHeader(const TTextureImage& image);

// Widens a channel value of `bits` bits (1 to 7) to 8 bits by repeating its
// bits, so that the largest value becomes 255; other widths pass the value on.
uint32_t ExpandChannel(uint32_t value, int bits);
