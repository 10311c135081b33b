/*
 * Folds every input that shapes a computation into one 64-bit value: the seed, the probe path, the
 * lamp side, each face's corners and coordinates, the layout, the wraps, the lamps, and the pixels
 * of the lightmaps and surface pictures. TDigest keeps a running value; InputsDigest feeds it
 * fields in a fixed order, so that order is part of the result. Values are hashed as their bytes
 * in memory, so the digest also depends on the machine's byte order.
 */
#include "app/commands/inputs_digest.h"


namespace {

struct TDigest {
    uint64_t Value = 14695981039346656037ull;

    // Each byte is xored in and the value then multiplied, so swapping two bytes changes the
    // result.
    void Add(const void* data, size_t count)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < count; ++i) {
            Value ^= bytes[i];
            Value *= 1099511628211ull;
        }
    }
    template <class T>
    void AddValue(const T& value)
    {
        Add(&value, sizeof value);
    }
    void AddCoord(const TTexCoord& coord)
    {
        AddValue(coord.S);
        AddValue(coord.T);
    }
    void AddVector(const TVector3& v)
    {
        AddValue(v.x);
        AddValue(v.y);
        AddValue(v.z);
    }
    void AddPicture(const TTextureImage& image)
    {
        AddValue(image.Width);
        AddValue(image.Height);
        // A picture without pixels adds only its size and this false flag.
        const bool pixels = image.Pixels != nullptr;
        AddValue(pixels);
        if (pixels)
            Add(image.Pixels.get(), static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 4);
    }
};

}  // namespace

uint64_t InputsDigest(const TRoom& room, uint32_t seed, TProbePath path)
{
    TDigest digest;
    digest.AddValue(seed);
    digest.AddValue(static_cast<int>(path));
    digest.AddValue(room.LampSide);
    // Counts come before their lists, so that the same bytes split differently still give a
    // different digest.
    digest.AddValue(room.Faces.size());
    for (const TRoomFace& face : room.Faces) {
        digest.AddValue(face.CornerCount);
        for (int k = 0; k < face.CornerCount; ++k) {
            digest.AddVector(face.Corners[k]);
            digest.AddCoord(face.SurfaceCoords[k]);
            digest.AddCoord(face.LightmapCoords[k]);
        }
        digest.AddValue(face.Surface);
        digest.AddValue(face.Lightmap);
    }
    digest.AddValue(room.Layout.Kind);
    for (const TTextureWrap wrap : room.SurfaceWraps)
        digest.AddValue(wrap);
    digest.AddValue(room.Lamps.size());
    for (const TLamp& lamp : room.Lamps) {
        digest.AddValue(lamp.Corners.size());
        for (const TVector3& corner : lamp.Corners)
            digest.AddVector(corner);
        digest.AddVector(lamp.Colour);
    }
    for (const auto* pictures : {&room.Lightmaps, &room.SurfaceTextures}) {
        digest.AddValue(pictures->size());
        for (const TTextureImage& picture : *pictures)
            digest.AddPicture(picture);
    }
    return digest.Value;
}
