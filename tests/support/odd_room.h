// A room file that holds what the built-in room lacks, for tests that
// compare the ways of rendering probes on every kind of thing a room holds.
#pragma once

#include "tests/support/gl_fixture.h"

#include <string>

// Writes odd.obj, odd.mtl, picture.bmp (5 x 3) and black.bmp (6 x 5, so
// that every lightmap's sides are not powers of two) into `folder`, and
// returns odd.obj's path. The room (10 x 6 x 8 units) has a picture whose
// sides are not powers of two on a wall and on a block, a poster drawn
// twice at the very same place (every pixel of it a depth tie, and ties
// with the wall it hangs on), two square lamps one after the other in
// colours (the GL draws them as one) and a lamp of five corners.
std::string OddRoomFile(const TempFolder& folder);
