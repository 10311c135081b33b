// TGA files: reads uncompressed true-colour pictures of 24 and 32 bits and
// writes the 32-bit form with an 18-byte header.
#pragma once

#include "image/texture_image.h"

#include <string>

bool LoadTGA(TTextureImage& image, const std::string& fileName);
bool SaveTGA(TTextureImage& image, const std::string& fileName);
