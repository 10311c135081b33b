// TGA files: reads uncompressed true-colour pictures of 24 and 32 bits and
// writes the 32-bit form with an 18-byte header.
#pragma once

#include "image/image_codec.h"
#include "image/texture_image.h"
#include "platform/atomic_file.h"

#include <array>
#include <cstdint>
#include <string>

// False (and no pixels) for content this reader does not take; file errors
// raise EInOutError. A picture of width or height 0 is true without pixels.
bool LoadTGA(TTextureImage& image, const std::string& fileName);
// False, touching no file, without pixels or for a picture wider or higher
// than the header's 16-bit fields hold; true when the whole file was written.
// The file is replaced whole or not at all, its bytes handed to the system by
// `writer`. The pixels are in RGBA order again after every outcome.
bool SaveTGA(TTextureImage& image, const std::string& fileName, const TFileWriter& writer = SystemWriter());
// The bytes of the file SaveTGA writes, into a file of a set (put in place
// by the set); false where SaveTGA is, or after a short write.
bool WriteTGA(TAtomicFile& file, TTextureImage& image);
// Whether SaveTGA can write the image: it has pixels and fits the header.
bool FitsTGA(const TTextureImage& image);

// LoadTGA without the opening: reads the file's bytes from `source`.
bool DecodeTGA(TTextureImage& image, TImageSource& source);
// The header of the file SaveTGA writes for `image`.
std::array<uint8_t, 18> TGAHeader(const TTextureImage& image);
