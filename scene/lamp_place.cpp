/*
 * Moves a lamp so that the mean of its corners as drawn lands on a given point, by adding one
 * offset to every stored corner, and reads and writes the `N:X,Y,Z` text that names such a move.
 * LampCentre and PlaceLamp check the lamp index before using it. ParseLampPlace checks only the
 * text and leaves the room's lamp count to PlaceLamp.
 */
#include "scene/lamp_place.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

bool ParseFinite(const std::string& text, float& value)
{
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    // The whole text must be one number. from_chars takes no leading blank or plus sign, so " 1"
    // and "+1" fail, and "1.5x" fails because `at` stops short of the end. "inf" and "nan" do
    // parse, and isfinite refuses them.
    return !text.empty() && error == std::errc() && at == end && std::isfinite(value);
}

std::string FloatText(float value)
{
    char text[32];
    // to_chars with no format gives the shortest text that from_chars reads back to the same
    // float, which is what lets LampPlaceText round-trip bit for bit.
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "0";
}

void CheckLamp(const TRoom& room, int lamp)
{
    // Example: lamp 5 in a room of two lamps throws "lamp 5: the room has 2 lamps (0 to 1)".
    if (lamp < 0 || lamp >= static_cast<int>(room.Lamps.size()))
        throw std::invalid_argument("lamp " + std::to_string(lamp) + ": the room has " +
                                    std::to_string(room.Lamps.size()) + " lamp" +
                                    (room.Lamps.size() == 1 ? "" : "s") + " (0 to " +
                                    std::to_string(static_cast<int>(room.Lamps.size()) - 1) + ")");
}

}  // namespace

TVector3 LampCentre(const TRoom& room, int lamp)
{
    CheckLamp(room, lamp);
    const std::vector<TVector3> corners = LampCorners(room, room.Lamps[static_cast<size_t>(lamp)]);
    double x = 0, y = 0, z = 0;
    for (const TVector3& c : corners) {
        x += c.x;
        y += c.y;
        z += c.z;
    }
    const double n = static_cast<double>(corners.size());
    return {static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n)};
}

void PlaceLamp(TRoom& room, const TLampPlace& place)
{
    const TVector3 now = LampCentre(room, place.Lamp);
    // The lamp as drawn is the stored one mirrored in y on the other side.
    const float side = room.LampSide < 0 ? -1.0f : 1.0f;
    // The offset is taken between drawn centres, so its y is turned back into stored space. With
    // LampSide below 0, moving a drawn y of 2 to 5 moves the stored corners by -3, which the
    // mirror draws as +3. Every corner moves alike, so the shape and size are kept.
    const TVector3 offset{place.Centre.x - now.x, side * (place.Centre.y - now.y), place.Centre.z - now.z};
    for (TVector3& corner : room.Lamps[static_cast<size_t>(place.Lamp)].Corners)
        corner = {corner.x + offset.x, corner.y + offset.y, corner.z + offset.z};
}

void PlaceLamps(TRoom& room, const std::vector<TLampPlace>& places)
{
    // Places apply in order, each measured from the lamp's centre at that moment, so a later place
    // of the same lamp wins.
    for (const TLampPlace& place : places)
        PlaceLamp(room, place);
}

bool ParseLampPlace(const std::string& text, TLampPlace& place, std::string& why)
{
    // `why` is filled before any check, so every early false return carries it. It is cleared only
    // on success, and `place` is left untouched on failure.
    why = "--lamp-at takes N:X,Y,Z (a lamp's number and where its centre goes), not '" + text + "'";
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string number = text.substr(0, colon);
    unsigned lamp = 0;
    auto [at, error] = std::from_chars(number.data(), number.data() + number.size(), lamp);
    // An unsigned parse refuses a sign, and the cap keeps the later cast to int in range. Whether
    // the room has that lamp is left to PlaceLamp.
    if (number.empty() || error != std::errc() || at != number.data() + number.size() || lamp > 1000000)
        return false;
    float values[3];
    size_t from = colon + 1;
    for (int k = 0; k < 3; ++k) {
        const size_t comma = text.find(',', from);
        const bool last = k == 2;
        // The first two numbers must each end at a comma and the third must have none after it.
        // "3:1,2" fails at the second number, which has no comma after it, and "3:1,2,3,4" fails
        // at the third, which has one.
        if (last != (comma == std::string::npos))
            return false;
        const std::string value = text.substr(from, last ? std::string::npos : comma - from);
        if (!ParseFinite(value, values[k]))
            return false;
        from = comma + 1;
    }
    place.Lamp = static_cast<int>(lamp);
    place.Centre = {values[0], values[1], values[2]};
    why.clear();
    return true;
}

std::string LampPlaceText(const TLampPlace& place)
{
    return std::to_string(place.Lamp) + ":" + FloatText(place.Centre.x) + "," + FloatText(place.Centre.y) + "," +
           FloatText(place.Centre.z);
}
