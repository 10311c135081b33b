#include "scene/room.h"

#include "image/image_file.h"
#include "platform/file.h"
#include "platform/gl.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Corners of each quad of the built-in room in drawing order, world units, y up.
const TVector3 BuiltInCorners[16][4] = {
    {{-20, -20, 20}, {20, -20, 20}, {20, -20, -20}, {-20, -20, -20}},  // floor
    {{-20, 20, 20}, {-20, 20, -20}, {20, 20, -20}, {20, 20, 20}},      // ceiling
    {{-20, -20, 20}, {-20, -20, -20}, {-20, 20, -20}, {-20, 20, 20}},  // wall x = -20 (green)
    {{20, -20, -20}, {20, -20, 20}, {20, 20, 20}, {20, 20, -20}},      // wall x = 20 (red)
    {{-20, -20, 20}, {-20, 20, 20}, {20, 20, 20}, {20, -20, 20}},      // wall z = 20
    {{-20, -20, -20}, {20, -20, -20}, {20, 20, -20}, {-20, 20, -20}},  // wall z = -20
    // tall block: top at y = 2.75, then its four sides
    {{-8.75f, 2.75f, 1.75f}, {1, 2.75f, -3}, {-4.25f, 2.75f, -14.25f}, {-14.25f, 2.75f, -9.75f}},
    {{-8.75f, -20, 1.75f}, {-8.75f, 2.75f, 1.75f}, {-14.25f, 2.75f, -9.75f}, {-14.25f, -20, -9.75f}},
    {{-4.25f, -20, -14.25f}, {-4.25f, 2.75f, -14.25f}, {1, 2.75f, -3}, {1, -20, -3}},
    {{-8.75f, -20, 1.75f}, {1, -20, -3}, {1, 2.75f, -3}, {-8.75f, 2.75f, 1.75f}},
    {{-14.25f, -20, -9.75f}, {-14.25f, 2.75f, -9.75f}, {-4.25f, 2.75f, -14.25f}, {-4.25f, -20, -14.25f}},
    // short block: top at y = -7, then its four sides
    {{2, -7, 8.75f}, {13, -7, 11.25f}, {15.5f, -7, 1}, {5, -7, -1.5f}},
    {{2, -20, 8.75f}, {2, -7, 8.75f}, {5, -7, -1.5f}, {5, -20, -1.5f}},
    {{15.5f, -20, 1}, {15.5f, -7, 1}, {13, -7, 11.25f}, {13, -20, 11.25f}},
    {{2, -20, 8.75f}, {13, -20, 11.25f}, {13, -7, 11.25f}, {2, -7, 8.75f}},
    {{5, -20, -1.5f}, {5, -7, -1.5f}, {15.5f, -7, 1}, {15.5f, -20, 1}},
};

// What the program reads, for the message about a picture it does not.
const std::string RefusedPictureText =
    "not a picture this program reads (a BMP picture of 4, 8, 16, 24 or 32 bits, or an uncompressed TGA picture "
    "of 24 or 32 bits)";

constexpr int GreenWall = 2;  // x = -20
constexpr int RedWall = 3;    // x = 20
// The side of the built-in room, the unit of TRoom::Scale.
constexpr float BuiltInSide = 40;

TSurfaceSource SceneFile(const char* name)
{
    TSurfaceSource source;
    source.File = name;
    source.InSceneFolder = true;
    return source;
}

TBounds BoundsOf(const std::vector<TFacePlan>& quads)
{
    if (quads.empty())
        return {};
    TBounds bounds{quads[0].Corners[0], quads[0].Corners[0]};
    for (const TFacePlan& quad : quads)
        for (const TVector3& c : quad.Corners) {
            bounds.Min = {std::min(bounds.Min.x, c.x), std::min(bounds.Min.y, c.y), std::min(bounds.Min.z, c.z)};
            bounds.Max = {std::max(bounds.Max.x, c.x), std::max(bounds.Max.y, c.y), std::max(bounds.Max.z, c.z)};
        }
    return bounds;
}

// Multiplies every texel's red, green and blue by the colour, rounded to
// nearest; a factor of exactly 1 leaves its channel as read.
void TintPixels(TTextureImage& image, const TVector3& colour)
{
    if (!image.Pixels || (colour.x == 1 && colour.y == 1 && colour.z == 1))
        return;
    const float factors[3] = {colour.x, colour.y, colour.z};
    uint8_t* pixel = image.Pixels.get();
    const size_t count = static_cast<size_t>(image.Width) * image.Height;
    for (size_t k = 0; k < count; ++k, pixel += 4)
        for (int c = 0; c < 3; ++c)
            pixel[c] = static_cast<uint8_t>(std::lrint(pixel[c] * std::clamp(factors[c], 0.0f, 1.0f)));
}

// A surface of one colour and no picture: one texel, as any filtered sample
// of it gives that colour.
void MakeFlatPicture(TTextureImage& image, const TVector3& colour)
{
    FreePixels(image);
    image.Width = 1;
    image.Height = 1;
    image.BitsPerPixel = 32;
    image.MinFilter = GL_LINEAR;
    image.MagFilter = GL_LINEAR;
    AllocPixels(image);
    auto level = [](float c) { return static_cast<uint8_t>(std::lrint(255.0f * std::clamp(c, 0.0f, 1.0f))); };
    image.Pixels[0] = level(colour.x);
    image.Pixels[1] = level(colour.y);
    image.Pixels[2] = level(colour.z);
    image.Pixels[3] = 255;
}

std::string PicturePath(const TSurfaceSource& source, const std::string& sceneFolder)
{
    return source.InSceneFolder ? PathInFolder(sceneFolder, source.File) : source.File;
}

void LoadPicture(TTextureImage& image, const TSurfaceSource& source, const std::string& sceneFolder, bool upload)
{
    if (source.File.empty()) {
        MakeFlatPicture(image, source.Colour);
    } else {
        InitTextureImage(image, PicturePath(source, sceneFolder));
        TintPixels(image, source.Colour);
    }
    SetWrap(image, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    if (upload)
        UploadTexture(image);
}

// The start of every lightmap.
const TSurfaceSource StartPicture = {"black.bmp", true, {1, 1, 1}, ""};

// BuildRoom, with or without the uploads and the GL state.
void MakeRoomFromPlan(TRoom& room, const std::string& sceneFolder, bool withGl)
{
    // Every lightmap reads the start picture anew: nothing is shared.
    for (TTextureImage& lightmap : room.Lightmaps)
        LoadPicture(lightmap, StartPicture, sceneFolder, withGl);
    for (const TSurfaceLoad& load : room.Plan.SurfaceLoads)
        LoadPicture(room.SurfaceTextures[static_cast<size_t>(load.Slot)], load.Source, sceneFolder, withGl);
    if (withGl) {
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_CULL_FACE);
    }
    for (size_t i = 0; i < room.Quads.size(); ++i) {
        const TFacePlan& plan = room.Plan.Faces[i];
        TRoomQuad& quad = room.Quads[i];
        std::copy(plan.Corners.begin(), plan.Corners.end(), quad.Corners);
        quad.Normal = PlaneNormal(quad.Corners[0], quad.Corners[1], quad.Corners[2]);
    }
}

// A picture's pixels and parameters, without its texture.
void CopyPicture(const TTextureImage& from, TTextureImage& to)
{
    to.Width = from.Width;
    to.Height = from.Height;
    to.BitsPerPixel = from.BitsPerPixel;
    std::copy(&from.Palette[0][0], &from.Palette[0][0] + sizeof from.Palette, &to.Palette[0][0]);
    to.MinFilter = from.MinFilter;
    to.MagFilter = from.MagFilter;
    to.WrapS = from.WrapS;
    to.WrapT = from.WrapT;
    to.ImageSize = from.ImageSize;
    if (from.Pixels) {
        AllocPixels(to);
        std::copy(from.Pixels.get(), from.Pixels.get() + static_cast<size_t>(from.Width) * from.Height * 4,
                  to.Pixels.get());
    }
}

// Reads one picture as BuildRoom would and raises what would make it useless.
TPictureSize CheckPicture(const TSurfaceSource& source, const std::string& sceneFolder)
{
    const std::string path = PicturePath(source, sceneFolder);
    TTextureImage image;
    // A TGA picture of width or height 0 reads without pixels.
    if (!LoadImageFile(image, path) || !image.Pixels)
        throw ERefusedPicture(path, source.NamedAt, RefusedPictureText);
    if (image.Width > LargestPictureSide || image.Height > LargestPictureSide)
        throw ERefusedPicture(path, source.NamedAt,
                              "too large (" + std::to_string(image.Width) + " x " + std::to_string(image.Height) +
                                  " pixels; a picture has at most " + std::to_string(LargestPictureSide) +
                                  " pixels a side)");
    return {image.Width, image.Height};
}

}  // namespace

ERefusedPicture::ERefusedPicture(std::string fileName, const std::string& namedAt, const std::string& why)
    : std::runtime_error(namedAt.empty() ? fileName + ": " + why : namedAt + ": the picture " + fileName + " is " + why),
      FileName(std::move(fileName)),
      Problem(namedAt.empty() ? why : "the picture named at " + namedAt + " is " + why)
{
}

TRoomPlan BuiltInRoomPlan()
{
    TRoomPlan plan;
    for (const auto& corners : BuiltInCorners) {
        TFacePlan quad;
        std::copy(std::begin(corners), std::end(corners), quad.Corners.begin());
        quad.Surface = static_cast<int>(plan.Faces.size());
        plan.Faces.push_back(quad);
    }
    plan.SurfaceSlots = static_cast<int>(plan.Faces.size());
    for (int slot = 0; slot < plan.SurfaceSlots; ++slot)
        plan.SurfaceLoads.push_back({slot, SceneFile("white.bmp")});
    plan.SurfaceLoads.push_back({RedWall, SceneFile("red.bmp")});
    plan.SurfaceLoads.push_back({GreenWall, SceneFile("green.bmp")});
    // 10 x 10, centred on the vertical axis, one unit under the ceiling.
    plan.Lamps.push_back({{{-5, 19, -5}, {5, 19, -5}, {5, 19, 5}, {-5, 19, 5}}, {1, 1, 1}});
    return plan;
}

TRoom MakeRoom(TRoomPlan plan)
{
    TRoom room;
    room.Quads.resize(plan.Faces.size());
    for (size_t i = 0; i < plan.Faces.size(); ++i)
        room.Quads[i].Surface = plan.Faces[i].Surface;
    room.Lightmaps.resize(plan.Faces.size());
    room.SurfaceTextures.resize(static_cast<size_t>(plan.SurfaceSlots));
    room.Lamps = plan.Lamps;
    room.Bounds = BoundsOf(plan.Faces);
    const TVector3 size = VectorSub(room.Bounds.Max, room.Bounds.Min);
    room.Scale = std::max({size.x, size.y, size.z}) / BuiltInSide;
    room.Plan = std::move(plan);
    return room;
}

void BuildRoom(TRoom& room, const std::string& sceneFolder)
{
    MakeRoomFromPlan(room, sceneFolder, true);
}

void LoadRoom(TRoom& room, const std::string& sceneFolder)
{
    MakeRoomFromPlan(room, sceneFolder, false);
}

TRoom CopyRoomData(const TRoom& room)
{
    TRoom copy;
    copy.Plan = room.Plan;
    copy.Quads = room.Quads;
    copy.Lamps = room.Lamps;
    copy.LampSide = room.LampSide;
    copy.Bounds = room.Bounds;
    copy.Scale = room.Scale;
    copy.Lightmaps.resize(room.Lightmaps.size());
    for (size_t i = 0; i < room.Lightmaps.size(); ++i)
        CopyPicture(room.Lightmaps[i], copy.Lightmaps[i]);
    copy.SurfaceTextures.resize(room.SurfaceTextures.size());
    for (size_t i = 0; i < room.SurfaceTextures.size(); ++i)
        CopyPicture(room.SurfaceTextures[i], copy.SurfaceTextures[i]);
    return copy;
}

TRoomPictureSizes CheckRoomPictures(const TRoom& room, const std::string& sceneFolder)
{
    TRoomPictureSizes sizes;
    std::set<std::string> checked;
    auto check = [&](const TSurfaceSource& source) {
        if (!source.File.empty() && checked.insert(PicturePath(source, sceneFolder)).second)
            return CheckPicture(source, sceneFolder);
        return TPictureSize();
    };
    if (!room.Lightmaps.empty())
        sizes.Start = check(StartPicture);
    for (const TSurfaceLoad& load : room.Plan.SurfaceLoads)
        if (const TPictureSize size = check(load.Source); size.Width > 0)
            sizes.Surfaces.push_back(size);
    return sizes;
}

void ReleaseRoomTextures(TRoom& room)
{
    for (auto* images : {&room.Lightmaps, &room.SurfaceTextures})
        for (TTextureImage& image : *images) {
            if (image.TextureID != 0)
                glDeleteTextures(1, &image.TextureID);
            image = TTextureImage();
        }
}

std::vector<TVector3> LampCorners(const TRoom& room, const TLamp& lamp)
{
    std::vector<TVector3> corners = lamp.Corners;
    if (room.LampSide < 0) {
        // Mirrored across the plane y = (Min.y + Max.y) / 2; for the
        // built-in room 19 becomes exactly -19.
        const float twiceMiddle = room.Bounds.Min.y + room.Bounds.Max.y;
        for (TVector3& c : corners)
            c.y = twiceMiddle - c.y;
    }
    return corners;
}

TVector3 RoomCentre(const TRoom& room)
{
    const TBounds& b = room.Bounds;
    return {(b.Min.x + b.Max.x) / 2, (b.Min.y + b.Max.y) / 2, (b.Min.z + b.Max.z) / 2};
}
