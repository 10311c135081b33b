#include "app/commands/inputs_digest.h"


namespace {

struct TDigest {
    uint64_t Value = 14695981039346656037ull;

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
        AddValue(image.WrapS);
        AddValue(image.WrapT);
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
    digest.AddValue(room.Quads.size());
    for (size_t i = 0; i < room.Quads.size(); ++i) {
        for (const TVector3& corner : room.Quads[i].Corners)
            digest.AddVector(corner);
        digest.AddValue(room.Quads[i].Surface);
    }
    for (const TFacePlan& face : room.Plan.Faces)
        for (const TTexCoord& coord : face.SurfaceCoords) {
            digest.AddValue(coord.S);
            digest.AddValue(coord.T);
        }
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
