#include "app/commands/gltf_export.h"

#include "app/commands/lit_picture.h"
#include "app/commands/preview.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "image/texture_level.h"
#include "raster/quad_drawing.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

// The asset's layout, for a room of Q quads and L lamps:
//
//   scene 0 -- node 0 "room" -+- node 1 + i      "quad i"  mesh i
//                             +- node 1 + Q + j  "lamp j"  mesh Q + j
//
//   mesh i      one primitive: quad i's 4 corners, triangles (0,1,2) (0,2,3)
//               as the renderer splits a quad drawn alone; material i
//   mesh Q + j  one primitive: lamp j's corners where the lamp side puts
//               them, a fan (0,k,k+1); material Q + j
//   material i      unlit, single-sided: base colour texture and emissive
//                   texture (factor 1) both texture i = image i, the lit
//                   picture of quad i (PNG), with sampler 0
//   material Q + j  unlit, double-sided as the renderer draws lamps: base
//                   colour and emissive factor the lamp's colour
//   sampler 0       LINEAR / LINEAR, CLAMP_TO_EDGE both ways, as the room's
//                   textures are set up
//   buffer 0        view 0 positions, view 1 normals, view 2 texture
//                   coordinates (quads only), view 3 indices; in a .glb one
//                   view per picture follows
//
// The emissive copy of each colour is for viewers that do not know the
// unlit extension: they add it to whatever their lights give, so a surface
// shows at least its lit colour.

namespace {

// The endings of the two forms; GltfFormOf and the messages read them here.
struct TGltfEnding {
    GltfForm Form;
    const char* Ending;
};
constexpr TGltfEnding GltfFormEndings[] = {{GltfForm::Binary, ".glb"}, {GltfForm::Embedded, ".gltf"}};

}  // namespace

namespace {

// The buffer's floats and indices are stored as they lie in memory.
static_assert(std::endian::native == std::endian::little, "glTF buffers are little-endian");

constexpr const char* UnlitExtension = "KHR_materials_unlit";

// Texture coordinates of corners 0..3: u is the renderer's s (along corner
// 0 -> 1); v is 1 - t, because glTF places v = 0 at the first row a PNG
// stores, while the lit picture's row 0 (t = 0) is stored last, as the
// bottom row, the way the GL and the BMP files read row 0.
float CornerU(int k) { return QuadCornerS[k]; }
float CornerV(int k) { return 1 - QuadCornerT[k]; }

// As the GL splits a quad drawn alone.
const std::vector<uint32_t> QuadTriangles(&WholeQuadSplit[0][0], &WholeQuadSplit[0][0] + 6);

// ---- Geometry --------------------------------------------------------------

// One primitive's share of the vertex and index arrays.
struct TPrimitiveSpan {
    std::string Name;
    size_t FirstVertex = 0;
    size_t Vertices = 0;
    size_t FirstTexCoord = 0;  // for a textured primitive
    bool Textured = false;     // quads carry texture coordinates, lamps do not
    size_t FirstIndex = 0;
    size_t Indices = 0;
    TVector3 Min;  // of its positions
    TVector3 Max;
};

// The room's geometry as glTF arrays: the quads first in room order, then
// the lamps.
struct TRoomGeometry {
    std::vector<float> Positions;   // x, y, z per vertex, room units
    std::vector<float> Normals;     // x, y, z per vertex, unit length
    std::vector<float> TexCoords;   // u, v per vertex of a textured primitive
    std::vector<uint32_t> Indices;  // each primitive's counted from its first vertex
    std::vector<TPrimitiveSpan> Spans;
};

void AddPrimitive(TRoomGeometry& geometry, std::string name, const std::vector<TVector3>& corners,
                  TVector3 normal, const std::vector<uint32_t>& indices, bool textured)
{
    TPrimitiveSpan span;
    span.Name = std::move(name);
    span.FirstVertex = geometry.Positions.size() / 3;
    span.Vertices = corners.size();
    span.FirstTexCoord = geometry.TexCoords.size() / 2;
    span.Textured = textured;
    span.FirstIndex = geometry.Indices.size();
    span.Indices = indices.size();
    span.Min = span.Max = corners.front();
    for (size_t k = 0; k < corners.size(); ++k) {
        const TVector3& c = corners[k];
        geometry.Positions.insert(geometry.Positions.end(), {c.x, c.y, c.z});
        geometry.Normals.insert(geometry.Normals.end(), {normal.x, normal.y, normal.z});
        if (textured)
            geometry.TexCoords.insert(geometry.TexCoords.end(), {CornerU(k), CornerV(k)});
        span.Min = {std::min(span.Min.x, c.x), std::min(span.Min.y, c.y), std::min(span.Min.z, c.z)};
        span.Max = {std::max(span.Max.x, c.x), std::max(span.Max.y, c.y), std::max(span.Max.z, c.z)};
    }
    geometry.Indices.insert(geometry.Indices.end(), indices.begin(), indices.end());
    geometry.Spans.push_back(std::move(span));
}

// Triangles (0, k, k + 1) over a convex polygon of `corners` corners.
std::vector<uint32_t> FanTriangles(size_t corners)
{
    std::vector<uint32_t> indices;
    for (uint32_t k = 1; k + 1 < corners; ++k)
        indices.insert(indices.end(), {0, k, k + 1});
    return indices;
}

TRoomGeometry RoomGeometry(const TRoom& room)
{
    TRoomGeometry geometry;
    for (size_t i = 0; i < room.Quads.size(); ++i) {
        const TRoomQuad& quad = room.Quads[i];
        AddPrimitive(geometry, "quad " + std::to_string(i), {std::begin(quad.Corners), std::end(quad.Corners)},
                     quad.Normal, QuadTriangles, true);
    }
    for (size_t j = 0; j < room.Lamps.size(); ++j) {
        const std::vector<TVector3> corners = LampCorners(room, room.Lamps[j]);
        if (corners.size() < 3)
            throw std::runtime_error("lamp " + std::to_string(j) + " has fewer than 3 corners");
        AddPrimitive(geometry, "lamp " + std::to_string(j), corners, PlaneNormal(corners[0], corners[1], corners[2]),
                     FanTriangles(corners.size()), false);
    }
    return geometry;
}

// ---- Buffer, views, accessors ---------------------------------------------

// Appends bytes to buffer 0 as a new view, padded to a multiple of 4 so
// that the next view starts aligned for floats; returns the view's index.
// `stride` is the bytes from one vertex to the next in a view of vertex
// data, which the many accessors sharing it need; 0 for other views.
int AddView(tinygltf::Model& model, const void* bytes, size_t size, int target, size_t stride = 0)
{
    std::vector<unsigned char>& data = model.buffers[0].data;
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = data.size();
    view.byteLength = size;
    view.target = target;
    view.byteStride = stride;
    const auto* first = static_cast<const unsigned char*>(bytes);
    data.insert(data.end(), first, first + size);
    data.resize((data.size() + 3) / 4 * 4, 0);
    model.bufferViews.push_back(view);
    return static_cast<int>(model.bufferViews.size() - 1);
}

template <class T>
int AddArrayView(tinygltf::Model& model, const std::vector<T>& values, int target, size_t stride = 0)
{
    return AddView(model, values.data(), values.size() * sizeof(T), target, stride);
}

int AddAccessor(tinygltf::Model& model, int view, size_t byteOffset, int componentType, int type, size_t count)
{
    tinygltf::Accessor accessor;
    accessor.bufferView = view;
    accessor.byteOffset = byteOffset;
    accessor.componentType = componentType;
    accessor.type = type;
    accessor.count = count;
    model.accessors.push_back(accessor);
    return static_cast<int>(model.accessors.size() - 1);
}

// The geometry's four views, and mesh i with material i for each span i.
void AddMeshes(tinygltf::Model& model, const TRoomGeometry& geometry)
{
    constexpr size_t Vec3Bytes = 3 * sizeof(float);
    constexpr size_t Vec2Bytes = 2 * sizeof(float);
    const int positions = AddArrayView(model, geometry.Positions, TINYGLTF_TARGET_ARRAY_BUFFER, Vec3Bytes);
    const int normals = AddArrayView(model, geometry.Normals, TINYGLTF_TARGET_ARRAY_BUFFER, Vec3Bytes);
    const int texCoords = geometry.TexCoords.empty()
                              ? -1
                              : AddArrayView(model, geometry.TexCoords, TINYGLTF_TARGET_ARRAY_BUFFER, Vec2Bytes);
    const int indices = AddArrayView(model, geometry.Indices, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);

    for (const TPrimitiveSpan& span : geometry.Spans) {
        tinygltf::Primitive primitive;
        const int position = AddAccessor(model, positions, span.FirstVertex * Vec3Bytes,
                                         TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, span.Vertices);
        model.accessors[static_cast<size_t>(position)].minValues = {span.Min.x, span.Min.y, span.Min.z};
        model.accessors[static_cast<size_t>(position)].maxValues = {span.Max.x, span.Max.y, span.Max.z};
        primitive.attributes["POSITION"] = position;
        primitive.attributes["NORMAL"] = AddAccessor(model, normals, span.FirstVertex * Vec3Bytes,
                                                     TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, span.Vertices);
        if (span.Textured)
            primitive.attributes["TEXCOORD_0"] =
                AddAccessor(model, texCoords, span.FirstTexCoord * Vec2Bytes, TINYGLTF_COMPONENT_TYPE_FLOAT,
                            TINYGLTF_TYPE_VEC2, span.Vertices);
        primitive.indices = AddAccessor(model, indices, span.FirstIndex * sizeof(uint32_t),
                                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, span.Indices);
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.material = static_cast<int>(model.meshes.size());
        tinygltf::Mesh mesh;
        mesh.name = span.Name;
        mesh.primitives.push_back(primitive);
        model.meshes.push_back(mesh);
    }
}

// ---- Lit pictures -----------------------------------------------------------

// The texels the GL samples for a picture: its level 0 as an upload makes
// it (image/texture_level.h), computed from the pixels without the GL.
TTextureImage TexelsAsUploaded(const TTextureImage& picture)
{
    TTextureImage texels;
    std::vector<uint8_t> level;
    TLevelSize size;
    UploadedLevel(picture.Width, picture.Height, picture.Pixels.get(), level, size);
    texels.Width = size.Width;
    texels.Height = size.Height;
    texels.BitsPerPixel = 32;
    AllocPixels(texels);
    std::copy(level.begin(), level.end(), texels.Pixels.get());
    return texels;
}

// The file the surface slot was loaded from last, for messages.
std::string SurfaceFileOf(const TRoom& room, int slot)
{
    std::string file;
    for (const TSurfaceLoad& load : room.Plan.SurfaceLoads)
        if (load.Slot == slot)
            file = load.Source.File;
    return file;
}

// The pictures quad i is drawn with. A missing one (its picture was
// refused) would leave the GL drawing with whatever texture was bound
// before, which is no colour of the quad's own: that is refused here.
std::pair<int, const TTextureImage*> QuadPictures(const TRoom& room, size_t i)
{
    const int slot = room.Quads[i].Surface;
    if (!room.SurfaceTextures[static_cast<size_t>(slot)].Pixels)
        throw std::runtime_error("quad " + std::to_string(i) + " has no surface picture to draw with (" +
                                 SurfaceFileOf(room, slot) + " was not read)");
    const TTextureImage& lightmap = room.Lightmaps[i];
    if (!lightmap.Pixels)
        throw std::runtime_error("quad " + std::to_string(i) +
                                 " has no lightmap to draw with (its start picture was not read)");
    return {slot, &lightmap};
}

// The lit picture of every quad, as PNG bytes.
std::vector<std::vector<uint8_t>> LitPicturePngs(const TRoom& room)
{
    std::map<int, TTextureImage> surfaces;  // taken once however many quads share one
    std::vector<std::vector<uint8_t>> pngs;
    for (size_t i = 0; i < room.Quads.size(); ++i) {
        const auto [slot, lightmap] = QuadPictures(room, i);
        auto known = surfaces.find(slot);
        if (known == surfaces.end())
            known = surfaces.emplace(slot, TexelsAsUploaded(room.SurfaceTextures[static_cast<size_t>(slot)])).first;
        const TTextureImage lit = LitPicture(known->second, TexelsAsUploaded(*lightmap));
        const uint8_t* texels = lit.Pixels.get();
        // Row 0 first: EncodePng stores it as the bottom row.
        pngs.push_back(EncodePng({texels, texels + static_cast<size_t>(lit.Width) * lit.Height * 4}, lit.Width,
                                 lit.Height));
    }
    return pngs;
}

// ---- Materials ----------------------------------------------------------------

std::string Base64(const std::vector<uint8_t>& bytes)
{
    static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        const uint32_t group = bytes[i] << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
        text += Digits[group >> 18 & 63];
        text += Digits[group >> 12 & 63];
        text += left > 1 ? Digits[group >> 6 & 63] : '=';
        text += left > 2 ? Digits[group & 63] : '=';
    }
    return text;
}

// A picture and a texture showing it with sampler 0; returns the texture.
int AddPicture(tinygltf::Model& model, const std::string& name, const std::vector<uint8_t>& png, GltfForm form)
{
    tinygltf::Image image;
    image.name = name;
    if (form == GltfForm::Binary) {
        image.bufferView = AddView(model, png.data(), png.size(), 0);
        image.mimeType = "image/png";
    } else {
        image.uri = "data:image/png;base64," + Base64(png);
    }
    model.images.push_back(image);
    tinygltf::Texture texture;
    texture.name = name;
    texture.sampler = 0;
    texture.source = static_cast<int>(model.images.size() - 1);
    model.textures.push_back(texture);
    return static_cast<int>(model.textures.size() - 1);
}

// Shown as its colour alone: no metal, fully rough for viewers that light it.
tinygltf::Material UnlitMaterial(const std::string& name)
{
    tinygltf::Material material;
    material.name = name;
    material.pbrMetallicRoughness.metallicFactor = 0;
    material.pbrMetallicRoughness.roughnessFactor = 1;
    material.extensions[UnlitExtension] = tinygltf::Value(tinygltf::Value::Object());
    return material;
}

void AddQuadMaterial(tinygltf::Model& model, const std::string& name, int texture)
{
    tinygltf::Material material = UnlitMaterial(name);
    material.pbrMetallicRoughness.baseColorTexture.index = texture;
    material.emissiveTexture.index = texture;
    material.emissiveFactor = {1, 1, 1};
    material.doubleSided = false;  // seen from inside the room, as the window culls
    model.materials.push_back(material);
}

void AddLampMaterial(tinygltf::Model& model, const std::string& name, const TVector3& colour)
{
    tinygltf::Material material = UnlitMaterial(name);
    material.pbrMetallicRoughness.baseColorFactor = {colour.x, colour.y, colour.z, 1};
    material.emissiveFactor = {colour.x, colour.y, colour.z};
    material.doubleSided = true;  // the renderer draws lamps from above and below
    model.materials.push_back(material);
}

tinygltf::Sampler RoomSampler()
{
    tinygltf::Sampler sampler;
    sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    sampler.wrapS = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
    sampler.wrapT = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
    return sampler;
}

// ---- The asset ----------------------------------------------------------------

// Node 0 holds node 1 + i for every mesh i; scene 0 holds node 0.
void AddNodes(tinygltf::Model& model)
{
    tinygltf::Node room;
    room.name = "room";
    for (size_t i = 0; i < model.meshes.size(); ++i)
        room.children.push_back(static_cast<int>(i + 1));
    model.nodes.push_back(room);
    for (size_t i = 0; i < model.meshes.size(); ++i) {
        tinygltf::Node node;
        node.name = model.meshes[i].name;
        node.mesh = static_cast<int>(i);
        model.nodes.push_back(node);
    }
    tinygltf::Scene scene;
    scene.name = "room";
    scene.nodes.push_back(0);
    model.scenes.push_back(scene);
    model.defaultScene = 0;
}

std::vector<uint8_t> Serialise(const tinygltf::Model& model, GltfForm form)
{
    tinygltf::TinyGLTF writer;
    // The pictures are in the model as PNG bytes already (a view or a data
    // URI): nothing is left for the writer to encode.
    writer.SetImageWriter(nullptr, nullptr);
    std::ostringstream out;
    const bool binary = form == GltfForm::Binary;
    if (!writer.WriteGltfSceneToStream(&model, out, !binary, binary))
        throw std::runtime_error("cannot serialise the glTF asset");
    const std::string text = out.str();
    return {text.begin(), text.end()};
}

}  // namespace

std::optional<GltfForm> GltfFormOf(const std::string& fileName)
{
    const auto endsWith = [&](const char* ending) {
        const size_t n = std::strlen(ending);
        if (fileName.size() <= n)
            return false;
        return std::equal(fileName.end() - static_cast<ptrdiff_t>(n), fileName.end(), ending,
                          [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
    };
    for (const TGltfEnding& known : GltfFormEndings)
        if (endsWith(known.Ending))
            return known.Form;
    return std::nullopt;
}

std::string GltfEndings()
{
    return std::string(GltfFormEndings[0].Ending) + " or " + GltfFormEndings[1].Ending;
}

std::vector<uint8_t> LitRoomGltf(const TRoom& room, GltfForm form)
{
    // The pictures first: reading the textures back may refuse the room.
    const std::vector<std::vector<uint8_t>> pictures = LitPicturePngs(room);

    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "radiosity";
    model.extensionsUsed.push_back(UnlitExtension);
    model.buffers.resize(1);

    // Geometry, then the materials mesh by mesh: quads, then lamps.
    AddMeshes(model, RoomGeometry(room));
    model.samplers.push_back(RoomSampler());
    for (size_t i = 0; i < pictures.size(); ++i)
        AddQuadMaterial(model, "quad " + std::to_string(i),
                        AddPicture(model, "quad " + std::to_string(i), pictures[i], form));
    for (size_t j = 0; j < room.Lamps.size(); ++j)
        AddLampMaterial(model, "lamp " + std::to_string(j), room.Lamps[j].Colour);
    AddNodes(model);
    return Serialise(model, form);
}

bool WriteLitRoom(TAtomicFileSet& set, const TRoom& room, const std::string& fileName)
{
    const std::optional<GltfForm> form = GltfFormOf(fileName);
    if (!form)
        return false;
    std::vector<uint8_t> bytes;
    try {
        bytes = LitRoomGltf(room, *form);
    } catch (const EInOutError&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(fileName + ": not written (" + error.what() + ")");
    }
    WriteWhole(set.Add(fileName), bytes);
    return true;
}

bool SaveLitRoom(const TRoom& room, const std::string& fileName, const TFileWriter& writer)
{
    TAtomicFileSet set(writer);
    if (!WriteLitRoom(set, room, fileName))
        return false;
    set.Commit();
    return true;
}
