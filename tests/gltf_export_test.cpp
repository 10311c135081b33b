// The lit room as glTF: read back with tinygltf, the geometry is the room's
// and each quad's picture is what the renderer draws on that quad.
#include "app/commands/gltf_export.h"

#include "raster/gl_arithmetic.h"
#include "scene/renderer.h"
#include "tests/support/image_builder.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// ---- Reading an asset back ------------------------------------------------

tinygltf::Model Parse(const std::vector<uint8_t>& bytes, GltfForm form)
{
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    // The form picks tinygltf's reader: GLB container bytes for Binary, JSON text with an empty
    // base directory for Embedded. The byte count is cast to unsigned because both readers take it
    // that way.
    const bool read =
        form == GltfForm::Binary
            ? loader.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(), static_cast<unsigned>(bytes.size()))
            : loader.LoadASCIIFromString(&model, &error, &warning, reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<unsigned>(bytes.size()), "");
    // EXPECT rather than ASSERT, so the helper still returns a model, possibly empty, and the
    // caller's own checks report what is missing. Any warning at all counts as a failure, so the
    // exporter must write assets that tinygltf reads without complaint.
    EXPECT_TRUE(read) << error;
    EXPECT_EQ(warning, "");
    return model;
}

// The elements of an accessor, as T, in order.
template <class T>
std::vector<T> Values(const tinygltf::Model& model, int index)
{
    // Reads accessor.count elements of however many components the accessor's type holds, straight
    // from the buffer. Any byte stride is ignored, so this only works on tightly packed views. The
    // caller picks T to match the component type: float for positions and coordinates, uint32_t
    // for indices.
    const tinygltf::Accessor& accessor = model.accessors.at(static_cast<size_t>(index));
    const tinygltf::BufferView& view = model.bufferViews.at(static_cast<size_t>(accessor.bufferView));
    const std::vector<unsigned char>& data = model.buffers.at(static_cast<size_t>(view.buffer)).data;
    // For example, a VEC2 accessor of count 4 gives 4 × 2 = 8 values, and a VEC3 accessor of count
    // 4 gives 12.
    const size_t count = accessor.count * static_cast<size_t>(tinygltf::GetNumComponentsInType(accessor.type));
    // The element data starts where the view starts in the buffer, plus the accessor's own offset
    // into that view.
    const size_t at = view.byteOffset + accessor.byteOffset;
    // The expectation records an accessor that reaches past the end of its view.
    EXPECT_LE(at + count * sizeof(T), view.byteOffset + view.byteLength);
    std::vector<T> values(count);
    std::memcpy(values.data(), data.data() + at, count * sizeof(T));
    return values;
}

// Lays points out as x, y, z one after another, the layout of a VEC3 float accessor. A vector
// compared against Values<float> then matches element by element, with exact float equality.
std::vector<float> Flat(const std::vector<TVector3>& points)
{
    std::vector<float> values;
    for (const TVector3& p : points)
        values.insert(values.end(), {p.x, p.y, p.z});
    return values;
}

// Each mesh written for a quad or a lamp is expected to carry exactly one primitive. The atlas
// test walks its page mesh's primitives itself, since that mesh has several.
const tinygltf::Primitive& PrimitiveOf(const tinygltf::Model& model, int mesh)
{
    const tinygltf::Mesh& m = model.meshes.at(static_cast<size_t>(mesh));
    EXPECT_EQ(m.primitives.size(), 1u);
    return m.primitives.at(0);
}

// Follows the material's base colour texture to its image. A material without a base colour
// texture has index -1, which becomes a huge size_t, so at() throws out_of_range.
const tinygltf::Image& PictureOf(const tinygltf::Model& model, const tinygltf::Material& material)
{
    const tinygltf::Texture& texture =
        model.textures.at(static_cast<size_t>(material.pbrMetallicRoughness.baseColorTexture.index));
    return model.images.at(static_cast<size_t>(texture.source));
}

// ---- Rooms to export ------------------------------------------------------

// A picture record holding `rgba`.
void SetPicture(TTextureImage& image, int width, int height, const std::vector<uint8_t>& rgba)
{
    image = ImageWithPixels(width, height, rgba);
}

// A room of one rectangle, built as LoadRoom builds one, without pictures:
// corner 0 at `origin`, corner 1 at origin + along, corner 3 at origin + up,
// facing along x up.
TRoom OneQuadRoom(TVector3 origin, TVector3 along, TVector3 up)
{
    // Corner 2 is origin + along + up, the corner opposite corner 0, so the four corners go round
    // the rectangle in order.
    TFacePlan quad;
    quad.Corners = {origin, VectorAdd(origin, along), VectorAdd(VectorAdd(origin, along), up), VectorAdd(origin, up)};
    TRoomPlan plan;
    plan.Faces = {quad};
    // One surface slot, so the room made from the plan has SurfaceTextures[0] and Lightmaps[0] for
    // the tests to fill in.
    plan.SurfaceSlots = 1;
    TRoom room = MakeRoom(plan);
    // No LoadRoom runs here, so the face's corners and normal are copied in by hand. The normal is
    // taken from corners 0, 1 and 2.
    std::copy(quad.Corners.begin(), quad.Corners.end(), room.Faces[0].Corners);
    room.Faces[0].Normal = PlaneNormal(quad.Corners[0], quad.Corners[1], quad.Corners[2]);
    // Texturing and back-face culling are switched on. A later draw of the quad is then textured,
    // and it is dropped if it is seen from its back.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    return room;
}

class GltfExportTest : public GlTest {
protected:
    // The room each test builds and exports; it lives in the fixture for the length of one test.
    TRoom Room;
};

// ---- The picture of a quad is what the renderer draws on it ----------------

// A parallel view straight onto the rectangle of OneQuadRoom, which fills a
// width x height viewport: pixel (x, y) has its centre at texture coordinate
// ((x + 0.5) / width, (y + 0.5) / height), as the lit picture's texel (x, y).
std::vector<uint8_t> DrawFacingTheQuad(const TRoom& room, TVector3 along, TVector3 up, int width, int height)
{
    const TVector3 origin = room.Faces[0].Corners[0];
    const TVector3 normal = room.Faces[0].Normal;
    // Rows of the model-view matrix: texture s, texture t and the normal
    // (towards the eye, which looks down -z).
    const TVector3 s = VectorScale(along, 1 / (VectorLength(along) * VectorLength(along)));
    const TVector3 t = VectorScale(up, 1 / (VectorLength(up) * VectorLength(up)));
    auto dot = [](TVector3 a, TVector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    // glLoadMatrixf takes columns, so each group of four here is a column, and s, t and the normal
    // end up as the matrix's rows. The last column translates so that corner 0 maps to (0, 0, 0).
    // Corner 1 then maps to x = 1 and corner 3 to y = 1, provided along and up are perpendicular.
    // Every point of the quad gets z = 0.
    const GLfloat modelView[16] = {s.x, t.x, normal.x, 0, s.y, t.y, normal.y, 0, s.z, t.z, normal.z, 0,
                                   -dot(s, origin), -dot(t, origin), -dot(normal, origin), 1};
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The unit square fills the viewport, and z = 0 lies between the near and far planes at -1 and
    // 1.
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelView);
    glClearColor(0, 0, 1, 1);  // blue shows any pixel the quad missed
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1, 1, 1);
    TRoomTextures textures;
    // Textures are uploaded fresh for each draw from the room's current pictures, so a picture the
    // test set a moment before is the one drawn.
    UploadRoomTextures(room, textures);
    DrawRoom(room, textures);
    // The caller indexes the result as row y from the bottom, the way GL counts rows, which
    // matches t increasing up the quad.
    return ReadTargetRgba(width, height);
}

// The sizes of the surface picture and of the lightmap. They differ between cases so that the
// exporter has to resample one or both to a common lit picture.
struct PictureCase {
    const char* Name;
    int SurfaceWidth, SurfaceHeight;
    int LightmapWidth, LightmapHeight;
};

class LitPictureMatchesTheRenderer : public GltfExportTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(LitPictureMatchesTheRenderer, TexelForTexelWithinOne)
{
    const PictureCase& c = GetParam();
    // A tilted rectangle, 2.24 x 3 units: no axis of the room lines up with it.
    const TVector3 along{2, 0, -1}, up{1, 2, 2};
    Room = OneQuadRoom({1, -2, 3}, along, up);
    SetPicture(Room.SurfaceTextures[0], c.SurfaceWidth, c.SurfaceHeight,
                  TestPicture(c.SurfaceWidth, c.SurfaceHeight, true));
    // A lightmap that is not the surface picture turned or scaled: its own
    // pattern, in a light range like a real one.
    std::vector<uint8_t> light = TestPicture(c.LightmapWidth, c.LightmapHeight, false);
    // Reversing the bytes reverses the pixel order, and it also reverses the channel order inside
    // each pixel. For example, the last pixel's alpha becomes the first pixel's red.
    std::reverse(light.begin(), light.end());
    SetPicture(Room.Lightmaps[0], c.LightmapWidth, c.LightmapHeight, light);

    // The lit room is exported as GLB and read straight back; only its one material's picture is
    // examined.
    const tinygltf::Model model = Parse(LitRoomGltf(Room, GltfForm::Binary), GltfForm::Binary);
    ASSERT_EQ(model.materials.size(), 1u);
    const tinygltf::Image& picture = PictureOf(model, model.materials[0]);
    ASSERT_EQ(picture.component, 4);
    const int width = picture.width, height = picture.height;
    // The check against TestTargetSize matters because the comparison draws the quad at the
    // picture's own width and height.
    ASSERT_LE(std::max(width, height), TestTargetSize);
    // For SidesNotPowersOfTwo (surface 6×5, lightmap 8×3), this asks for a width of at least 4 and
    // a height of at least 2.
    EXPECT_GE(width, std::max(c.SurfaceWidth, c.LightmapWidth) / 2) << "GLU may only round a side to a power of two";
    EXPECT_GE(height, std::max(c.SurfaceHeight, c.LightmapHeight) / 2);

    // Where a viewer looks up the picture: the asset's texture coordinates of
    // corners 0, 1 and 3 span the rectangle (u, v), with v = 0 at the PNG's
    // first row.
    const std::vector<float> uv = Values<float>(model, PrimitiveOf(model, 0).attributes.at("TEXCOORD_0"));
    // Four corners with two coordinates each.
    ASSERT_EQ(uv.size(), 8u);
    // The mapping from (s, t) on the quad to (u, v) is affine, so corners 0, 1 and 3 fix it and
    // corner 2 is not read. With QuadTexCoords, s = 0.25 and t = 0.25 give u = 0.25 and v = 0.75.
    // In an 8-row picture that is row 6, counted from the PNG's first row.
    auto texelOf = [&](double s, double t) {
        const double u = uv[0] + s * (uv[2] - uv[0]) + t * (uv[6] - uv[0]);
        const double v = uv[1] + s * (uv[3] - uv[1]) + t * (uv[7] - uv[1]);
        // The texel is the nearest one below (u·width, v·height); clamping puts u = 1 exactly into
        // the last column instead of one past it.
        const size_t column = static_cast<size_t>(std::clamp(u * width, 0.0, width - 1.0));
        const size_t row = static_cast<size_t>(std::clamp(v * height, 0.0, height - 1.0));
        return &picture.image[(row * static_cast<size_t>(width) + column) * 4];
    };

    const std::vector<uint8_t> drawn = DrawFacingTheQuad(Room, along, up, width, height);
    int largest = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Screen pixel (x, y) has its centre at quad coordinates ((x + 0.5)/width, (y +
            // 0.5)/height). The exported texel sampled at those coordinates must show what the
            // renderer drew there.
            const uint8_t* exported = texelOf((x + 0.5) / width, (y + 0.5) / height);
            const uint8_t* onScreen = &drawn[(static_cast<size_t>(y) * width + x) * 4];
            // Only red, green and blue are compared, each within one step to allow for rounding.
            // Alpha must be fully opaque instead.
            for (int k = 0; k < 3; ++k) {
                const int difference = std::abs(exported[k] - onScreen[k]);
                largest = std::max(largest, difference);
                EXPECT_LE(difference, 1) << "texel " << x << "," << y << " channel " << k;
            }
            EXPECT_EQ(exported[3], 255);
        }
    // The largest difference seen is recorded as a test property, so it shows in the report even
    // when the test passes.
    RecordProperty("largest_difference", largest);
}

INSTANTIATE_TEST_SUITE_P(Cases, LitPictureMatchesTheRenderer,
                         ::testing::Values(PictureCase{"SameSize", 8, 8, 8, 8},
                                           PictureCase{"SurfaceFiner", 16, 16, 8, 8},
                                           PictureCase{"LightmapFiner", 4, 4, 16, 16},
                                           PictureCase{"FinerAlongDifferentAxes", 16, 4, 4, 16},
                                           PictureCase{"OneColourSurface", 1, 1, 8, 8},
                                           PictureCase{"SidesNotPowersOfTwo", 6, 5, 8, 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- The room's geometry and materials -------------------------------------

// Texture coordinates of corners 0..3 in the asset: (s, 1 - t).
const std::vector<float> QuadTexCoords = {0, 1, 1, 1, 1, 0, 0, 0};

// Unlit means the extension is listed on the material and the metallic factor is 0.
void ExpectUnlit(const tinygltf::Material& material)
{
    EXPECT_EQ(material.extensions.count("KHR_materials_unlit"), 1u) << material.name;
    EXPECT_EQ(material.pbrMetallicRoughness.metallicFactor, 0) << material.name;
}

// The parameter is the room's LampSide: 1 puts the lamp under the ceiling, -1 above the floor.
class BuiltInRoomAsset : public GltfExportTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        GltfExportTest::SetUp();
        // A scene folder is written first, and LoadRoom then reads the room's pictures from it.
        WriteScene(Scene, 4);
        Room = BuiltInRoom();
        // LampSide is set before LoadRoom and before the export, so the asset's lamp comes from
        // the side being tested.
        Room.LampSide = GetParam();
        LoadRoom(Room, Scene.Path());
        // Each test of this suite reads the same exported model, built anew in SetUp for every
        // test.
        Model = Parse(LitRoomGltf(Room, GltfForm::Binary), GltfForm::Binary);
    }
    TempFolder Scene;
    tinygltf::Model Model;
};

TEST_P(BuiltInRoomAsset, EveryQuadIsTwoTrianglesWithItsCornersNormalAndPicture)
{
    // Quads come first, mesh i holding quad i, and the lamps follow; the lamp test below relies on
    // this order.
    ASSERT_EQ(Model.meshes.size(), Room.Faces.size() + Room.Lamps.size());
    for (size_t i = 0; i < Room.Faces.size(); ++i) {
        SCOPED_TRACE("quad " + std::to_string(i));
        const TRoomFace& quad = Room.Faces[i];
        const tinygltf::Primitive& primitive = PrimitiveOf(Model, static_cast<int>(i));
        EXPECT_EQ(primitive.mode, TINYGLTF_MODE_TRIANGLES);
        // Exact float equality: the exporter writes the room's corners unchanged and in corner
        // order, with no node transform to undo.
        EXPECT_EQ(Values<float>(Model, primitive.attributes.at("POSITION")),
                  Flat({std::begin(quad.Corners), std::end(quad.Corners)}));
        // Each of the four corners carries the face's own normal.
        EXPECT_EQ(Values<float>(Model, primitive.attributes.at("NORMAL")),
                  Flat({quad.Normal, quad.Normal, quad.Normal, quad.Normal}));
        EXPECT_EQ(Values<float>(Model, primitive.attributes.at("TEXCOORD_0")), QuadTexCoords);
        // As the GL splits a quad drawn alone.
        EXPECT_EQ(Values<uint32_t>(Model, primitive.indices), std::vector<uint32_t>({0, 1, 2, 0, 2, 3}));

        const tinygltf::Material& material = Model.materials.at(static_cast<size_t>(primitive.material));
        ExpectUnlit(material);
        EXPECT_FALSE(material.doubleSided) << "seen from outside, the walls let the eye in as in the window";
        // The emissive slot shows the same texture at full factor. A viewer that ignores the unlit
        // extension still shows the lit picture through emission.
        EXPECT_EQ(material.emissiveTexture.index, material.pbrMetallicRoughness.baseColorTexture.index);
        EXPECT_EQ(material.emissiveFactor, std::vector<double>({1, 1, 1}));
        EXPECT_EQ(material.pbrMetallicRoughness.baseColorFactor, std::vector<double>({1, 1, 1, 1}));
        const tinygltf::Texture& texture =
            Model.textures.at(static_cast<size_t>(material.pbrMetallicRoughness.baseColorTexture.index));
        const tinygltf::Sampler& sampler = Model.samplers.at(static_cast<size_t>(texture.sampler));
        // Linear filtering and clamping to the edge, so no texels from the far side of the picture
        // bleed in at the quad's borders.
        EXPECT_EQ(sampler.minFilter, TINYGLTF_TEXTURE_FILTER_LINEAR);
        EXPECT_EQ(sampler.magFilter, TINYGLTF_TEXTURE_FILTER_LINEAR);
        EXPECT_EQ(sampler.wrapS, TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE);
        EXPECT_EQ(sampler.wrapT, TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE);
        EXPECT_EQ(Model.images.at(static_cast<size_t>(texture.source)).mimeType, "image/png");
    }
}

TEST_P(BuiltInRoomAsset, TheLampIsItsColourWhereTheLampSidePutsIt)
{
    // The first lamp's mesh comes right after the quads' meshes.
    const size_t lampMesh = Room.Faces.size();
    const tinygltf::Primitive& primitive = PrimitiveOf(Model, static_cast<int>(lampMesh));
    const std::vector<float> corners = Values<float>(Model, primitive.attributes.at("POSITION"));
    // The positions must equal LampCorners for the room's first lamp, in the same order.
    EXPECT_EQ(corners, Flat(LampCorners(Room, Room.Lamps[0])));
    // Under the ceiling (y = 19) or above the floor (y = -19).
    EXPECT_EQ(corners[1], 19.0f * static_cast<float>(GetParam()));
    EXPECT_EQ(Values<uint32_t>(Model, primitive.indices), std::vector<uint32_t>({0, 1, 2, 0, 2, 3}));
    // The lamp has no texture coordinates; its colour comes only from the material's factors, with
    // no base colour texture (index -1).
    EXPECT_EQ(primitive.attributes.count("TEXCOORD_0"), 0u);
    const tinygltf::Material& material = Model.materials.at(static_cast<size_t>(primitive.material));
    ExpectUnlit(material);
    EXPECT_TRUE(material.doubleSided) << "the renderer draws the lamp from above and below";
    EXPECT_EQ(material.pbrMetallicRoughness.baseColorFactor, std::vector<double>({1, 1, 1, 1}));
    EXPECT_EQ(material.pbrMetallicRoughness.baseColorTexture.index, -1);
}

TEST_P(BuiltInRoomAsset, OneRoomNodeHoldsANamedNodeForEveryQuadAndLamp)
{
    ASSERT_EQ(Model.scenes.size(), 1u);
    ASSERT_EQ(Model.scenes[0].nodes, std::vector<int>({0}));
    // Node 0 is the scene's only root; its children are the mesh nodes in mesh order.
    const tinygltf::Node& room = Model.nodes.at(0);
    ASSERT_EQ(room.children.size(), Model.meshes.size());
    for (size_t i = 0; i < room.children.size(); ++i) {
        const tinygltf::Node& node = Model.nodes.at(static_cast<size_t>(room.children[i]));
        EXPECT_EQ(node.mesh, static_cast<int>(i));
        // Quads are numbered from 0, and lamps from 0 again after the last quad. In a room of six
        // quads, child 6 would be "lamp 0".
        EXPECT_EQ(node.name, i < Room.Faces.size() ? "quad " + std::to_string(i)
                                                    : "lamp " + std::to_string(i - Room.Faces.size()));
        EXPECT_TRUE(node.matrix.empty() && node.translation.empty()) << "positions are the room's own";
    }
    // The unlit extension is the only one used, and it is not required.
    EXPECT_EQ(Model.extensionsUsed, std::vector<std::string>({"KHR_materials_unlit"}));
    EXPECT_TRUE(Model.extensionsRequired.empty()) << "viewers without the extension show the emissive copy";
}

INSTANTIATE_TEST_SUITE_P(LampSides, BuiltInRoomAsset, ::testing::Values(1, -1),
                         [](const auto& info) { return std::string(info.param > 0 ? "Ceiling" : "Floor"); });

// Corners is the number of corners of the lamp polygon; Triangles is the index list expected for
// it.
struct LampCase {
    const char* Name;
    int Corners;
    std::vector<uint32_t> Triangles;
};

class LampPolygon : public GltfExportTest, public ::testing::WithParamInterface<LampCase> {};

TEST_P(LampPolygon, IsAFanInItsColour)
{
    Room = OneQuadRoom({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    SetPicture(Room.SurfaceTextures[0], 1, 1, {255, 255, 255, 255});
    SetPicture(Room.Lightmaps[0], 1, 1, {9, 9, 9, 255});
    TLamp lamp;
    for (int k = 0; k < GetParam().Corners; ++k) {
        // The corners lie evenly spaced on the unit circle in the plane y = 0.5, so the polygon is
        // convex.
        const double angle = 2 * 3.14159265358979 * k / GetParam().Corners;
        lamp.Corners.push_back({static_cast<float>(std::cos(angle)), 0.5f, static_cast<float>(std::sin(angle))});
    }
    lamp.Colour = {1, 0.5f, 0.25f};
    Room.Lamps = {lamp};

    const tinygltf::Model model = Parse(LitRoomGltf(Room, GltfForm::Binary), GltfForm::Binary);
    // Mesh 0 is the one quad, so the lamp's mesh is 1.
    const tinygltf::Primitive& primitive = PrimitiveOf(model, 1);
    EXPECT_EQ(Values<float>(model, primitive.attributes.at("POSITION")), Flat(lamp.Corners));
    // The fan is anchored at corner 0 and each triangle is listed as (k, k + 1, 0) for k from 1 to
    // n − 2. A pentagon gives (1,2,0), (2,3,0), (3,4,0).
    EXPECT_EQ(Values<uint32_t>(model, primitive.indices), GetParam().Triangles);
    const tinygltf::Material& material = model.materials.at(static_cast<size_t>(primitive.material));
    // The lamp colour appears twice: in the base colour factor with alpha 1, and in the emissive
    // factor.
    EXPECT_EQ(material.pbrMetallicRoughness.baseColorFactor, std::vector<double>({1, 0.5, 0.25, 1}));
    EXPECT_EQ(material.emissiveFactor, std::vector<double>({1, 0.5, 0.25}));
}

INSTANTIATE_TEST_SUITE_P(Cases, LampPolygon,
                         ::testing::Values(LampCase{"Triangle", 3, {1, 2, 0}},
                                           LampCase{"Pentagon", 5, {1, 2, 0, 2, 3, 0, 3, 4, 0}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- The two forms ----------------------------------------------------------

TEST_F(GltfExportTest, EmbeddedFormHoldsTheSameRoomWithDataUris)
{
    TempFolder scene;
    WriteScene(scene, 4);
    Room = BuiltInRoom();
    LoadRoom(Room, scene.Path());
    // Both forms are made from one loaded room, so any difference between them comes from the form
    // alone.
    const std::vector<uint8_t> text = LitRoomGltf(Room, GltfForm::Embedded);
    const tinygltf::Model embedded = Parse(text, GltfForm::Embedded);
    const tinygltf::Model binary = Parse(LitRoomGltf(Room, GltfForm::Binary), GltfForm::Binary);

    const std::string json(text.begin(), text.end());
    // The search string includes the spacing of the written JSON, so the text must carry the
    // buffer as a base64 data URI in exactly this layout.
    EXPECT_NE(json.find("\"uri\": \"data:application/octet-stream;base64,"), std::string::npos);
    ASSERT_EQ(embedded.images.size(), binary.images.size());
    for (size_t i = 0; i < embedded.images.size(); ++i) {
        // Images in the embedded form are data URIs of their own, not views into the buffer, which
        // is why their bufferView is -1.
        EXPECT_EQ(embedded.images[i].bufferView, -1) << "image " << i << " is a data URI, not in the buffer";
        EXPECT_EQ(embedded.images[i].image, binary.images[i].image) << "image " << i;
        EXPECT_EQ(embedded.images[i].width, binary.images[i].width);
    }
    // Meshes, materials and nodes are compared whole with tinygltf's equality, so accessor and
    // material indices must also agree between the forms.
    EXPECT_EQ(embedded.meshes, binary.meshes);
    EXPECT_EQ(embedded.materials, binary.materials);
    EXPECT_EQ(embedded.nodes, binary.nodes);
    ASSERT_EQ(embedded.accessors.size(), binary.accessors.size());
    // Every accessor is compared as 32-bit words. Float data and 32-bit indices are compared byte
    // for byte this way, whatever their type.
    for (size_t i = 0; i < embedded.accessors.size(); ++i)
        EXPECT_EQ(Values<uint32_t>(embedded, static_cast<int>(i)), Values<uint32_t>(binary, static_cast<int>(i)))
            << "accessor " << i;
}

struct FormCase {
    const char* Name;
    const char* FileName;
    // The form expected for FileName, or nullopt where the name has neither ending.
    std::optional<GltfForm> Form;
};

class FormByName : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormByName, ComesFromTheEnding)
{
    // From the cases: the ending is matched without regard to case and only at the very end of the
    // name. A bare "glb" or an empty name gives no form.
    EXPECT_EQ(GltfFormOf(GetParam().FileName), GetParam().Form);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormByName,
                         ::testing::Values(FormCase{"Glb", "out/room.glb", GltfForm::Binary},
                                           FormCase{"GlbUpperCase", "ROOM.GLB", GltfForm::Binary},
                                           FormCase{"Gltf", "room.gltf", GltfForm::Embedded},
                                           FormCase{"GltfMixedCase", "room.glTF", GltfForm::Embedded},
                                           FormCase{"OtherEnding", "room.png", std::nullopt},
                                           FormCase{"GlbNotAtTheEnd", "room.glb.bak", std::nullopt},
                                           FormCase{"OnlyTheEnding", "glb", std::nullopt},
                                           FormCase{"NoName", "", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- A room laid out in an atlas -------------------------------------------

// The RGBA texel (column, row) of a decoded PNG whose row 0 is a picture's
// top row, counted as the GL counts rows (row 0 at the bottom).
const unsigned char* PngTexel(const tinygltf::Image& png, int column, int row)
{
    // GL row 0 is the picture's bottom row, which is the PNG's last row. With a height of 4, row 0
    // reads PNG row 3.
    const size_t top = static_cast<size_t>(png.height - 1 - row);
    return &png.image[(top * static_cast<size_t>(png.width) + static_cast<size_t>(column)) * 4];
}

const tinygltf::Image& ImageOfTexture(const tinygltf::Model& model, int texture)
{
    // Looks up the texture's source image.
    return model.images.at(static_cast<size_t>(model.textures.at(static_cast<size_t>(texture)).source));
}

// The built-in room at one texel a unit, its atlas page's light one colour:
// one mesh a page with a primitive for each surface, its faces' corners
// with both coordinate sets; the material shows the lit page on TEXCOORD_1
// (the light times each surface's colour, as the renderer blends them) and
// names the page's light and the surface picture in its extras.
TEST(AtlasRoomAsset, CarriesThePagesBothCoordinateSetsAndTheSurfaces)
{
    // At one texel per unit the built-in room is laid out in an atlas; the asserts below require
    // one page.
    TRoom room = MakeRoom(BuiltInRoomPlan(), {.TexelsPerUnit = 1});
    LoadRoom(room, ProjectSceneFolder());
    ASSERT_EQ(room.Layout.Kind, TLayoutKind::Atlas);
    ASSERT_EQ(room.Lightmaps.size(), 1u);
    TTextureImage& page = room.Lightmaps[0];
    const uint8_t light[4] = {200, 100, 50, 255};
    // Every texel of the page gets the same light, so the lit colour anywhere on a face is that
    // light times the face's surface colour.
    for (size_t k = 0; k < static_cast<size_t>(page.Width) * page.Height; ++k)
        std::copy(light, light + 4, page.Pixels.get() + 4 * k);

    const tinygltf::Model model = Parse(LitRoomGltf(room, GltfForm::Binary), GltfForm::Binary);
    // One mesh holds the whole page, and each lamp keeps a mesh of its own.
    ASSERT_EQ(model.meshes.size(), 1 + room.Lamps.size());
    const tinygltf::Mesh& mesh = model.meshes[0];
    EXPECT_EQ(mesh.name, "page 0");
    ASSERT_EQ(mesh.primitives.size(), room.SurfaceTextures.size());  // each quad of its own slot
    std::vector<float> lightCoords;
    for (size_t m = 0; m < mesh.primitives.size(); ++m) {
        const tinygltf::Primitive& primitive = mesh.primitives[m];
        const TRoomFace& face = room.Faces[m];  // slot m holds face m alone
        const std::vector<float> coords = Values<float>(model, primitive.attributes.at("TEXCOORD_1"));
        const std::vector<float> surface = Values<float>(model, primitive.attributes.at("TEXCOORD_0"));
        // Two numbers per corner; the face may have any CornerCount, not only four.
        ASSERT_EQ(coords.size(), 2u * static_cast<size_t>(face.CornerCount));
        for (int k = 0; k < face.CornerCount; ++k) {
            EXPECT_EQ(coords[2 * k], face.LightmapCoords[k].S);
            // Both coordinate sets are written with t flipped to v = 1 − t, glTF's direction.
            EXPECT_EQ(coords[2 * k + 1], 1 - face.LightmapCoords[k].T);
            EXPECT_EQ(surface[2 * k], face.SurfaceCoords[k].S);
            EXPECT_EQ(surface[2 * k + 1], 1 - face.SurfaceCoords[k].T);
        }

        const tinygltf::Material& material = model.materials.at(static_cast<size_t>(primitive.material));
        // The base colour shows the lit page through the lightmap coordinates, set 1.
        EXPECT_EQ(material.pbrMetallicRoughness.baseColorTexture.texCoord, 1);
        const tinygltf::Image& lit = ImageOfTexture(model, material.pbrMetallicRoughness.baseColorTexture.index);
        // The extras name the two source textures as objects holding index and texCoord: the
        // page's light on set 1, the surface picture on set 0.
        const tinygltf::Value& lightInfo = material.extras.Get("lightmapTexture");
        const tinygltf::Value& surfaceInfo = material.extras.Get("surfaceTexture");
        EXPECT_EQ(lightInfo.Get("texCoord").GetNumberAsInt(), 1);
        EXPECT_EQ(surfaceInfo.Get("texCoord").GetNumberAsInt(), 0);
        const tinygltf::Image& lightPng = ImageOfTexture(model, lightInfo.Get("index").GetNumberAsInt());
        const tinygltf::Image& surfacePng = ImageOfTexture(model, surfaceInfo.Get("index").GetNumberAsInt());
        EXPECT_EQ(lightPng.width, page.Width);
        // The page is filled with one colour, so texel (0, 0) alone shows that the light picture
        // is the page as set.
        EXPECT_EQ(std::vector<unsigned char>(PngTexel(lightPng, 0, 0), PngTexel(lightPng, 0, 0) + 4),
                  std::vector<unsigned char>(light, light + 4));
        EXPECT_EQ(surfacePng.width, room.SurfaceTextures[m].Width);

        // The lit page at the face's middle: the light times the surface's colour.
        TTexCoord middle{};
        // The average of the face's lightmap corners. For a convex face this lies inside the
        // face's part of the page, away from its edges and from neighbouring faces.
        for (int k = 0; k < face.CornerCount; ++k)
            middle = {middle.S + face.LightmapCoords[k].S / face.CornerCount,
                      middle.T + face.LightmapCoords[k].T / face.CornerCount};
        // middle.T counts up from the bottom, as the GL does, so PngTexel turns it into a PNG row.
        const unsigned char* shown = PngTexel(lit, static_cast<int>(middle.S * lit.width),
                                              static_cast<int>(middle.T * lit.height));
        const uint8_t* colour = room.SurfaceTextures[m].Pixels.get();
        uint32_t surfaceColour = 0, lightColour = 0;
        // The four RGBA bytes are packed into a word in memory order. The check below takes
        // channel c from bits 8c to 8c + 7 of the product.
        std::memcpy(&surfaceColour, colour, 4);
        std::memcpy(&lightColour, light, 4);
        const uint32_t want = MultiplyColours(surfaceColour, lightColour);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(shown[c], want >> (8 * c) & 0xff) << "face " << m << " channel " << c;
    }
}

// ---- Refusals -----------------------------------------------------------------

TEST_F(GltfExportTest, AQuadWithoutASurfaceTextureIsRefusedAndTheOldFileKept)
{
    Room = OneQuadRoom({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // The slot's surface load names a file outside the scene folder, and nothing loads it, so quad
    // 0 has no surface picture.
    Room.Plan.SurfaceLoads = {{0, {.File = "brick.bmp", .InSceneFolder = false, .Colour = {1, 1, 1}}}};
    SetPicture(Room.Lightmaps[0], 1, 1, {9, 9, 9, 255});
    TempFolder out;
    const std::string target = out.File("room.glb");
    // The target already holds a small old file; a refused export must leave it as it was.
    WriteFileBytes(target, {'o', 'l', 'd'});
    try {
        SaveLitRoom(Room, target);
        FAIL() << "a quad without a surface texture was exported";
    } catch (const std::runtime_error& error) {
        // The message names the target and the quad, and it passes on why the picture is missing.
        EXPECT_EQ(std::string(error.what()),
                  target + ": not written (quad 0 has no surface picture to draw with (brick.bmp was not read))");
    }
    EXPECT_EQ(ReadFileBytes(target), std::vector<uint8_t>({'o', 'l', 'd'}));
    // Only room.glb is left in the folder, so the refused export leaves no partial or temporary
    // file behind.
    EXPECT_EQ(FolderEntries(out.Path()), std::vector<std::string>({"room.glb"}));
}

TEST_F(GltfExportTest, ANameOfAnotherKindWritesNothing)
{
    Room = OneQuadRoom({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    SetPicture(Room.SurfaceTextures[0], 1, 1, {255, 255, 255, 255});
    SetPicture(Room.Lightmaps[0], 1, 1, {9, 9, 9, 255});
    TempFolder out;
    // An unknown ending is answered with false and no file at all, unlike the thrown refusal
    // above.
    EXPECT_FALSE(SaveLitRoom(Room, out.File("room.obj")));
    EXPECT_TRUE(FolderEntries(out.Path()).empty());
}

}  // namespace
