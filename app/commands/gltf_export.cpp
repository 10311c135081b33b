#include "app/commands/gltf_export.h"

#include "app/commands/lit_picture.h"
#include "app/commands/preview.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "raster/gl_arithmetic.h"
#include "scene/picture_texels.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

// The asset's layout. A room with one lightmap a quad (Q quads, L lamps):
//
//   scene 0 -- node 0 "room" -+- node 1 + i      "quad i"  mesh i
//                             +- node 1 + Q + j  "lamp j"  mesh Q + j
//
//   mesh i      one primitive: quad i's 4 corners, triangles (0,1,2) (0,2,3)
//               as the renderer splits a quad drawn alone; material i
//   material i  unlit, single-sided: base colour texture and emissive
//               texture (factor 1) both the lit picture of quad i (PNG)
//
// A room laid out in an atlas of P pages: mesh p "page p" for each page,
// one primitive for each surface slot of the faces on that page, the faces
// as the renderer draws them (a quad split as above, a triangle whole).
// TEXCOORD_0 places the surface picture (as the room file did), TEXCOORD_1
// the atlas page. Each primitive's material shows the lit page (a picture
// finer than the page, the surface times the light, as the renderer blends
// them) on TEXCOORD_1; for engines that apply lightmaps themselves its
// extras name the page's light ("lightmapTexture", on TEXCOORD_1) and the
// surface picture ("surfaceTexture", on TEXCOORD_0) as texture infos.
//
// Then, either way:
//
//   mesh M + j  one primitive: lamp j's corners where the lamp side puts
//               them, as the renderer draws a lamp: four corners split as a
//               quad, more fanned as the GL fans a polygon; unlit,
//               double-sided as the renderer draws lamps: base colour and
//               emissive factor the lamp's colour
//   sampler 0   LINEAR / LINEAR, CLAMP_TO_EDGE both ways, as the room's
//               textures are set up; sampler 1 the same with REPEAT, for
//               surface pictures that repeat
//   buffer 0    the views of positions, normals, the two sets of texture
//               coordinates and the indices; in a .glb one view per picture
//               follows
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

// The samplers, by index: every picture clamped to its edges, as the room's
// textures are, but a surface picture that repeats.
constexpr int ClampSampler = 0;
constexpr int RepeatSampler = 1;

// A texture coordinate as glTF places it: u is the renderer's s; v is
// 1 - t, because glTF places v = 0 at the first row a PNG stores, while a
// picture's row 0 (t = 0) is stored last, as the bottom row, the way the GL
// and the BMP files read row 0.
std::array<float, 2> GltfCoord(const TTexCoord& coord) { return {coord.S, 1 - coord.T}; }

// ---- Geometry --------------------------------------------------------------

// One primitive's share of the vertex and index arrays.
struct TPrimitiveSpan {
    int Mesh = 0;      // the mesh it belongs to
    int Material = 0;
    size_t FirstVertex = 0;
    size_t Vertices = 0;
    size_t FirstSurfaceCoord = 0;  // TEXCOORD_0, for a textured primitive
    size_t FirstLightCoord = 0;    // TEXCOORD_1, for a primitive of an atlas
    bool Textured = false;         // faces carry texture coordinates, lamps do not
    bool InAtlas = false;
    size_t FirstIndex = 0;
    size_t Indices = 0;
    TVector3 Min;  // of its positions
    TVector3 Max;
};

// The room's geometry as glTF arrays.
struct TRoomGeometry {
    std::vector<std::string> MeshNames;
    std::vector<float> Positions;      // x, y, z per vertex, room units
    std::vector<float> Normals;        // x, y, z per vertex, unit length
    std::vector<float> SurfaceCoords;  // u, v per vertex of a textured primitive
    std::vector<float> LightCoords;    // u, v per vertex of a primitive of an atlas
    std::vector<uint32_t> Indices;     // each primitive's counted from its first vertex
    std::vector<TPrimitiveSpan> Spans;
};

// The triangles of a polygon of `corners` corners as the GL draws it whole:
// a quad split as a quad, a triangle whole, any other polygon fanned.
std::vector<uint32_t> PolygonTriangles(int corners)
{
    std::vector<uint32_t> indices;
    if (corners == QuadCorners) {
        for (const auto& triangle : WholeQuadSplit)
            indices.insert(indices.end(), std::begin(triangle), std::end(triangle));
        return indices;
    }
    for (int k = 2; k < corners; ++k)
        for (int corner : FanTriangle(k))
            indices.push_back(static_cast<uint32_t>(corner));
    return indices;
}

// Starts a primitive of mesh `meshName` (a new mesh unless it is the last
// one's) drawn with `material`.
TPrimitiveSpan& BeginPrimitive(TRoomGeometry& geometry, const std::string& meshName, int material, bool textured,
                               bool inAtlas)
{
    if (geometry.MeshNames.empty() || geometry.MeshNames.back() != meshName)
        geometry.MeshNames.push_back(meshName);
    TPrimitiveSpan& span = geometry.Spans.emplace_back();
    span.Mesh = static_cast<int>(geometry.MeshNames.size() - 1);
    span.Material = material;
    span.FirstVertex = geometry.Positions.size() / 3;
    span.FirstSurfaceCoord = geometry.SurfaceCoords.size() / 2;
    span.FirstLightCoord = geometry.LightCoords.size() / 2;
    span.Textured = textured;
    span.InAtlas = inAtlas;
    span.FirstIndex = geometry.Indices.size();
    return span;
}

// Adds a polygon to the last primitive: its corners with their normal and,
// for a textured primitive, their surface coordinates (and, in an atlas,
// their lightmap coordinates).
void AddPolygon(TRoomGeometry& geometry, const TVector3* corners, int count, const TVector3& normal,
                const TTexCoord* surfaceCoords, const TTexCoord* lightCoords)
{
    TPrimitiveSpan& span = geometry.Spans.back();
    const auto first = static_cast<uint32_t>(span.Vertices);
    if (span.Vertices == 0)
        span.Min = span.Max = corners[0];
    for (int k = 0; k < count; ++k) {
        const TVector3& c = corners[k];
        geometry.Positions.insert(geometry.Positions.end(), {c.x, c.y, c.z});
        geometry.Normals.insert(geometry.Normals.end(), {normal.x, normal.y, normal.z});
        if (span.Textured) {
            const auto uv = GltfCoord(surfaceCoords[k]);
            geometry.SurfaceCoords.insert(geometry.SurfaceCoords.end(), uv.begin(), uv.end());
        }
        if (span.InAtlas) {
            const auto uv = GltfCoord(lightCoords[k]);
            geometry.LightCoords.insert(geometry.LightCoords.end(), uv.begin(), uv.end());
        }
        span.Min = VectorMin(span.Min, c);
        span.Max = VectorMax(span.Max, c);
    }
    for (const uint32_t corner : PolygonTriangles(count))
        geometry.Indices.push_back(first + corner);
    span.Vertices += static_cast<size_t>(count);
    span.Indices = geometry.Indices.size() - span.FirstIndex;
}

// The faces of a room with one lightmap a quad: quad i is mesh i with
// material i, its lit picture spanning it once.
void AddQuads(TRoomGeometry& geometry, const TRoom& room)
{
    for (size_t i = 0; i < room.Faces.size(); ++i) {
        const TRoomFace& quad = room.Faces[i];
        BeginPrimitive(geometry, "quad " + std::to_string(i), static_cast<int>(i), true, false);
        AddPolygon(geometry, quad.Corners, quad.CornerCount, quad.Normal, QuadCornerCoords.data(), nullptr);
    }
}

// What an atlas room's primitives are drawn with: a page and a surface slot.
struct TPageSurface {
    int Page = 0;
    int Surface = 0;
    auto operator<=>(const TPageSurface&) const = default;
};

// The page and surface pairs of the room's faces, in order: material k
// is pair k's.
std::vector<TPageSurface> PageSurfaces(const TRoom& room)
{
    std::vector<TPageSurface> pairs;
    for (const TRoomFace& face : room.Faces)
        pairs.push_back({face.Lightmap, face.Surface});
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

// The faces of an atlas room: one mesh a page, one primitive for each of
// its surfaces, in the order of `pairs`.
void AddAtlasFaces(TRoomGeometry& geometry, const TRoom& room, const std::vector<TPageSurface>& pairs)
{
    for (size_t m = 0; m < pairs.size(); ++m) {
        BeginPrimitive(geometry, "page " + std::to_string(pairs[m].Page), static_cast<int>(m), true, true);
        for (const TRoomFace& face : room.Faces)
            if (face.Lightmap == pairs[m].Page && face.Surface == pairs[m].Surface)
                AddPolygon(geometry, face.Corners, face.CornerCount, face.Normal, face.SurfaceCoords,
                           face.LightmapCoords);
    }
}

// The lamps after the faces, lamp j with material `firstMaterial` + j.
void AddLamps(TRoomGeometry& geometry, const TRoom& room, int firstMaterial)
{
    for (size_t j = 0; j < room.Lamps.size(); ++j) {
        const std::vector<TVector3> corners = LampCorners(room, room.Lamps[j]);
        if (corners.size() < 3)
            throw std::runtime_error("lamp " + std::to_string(j) + " has fewer than 3 corners");
        BeginPrimitive(geometry, "lamp " + std::to_string(j), firstMaterial + static_cast<int>(j), false, false);
        AddPolygon(geometry, corners.data(), static_cast<int>(corners.size()),
                   PlaneNormal(corners[0], corners[1], corners[2]), nullptr, nullptr);
    }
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

// A view of per-vertex values, or none where there are none.
template <class T>
int AddVertexView(tinygltf::Model& model, const std::vector<T>& values, size_t stride)
{
    return values.empty() ? -1 : AddArrayView(model, values, TINYGLTF_TARGET_ARRAY_BUFFER, stride);
}

// The geometry's views, and a primitive for each span in its mesh.
void AddMeshes(tinygltf::Model& model, const TRoomGeometry& geometry)
{
    constexpr size_t Vec3Bytes = 3 * sizeof(float);
    constexpr size_t Vec2Bytes = 2 * sizeof(float);
    const int positions = AddVertexView(model, geometry.Positions, Vec3Bytes);
    const int normals = AddVertexView(model, geometry.Normals, Vec3Bytes);
    const int surfaceCoords = AddVertexView(model, geometry.SurfaceCoords, Vec2Bytes);
    const int lightCoords = AddVertexView(model, geometry.LightCoords, Vec2Bytes);
    const int indices = AddArrayView(model, geometry.Indices, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);

    for (const std::string& name : geometry.MeshNames) {
        tinygltf::Mesh mesh;
        mesh.name = name;
        model.meshes.push_back(mesh);
    }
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
                AddAccessor(model, surfaceCoords, span.FirstSurfaceCoord * Vec2Bytes, TINYGLTF_COMPONENT_TYPE_FLOAT,
                            TINYGLTF_TYPE_VEC2, span.Vertices);
        if (span.InAtlas)
            primitive.attributes["TEXCOORD_1"] =
                AddAccessor(model, lightCoords, span.FirstLightCoord * Vec2Bytes, TINYGLTF_COMPONENT_TYPE_FLOAT,
                            TINYGLTF_TYPE_VEC2, span.Vertices);
        primitive.indices = AddAccessor(model, indices, span.FirstIndex * sizeof(uint32_t),
                                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, span.Indices);
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.material = span.Material;
        model.meshes[static_cast<size_t>(span.Mesh)].primitives.push_back(primitive);
    }
}

// ---- Lit pictures -----------------------------------------------------------

// The file the surface slot was loaded from last, for messages.
std::string SurfaceFileOf(const TRoom& room, int slot)
{
    std::string file;
    for (const TSurfaceLoad& load : room.Plan.SurfaceLoads)
        if (load.Slot == slot)
            file = load.Source.File;
    return file;
}

// A picture a face is drawn with must have its pixels: without them the GL
// would draw with whatever texture was bound before, which is no colour of
// the face's own. `what` names the face ("quad 3", "face 12").
void CheckPictures(const TRoom& room, const TRoomFace& face, const std::string& what)
{
    const auto slot = static_cast<size_t>(face.Surface);
    if (!room.SurfaceTextures[slot].Pixels)
        throw std::runtime_error(what + " has no surface picture to draw with (" + SurfaceFileOf(room, face.Surface) +
                                 " was not read)");
    if (!room.Lightmaps[static_cast<size_t>(face.Lightmap)].Pixels)
        throw std::runtime_error(what + " has no lightmap to draw with (its start picture was not read)");
}

// The texels of every surface slot as the GL holds them, wraps included
// (empty for a slot without pixels).
std::vector<TTexels> SurfaceTexels(const TRoom& room)
{
    std::vector<TTexels> surfaces(room.SurfaceTextures.size());
    for (size_t slot = 0; slot < surfaces.size(); ++slot)
        if (room.SurfaceTextures[slot].Pixels)
            surfaces[slot] = PictureTexels(room.SurfaceTextures[slot], room.SurfaceWraps[slot]);
    return surfaces;
}

// A picture's pixels as PNG bytes. Row 0 first: EncodePng stores it as the
// bottom row, where glTF's v = 1 puts it.
std::vector<uint8_t> PngOf(const TTextureImage& picture)
{
    const uint8_t* pixels = picture.Pixels.get();
    return EncodePng({pixels, pixels + static_cast<size_t>(picture.Width) * picture.Height * 4}, picture.Width,
                     picture.Height);
}

// The lit picture of every quad of a room with one lightmap a quad, as PNG
// bytes.
std::vector<std::vector<uint8_t>> LitQuadPngs(const TRoom& room)
{
    for (size_t i = 0; i < room.Faces.size(); ++i)
        CheckPictures(room, room.Faces[i], "quad " + std::to_string(i));
    const std::vector<TTexels> surfaces = SurfaceTexels(room);
    std::vector<std::vector<uint8_t>> pngs;
    for (const TRoomFace& quad : room.Faces) {
        const TTexels light = PictureTexels(room.Lightmaps[static_cast<size_t>(quad.Lightmap)], TTextureWrap::ClampToEdge);
        pngs.push_back(PngOf(LitPicture(quad, surfaces[static_cast<size_t>(quad.Surface)], light)));
    }
    return pngs;
}

// How much finer than its page a lit page is drawn, so that the surface
// pictures' detail shows: 4 times for small pages, less for large ones,
// never past 2,048 texels a side (a file a viewer loads at once).
int LitPageFactor(const TTextureImage& page)
{
    return std::clamp(2048 / std::max({page.Width, page.Height, 1}), 1, 4);
}

// The pictures of an atlas room, as PNG bytes: each page lit, each page's
// light, each surface slot's picture.
struct TAtlasPictures {
    std::vector<std::vector<uint8_t>> LitPages;
    std::vector<std::vector<uint8_t>> LightPages;
    std::vector<std::vector<uint8_t>> Surfaces;  // empty for a slot no face uses
};

TAtlasPictures AtlasPictures(const TRoom& room)
{
    std::vector<bool> used(room.SurfaceTextures.size(), false);
    for (size_t i = 0; i < room.Faces.size(); ++i) {
        CheckPictures(room, room.Faces[i], "face " + std::to_string(i));
        used[static_cast<size_t>(room.Faces[i].Surface)] = true;
    }
    const std::vector<TTexels> surfaces = SurfaceTexels(room);
    TAtlasPictures pictures;
    for (size_t page = 0; page < room.Lightmaps.size(); ++page) {
        const TTextureImage& light = room.Lightmaps[page];
        pictures.LitPages.push_back(PngOf(LitPage(room, static_cast<int>(page), LitPageFactor(light), surfaces)));
        pictures.LightPages.push_back(PngOf(light));
    }
    for (size_t slot = 0; slot < used.size(); ++slot)
        pictures.Surfaces.push_back(used[slot] ? PngOf(room.SurfaceTextures[slot]) : std::vector<uint8_t>());
    return pictures;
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

// A picture and a texture showing it with `sampler`; returns the texture.
int AddPicture(tinygltf::Model& model, const std::string& name, const std::vector<uint8_t>& png, GltfForm form,
               int sampler = ClampSampler)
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
    texture.sampler = sampler;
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

// A face's material: its lit picture on texture coordinates `texCoord`.
tinygltf::Material FaceMaterial(const std::string& name, int texture, int texCoord)
{
    tinygltf::Material material = UnlitMaterial(name);
    material.pbrMetallicRoughness.baseColorTexture.index = texture;
    material.pbrMetallicRoughness.baseColorTexture.texCoord = texCoord;
    material.emissiveTexture.index = texture;
    material.emissiveTexture.texCoord = texCoord;
    material.emissiveFactor = {1, 1, 1};
    material.doubleSided = false;  // seen from inside the room, as the window culls
    return material;
}

// A texture info for a material's extras: {"index": texture, "texCoord": n}.
tinygltf::Value TextureInfo(int texture, int texCoord)
{
    tinygltf::Value::Object info;
    info["index"] = tinygltf::Value(texture);
    info["texCoord"] = tinygltf::Value(texCoord);
    return tinygltf::Value(info);
}

// The materials of an atlas room's faces, one for each page and surface:
// the lit page on TEXCOORD_1; the page's light and the surface picture in
// the extras, for engines that multiply them themselves.
void AddAtlasMaterials(tinygltf::Model& model, const TRoom& room, const std::vector<TPageSurface>& pairs,
                       const TAtlasPictures& pictures, GltfForm form)
{
    std::vector<int> litPages, lightPages, surfaces(pictures.Surfaces.size(), -1);
    for (size_t page = 0; page < pictures.LitPages.size(); ++page) {
        const std::string name = "page " + std::to_string(page);
        litPages.push_back(AddPicture(model, name + " lit", pictures.LitPages[page], form));
        lightPages.push_back(AddPicture(model, name + " light", pictures.LightPages[page], form));
    }
    for (size_t slot = 0; slot < pictures.Surfaces.size(); ++slot)
        if (!pictures.Surfaces[slot].empty())
            surfaces[slot] = AddPicture(model, "surface " + std::to_string(slot), pictures.Surfaces[slot], form,
                                        room.SurfaceWraps[slot] == TTextureWrap::Repeat ? RepeatSampler : ClampSampler);
    for (const TPageSurface& pair : pairs) {
        tinygltf::Material material = FaceMaterial(
            "page " + std::to_string(pair.Page) + " surface " + std::to_string(pair.Surface),
            litPages[static_cast<size_t>(pair.Page)], 1);
        tinygltf::Value::Object extras;
        extras["lightmapTexture"] = TextureInfo(lightPages[static_cast<size_t>(pair.Page)], 1);
        extras["surfaceTexture"] = TextureInfo(surfaces[static_cast<size_t>(pair.Surface)], 0);
        material.extras = tinygltf::Value(extras);
        model.materials.push_back(material);
    }
}

void AddLampMaterial(tinygltf::Model& model, const std::string& name, const TVector3& colour)
{
    tinygltf::Material material = UnlitMaterial(name);
    material.pbrMetallicRoughness.baseColorFactor = {colour.x, colour.y, colour.z, 1};
    material.emissiveFactor = {colour.x, colour.y, colour.z};
    material.doubleSided = true;  // the renderer draws lamps from above and below
    model.materials.push_back(material);
}

tinygltf::Sampler RoomSampler(int wrap)
{
    tinygltf::Sampler sampler;
    sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    sampler.wrapS = wrap;
    sampler.wrapT = wrap;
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
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "radiosity";
    model.extensionsUsed.push_back(UnlitExtension);
    model.buffers.resize(1);
    model.samplers.push_back(RoomSampler(TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE));  // ClampSampler

    // The pictures first, each face's checked; then the geometry, and the
    // materials in the order the primitives name them: faces, then lamps.
    TRoomGeometry geometry;
    if (room.Layout.Kind == TLayoutKind::Atlas) {
        const TAtlasPictures pictures = AtlasPictures(room);
        const std::vector<TPageSurface> pairs = PageSurfaces(room);
        AddAtlasFaces(geometry, room, pairs);
        if (std::find(room.SurfaceWraps.begin(), room.SurfaceWraps.end(), TTextureWrap::Repeat) !=
            room.SurfaceWraps.end())
            model.samplers.push_back(RoomSampler(TINYGLTF_TEXTURE_WRAP_REPEAT));  // RepeatSampler
        AddAtlasMaterials(model, room, pairs, pictures, form);
    } else {
        const std::vector<std::vector<uint8_t>> pictures = LitQuadPngs(room);
        AddQuads(geometry, room);
        for (size_t i = 0; i < pictures.size(); ++i) {
            const std::string name = "quad " + std::to_string(i);
            model.materials.push_back(FaceMaterial(name, AddPicture(model, name, pictures[i], form), 0));
        }
    }
    AddLamps(geometry, room, static_cast<int>(model.materials.size()));
    for (size_t j = 0; j < room.Lamps.size(); ++j)
        AddLampMaterial(model, "lamp " + std::to_string(j), room.Lamps[j].Colour);
    AddMeshes(model, geometry);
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
