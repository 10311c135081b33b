// Rooms the benchmarks share: the built-in room with its faces split into
// many quads, and rooms loaded into pixels with start lightmaps of any size,
// without the GL.
#pragma once

#include "scene/room.h"

// The built-in room with the box's six faces split k x k and the blocks'
// faces `block` x `block` (SplitBox(26, 2): 4,096 quads).
TRoomPlan SplitBox(int k, int block);

// The room of the plan loaded into pixels from the project's scene pictures,
// every lightmap black and `lightmapSize` texels a side.
TRoom LoadedRoom(TRoomPlan plan, int lightmapSize);
