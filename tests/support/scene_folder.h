// Scene folders for tests: the four pictures the room is built from, written
// as 32-bit BMP files into a temporary folder.
#pragma once

#include "scene/room.h"
#include "tests/support/gl_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

struct TRgb {
    uint8_t Red, Green, Blue;
};

// The bytes of an uncompressed 32-bit BMP of width x height in one colour.
// `pixelBytesKept` < width * height * 4 cuts the pixel data short, which the
// reader refuses after it has read the size.
std::vector<uint8_t> FlatBmpBytes(int width, int height, TRgb colour, int64_t pixelBytesKept = -1);

// Writes black.bmp (lightmapSize x lightmapSize), white.bmp, red.bmp and
// green.bmp (4 x 4, the project's colours) into `folder`.
void WriteScene(const TempFolder& folder, int lightmapSize);

// The project's own scene pictures (assets/).
std::string ProjectSceneFolder();

// The pixels of the room's lightmaps (empty where a lightmap has none).
using Pixels = std::vector<std::vector<uint8_t>>;
Pixels CopyLightmaps(const TRoom& room);

// The pixels of the light files light0.bmp ... light<count - 1>.bmp of a
// folder; one that cannot be read fails the test.
Pixels ReadLightFiles(const std::string& folder, int count);

// How far two sets of lightmap pixels lie apart, over their colour bytes
// (the gathering never writes alpha); a difference in their number or sizes
// fails the test.
struct TLightDifference {
    int Worst = 0;
    double Mean = 0;
};
TLightDifference LightDifference(const Pixels& a, const Pixels& b);

// The built-in room as the program starts with it: not built, quads at the
// origin, no pictures, the lamp under the ceiling.
TRoom BuiltInRoom();
