// What a texture's level 0 holds after UploadPicture (scene/room_textures.h), computed without the
// GL. The upload goes through GLU's mipmap builder, which keeps a picture
// whose sides are both powers of two within the GL's size limit, and scales
// any other to the nearest powers of two (halved until they fit the limit)
// before it hands level 0 to the GL. The renderer filters level 0 only, so
// whoever draws the room on the CPU needs exactly those texels: this module
// computes them with GLU's own arithmetic (a box filter in float), byte for
// byte. Plain CPU work, any thread.
#pragma once

#include <cstdint>
#include <vector>

// The largest texture side the GL here takes (Mesa's software renderer);
// the size GLU chooses depends on it.
constexpr int GlMaxTextureSize = 16384;

struct TLevelSize {
    int Width = 0;
    int Height = 0;
};

// The size of level 0 for a picture of width x height (both at least 1):
// each side rounded to the nearest power of two (a side of 3 x 2^k to
// 4 x 2^k), then both halved together (never below 1) until neither
// exceeds `maxSide`.
TLevelSize UploadedLevelSize(int width, int height, int maxSide = GlMaxTextureSize);

// Whether the upload keeps the picture as it is.
bool UploadKeepsPicture(int width, int height, int maxSide = GlMaxTextureSize);

// Level 0 of a picture of width x height RGBA pixels (row 0 first, rows
// without padding): `rgba` itself where the upload keeps it, otherwise the
// picture scaled to UploadedLevelSize as GLU scales it. `level` is resized
// to the level's width * height * 4 bytes.
void UploadedLevel(int width, int height, const uint8_t* rgba, std::vector<uint8_t>& level, TLevelSize& size,
                   int maxSide = GlMaxTextureSize);
