/*
 * Writes flat one-colour 32-bit BMP files, including the four pictures of a scene folder. It
 * copies lightmap pixels out of a room or out of light<i>.bmp files and measures how far two such
 * sets differ, reporting mismatches through gtest.
 */
#include "tests/support/scene_folder.h"

#include "image/image_file.h"
#include "scene/room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Writes value little-endian at offset at; the vector must already hold at + 4 bytes.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

}  // namespace

std::vector<uint8_t> FlatBmpBytes(int width, int height, TRgb colour, int64_t pixelBytesKept)
{
    // At 32 bits per pixel rows need no padding. Example: 6 x 5 gives 120 pixel bytes and a
    // 174-byte file.
    const uint32_t pixelBytes = static_cast<uint32_t>(width) * height * 4;
    std::vector<uint8_t> bytes(54 + pixelBytes, 0);
    // The fields sit at offsets 2 (file size), 10 (data offset), 14 (info size), 18 and 22 (width
    // and height), 26 (planes), 28 (bit count) and 34 (image size); compression at 30 stays 0.
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, 54 + pixelBytes);
    Put32(bytes, 10, 54);
    Put32(bytes, 14, 40);
    Put32(bytes, 18, static_cast<uint32_t>(width));
    Put32(bytes, 22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = 32;
    Put32(bytes, 34, pixelBytes);
    for (uint32_t i = 0; i < pixelBytes; i += 4) {
        // BMP stores each pixel as blue, green, red, alpha; alpha is always 255.
        bytes[54 + i] = colour.Blue;
        bytes[54 + i + 1] = colour.Green;
        bytes[54 + i + 2] = colour.Red;
        bytes[54 + i + 3] = 255;
    }
    // Only the pixel data is cut; the header still claims the full size. A negative value, or one
    // no smaller than the full size, keeps every byte.
    if (pixelBytesKept >= 0 && pixelBytesKept < pixelBytes)
        bytes.resize(54 + static_cast<size_t>(pixelBytesKept));
    return bytes;
}

void WriteScene(const TempFolder& folder, int lightmapSize)
{
    WriteFileBytes(folder.File("black.bmp"), FlatBmpBytes(lightmapSize, lightmapSize, {0, 0, 0}));
    WriteFileBytes(folder.File("white.bmp"), FlatBmpBytes(4, 4, {255, 255, 255}));
    WriteFileBytes(folder.File("red.bmp"), FlatBmpBytes(4, 4, {220, 45, 40}));
    WriteFileBytes(folder.File("green.bmp"), FlatBmpBytes(4, 4, {45, 200, 60}));
}

std::string ProjectSceneFolder()
{
    // RADIOSITY_SOURCE_DIR must be defined at compile time; the result is its value followed by
    // /assets.
    return std::string(RADIOSITY_SOURCE_DIR) + "/assets";
}

Pixels CopyLightmaps(const TRoom& room)
{
    Pixels copy(room.Lightmaps.size());
    for (size_t i = 0; i < room.Lightmaps.size(); ++i) {
        const TTextureImage& image = room.Lightmaps[i];
        // A lightmap without pixels leaves an empty vector at its index, so indices stay aligned
        // with room.Lightmaps.
        if (image.Pixels)
            copy[i].assign(image.Pixels.get(), image.Pixels.get() + size_t(image.Width) * image.Height * 4);
    }
    return copy;
}

Pixels ReadLightFiles(const std::string& folder, int count)
{
    Pixels pixels(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string name = folder + "/light" + std::to_string(i) + ".bmp";
        TTextureImage image;
        if (!LoadImageFile(image, name) || !image.Pixels) {
            // ADD_FAILURE records a non-fatal failure, so the loop goes on and the entry for the
            // unread file stays empty.
            ADD_FAILURE() << "cannot read " << name;
            continue;
        }
        pixels[static_cast<size_t>(i)].assign(image.Pixels.get(),
                                              image.Pixels.get() + size_t(image.Width) * image.Height * 4);
    }
    return pixels;
}

// The colour bytes of every lightmap (the gathering never writes alpha).
TLightDifference LightDifference(const Pixels& a, const Pixels& b)
{
    TLightDifference difference;
    double sum = 0;
    long count = 0;
    // EXPECT_EQ fails the test without stopping, and the loops compare only the prefix the two
    // sets share.
    EXPECT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        EXPECT_EQ(a[i].size(), b[i].size()) << "lightmap " << i;
        for (size_t k = 0; k < a[i].size() && k < b[i].size(); ++k) {
            // Every fourth byte is alpha and is skipped.
            if (k % 4 == 3)
                continue;
            // The uint8_t values are promoted to int, so the difference can be negative before
            // abs.
            const int d = std::abs(a[i][k] - b[i][k]);
            difference.Worst = std::max(difference.Worst, d);
            sum += d;
            ++count;
        }
    }
    // With no colour bytes compared, Mean is 0 instead of a division by zero.
    difference.Mean = count ? sum / count : 0;
    return difference;
}

TRoom BuiltInRoom()
{
    return MakeRoom(BuiltInRoomPlan());
}
