// Lamps placed anywhere: a lamp's centre (the mean of its corners, as the
// lamp is drawn) moved to a point, its shape and colour kept. The bake's
// `--lamp-at N:X,Y,Z` and the live light of a dragged lamp both place lamps
// this way, so a bake reproduces the light of lamps placed in the window.
#pragma once

#include "math/vector.h"
#include "scene/room.h"

#include <string>
#include <vector>

struct TLampPlace {
    int Lamp = 0;     // index into TRoom::Lamps
    TVector3 Centre;  // world units, as drawn (the room's lamp side applied)
};

// The mean of the lamp's corners as drawn.
TVector3 LampCentre(const TRoom& room, int lamp);

// Moves every corner of the lamp by one offset so that LampCentre is
// `centre` (the lamp side's mirror taken into account). Raises
// std::invalid_argument for a lamp the room does not have.
void PlaceLamp(TRoom& room, const TLampPlace& place);
void PlaceLamps(TRoom& room, const std::vector<TLampPlace>& places);

// "N:X,Y,Z" (a lamp's index and three finite numbers, nothing else) into
// `place`; false, with `why` saying what is wrong, for any other text.
bool ParseLampPlace(const std::string& text, TLampPlace& place, std::string& why);

// The text ParseLampPlace reads back to the same place, bit for bit.
std::string LampPlaceText(const TLampPlace& place);
