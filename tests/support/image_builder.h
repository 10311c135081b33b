// Small BMP and TGA files built byte by byte in the tests, so that every
// header field a case is about is set where the reader will look for it;
// and access to ImageMagick for files that another program wrote.
#pragma once

#include "image/texture_image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TBmpBytes {
    int32_t Width = 0;
    int32_t Height = 0;  // negative: a top-down file
    uint16_t Bits = 24;
    uint32_t Compression = 0;
    uint32_t InfoSize = 40;  // 108 and 124 for the version 4 and 5 headers
    uint32_t ColorsUsed = 0;
    std::optional<uint32_t> SizeImage;  // none: the size of PixelData
    // Bit-field masks (red, green, blue): inside a longer header at offset
    // 54, after a 40-byte one.
    std::vector<uint32_t> Masks;
    std::vector<std::array<uint8_t, 4>> Palette;  // blue, green, red, reserved
    std::vector<uint8_t> PixelData;               // the rows as stored, padding included
    uint16_t Signature = 0x4D42;
};
std::vector<uint8_t> BuildBmp(const TBmpBytes& fields);

struct TTgaBytes {
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t Bits = 24;
    uint8_t ImageType = 2;
    uint8_t ColorMapType = 0;
    uint8_t IdLength = 0;  // only the byte: no ID field is written
    uint8_t Descriptor = 0;
    std::vector<uint8_t> PixelData;
};
std::vector<uint8_t> BuildTga(const TTgaBytes& fields);

// The pixel memory of a record, RGBA, empty without pixels.
std::vector<uint8_t> PixelBytesOf(const TTextureImage& image);
// A record holding `rgba` (width * height * 4 bytes).
TTextureImage ImageWithPixels(int32_t width, int32_t height, const std::vector<uint8_t>& rgba);
// A small asymmetric picture: no two pixels alike, red differs from blue in
// every pixel, so a flipped row order or a red/blue swap shows.
std::vector<uint8_t> TestPicture(int32_t width, int32_t height, bool withAlpha);

// ImageMagick's `convert`, when it is on the PATH.
bool HaveImageMagick();
// Runs `convert` with the arguments (each quoted for the shell); true on
// exit status 0.
bool Magick(const std::vector<std::string>& args);
// Decodes any image file with ImageMagick into RGBA rows, the top row first
// (as the file's origin says: ImageMagick 6 keeps a TGA's rows in file
// order unless asked to orient them).
std::optional<std::vector<uint8_t>> MagickRgba(const std::string& file, int32_t& width,
                                               int32_t& height);

// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

// Runs `body` without the power to override file permissions: directly for
// an ordinary user, in a child process as the user "nobody" for root. Returns
// the text `body` returns ("" for success), or why the child failed.
std::string AsUnprivileged(const std::function<std::string()>& body);
