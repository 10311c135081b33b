// The memory a computation of a room needs, estimated before the room is
// built, so that a room that cannot fit (a 4,096 x 4,096 black.bmp under
// thousands of quads wants terabytes) is refused at once, saying how much it
// needs and what to shrink, rather than running out of memory later.
#pragma once

#include "scene/room.h"

#include <cstdint>
#include <string>

// What the room needs, in bytes, by what needs it.
struct TMemoryNeed {
    int64_t Lightmaps = 0;  // every lightmap: its pixels, the texels the views read, a pass's light
    int64_t Pictures = 0;   // the surface pictures: decoded, and their texels
    int64_t Drawing = 0;    // the drawing threads' buffers and the room as the views see it
    int64_t Program = 0;    // the program itself, its libraries and the GL
    int64_t AtlasTexels = 0;  // about how many an atlas gathers; 0: one lightmap a quad
    int64_t Total() const { return Lightmaps + Pictures + Drawing + Program; }
};

// The estimate for `room` (made, not built), with the pictures of `sizes`
// (CheckRoomPictures), drawn by `threads` threads; `withGl` adds the GL's
// copies of the pictures (the preview, or a GL probe path).
TMemoryNeed RoomMemoryNeed(const TRoom& room, const TRoomPictureSizes& sizes, int threads, bool withGl);

// The memory this process may still have, in bytes: what the machine has
// free (its free memory and swap), within the limits set on the process
// (a control group's, ulimit -v) less what it uses already. `limitedBy` says
// which of them gives the figure, for the message.
int64_t MemoryAvailable(std::string& limitedBy);

// "1.6 TB", "512.0 MB", "830 kB".
std::string ByteText(int64_t bytes);

// Raises std::runtime_error where `need` is more than `available`: "the room
// needs about N of memory (lightmaps ..., pictures ...), more than the M
// this machine has free: ..." with what would shrink it.
void CheckMemoryNeed(const TRoom& room, const TRoomPictureSizes& sizes, const TMemoryNeed& need, int64_t available,
                     const std::string& limitedBy);
