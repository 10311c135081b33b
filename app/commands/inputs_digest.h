// A digest of what a bake computes from: the room as loaded (its faces and
// where they lie in their pictures and lightmaps, its lamps where they are,
// every picture's pixels, so the lightmaps' size too),
// the seed and the probe path. The processes of one bake compare theirs
// before they exchange any light: a process given another room, another
// --lamp-at or another scene folder would otherwise mix two lights, or
// exchange passes of another size.
#pragma once

#include "scene/room.h"
#include "solver/probe_path.h"

#include <cstdint>

// FNV-1a over the room's data, the seed and the path. The room must be
// loaded (LoadRoom): its pictures hold their pixels.
uint64_t InputsDigest(const TRoom& room, uint32_t seed, TProbePath path);
