// Windows BMP files: reads 4, 8, 16, 24 and 32-bit pictures, uncompressed or
// with bit-field masks; writes the uncompressed 32-bit form with a 54-byte
// header.
#pragma once

#include "image/texture_image.h"

#include <string>

// False (and no pixels) for content this reader does not take; file errors
// raise EInOutError.
bool LoadBMP(TTextureImage& image, const std::string& fileName);
// False, touching no file, without pixels; true when the whole file was
// written. The pixels are in RGBA order again after every outcome.
bool SaveBMP(TTextureImage& image, const std::string& fileName);
