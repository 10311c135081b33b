// Makes the four scene pictures of the room in a folder:
//   black.bmp  the start lightmap; its size (32 x 32) is the lightmap resolution
//   white.bmp  floor, ceiling, two walls and the blocks
//   red.bmp    the wall at x = 20
//   green.bmp  the wall at x = -20
// The red and green are clear but not fully saturated, so each wall passes on
// some of every channel and the tint of the bounce stays visible next to the
// lamp's white. Run from the project's top folder after a build:
//   build/tools/make_assets assets
#include "image/image_file.h"
#include "image/texture_image.h"
#include "platform/file.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int SceneImageSize = 32;

bool WriteFlat(const std::string& folder, const char* name, uint8_t red, uint8_t green, uint8_t blue)
{
    TTextureImage image;
    image.Width = SceneImageSize;
    image.Height = SceneImageSize;
    AllocPixels(image);
    uint8_t* pixel = image.Pixels.get();
    for (int i = 0; i < SceneImageSize * SceneImageSize; ++i, pixel += 4) {
        pixel[0] = red;
        pixel[1] = green;
        pixel[2] = blue;
        pixel[3] = 255;
    }
    std::string path = folder + "/" + name;
    if (!SaveImageFile(image, path)) {
        std::fprintf(stderr, "make_assets: %s: not written\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        bool ok = WriteFlat(folder, "black.bmp", 0, 0, 0) && WriteFlat(folder, "white.bmp", 255, 255, 255) &&
                  WriteFlat(folder, "red.bmp", 220, 45, 40) && WriteFlat(folder, "green.bmp", 45, 200, 60);
        return ok ? 0 : 1;
    } catch (const EInOutError& error) {
        std::fprintf(stderr, "make_assets: %s: %s\n", error.FileName.c_str(), error.what());
        return 1;
    }
}
