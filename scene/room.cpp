#include "scene/room.h"

#include "image/image_file.h"
#include "platform/file.h"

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
    "not a picture this program reads (a BMP picture of 4, 8, 16, 24 or 32 bits, an uncompressed TGA picture of 24 "
    "or 32 bits, a PNG picture, or a baseline or progressive JPEG picture)";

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

TBounds BoundsOf(const std::vector<TFacePlan>& faces)
{
    if (faces.empty())
        return {};
    TBounds bounds{faces[0].Corners[0], faces[0].Corners[0]};
    for (const TFacePlan& face : faces)
        for (int k = 0; k < face.CornerCount; ++k) {
            const TVector3& c = face.Corners[static_cast<size_t>(k)];
            bounds.Min = VectorMin(bounds.Min, c);
            bounds.Max = VectorMax(bounds.Max, c);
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

// Reads the source's picture, from its file or its bytes.
bool ReadPicture(TTextureImage& image, const TSurfaceSource& source, const std::string& sceneFolder)
{
    if (source.Bytes)
        return InitTextureImageFromBytes(image, source.Bytes->data(), source.Bytes->size(), source.File);
    return InitTextureImage(image, PicturePath(source, sceneFolder));
}

void LoadPicture(TTextureImage& image, const TSurfaceSource& source, const std::string& sceneFolder)
{
    if (source.File.empty() && !source.Bytes) {
        MakeFlatPicture(image, source.Colour);
    } else {
        ReadPicture(image, source, sceneFolder);
        TintPixels(image, source.Colour);
    }
}

// The start of every lightmap.
const TSurfaceSource StartPicture = SceneFile("black.bmp");


// An atlas page of width x height, every texel the start picture's mean
// colour (none: a page without pixels, as a refused start picture leaves
// one-lightmap-a-quad lightmaps).
TTextureImage StartPage(const TTextureImage& start, int width, int height)
{
    TTextureImage page;
    page.Width = width;
    page.Height = height;
    page.BitsPerPixel = 32;
    if (!start.Pixels)
        return page;
    const size_t count = static_cast<size_t>(start.Width) * start.Height;
    uint64_t sums[4] = {};
    for (size_t k = 0; k < count * 4; ++k)
        sums[k % 4] += start.Pixels[k];
    uint8_t mean[4];
    for (int c = 0; c < 4; ++c)
        mean[c] = static_cast<uint8_t>(count ? (sums[c] + count / 2) / count : 0);
    AllocPixels(page);
    for (size_t k = 0; k < static_cast<size_t>(width) * height; ++k)
        std::copy(mean, mean + 4, page.Pixels.get() + 4 * k);
    return page;
}

}  // namespace

bool HasFileLayout(const TRoomPlan& plan)
{
    return !plan.Faces.empty() && std::all_of(plan.Faces.begin(), plan.Faces.end(),
                                              [](const TFacePlan& face) { return face.HasLightmapCoords; });
}

std::vector<TRoomFace> FacesAsPlanned(const TRoom& room)
{
    std::vector<TRoomFace> faces = room.Faces;
    for (size_t i = 0; i < faces.size(); ++i) {
        const TFacePlan& plan = room.Plan.Faces[i];
        TRoomFace& face = faces[i];
        std::copy(plan.Corners.begin(), plan.Corners.end(), face.Corners);
        face.Normal = PlaneNormal(face.Corners[0], face.Corners[1], face.Corners[2]);
    }
    return faces;
}

void LoadRoom(TRoom& room, const std::string& sceneFolder)
{
    // Taken over only at the end.
    std::vector<TRoomFace> faces = FacesAsPlanned(room);
    TTextureImage start;
    LoadPicture(start, StartPicture, sceneFolder);
    TLightmapLayout layout =
        LayOutLightmaps(faces, room.LayoutOptions, start.Width, start.Height, HasFileLayout(room.Plan));
    if (layout.Kind == TLayoutKind::LightmapPerQuad) {
        // Every lightmap starts as the start picture; nothing is shared.
        room.Lightmaps.resize(faces.size());
        for (TTextureImage& lightmap : room.Lightmaps)
            lightmap = CopyPicture(start);
    } else {
        room.Lightmaps.clear();
        for (const TAtlasPage& page : layout.Pages)
            room.Lightmaps.push_back(StartPage(start, page.Width, page.Height));
    }
    for (const TSurfaceLoad& load : room.Plan.SurfaceLoads)
        LoadPicture(room.SurfaceTextures[static_cast<size_t>(load.Slot)], load.Source, sceneFolder);
    room.Faces = std::move(faces);
    room.Layout = std::move(layout);
}

namespace {

// Reads one picture as LoadRoom would and raises what would make it useless.
TPictureSize CheckPicture(const TSurfaceSource& source, const std::string& sceneFolder)
{
    const std::string path = source.Bytes ? source.File : PicturePath(source, sceneFolder);
    TTextureImage image;
    // A TGA picture of width or height 0 reads without pixels.
    if (!ReadPicture(image, source, sceneFolder) || !image.Pixels)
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

TRoom MakeRoom(TRoomPlan plan, const TLayoutOptions& layout)
{
    TRoom room;
    room.LayoutOptions = layout;
    room.Faces.resize(plan.Faces.size());
    for (size_t i = 0; i < plan.Faces.size(); ++i) {
        const TFacePlan& from = plan.Faces[i];
        TRoomFace& face = room.Faces[i];
        face.CornerCount = from.CornerCount;
        face.Surface = from.Surface;
        std::copy(from.SurfaceCoords.begin(), from.SurfaceCoords.end(), face.SurfaceCoords);
        // A lightmap of its own, laid over it as the corner rule lays a
        // picture over a quad, until LoadRoom lays the lightmaps out; a
        // layout of the file's own stays.
        face.Lightmap = static_cast<int>(i);
        const auto& coords = from.HasLightmapCoords ? from.LightmapCoords : QuadCornerCoords;
        std::copy(coords.begin(), coords.end(), face.LightmapCoords);
    }
    room.Lightmaps.resize(plan.Faces.size());
    room.SurfaceTextures.resize(static_cast<size_t>(plan.SurfaceSlots));
    room.SurfaceWraps.assign(static_cast<size_t>(plan.SurfaceSlots), TTextureWrap::ClampToEdge);
    for (const TSurfaceLoad& load : plan.SurfaceLoads)
        if (load.Slot >= 0 && load.Slot < plan.SurfaceSlots)
            room.SurfaceWraps[static_cast<size_t>(load.Slot)] =
                load.Source.Repeat ? TTextureWrap::Repeat : TTextureWrap::ClampToEdge;
    room.Lamps = plan.Lamps;
    room.Bounds = BoundsOf(plan.Faces);
    const TVector3 size = VectorSub(room.Bounds.Max, room.Bounds.Min);
    room.Scale = std::max({size.x, size.y, size.z}) / BuiltInSide;
    room.Plan = std::move(plan);
    return room;
}

TRoom CopyRoomData(const TRoom& room)
{
    TRoom copy;
    copy.Plan = room.Plan;
    copy.Faces = room.Faces;
    copy.LayoutOptions = room.LayoutOptions;
    copy.Layout = room.Layout;
    copy.Lamps = room.Lamps;
    copy.LampSide = room.LampSide;
    copy.Bounds = room.Bounds;
    copy.Scale = room.Scale;
    copy.SurfaceWraps = room.SurfaceWraps;
    for (const TTextureImage& lightmap : room.Lightmaps)
        copy.Lightmaps.push_back(CopyPicture(lightmap));
    for (const TTextureImage& surface : room.SurfaceTextures)
        copy.SurfaceTextures.push_back(CopyPicture(surface));
    return copy;
}

TRoomPictureSizes CheckRoomPictures(const TRoom& room, const std::string& sceneFolder)
{
    TRoomPictureSizes sizes;
    std::set<std::string> checked;
    std::set<const std::vector<uint8_t>*> checkedBytes;
    auto check = [&](const TSurfaceSource& source) {
        if (source.Bytes ? checkedBytes.insert(source.Bytes.get()).second
                         : !source.File.empty() && checked.insert(PicturePath(source, sceneFolder)).second)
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
