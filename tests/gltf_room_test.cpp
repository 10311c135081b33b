// Rooms from glTF files: rooms Blender wrote give the plan their OBJ twins
// give, a room the program exports reads back as itself, and broken files
// are refused with the JSON path of what is wrong.
#include "scene/gltf_room.h"

#include "app/commands/gltf_export.h"
#include "image/image_file.h"
#include "scene/room_file.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_builder.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace {

using Bytes = std::vector<uint8_t>;

// The folder of test rooms, found through the source directory given to the build.
std::string Rooms() { return std::string(RADIOSITY_SOURCE_DIR) + "/tests/rooms/"; }

// ---------------------------------------------------------------------------
// Comparing plans

bool Near(const TVector3& a, const TVector3& b, float tolerance)
{
    // The bound is inclusive, so a tolerance of 0 asks for exact equality.
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance && std::abs(a.z - b.z) <= tolerance;
}

bool Near(const TTexCoord& a, const TTexCoord& b, float tolerance)
{
    return std::abs(a.S - b.S) <= tolerance && std::abs(a.T - b.T) <= tolerance;
}

// The face of `faces` with the corners of `face`, in its order, within the
// tolerance; none where no face has them.
std::optional<size_t> FaceLike(const std::vector<TFacePlan>& faces, const TFacePlan& face, float tolerance)
{
    // The first face with the same corner count whose corners match in the same order, starting at
    // the same corner. The same corners rotated by one do not match.
    for (size_t i = 0; i < faces.size(); ++i) {
        bool same = faces[i].CornerCount == face.CornerCount;
        for (int k = 0; same && k < face.CornerCount; ++k)
            same = Near(faces[i].Corners[size_t(k)], face.Corners[size_t(k)], tolerance);
        if (same)
            return i;
    }
    return std::nullopt;
}

// The pixels of a surface's picture, whichever way it is held.
Bytes PicturePixels(const TSurfaceSource& source)
{
    TTextureImage image;
    // A surface is held either as bytes embedded in its file or as a picture file. Both are
    // decoded, so pixels compare equal whichever way each side holds them.
    const bool read = source.Bytes ? LoadImageBytes(image, source.Bytes->data(), source.Bytes->size(), source.File)
                                   : LoadImageFile(image, source.File);
    EXPECT_TRUE(read) << source.File;
    return PixelBytesOf(image);
}

// Lamps alike: the same corners, from any corner on, either way round, and
// the same colour.
bool SameLamp(const TLamp& a, const TLamp& b, float tolerance)
{
    const size_t n = a.Corners.size();
    // The colours are always compared at 1e-6, whatever tolerance the caller gives for the
    // corners.
    if (n != b.Corners.size() || !Near(a.Colour, b.Colour, 1e-6f))
        return false;
    // Tries every starting corner in both directions, 2n alignments in all. For n = 4, start 1
    // going backwards reads b's corners 1, 0, 3, 2.
    for (size_t start = 0; start < n; ++start)
        for (int way : {1, -1}) {
            bool same = true;
            for (size_t k = 0; same && k < n; ++k)
                same = Near(a.Corners[k], b.Corners[(start + n + way * long(k)) % n], tolerance);
            if (same)
                return true;
        }
    return false;
}

// Two plans of one room: the same faces (in any order), each with its
// corners in order, its places in the picture and its surface (colour,
// repeat and picture pixels), and the same lamps.
void ExpectSameRoom(const TRoomPlan& expected, const TRoomPlan& actual, float tolerance)
{
    ASSERT_EQ(actual.Faces.size(), expected.Faces.size());
    // Marks the actual faces already matched, so two expected faces that land on one actual face
    // are reported.
    std::vector<bool> matched(actual.Faces.size());
    for (const TFacePlan& face : expected.Faces) {
        const std::optional<size_t> like = FaceLike(actual.Faces, face, tolerance);
        ASSERT_TRUE(like) << "no face like the one of line " << face.Line;
        EXPECT_FALSE(matched[*like]) << "two faces like face " << *like;
        matched[*like] = true;
        const TFacePlan& other = actual.Faces[*like];
        // A face's Surface indexes its plan's SurfaceLoads.
        const TSurfaceSource& a = expected.SurfaceLoads.at(size_t(face.Surface)).Source;
        const TSurfaceSource& b = actual.SurfaceLoads.at(size_t(other.Surface)).Source;
        EXPECT_TRUE(Near(a.Colour, b.Colour, 1e-6f)) << "face of line " << face.Line;
        EXPECT_EQ(a.Repeat, b.Repeat) << "face of line " << face.Line;
        // Either both surfaces have a picture or neither does. A colour-only surface skips the
        // pixel and coordinate checks.
        EXPECT_EQ(a.File.empty() && !a.Bytes, b.File.empty() && !b.Bytes) << "face of line " << face.Line;
        if (a.File.empty() && !a.Bytes)
            continue;
        // Pixels are compared after decoding, so the same picture held as an embedded PNG and as a
        // file counts as the same.
        EXPECT_EQ(PicturePixels(a), PicturePixels(b)) << "face of line " << face.Line;
        for (int k = 0; k < face.CornerCount; ++k)
            EXPECT_TRUE(Near(face.SurfaceCoords[size_t(k)], other.SurfaceCoords[size_t(k)], tolerance))
                << "face of line " << face.Line << " corner " << k;
    }
    ASSERT_EQ(actual.Lamps.size(), expected.Lamps.size());
    // Each expected lamp needs some actual lamp like it, but two expected lamps may be matched to
    // the same one.
    for (const TLamp& lamp : expected.Lamps)
        EXPECT_TRUE(std::any_of(actual.Lamps.begin(), actual.Lamps.end(),
                                [&](const TLamp& other) { return SameLamp(lamp, other, tolerance); }))
            << "no lamp like one of " << lamp.Corners.size() << " corners";
}

// Floor, ceiling and walls (the faces on the room's bounds) face into the
// room, as the program lights them.
void ExpectFacingIn(const TRoomPlan& plan)
{
    // First the box around all corners. Then every face lying wholly on one side of the box must
    // have its normal pointing along that axis into the room: +axis on the low side, −axis on the
    // high side. The threshold of 0.99 allows about 8 degrees of tilt.
    TVector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const TFacePlan& f : plan.Faces)
        for (int k = 0; k < f.CornerCount; ++k) {
            const TVector3& c = f.Corners[size_t(k)];
            lo = VectorMin(lo, c);
            hi = VectorMax(hi, c);
        }
    int bounding = 0;
    for (const TFacePlan& f : plan.Faces) {
        const TVector3 normal = PlaneNormal(f.Corners[0], f.Corners[1], f.Corners[2]);
        const float n[3] = {normal.x, normal.y, normal.z};
        for (int axis = 0; axis < 3; ++axis)
            for (int side : {0, 1}) {
                // Reads coordinate axis of the box's corner by indexing from x.
                const float bound = side ? (&hi.x)[axis] : (&lo.x)[axis];
                bool on = true;
                for (int k = 0; k < f.CornerCount; ++k)
                    on = on && std::abs((&f.Corners[size_t(k)].x)[axis] - bound) < 1e-4f;
                if (on) {
                    ++bounding;
                    EXPECT_GT(side ? -n[axis] : n[axis], 0.99f) << "a face on the room's bounds faces out";
                }
            }
    }
    // At least one face has to lie on the box, so the check cannot pass without checking anything.
    EXPECT_GT(bounding, 0);
}

TRoomPlan ReadGltf(const std::string& path, std::vector<std::string>* notices = nullptr)
{
    // Notices are gathered only when a vector is given, and are otherwise dropped.
    return ReadGltfRoom(path, [&](const std::string& notice) {
        if (notices)
            notices->push_back(notice);
    });
}

// ---------------------------------------------------------------------------
// Rooms Blender wrote (tests/rooms/make_blender_rooms.py)

class BlenderRoom : public testing::TestWithParam<std::string> {};

// One room exported by Blender as OBJ and as glTF: the same quads with the
// same corners (placed by the nodes' transforms in the glTF, by Blender in
// the OBJ: a mirrored shelf faces up in both), the same repeating brick,
// the same lamps of the same hue.
TEST_P(BlenderRoom, GivesThePlanOfItsObjTwin)
{
    const TRoomPlan obj = ReadRoomFile(Rooms() + "blender_room.obj");
    const TRoomPlan gltf = ReadGltf(Rooms() + GetParam());
    // Blender exports triangles, so every face here being a quad shows that the reader joined them
    // back into quads.
    for (const TFacePlan& face : gltf.Faces)
        EXPECT_EQ(face.CornerCount, 4);
    ExpectFacingIn(gltf);
    ExpectSameRoom(obj, gltf, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Files, BlenderRoom, testing::Values("blender_room.gltf", "blender_room.glb"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // Each case is named after the file's ending, "gltf" or "glb".
                             return info.param.substr(info.param.find('.') + 1);
                         });

TEST(GltfRoom, BlenderNoticesAreNamedOnce)
{
    std::vector<std::string> notices;
    ReadGltf(Rooms() + "blender_room.gltf", &notices);
    // Several double-sided materials give one notice for the file, not one each.
    ASSERT_EQ(notices.size(), 1u);
    // rfind with position 0 is a starts-with test: the notice must begin with the file's path and
    // this text.
    EXPECT_EQ(notices[0].rfind(Rooms() + "blender_room.gltf: double-sided materials are lit and drawn from the front "
                                         "only",
                               0),
              0u)
        << notices[0];
    // The list names four materials and counts the rest, here six in all.
    EXPECT_NE(notices[0].find("materials[0], materials[1], materials[2], materials[3] and 2 more"), std::string::npos)
        << notices[0];
}

// An L-shaped room of concave polygons: the OBJ's polygons are cut by the
// program, the glTF's by Blender; both cover the same floor, and the
// hexagonal lamp comes back whole from its triangles.
TEST(GltfRoom, BlenderPolygonsCoverWhatTheirObjTwinCovers)
{
    const TRoomPlan obj = ReadRoomFile(Rooms() + "blender_polygons.obj");
    const TRoomPlan gltf = ReadGltf(Rooms() + "blender_polygons.gltf");
    // Each face is cut into a fan of triangles from corner 0, each with half its cross product's
    // length as area. A 2 × 3 rectangle gives two triangles of 3, which is 6.
    auto area = [](const TRoomPlan& plan) {
        double sum = 0;
        for (const TFacePlan& f : plan.Faces)
            for (int k = 1; k + 1 < f.CornerCount; ++k) {
                const TVector3 a = VectorSub(f.Corners[size_t(k)], f.Corners[0]);
                const TVector3 b = VectorSub(f.Corners[size_t(k) + 1], f.Corners[0]);
                sum += VectorLength(VectorCross(a, b)) / 2;
            }
        return sum;
    };
    // Floor and ceiling 12 m2 each, walls 2.5 m high around 16 m.
    EXPECT_NEAR(area(obj), 2 * 12 + 2.5 * 16, 1e-4);
    EXPECT_NEAR(area(gltf), area(obj), 1e-4);
    ExpectFacingIn(obj);
    ExpectFacingIn(gltf);
    ASSERT_EQ(obj.Lamps.size(), 1u);
    ASSERT_EQ(gltf.Lamps.size(), 1u);
    // The lamp's triangles from the glTF come back as a single lamp with the OBJ's corners, in any
    // rotation or direction.
    EXPECT_TRUE(SameLamp(obj.Lamps[0], gltf.Lamps[0], 1e-5f));
}

// ---------------------------------------------------------------------------
// Rooms the program exports read back

class ExportedRoom : public testing::Test, public testing::WithParamInterface<std::string> {};

TEST_P(ExportedRoom, ReadsBackAsItsQuadsAndLamps)
{
    // An empty parameter stands for the built-in room; any other names a file in the project's
    // rooms folder.
    const std::string roomFile = GetParam().empty() ? "" : std::string(RADIOSITY_SOURCE_DIR) + "/rooms/" + GetParam();
    TRoom room = MakeRoom(roomFile.empty() ? BuiltInRoomPlan() : ReadRoomFile(roomFile));
    LoadRoom(room, ProjectSceneFolder());
    for (GltfForm form : {GltfForm::Binary, GltfForm::Embedded}) {
        const Bytes bytes = LitRoomGltf(room, form);
        const TRoomPlan plan =
            ParseGltfRoom(std::string(bytes.begin(), bytes.end()), "lit.gltf", MemoryFileAccess({}), {});
        ASSERT_EQ(plan.Faces.size(), room.Plan.Faces.size());
        for (size_t i = 0; i < plan.Faces.size(); ++i) {
            const TFacePlan& face = plan.Faces[i];
            EXPECT_EQ(face.CornerCount, 4) << "face " << i;
            for (int k = 0; k < 4; ++k) {
                // Tolerance 0: corners survive the round trip exactly.
                EXPECT_TRUE(Near(face.Corners[size_t(k)], room.Plan.Faces[i].Corners[size_t(k)], 0))
                    << "face " << i << " corner " << k;
                // Each exported quad's picture spans the quad, so every face reads back with the
                // fixed corner coordinates QuadCornerCoords.
                EXPECT_EQ(face.SurfaceCoords[size_t(k)], QuadCornerCoords[size_t(k)]);
            }
            // The export's clamped samplers read back as surfaces that do not repeat.
            EXPECT_FALSE(plan.SurfaceLoads.at(size_t(face.Surface)).Source.Repeat);
        }
        ASSERT_EQ(plan.Lamps.size(), room.Lamps.size());
        // Lamps come back in the room's order, with corners in their order and the colour exact.
        for (size_t j = 0; j < plan.Lamps.size(); ++j) {
            const TLamp& lamp = room.Lamps[j];
            ASSERT_EQ(plan.Lamps[j].Corners.size(), lamp.Corners.size());
            for (size_t k = 0; k < lamp.Corners.size(); ++k)
                EXPECT_TRUE(Near(plan.Lamps[j].Corners[k], lamp.Corners[k], 0)) << "lamp " << j << " corner " << k;
            EXPECT_TRUE(Near(plan.Lamps[j].Colour, lamp.Colour, 0));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, ExportedRoom, testing::Values("", "hall.obj", "studio.obj"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param.empty() ? std::string("BuiltIn")
                                                       : info.param.substr(0, info.param.find('.'));
                         });

// ---------------------------------------------------------------------------
// Small files written here: a floor of two triangles and a lamp of two, in
// one buffer held as a data URI, and a picture of the floor.

std::string Base64(const Bytes& bytes)
{
    // Standard base64: each three bytes become four digits, and a short last group is padded with
    // '='. A single byte 0x4D makes the group 0x4D0000 and the text "TQ==".
    static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        // Missing bytes past the end count as zero; only the digits they fully cover are replaced
        // by '='.
        const uint32_t group = bytes[i] << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
        text += Digits[group >> 18 & 63];
        text += Digits[group >> 12 & 63];
        text += left > 1 ? Digits[group >> 6 & 63] : '=';
        text += left > 2 ? Digits[group & 63] : '=';
    }
    return text;
}

template <class T>
void Append(Bytes& bytes, std::initializer_list<T> values)
{
    // Each value's bytes are copied in host order. glTF buffers are little-endian, so the buffer
    // is only right on a little-endian host.
    for (T value : values) {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
}

// The buffer: floor positions (bytes 0-47), lamp positions (48-95), floor
// indices (96-107), lamp indices (108-119), floor texture coordinates
// (120-151), floor lightmap coordinates (152-183).
Bytes SmallBuffer()
{
    // 184 bytes in all: two sets of four VEC3 floats of 48 bytes each, two sets of six 16-bit
    // indices of 12 bytes each, and two sets of four VEC2 floats of 32 bytes each.
    Bytes bytes;
    // The floor is a 2 × 2 square at y = 0, reaching towards −z.
    Append<float>(bytes, {0, 0, 0, 2, 0, 0, 2, 0, -2, 0, 0, -2});
    // The lamp is a 1 × 1 square at y = 1.5, over the floor's middle.
    Append<float>(bytes, {0.5f, 1.5f, -0.5f, 1.5f, 1.5f, -0.5f, 1.5f, 1.5f, -1.5f, 0.5f, 1.5f, -1.5f});
    Append<uint16_t>(bytes, {0, 1, 2, 0, 2, 3});
    Append<uint16_t>(bytes, {0, 1, 2, 0, 2, 3});
    // Surface coordinates run from 0 to 3, so the picture is laid three times across the floor;
    // the sampler's 10497 (REPEAT) makes it repeat.
    Append<float>(bytes, {0, 0, 3, 0, 3, 3, 0, 3});
    // The lightmap coordinates stay within 0 to 0.5.
    Append<float>(bytes, {0, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0});
    return bytes;
}

std::string SmallGltf(const Bytes& buffer = SmallBuffer())
{
    // The picture is embedded as a base64 data URI, so the small file needs no file of its own. In
    // the JSON, 5126 and 5123 are glTF's float and unsigned short component types.
    const Bytes picture = ReadFileBytes(std::string(RADIOSITY_SOURCE_DIR) + "/tests/pictures/rgb8.png");
    return R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0, 1]}],
  "nodes": [{"mesh": 0}, {"mesh": 1, "translation": [0, 0, 0]}],
  "meshes": [
    {"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 4, "TEXCOORD_1": 5}, "indices": 2, "material": 0}]},
    {"primitives": [{"attributes": {"POSITION": 1}, "indices": 3, "material": 1}]}
  ],
  "materials": [
    {"pbrMetallicRoughness": {"baseColorFactor": [0.5, 0.25, 1, 1], "baseColorTexture": {"index": 0}}},
    {"emissiveFactor": [1, 0.5, 0.25]}
  ],
  "textures": [{"source": 0, "sampler": 0}],
  "samplers": [{"wrapS": 10497, "wrapT": 10497}],
  "images": [{"uri": "data:image/png;base64,)" +
           Base64(picture) + R"("}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"},
    {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC3"},
    {"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"},
    {"bufferView": 3, "componentType": 5123, "count": 6, "type": "SCALAR"},
    {"bufferView": 4, "componentType": 5126, "count": 4, "type": "VEC2"},
    {"bufferView": 5, "componentType": 5126, "count": 4, "type": "VEC2"}
  ],
  "bufferViews": [
    {"buffer": 0, "byteOffset": 0, "byteLength": 48},
    {"buffer": 0, "byteOffset": 48, "byteLength": 48},
    {"buffer": 0, "byteOffset": 96, "byteLength": 12},
    {"buffer": 0, "byteOffset": 108, "byteLength": 12},
    {"buffer": 0, "byteOffset": 120, "byteLength": 32},
    {"buffer": 0, "byteOffset": 152, "byteLength": 32}
  ],
  "buffers": [{"byteLength": )" +
           std::to_string(buffer.size()) + R"(, "uri": "data:application/octet-stream;base64,)" + Base64(buffer) +
           R"("}]
})";
}

// `text` with `from` replaced by `to`, where it is found exactly once.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // The text must hold from exactly once. If it is not found, the text comes back unchanged and
    // a failure is recorded.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from << " is found twice";
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TRoomPlan ParseSmall(const std::string& text, std::vector<std::string>* notices = nullptr,
                     std::map<std::string, std::string> files = {})
{
    // Named "rooms/small.gltf", so the file's relative URIs are looked up under rooms/ in the
    // given memory files.
    return ParseGltfRoom(text, "rooms/small.gltf", MemoryFileAccess(std::move(files)), [&](const std::string& notice) {
        if (notices)
            notices->push_back(notice);
    });
}

TEST(GltfRoom, SmallRoomReadsWithItsPictureAndLightmapPlaces)
{
    const TRoomPlan plan = ParseSmall(SmallGltf());
    // The floor's two triangles share an edge and lie in one plane, so they are joined into one
    // quad.
    ASSERT_EQ(plan.Faces.size(), 1u);  // the floor's two triangles make one quad
    const TFacePlan& floor = plan.Faces[0];
    EXPECT_EQ(floor.CornerCount, 4);
    const TVector3 corners[] = {{0, 0, 0}, {2, 0, 0}, {2, 0, -2}, {0, 0, -2}};
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(Near(floor.Corners[size_t(k)], corners[k], 0)) << k;
    // glTF counts v down from the picture's top row; the plan t up.
    EXPECT_EQ(floor.SurfaceCoords, (std::array<TTexCoord, 4>{{{0, 1}, {3, 1}, {3, -2}, {0, -2}}}));
    EXPECT_TRUE(floor.HasLightmapCoords);
    EXPECT_EQ(floor.LightmapCoords, (std::array<TTexCoord, 4>{{{0, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0, 1}}}));
    const TSurfaceSource& source = plan.SurfaceLoads.at(size_t(floor.Surface)).Source;
    // Sampler 10497 (REPEAT) on both axes gives a repeating surface.
    EXPECT_TRUE(source.Repeat);
    // The surface colour is the base colour factor's red, green and blue; alpha is dropped.
    EXPECT_TRUE(Near(source.Colour, {0.5f, 0.25f, 1}, 0));
    ASSERT_TRUE(source.Bytes);
    // The embedded PNG is kept as its bytes, undecoded, to be checked and loaded later.
    EXPECT_EQ(*source.Bytes, ReadFileBytes(std::string(RADIOSITY_SOURCE_DIR) + "/tests/pictures/rgb8.png"));
    ASSERT_EQ(plan.Lamps.size(), 1u);
    EXPECT_EQ(plan.Lamps[0].Corners.size(), 4u);
    // The lamp takes its colour from material 1's emissive factor.
    EXPECT_TRUE(Near(plan.Lamps[0].Colour, {1, 0.5f, 0.25f}, 0));
}

// Variations of the small file, each with what it gives.
struct TVariantCase {
    std::string Name;
    // File builds the variant's JSON text; Expect checks the plan read from it and the notices
    // given.
    std::function<std::string()> File;
    std::function<void(const TRoomPlan&, const std::vector<std::string>& notices)> Expect;
};

// Lets gtest name a case by its Name instead of printing its bytes.
void PrintTo(const TVariantCase& test, std::ostream* out) { *out << test.Name; }

class GltfVariant : public testing::TestWithParam<TVariantCase> {};

TEST_P(GltfVariant, ReadsAsItSays)
{
    std::vector<std::string> notices;
    const TRoomPlan plan = ParseSmall(GetParam().File(), &notices);
    GetParam().Expect(plan, notices);
}

std::string WithMaterial1(const std::string& material)
{
    // Replaces material 1, the lamp's, with the given JSON.
    return Replaced(SmallGltf(), R"({"emissiveFactor": [1, 0.5, 0.25]})", material);
}

std::vector<TVariantCase> VariantCases()
{
    const std::string floorPrimitive = R"("indices": 2, "material": 0)";
    return {
        {"ClampedSamplerDoesNotRepeat",
         [] {
             // 33071 is CLAMP_TO_EDGE, so the surface does not repeat.
             return Replaced(SmallGltf(), R"({"wrapS": 10497, "wrapT": 10497})", R"({"wrapS": 33071, "wrapT": 33071})");
         },
         [](const TRoomPlan& plan, const auto&) {
             EXPECT_FALSE(plan.SurfaceLoads.at(size_t(plan.Faces[0].Surface)).Source.Repeat);
         }},
        {"MirroredRepeatIsNamed",
         [] { return Replaced(SmallGltf(), R"({"wrapS": 10497, "wrapT": 10497})", R"({"wrapS": 33648})"); },
         [](const TRoomPlan& plan, const std::vector<std::string>& notices) {
             // Mirrored repeat (33648) is read as a plain repeat, with a notice naming the
             // sampler.
             EXPECT_TRUE(plan.SurfaceLoads.at(size_t(plan.Faces[0].Surface)).Source.Repeat);
             ASSERT_EQ(notices.size(), 1u);
             EXPECT_EQ(notices[0], "rooms/small.gltf: mirrored repeats are drawn as plain repeats (samplers[0])");
         }},
        // As a strip 0 1 3 2 and a fan 0 1 2 3, the floor is the same quad.
        {"TriangleStrip",
         [] {
             Bytes buffer = SmallBuffer();
             // Only the first four indices make the strip; the count is cut to 4 below, so the two
             // padding zeros are not read.
             const uint16_t strip[] = {0, 1, 3, 2, 0, 0};
             std::memcpy(&buffer[96], strip, sizeof strip);
             return Replaced(Replaced(SmallGltf(buffer), R"("indices": 2, "material": 0)",
                                      R"("indices": 2, "material": 0, "mode": 5)"),
                             R"({"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"})",
                             R"({"bufferView": 2, "componentType": 5123, "count": 4, "type": "SCALAR"})");
         },
         [](const TRoomPlan& plan, const auto&) {
             ASSERT_EQ(plan.Faces.size(), 1u);
             EXPECT_EQ(plan.Faces[0].CornerCount, 4);
             // The strip's triangles (0 1 3) (1 2 3) share the edge 1-3: the
             // quad starts at its end in the first, corner 3.
             EXPECT_TRUE(Near(plan.Faces[0].Corners[0], {0, 0, -2}, 0));
         }},
        {"TriangleFan",
         [] {
             Bytes buffer = SmallBuffer();
             // A fan 0 1 2 3 in mode 6, again read from the first four indices.
             const uint16_t fan[] = {0, 1, 2, 3, 0, 0};
             std::memcpy(&buffer[96], fan, sizeof fan);
             return Replaced(Replaced(SmallGltf(buffer), R"("indices": 2, "material": 0)",
                                      R"("indices": 2, "material": 0, "mode": 6)"),
                             R"({"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"})",
                             R"({"bufferView": 2, "componentType": 5123, "count": 4, "type": "SCALAR"})");
         },
         [](const TRoomPlan& plan, const auto&) {
             // The fan's triangles (1 2 0) (2 3 0): the floor's quad as it was.
             ASSERT_EQ(plan.Faces.size(), 1u);
             EXPECT_EQ(plan.Faces[0].CornerCount, 4);
             EXPECT_TRUE(Near(plan.Faces[0].Corners[0], {0, 0, 0}, 0));
         }},
        {"NodeTransformsCompose",
         [] {
             // Node 0 becomes a parent with translation and scale, and node 2, the floor, has a
             // quarter turn about y. Floor corner (2, 0, −2) turns to (−2, 0, −2), doubles to (−4,
             // 0, −4) and moves to (6, 0, −4). The child's transform applies first, then its
             // parent's.
             return Replaced(
                 SmallGltf(), R"("nodes": [{"mesh": 0}, {"mesh": 1, "translation": [0, 0, 0]}])",
                 R"("nodes": [{"children": [2], "translation": [10, 0, 0], "scale": [2, 2, 2]}, {"mesh": 1},)"
                 R"( {"mesh": 0, "rotation": [0, 0.7071067811865476, 0, 0.7071067811865476]}])");
         },
         [](const TRoomPlan& plan, const auto&) {
             // Turned a quarter about y (x to -z), doubled, moved 10 along x.
             ASSERT_EQ(plan.Faces.size(), 1u);
             const TVector3 corners[] = {{10, 0, 0}, {10, 0, -4}, {6, 0, -4}, {6, 0, 0}};
             for (int k = 0; k < 4; ++k)
                 EXPECT_TRUE(Near(plan.Faces[0].Corners[size_t(k)], corners[k], 1e-5f)) << k;
         }},
        {"MatrixThatMirrorsTurnsTheFacesRound",
         [] {
             // The matrix, listed by columns, negates x. That reverses the triangles' winding, so
             // the reader has to reverse the corners too, to keep the floor facing up.
             return Replaced(SmallGltf(), R"({"mesh": 0})",
                             R"({"mesh": 0, "matrix": [-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]})");
         },
         [](const TRoomPlan& plan, const auto&) {
             ASSERT_EQ(plan.Faces.size(), 1u);
             const auto& c = plan.Faces[0].Corners;
             EXPECT_GT(PlaneNormal(c[0], c[1], c[2]).y, 0.99f);  // still facing up
             // Which corner the mirrored (2, 0, −2) lands at depends on how the corners are
             // reversed, so any of the three is accepted.
             EXPECT_TRUE(Near(c[2], {-2, 0, -2}, 0) || Near(c[1], {-2, 0, -2}, 0) || Near(c[3], {-2, 0, -2}, 0));
         }},
        {"EmissiveStrengthKeepsTheHue",
         [] {
             return WithMaterial1(
                 R"({"emissiveFactor": [1, 0.5, 0.25], "extensions": {"KHR_materials_emissive_strength": {"emissiveStrength": 4}}})");
         },
         [](const TRoomPlan& plan, const auto&) {
             // At strength 4 the lamp keeps the emissive factor's colour unchanged.
             EXPECT_TRUE(Near(plan.Lamps.at(0).Colour, {1, 0.5f, 0.25f}, 0));
         }},
        {"WeakEmissionDims",
         [] {
             return WithMaterial1(
                 R"({"emissiveFactor": [1, 0.5, 0.25], "extensions": {"KHR_materials_emissive_strength": {"emissiveStrength": 0.5}}})");
         },
         [](const TRoomPlan& plan, const auto&) {
             // At strength 0.5 each channel of the factor is halved.
             EXPECT_TRUE(Near(plan.Lamps.at(0).Colour, {0.5f, 0.25f, 0.125f}, 0));
         }},
        // The floor glows by a picture: a surface of its base colour.
        {"EmissionFromATextureIsASurface",
         [] {
             // A third material glows only through a texture, and the floor is switched to it. The
             // floor reads as a surface in that material's green base colour with no picture, and
             // the lamp from material 1 remains the only lamp.
             return Replaced(WithMaterial1(R"({"emissiveFactor": [1, 0.5, 0.25]},
    {"emissiveFactor": [1, 1, 1], "emissiveTexture": {"index": 0}, "pbrMetallicRoughness": {"baseColorFactor": [0, 1, 0, 1]}})"),
                             R"("indices": 2, "material": 0)", R"("indices": 2, "material": 2)");
         },
         [](const TRoomPlan& plan, const std::vector<std::string>& notices) {
             ASSERT_EQ(plan.Faces.size(), 1u);
             EXPECT_EQ(plan.Lamps.size(), 1u);
             const TSurfaceSource& source = plan.SurfaceLoads.at(size_t(plan.Faces[0].Surface)).Source;
             EXPECT_TRUE(Near(source.Colour, {0, 1, 0}, 0));
             EXPECT_FALSE(source.Bytes);
             ASSERT_EQ(notices.size(), 1u);
             EXPECT_NE(notices[0].find("(emissiveTexture) makes no lamp"), std::string::npos) << notices[0];
         }},
        {"TextureTransformMovesThePicture",
         [] {
             // KHR_texture_transform is applied to the surface coordinates before v is flipped to
             // t.
             return Replaced(SmallGltf(), R"("baseColorTexture": {"index": 0})",
                             R"("baseColorTexture": {"index": 0, "extensions": {"KHR_texture_transform": )"
                             R"({"offset": [0.5, 0], "scale": [2, 1]}}})");
         },
         [](const TRoomPlan& plan, const auto&) {
             // u' = 2u + 0.5, v' = v: corner 1 (3, 0) goes to (6.5, 0), t = 1.
             EXPECT_EQ(plan.Faces.at(0).SurfaceCoords[1], (TTexCoord{6.5f, 1}));
         }},
        // Element 0 of the floor's positions replaced by the lamp's first
        // (bytes 48 on), the index of it read from the floor's indices.
        {"SparseAccessorReplacesElements",
         [] {
             // One sparse element: its index is the first floor index, 0, and its value is the
             // first lamp position, (0.5, 1.5, −0.5). Floor corner 0 is lifted off the plane.
             return Replaced(SmallGltf(), R"({"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"})",
                             R"({"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "sparse": )"
                             R"({"count": 1, "indices": {"bufferView": 2, "componentType": 5123}, )"
                             R"("values": {"bufferView": 1}}})");
         },
         [](const TRoomPlan& plan, const auto&) {
             ASSERT_EQ(plan.Faces.size(), 2u);  // no longer flat: two triangles
             EXPECT_TRUE(Near(plan.Faces[0].Corners[0], {0.5f, 1.5f, -0.5f}, 0));
             // Corners the sparse data does not name keep their buffer positions.
             EXPECT_TRUE(Near(plan.Faces[0].Corners[1], {2, 0, 0}, 0));
         }},
        {"PointsAndLinesAreNamed",
         [] {
             // A second primitive in mesh 1 with mode 1 (LINES) is skipped with a notice naming
             // its JSON path, and the floor is still read.
             return Replaced(SmallGltf(), R"("indices": 3, "material": 1})",
                             R"("indices": 3, "material": 1}, {"attributes": {"POSITION": 0}, "mode": 1})");
         },
         [](const TRoomPlan& plan, const std::vector<std::string>& notices) {
             EXPECT_EQ(plan.Faces.size(), 1u);
             ASSERT_EQ(notices.size(), 1u);
             EXPECT_EQ(notices[0],
                       "rooms/small.gltf: points and lines are not drawn: a room is made of triangles "
                       "(meshes[1].primitives[1])");
         }},
        {"TrianglesOfNoAreaAreLeftOut",
         [] {
             Bytes buffer = SmallBuffer();
             // The triangle (0, 1, 1) has no area, so only (0, 2, 3) is left, and it makes a face
             // of three corners.
             const uint16_t indices[] = {0, 1, 1, 0, 2, 3};
             std::memcpy(&buffer[96], indices, sizeof indices);
             return SmallGltf(buffer);
         },
         [](const TRoomPlan& plan, const std::vector<std::string>& notices) {
             ASSERT_EQ(plan.Faces.size(), 1u);
             EXPECT_EQ(plan.Faces[0].CornerCount, 3);
             ASSERT_EQ(notices.size(), 1u);
             EXPECT_NE(notices[0].find("triangles of no area"), std::string::npos);
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, GltfVariant, testing::ValuesIn(VariantCases()),
                         [](const testing::TestParamInfo<TVariantCase>& info) { return info.param.Name; });

// Lamps from triangles: a group that covers one flat convex polygon is one
// lamp; any other triangle is a lamp of its own.
TEST(GltfRoom, LampTrianglesMakeConvexLampsWhereTheyCan)
{
    Bytes buffer = SmallBuffer();
    // The lamp's second triangle turned round: both lie on one side of
    // their shared edge, and make no outline of one polygon.
    const uint16_t turned[] = {0, 1, 2, 0, 3, 2};
    // The lamp's second triangle becomes (0, 3, 2), reversing its winding.
    std::memcpy(&buffer[108], turned, sizeof turned);
    const TRoomPlan plan = ParseSmall(SmallGltf(buffer));
    // The two triangles cannot be joined into one convex outline, so each becomes a three-cornered
    // lamp.
    ASSERT_EQ(plan.Lamps.size(), 2u);
    EXPECT_EQ(plan.Lamps[0].Corners.size(), 3u);
    EXPECT_EQ(plan.Lamps[1].Corners.size(), 3u);
}

// ---------------------------------------------------------------------------
// Broken files: one message, naming the file and the JSON path

struct TBrokenCase {
    std::string Name;
    std::function<std::string()> File;
    // The message must start with the file's name and then this text; anything after it is not
    // checked.
    std::string Says;  // what follows "rooms/small.gltf: "
};

void PrintTo(const TBrokenCase& test, std::ostream* out) { *out << test.Name; }

class GltfBroken : public testing::TestWithParam<TBrokenCase> {};

TEST_P(GltfBroken, IsRefusedWithItsJsonPath)
{
    try {
        // rooms/floor.bin holds five bytes. Only the BufferFileOfAnotherSize case names it, and
        // there its size differs from the stated byteLength of 184.
        ParseSmall(GetParam().File(), nullptr, {{"rooms/floor.bin", "short"}});
        FAIL() << "read without error";
    } catch (const ERoomFileError& error) {
        // The error carries the glTF file's name as well as the message.
        EXPECT_EQ(error.File, "rooms/small.gltf");
        EXPECT_EQ(std::string(error.what()).rfind("rooms/small.gltf: " + GetParam().Says, 0), 0u) << error.what();
    }
}

std::function<std::string()> Small(const std::string& from, const std::string& to)
{
    // The text is built when the case runs, so Replaced's expectations count against that test.
    return [from, to] { return Replaced(SmallGltf(), from, to); };
}

std::function<std::string()> WithBuffer(std::function<void(Bytes&)> change)
{
    return [change] {
        // Each call changes a fresh copy of the buffer and then embeds it.
        Bytes buffer = SmallBuffer();
        change(buffer);
        return SmallGltf(buffer);
    };
}

std::vector<TBrokenCase> BrokenCases()
{
    const std::string floorIndices = R"({"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"})";
    const std::string floorUv = R"({"bufferView": 4, "componentType": 5126, "count": 4, "type": "VEC2"})";
    const std::string buffers = R"("buffers": [{"byteLength": 184, "uri": "data:application/octet-stream;base64,)";
    return {
        {"NotJson", [] { return std::string("{ this is not json"); }, "tinygltf cannot read this file: "},
        {"VersionOne", Small(R"("version": "2.0")", R"("version": "1.0")"),
         "asset.version: '1.0': the program reads glTF 2.0"},
        {"MissingBufferFile",
         [=] {
             std::string text = SmallGltf();
             // Everything from "buffers" to the end is replaced. buffers is the last key, so the
             // new text closes both the array and the object.
             const size_t at = text.find(buffers);
             return text.substr(0, at) + R"("buffers": [{"byteLength": 184, "uri": "lost.bin"}]})";
         },
         "buffers[0].uri: the buffer file cannot be read (rooms/lost.bin: File not found)"},
        {"BufferFileOfAnotherSize",
         [=] {
             std::string text = SmallGltf();
             const size_t at = text.find(buffers);
             return text.substr(0, at) + R"("buffers": [{"byteLength": 184, "uri": "floor.bin"}]})";
         },
         "buffers[0]: tinygltf cannot read it: File size mismatch"},
        {"IndexBeyondTheVertices", WithBuffer([](Bytes& b) { b[96 + 4] = 9; }),
         "meshes[0].primitives[0].indices: index 2 names vertex 9, but the primitive has 4 (POSITION's count)"},
        {"AccessorPastItsView",
         Small(floorIndices, R"({"bufferView": 2, "componentType": 5123, "count": 7, "type": "SCALAR"})"),
         "meshes[0].primitives[0].indices: accessor 2 reads past the end of bufferView 2"},
        {"ViewPastItsBuffer",
         Small(R"({"buffer": 0, "byteOffset": 96, "byteLength": 12})",
               R"({"buffer": 0, "byteOffset": 180, "byteLength": 12})"),
         "meshes[0].primitives[0].indices: bufferView 2 reaches past the end of buffer 0 (its bytes 180 to 192; the "
         "buffer holds 184)"},
        {"AttributeCountsDiffer",
         Small(floorUv, R"({"bufferView": 4, "componentType": 5126, "count": 3, "type": "VEC2"})"),
         "meshes[0].primitives[0].attributes.TEXCOORD_0: accessor 4 holds 3 elements, POSITION's 4"},
        {"AccessorThatDoesNotExist", Small(R"("indices": 2, "material": 0)", R"("indices": 9, "material": 0)"),
         "meshes[0].primitives[0].indices: accessor 9 does not exist (the file has 6)"},
        {"PositionOfTwoNumbers",
         Small(R"({"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"})",
               R"({"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC2"})"),
         "meshes[0].primitives[0].attributes.POSITION: accessor 0 is VEC2, where VEC3 is needed"},
        {"PositionNotFinite", WithBuffer([](Bytes& b) {
             // Bytes 4 to 7 are the y of floor position 0, so the non-finite number is in element
             // 0.
             const float nan = std::nanf("");
             std::memcpy(&b[4], &nan, 4);
         }),
         "meshes[0].primitives[0]: accessor 0 holds a number that is not finite (element 0)"},
        {"MatrixNotFinite",
         Small(R"({"mesh": 0})", R"({"mesh": 0, "matrix": [1e999, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]})"),
         "tinygltf cannot read this file: [json.exception.out_of_range.406] number overflow parsing '1e999'"},
        {"ScaleBeyondFloats", Small(R"({"mesh": 0})", R"({"mesh": 0, "scale": [1e300, 1, 1]})"),
         "meshes[0].primitives[0]: vertex 1 lies beyond the range of single precision where its nodes place it"},
        {"MatrixOfFifteen",
         Small(R"({"mesh": 0})", R"({"mesh": 0, "matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0]})"),
         "nodes[0].matrix: holds 15 numbers, where 16 are needed"},
        {"NodeOfTwoParents", Small(R"("nodes": [{"mesh": 0}, )", R"("nodes": [{"mesh": 0, "children": [1]}, )"),
         "nodes[1]: the node is reached twice from the scene"},
        {"NodeItsOwnChild", Small(R"("nodes": [{"mesh": 0}, )", R"("nodes": [{"mesh": 0, "children": [0]}, )"),
         "nodes[0]: the node is reached twice from the scene"},
        {"NoScene",
         Small(R"("scene": 0,
  "scenes": [{"nodes": [0, 1]}],)",
               ""),
         "scenes: the file has no scene"},
        {"SceneBeyondTheLast", Small(R"("scene": 0,)", R"("scene": 3,)"),
         "scene: scene 3 does not exist (the file has 1)"},
        {"MeshBeyondTheLast", Small(R"({"mesh": 0})", R"({"mesh": 5})"),
         "nodes[0].mesh: mesh 5 does not exist (the file has 2)"},
        {"MaterialBeyondTheLast", Small(R"("indices": 2, "material": 0)", R"("indices": 2, "material": 7)"),
         "meshes[0].primitives[0].material: material 7 does not exist (the file has 2)"},
        {"UnknownMode", Small(R"("indices": 2, "material": 0)", R"("indices": 2, "material": 0, "mode": 9)"),
         "meshes[0].primitives[0].mode: 9 is no mode of glTF"},
        {"TrianglesOfFiveCorners",
         Small(floorIndices, R"({"bufferView": 2, "componentType": 5123, "count": 5, "type": "SCALAR"})"),
         "meshes[0].primitives[0]: it lists 5 corners of triangles, not a multiple of 3"},
        {"NoPosition", Small(R"("attributes": {"POSITION": 1})", R"("attributes": {"NORMAL": 1})"),
         "meshes[1].primitives[0].attributes: the primitive has no POSITION"},
        {"PictureWithoutTexCoords",
         Small(R"("attributes": {"POSITION": 0, "TEXCOORD_0": 4, "TEXCOORD_1": 5})",
               R"("attributes": {"POSITION": 0})"),
         "meshes[0].primitives[0].attributes: its material's picture is placed by TEXCOORD_0"},
        {"TextureWithoutPicture",
         Small(R"("textures": [{"source": 0, "sampler": 0}])", R"("textures": [{"sampler": 0}])"),
         "textures[0].source: the texture has no picture of glTF's own"},
        {"PictureThatIsNotOne",
         Small(R"("images": [{"uri": "data:image/png;base64,)", R"("images": [{"uri": "data:image/png;base64,AAAA)"),
         "images[0]: its bytes are not a PNG or JPEG picture"},
        {"MissingPictureFile",
         [] {
             std::string text = SmallGltf();
             // The images array sits on one line, from its key to the newline. It is replaced with
             // one entry of its own, closed again with "}],".
             const size_t from = text.find(R"("images": [)"), to = text.find("\n", from);
             // The %20 in the URI is decoded to a space before the file is looked up, as the
             // expected message shows.
             return text.replace(from, to - from, R"("images": [{"uri": "brick%20wall.png"}],)");
         },
         "images[0].uri: the picture 'brick%20wall.png' is named, but it cannot be read (rooms/brick wall.png: File "
         "not found)"},
        {"RequiredExtension",
         Small(R"("asset": {"version": "2.0"},)",
               R"("asset": {"version": "2.0"}, "extensionsRequired": ["KHR_draco_mesh_compression"],)"),
         "extensionsRequired: the file needs the extension KHR_draco_mesh_compression"},
        {"NoLamp", Small(R"({"emissiveFactor": [1, 0.5, 0.25]})", R"({"emissiveFactor": [0, 0, 0]})"),
         "the scene has no lamp"},
        {"NoFaces", Small(R"("scenes": [{"nodes": [0, 1]}])", R"("scenes": [{"nodes": [1]}])"),
         "the scene has no faces to light"},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, GltfBroken, testing::ValuesIn(BrokenCases()),
                         [](const testing::TestParamInfo<TBrokenCase>& info) { return info.param.Name; });

// A picture file named under two spellings is read once and makes one
// surface of the two materials that show it alike.
TEST(GltfRoom, PictureFileUnderTwoSpellingsIsReadOnce)
{
    std::string text = SmallGltf();
    const size_t from = text.find(R"("images": [)"), to = text.find("\n", from);
    // Two images whose URIs spell one file two ways, shown through textures 0 and 1.
    text.replace(from, to - from, R"("images": [{"uri": "brick.png"}, {"uri": "./brick.png"}],)");
    text = Replaced(text, R"("textures": [{"source": 0, "sampler": 0}])",
                    R"("textures": [{"source": 0, "sampler": 0}, {"source": 1, "sampler": 0}])");
    // Material 2 is material 0 again, except that it shows texture 1, the second spelling.
    text = Replaced(text, R"({"emissiveFactor": [1, 0.5, 0.25]})",
                    R"({"emissiveFactor": [1, 0.5, 0.25]}, )"
                    R"({"pbrMetallicRoughness": {"baseColorFactor": [0.5, 0.25, 1, 1], "baseColorTexture": {"index": 1}}})");
    // A third mesh with the lamp's positions and the floor's surface coordinates, in material 2.
    // Nodes and the scene grow to place it.
    text = Replaced(text, R"("indices": 3, "material": 1}]})",
                    R"("indices": 3, "material": 1}]}, )"
                    R"({"primitives": [{"attributes": {"POSITION": 1, "TEXCOORD_0": 4}, "indices": 3, "material": 2}]})");
    text = Replaced(text, R"({"mesh": 1, "translation": [0, 0, 0]}])", R"({"mesh": 1, "translation": [0, 0, 0]}, {"mesh": 2}])");
    text = Replaced(text, R"("scenes": [{"nodes": [0, 1]}])", R"("scenes": [{"nodes": [0, 1, 2]}])");
    // Shared, so every copy of the counting lambda adds to one count.
    auto reads = std::make_shared<int>(0);
    const std::string png = [] {
        const Bytes bytes = ReadFileBytes(std::string(RADIOSITY_SOURCE_DIR) + "/tests/pictures/rgb8.png");
        return std::string(bytes.begin(), bytes.end());
    }();
    // Both spellings are in memory, so a second read would also succeed; only the count shows that
    // the file was read once.
    TRoomFileAccess memory = MemoryFileAccess({{"rooms/brick.png", png}, {"rooms/./brick.png", png}});
    TRoomFileAccess counted = memory;
    // A copy of the memory access whose ReadText counts each call before passing it on.
    counted.ReadText = [memory, reads](const std::string& path) {
        ++*reads;
        return memory.ReadText(path);
    };
    const TRoomPlan plan = ParseGltfRoom(text, "rooms/small.gltf", counted, {});
    EXPECT_EQ(*reads, 1);
    ASSERT_EQ(plan.Faces.size(), 2u);
    // Same picture, same colour and same sampler, so both faces share one surface.
    EXPECT_EQ(plan.Faces[0].Surface, plan.Faces[1].Surface);
    ASSERT_EQ(plan.SurfaceLoads.size(), 1u);
    // The surface keeps the first spelling, placed under rooms/.
    EXPECT_EQ(plan.SurfaceLoads[0].Source.File, "rooms/brick.png");
}

// An embedded picture is checked and loaded from its bytes, as a picture
// file is from its file.
TEST(GltfRoom, EmbeddedPictureIsCheckedAndLoadedFromItsBytes)
{
    TRoom room = MakeRoom(ParseSmall(SmallGltf()));
    // The picture is embedded, so checking and loading work from its bytes, whatever the scene
    // folder holds.
    EXPECT_NO_THROW(CheckRoomPictures(room, ProjectSceneFolder()));
    LoadRoom(room, ProjectSceneFolder());
    TTextureImage expected;
    ASSERT_TRUE(LoadImageFile(expected, std::string(RADIOSITY_SOURCE_DIR) + "/tests/pictures/rgb8.png"));
    const TTextureImage& surface = room.SurfaceTextures.at(size_t(room.Plan.Faces[0].Surface));
    ASSERT_EQ(surface.Width, expected.Width);
    // Tinted by the base colour (0.5, 0.25, 1), as a picture file is.
    const Bytes pixels = PixelBytesOf(surface), plain = PixelBytesOf(expected);
    ASSERT_EQ(pixels.size(), plain.size());
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Red is scaled by the base colour's 0.5 and rounded to nearest; blue is scaled by 1 and
        // stays as it was.
        EXPECT_EQ(pixels[i], std::lrint(plain[i] * 0.5f));
        EXPECT_EQ(pixels[i + 2], plain[i + 2]);
    }

    // A PNG cut short: refused, naming where the file embeds it.
    Bytes damaged = ReadFileBytes(std::string(RADIOSITY_SOURCE_DIR) + "/tests/pictures/cut_short.png");
    const std::string text =
        Replaced(SmallGltf(),
                 "data:image/png;base64," +
                     Base64(ReadFileBytes(std::string(RADIOSITY_SOURCE_DIR) + "/tests/pictures/rgb8.png")),
                 "data:image/png;base64," + Base64(damaged));
    // The cut-short PNG is read without complaint at this stage; it is refused only when the
    // room's pictures are checked.
    TRoom broken = MakeRoom(ParseSmall(text));
    try {
        CheckRoomPictures(broken, ProjectSceneFolder());
        FAIL() << "a damaged picture passed";
    } catch (const ERefusedPicture& error) {
        EXPECT_EQ(std::string(error.what())
                      .rfind("rooms/small.gltf: the picture images[0] (embedded) is not a picture "
                             "this program reads",
                             0),
                  0u)
            << error.what();
    }
}

// ---------------------------------------------------------------------------
// Binary files

// A .glb of the small room: its JSON with the buffer as the BIN chunk.
std::string SmallGlb(int64_t binLengthChange = 0)
{
    const Bytes buffer = SmallBuffer();
    std::string json = SmallGltf();
    // The buffer entry keeps only its byteLength; with no URI, the BIN chunk supplies the bytes.
    const size_t at = json.find(R"("buffers": [)");
    json = json.substr(0, at) + R"("buffers": [{"byteLength": )" + std::to_string(buffer.size()) + "}]}";
    // Pads the JSON with spaces to a multiple of four bytes, since GLB chunks are 4-byte aligned.
    while (json.size() % 4)
        json += ' ';
    std::string glb = "glTF";
    // Appends a 32-bit value, least significant byte first.
    auto le32 = [&](uint64_t v) {
        for (int i = 0; i < 4; ++i)
            glb += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    le32(2);
    // The total length is the 12-byte header, plus 8 bytes of chunk header and the JSON, plus 8
    // bytes of chunk header and the 184-byte buffer. With 1000 bytes of JSON that makes 1212.
    le32(12 + 8 + json.size() + 8 + buffer.size());
    le32(json.size());
    // The GLB chunk type for JSON.
    le32(0x4E4F534A);
    glb += json;
    // binLengthChange lets the BIN chunk claim more bytes than the file actually holds after it.
    le32(uint64_t(int64_t(buffer.size()) + binLengthChange));
    // The GLB chunk type for BIN; 184 bytes is already a multiple of four.
    le32(0x004E4942);
    glb.append(buffer.begin(), buffer.end());
    return glb;
}

// Tolerance 0: the two forms must give the very same plan.
TEST(GltfRoom, BinaryFileReadsAsItsJson) { ExpectSameRoom(ParseSmall(SmallGltf()), ParseSmall(SmallGlb()), 0); }

TEST(GltfRoom, BinaryChunkLongerThanTheFileIsRefused)
{
    // Claims reaching 4 bytes, 8 bytes and 1 MiB past the end of the file all get the same
    // refusal.
    for (int64_t change : {4, 8, 1 << 20}) {
        try {
            ParseSmall(SmallGlb(change));
            ADD_FAILURE() << "read a BIN chunk " << change << " bytes too long";
        } catch (const ERoomFileError& error) {
            EXPECT_NE(std::string(error.what()).find("its second chunk is not a BIN chunk within the file"),
                      std::string::npos)
                << error.what();
        }
    }
    const std::string whole = SmallGlb();
    // Cuts inside the magic word, inside the JSON chunk's header (bytes 12 to 19), and one byte
    // short of the whole file.
    for (size_t cut : {size_t(3), size_t(19), whole.size() - 1}) {
        EXPECT_THROW(ParseSmall(whole.substr(0, cut)), ERoomFileError) << "cut at " << cut;
    }
}

}  // namespace
