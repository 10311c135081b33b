// Reading and writing texture images by file name: the last three letters of
// the name, upper-cased, choose the BMP or the TGA format.
#pragma once

#include "image/texture_image.h"

#include <string>

// The last three characters of the name with a..z upper-cased; empty for a
// name shorter than three characters (which matches no format).
std::string ImageFileKind(const std::string& fileName);
// Frees the pixels, then reads the file with the reader of its kind; false
// for a name of no known kind or content the reader does not take.
bool LoadImageFile(TTextureImage& image, const std::string& fileName);
// Writes the image with the writer of its kind; false, touching no file, for
// a name of no known kind or an image without pixels.
bool SaveImageFile(TTextureImage& image, const std::string& fileName);
// Resets size and depth, sets linear filters and repeat wrapping, then reads
// the file; LoadImageFile's result.
bool InitTextureImage(TTextureImage& image, const std::string& fileName);
