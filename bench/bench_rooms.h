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

// A hall of triangles as modelling programs export rooms: 24 x 4 x 16 m,
// its floor, ceiling and walls in 1 m squares cut into two triangles each,
// six ceiling lamps, and `rows` x `columns` tables of two chairs each, every
// table and chair a box or two on legs of eight sides (about 20,000
// triangles for 6 x 9). Flat colours, no pictures.
TRoomPlan FurnishedHallPlan(int rows = 6, int columns = 9);
