// Rooms the benchmarks share: rooms loaded into pixels with start
// lightmaps of any size, without the GL (the split rooms of
// scene/split_room.h among them).
#pragma once

#include "scene/room.h"
#include "scene/split_room.h"

// The image's pixels made size x size, every one opaque black.
void MakeBlack(TTextureImage& image, int size);

// The room of the plan loaded into pixels from the project's scene pictures,
// every lightmap black and `lightmapSize` texels a side.
TRoom LoadedRoom(TRoomPlan plan, int lightmapSize);
