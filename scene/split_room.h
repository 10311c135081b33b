// The built-in room with its faces split into many quads: the rooms the
// benchmarks and the tests use to see how the cost of a computation grows
// with the number of quads, and that the light of many quads is drawn as
// the GL draws it.
#pragma once

#include "scene/room_plan.h"

// The built-in room with each of the box's six faces split into
// `boxSplit` x `boxSplit` quads and each of the blocks' ten faces into
// `blockSplit` x `blockSplit`: 6 * boxSplit^2 + 10 * blockSplit^2 quads.
// Each part keeps its face's corner order (so it faces the same way) and
// surface.
TRoomPlan SplitBuiltInRoomPlan(int boxSplit, int blockSplit);
