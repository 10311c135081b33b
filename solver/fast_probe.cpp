#include "solver/fast_probe.h"

#include "platform/clock.h"
#include "raster/gl_arithmetic.h"
#include "raster/view_matrix.h"
#include "solver/fast_probe_shaders.h"
#include "solver/lightmap_copies.h"
#include "solver/probe_scene.h"
#include "solver/view_lists.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>

namespace {

// Tiles: the target holds TilesAcross x TilesUp probe views. A batch of
// 2,048 views keeps the GL's raster threads busy while the batch before it
// is read back and averaged, and leaves little undone at the end of each
// pass, where the next pass must wait for the lightmaps' upload.
constexpr int TilesAcross = 64;
constexpr int TilesUp = 32;
constexpr int TargetWidth = TilesAcross * ProbeViewSize;  // 2048 pixels
constexpr int TargetHeight = TilesUp * ProbeViewSize;     // 1024 pixels
constexpr int MaxTiles = TilesAcross * TilesUp;
// The vertices of a batch are held to about this many, so that a room of
// many faces draws fewer views a batch instead of more memory (40 bytes a
// vertex; a quad's view takes 6).
constexpr size_t BatchVertexBudget = size_t{1} << 20;

// One corner of a shape in one view, as the vertex shader takes it.
struct TViewVertex {
    float Clip[4];     // clip coordinates in the view
    float Surface[2];  // texture coordinates in the surface picture
    float Light[2];    // ... and in the lightmap
    int32_t View;      // the view's number in the batch
    int32_t Unused;
};

enum TFastProgram { TexturedProgram, FlatProgram, LampProgram, ProgramCount };

using TColour = std::array<float, 4>;

}  // namespace

struct TFastProbe {
    TFastProbeSettings Settings;
    // Per slot, the target the batch is drawn into: Tiles or Layers.
    GlFramebuffer TileTargets[FastProbeSlots];
    GlLayeredTarget LayerTargets[FastProbeSlots];
    int NextSlot = 0;
    GlName Programs[ProgramCount];
    GLint SurfaceColour = -1;  // in FlatProgram
    GLint LampColour = -1;     // in LampProgram
    GlName VertexArray;
    GlName Vertices;  // the batch's TViewVertex array
    GlName White;     // stands in where no texture is bound
    TLightmapCopies Copies;  // NearestCopies only
    // The scene's faces, then its lamps' shapes; for each face the colour of
    // its surface picture when that is one colour; each lamp's colour.
    std::vector<TShape> Shapes;
    std::vector<std::optional<TColour>> FlatSurfaces;
    std::vector<TColour> LampColours;
    // The room's textures, which its owner (the GL renderer) uploads.
    const TRoomTextures* Textures = nullptr;
    TMatrix4 Projection{};  // the probe view's
    // Per slot: the clip-from-world matrix and the eye of each probe,
    // which shapes each view may show, the vertices of each shape's views
    // (shape s: its whole views from ShapeVertices[2 s], its clipped ones
    // from ShapeVertices[2 s + 1]), the fence set when the slot's batch
    // is drawn, and the views' pixels as read back (RGBA, bottom row
    // first).
    std::vector<TMatrix4> Matrices[FastProbeSlots];
    std::vector<double> Eyes[FastProbeSlots];
    TViewLists Lists[FastProbeSlots];
    std::vector<TViewVertex> ViewVertices[FastProbeSlots];
    std::vector<int> ShapeVertices[FastProbeSlots];
    GLsync Fences[FastProbeSlots] = {};
    std::vector<uint8_t> ReadBack[FastProbeSlots];
};

void TFastProbeDeleter::operator()(TFastProbe* fast) const
{
    for (GLsync fence : fast->Fences)
        if (fence)
            glDeleteSync(fence);
    delete fast;
}

int FastProbeBatchSize(const TFastProbe& fast)
{
    return fast.Settings.BatchSize;
}

int FastProbeViewsPerBatch(const std::vector<TShape>& shapes, int wanted)
{
    const size_t perView = shapes.size() * 6;
    const size_t most = std::max<size_t>(1, BatchVertexBudget / std::max<size_t>(perView, 1));
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(wanted, 1)), most));
}

namespace {

bool HasTheVersion(std::string& why)
{
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        why = std::string("needs OpenGL 3.3; this context has ") + (version ? version : "none");
        return false;
    }
    return true;
}

bool CanPlaceTiles(const TFastProbeSettings& settings, std::string& why)
{
    GLint clipDistances = 0, viewport[2] = {0, 0}, renderbuffer = 0;
    glGetIntegerv(GL_MAX_CLIP_DISTANCES, &clipDistances);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    if (clipDistances < 4 || viewport[0] < TargetWidth || viewport[1] < TargetHeight ||
        renderbuffer < TargetWidth || settings.BatchSize > MaxTiles) {
        why = "needs 4 clip distances and a 2048 x 1024 target";
        return false;
    }
    return true;
}

bool CanPlaceLayers(const TFastProbeSettings& settings, std::string& why)
{
    GLint layers = 0;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &layers);
    if (epoxy_gl_version() < 45 || !epoxy_has_gl_extension("GL_ARB_shader_viewport_layer_array") ||
        layers < settings.BatchSize) {
        why = "needs OpenGL 4.5, layers chosen by the vertex shader and " + std::to_string(settings.BatchSize) +
              " array layers";
        return false;
    }
    return true;
}

bool ContextCanDoIt(const TFastProbeSettings& settings, std::string& why)
{
    if (!HasTheVersion(why))
        return false;
    if (settings.BatchSize < 1) {
        why = "needs at least one view a batch";
        return false;
    }
    const bool placed = settings.Placement == TViewPlacement::Tiles ? CanPlaceTiles(settings, why)
                                                                     : CanPlaceLayers(settings, why);
    return placed;
}

// The vertex array of the batches' vertices: clip coordinates, texture
// coordinates, the view's number.
void SetUpVertexArray(TFastProbe& fast)
{
    glBindVertexArray(fast.VertexArray.Name);
    glBindBuffer(GL_ARRAY_BUFFER, fast.Vertices.Name);
    glBufferData(GL_ARRAY_BUFFER, sizeof(TViewVertex), nullptr, GL_STREAM_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(TViewVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(TViewVertex, Clip)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(TViewVertex, Surface)));
    glEnableVertexAttribArray(2);
    glVertexAttribIPointer(2, 1, GL_INT, stride, reinterpret_cast<void*>(offsetof(TViewVertex, View)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(TViewVertex, Light)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

GlName MakeWhiteTexture()
{
    GlName texture = MakeTexture();
    const uint8_t white[4] = {255, 255, 255, 255};
    glBindTexture(GL_TEXTURE_2D, texture.Name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

bool LinkPrograms(TFastProbe& fast, std::string& why)
{
    const bool layers = fast.Settings.Placement == TViewPlacement::Layers;
    const std::string vertex =
        std::string(layers ? fast_shaders::LayersVersion : fast_shaders::Version) + fast_shaders::Vertex;
    const char* const fragmentShaders[ProgramCount] = {fast_shaders::Textured, fast_shaders::Flat,
                                                       fast_shaders::Lamp};
    for (int k = 0; k < ProgramCount; ++k) {
        const std::string fragment = std::string(fast_shaders::Version) + fragmentShaders[k];
        fast.Programs[k] = LinkProgram(vertex.c_str(), fragment.c_str(), why);
        if (!fast.Programs[k].Name)
            return false;
        const GLuint program = fast.Programs[k].Name;
        glUseProgram(program);
        glUniform2f(glGetUniformLocation(program, "Tiles"), TilesAcross, TilesUp);
        glUniform1i(glGetUniformLocation(program, "Surface"), 0);
        glUniform1i(glGetUniformLocation(program, "Lightmap"), 1);
    }
    fast.SurfaceColour = glGetUniformLocation(fast.Programs[FlatProgram].Name, "SurfaceColour");
    fast.LampColour = glGetUniformLocation(fast.Programs[LampProgram].Name, "LampColour");
    glUseProgram(0);
    return true;
}

// The colour of a picture whose pixels are all alike, as the texture unit
// hands it to a shader (bytes / 255); none for any other picture.
std::optional<TColour> OneColour(const TTextureImage& image)
{
    const uint8_t* pixels = image.Pixels.get();
    if (!pixels || image.Width <= 0 || image.Height <= 0)
        return std::nullopt;
    const size_t count = static_cast<size_t>(image.Width) * image.Height;
    for (size_t k = 1; k < count; ++k)
        if (std::memcmp(pixels, pixels + 4 * k, 4) != 0)
            return std::nullopt;
    TColour colour;
    for (int c = 0; c < 4; ++c)
        colour[static_cast<size_t>(c)] = pixels[c] / 255.0f;
    return colour;
}

// The surface pictures of one colour, which the flat program draws without
// a texture lookup: a face's own picture with a texture of its own.
// The GL texture of texture k of the scene (solver/probe_scene.h): of a
// surface slot, then of a lightmap; 0 where none was made.
GLuint TextureName(const TRoom& room, const TRoomTextures& textures, int texture)
{
    const auto k = static_cast<size_t>(texture);
    const std::vector<GlName>& names = k < room.SurfaceTextures.size() ? textures.Surfaces : textures.Lightmaps;
    const size_t i = k < room.SurfaceTextures.size() ? k : k - room.SurfaceTextures.size();
    return i < names.size() ? names[i].Name : 0;
}

std::vector<std::optional<TColour>> FlatSurfaces(const TRoom& room, const TRoomTextures& textures,
                                                 const std::vector<TShape>& shapes)
{
    std::vector<std::optional<TColour>> flat;
    for (const TShape& shape : shapes) {
        if (shape.Lamp >= 0) {
            flat.push_back(std::nullopt);
            continue;
        }
        flat.push_back(TextureName(room, textures, shape.Surface) ? OneColour(TexturePicture(room, shape.Surface))
                                                                 : std::nullopt);
    }
    return flat;
}

// The texture the room renderer's binding rule leaves in use for each face:
// its own picture's texture, or, for a picture without one, whatever was
// bound before it (the surface pass starts after the lightmap pass of the
// previous view; the lightmap pass after the surface pass). A 1 x 1 white
// texture stands in for "none at all", as untextured drawing is white.
void EffectiveTextures(const TRoom& room, const TRoomTextures& textures, const std::vector<TShape>& shapes,
                       GLuint white, std::vector<GLuint>& surface,
                       std::vector<GLuint>& lightmap)
{
    surface.assign(shapes.size(), 0);
    lightmap.assign(shapes.size(), 0);
    GLuint bound = 0;
    for (const TShape& shape : shapes)
        if (shape.Lamp < 0 && TextureName(room, textures, shape.Lightmap))
            bound = TextureName(room, textures, shape.Lightmap);
    for (size_t i = 0; i < shapes.size() && shapes[i].Lamp < 0; ++i) {
        const GLuint texture = TextureName(room, textures, shapes[i].Surface);
        if (texture)
            bound = texture;
        surface[i] = bound ? bound : white;
    }
    for (size_t i = 0; i < shapes.size() && shapes[i].Lamp < 0; ++i) {
        const GLuint texture = TextureName(room, textures, shapes[i].Lightmap);
        if (texture)
            bound = texture;
        lightmap[i] = bound ? bound : white;
    }
}

// The corners of each triangle a shape is drawn as in one view: a quad as
// the GL splits it in a draw of its own, whole or clipped; a triangle as it
// is.
const int* CornerOrder(const TShape& shape, bool clipped)
{
    static const int Triangle[3] = {0, 1, 2};
    if (shape.CornerCount != 4)
        return Triangle;
    return clipped ? &ClippedQuadSplit[0][0] : &WholeQuadSplit[0][0];
}

int VerticesPerView(const TShape& shape)
{
    return shape.CornerCount == 4 ? 6 : 3;
}

// Appends the vertices of the shape in the views of its list that the GL
// clips (or does not clip) it in.
void AddShapeVertices(const TShape& shape, const int32_t* entries, int count, bool clipped,
                      const std::vector<TMatrix4>& matrices, std::vector<TViewVertex>& vertices)
{
    const int* order = CornerOrder(shape, clipped);
    for (int e = 0; e < count; ++e) {
        if (((entries[e] & 1) != 0) != clipped)
            continue;
        const int view = entries[e] >> 1;
        float clip[4][4];
        for (int k = 0; k < shape.CornerCount; ++k)
            TransformPoint(matrices[static_cast<size_t>(view)], shape.Corners[k], clip[k]);
        for (int v = 0; v < VerticesPerView(shape); ++v) {
            const int k = order[v];
            vertices.push_back({{clip[k][0], clip[k][1], clip[k][2], clip[k][3]},
                                {shape.SurfaceS[k], shape.SurfaceT[k]},
                                {shape.LightS[k], shape.LightT[k]},
                                view,
                                0});
        }
    }
}

// The vertices of every shape in every view of its list, shape by shape;
// within a shape the views it is whole in first, then those the GL clips it
// in. Draws whose vertices all lie inside the view take the GL's short way
// from the vertex shader to the rasteriser; one clipped vertex sends a whole
// draw the long way, through its clipping stage.
void BuildVertices(TFastProbe& fast, int slot)
{
    const TViewLists& lists = fast.Lists[slot];
    std::vector<TViewVertex>& vertices = fast.ViewVertices[slot];
    std::vector<int>& starts = fast.ShapeVertices[slot];
    vertices.clear();
    starts.assign(2 * fast.Shapes.size() + 1, 0);
    for (size_t s = 0; s < fast.Shapes.size(); ++s) {
        const int32_t* entries = lists.Entries.data() + lists.Begin[s];
        const int count = lists.Begin[s + 1] - lists.Begin[s];
        starts[2 * s] = static_cast<int>(vertices.size());
        AddShapeVertices(fast.Shapes[s], entries, count, false, fast.Matrices[slot], vertices);
        starts[2 * s + 1] = static_cast<int>(vertices.size());
        AddShapeVertices(fast.Shapes[s], entries, count, true, fast.Matrices[slot], vertices);
    }
    starts.back() = static_cast<int>(vertices.size());
}

// Draws vertices first .. end - 1, in pieces of 256 views: the GL's vertex
// pipeline does work in proportion to the vertices of a draw each time it
// hands a full buffer of clipped triangles to the rasteriser.
void DrawPieces(int first, int end, int perView)
{
    const int perPiece = 256 * perView;
    for (; first < end; first += perPiece)
        glDrawArrays(GL_TRIANGLES, first, std::min(perPiece, end - first));
}

// Draws shape s in all the views of its list: the views it is whole in, then
// those it is clipped in, in draws of their own.
void DrawViews(const TFastProbe& fast, int slot, size_t s)
{
    const std::vector<int>& starts = fast.ShapeVertices[slot];
    const int perView = VerticesPerView(fast.Shapes[s]);
    DrawPieces(starts[2 * s], starts[2 * s + 1], perView);
    DrawPieces(starts[2 * s + 1], starts[2 * s + 2], perView);
}

void UploadVertices(const TFastProbe& fast, int slot)
{
    const std::vector<TViewVertex>& vertices = fast.ViewVertices[slot];
    glBindBuffer(GL_ARRAY_BUFFER, fast.Vertices.Name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::max<size_t>(vertices.size(), 1) * sizeof(TViewVertex)),
                 vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The views of a batch: the probe's projection times each texel's look-at
// matrix, as the GL holds and multiplies them, and the shapes each view may
// show.
void ComputeViews(TFastProbe& fast, const TProbe& probe, int slot, const TTexelProbe* probes, int count)
{
    std::vector<TMatrix4>& matrices = fast.Matrices[slot];
    std::vector<double>& eyes = fast.Eyes[slot];
    matrices.resize(static_cast<size_t>(count));
    eyes.resize(static_cast<size_t>(count) * 3);
    for (int k = 0; k < count; ++k) {
        const TTexelProbe& p = probes[k];
        double* eye = &eyes[static_cast<size_t>(k) * 3];
        double centre[3];
        ProbeEye(p.Centre, p.Normal, probe.Scale, eye, centre);
        matrices[static_cast<size_t>(k)] = MultiplyMatrices(fast.Projection, LookAtMatrix(eye, centre, p.Up));
    }
    BuildViewLists(fast.Shapes, matrices.data(), eyes.data(), count, probe.Scale, fast.Lists[slot]);
    BuildVertices(fast, slot);
}

bool Layered(const TFastProbe& fast)
{
    return fast.Settings.Placement == TViewPlacement::Layers;
}

// Clears the views of the batch: the rows of tiles it uses, or every layer.
void ClearViews(const TFastProbe& fast, int slot, int count)
{
    glClearColor(0, 0, 0, 1);
    if (Layered(fast)) {
        fast.LayerTargets[slot].Bind();
        glViewport(0, 0, ProbeViewSize, ProbeViewSize);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    fast.TileTargets[slot].Bind();
    glViewport(0, 0, TargetWidth, TargetHeight);
    const int rows = (count + TilesAcross - 1) / TilesAcross;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, TargetWidth, rows * ProbeViewSize);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// The program a shape is drawn with: a lamp in its own colour; a face of
// one colour without a surface lookup; any other face with both lookups.
TFastProgram ProgramFor(const TFastProbe& fast, size_t shape)
{
    if (fast.Shapes[shape].Lamp >= 0)
        return LampProgram;
    return fast.FlatSurfaces[shape] ? FlatProgram : TexturedProgram;
}

void UseShapeTextures(const TFastProbe& fast, TFastProgram program, size_t shape, GLuint surface, GLuint lightmap)
{
    if (program == LampProgram)
        return;
    if (program == FlatProgram) {
        glUniform4fv(fast.SurfaceColour, 1, fast.FlatSurfaces[shape]->data());
    } else {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, surface);
    }
    if (fast.Settings.Sampling == TLightmapSampling::NearestCopies)
        lightmap = LightmapCopy(fast.Copies, lightmap);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, lightmap);
}

void DrawShapes(const TFastProbe& fast, const TRoom& room, int slot)
{
    std::vector<GLuint> surface, lightmap;
    EffectiveTextures(room, *fast.Textures, fast.Shapes, fast.White.Name, surface, lightmap);
    // Shape by shape over all views: within a view the fragments arrive in
    // the room renderer's order, face 0 first, the lamps last.
    for (size_t s = 0; s < fast.Shapes.size(); ++s) {
        const TShape& shape = fast.Shapes[s];
        const TFastProgram program = ProgramFor(fast, s);
        glUseProgram(fast.Programs[program].Name);
        if (program == LampProgram)
            glUniform4fv(fast.LampColour, 1, fast.LampColours[static_cast<size_t>(shape.Lamp)].data());
        UseShapeTextures(fast, program, s, shape.Lamp < 0 ? surface[s] : 0, shape.Lamp < 0 ? lightmap[s] : 0);
        // Lamps are seen from both sides.
        if (shape.Lamp >= 0)
            glDisable(GL_CULL_FACE);
        DrawViews(fast, slot, s);
    }
    glEnable(GL_CULL_FACE);
    // The room renderer leaves the last lightmap bound, and the next drawing
    // of a face without a texture of its own uses it.
    GLuint lastLightmap = 0;
    for (size_t s = 0; s < fast.Shapes.size() && fast.Shapes[s].Lamp < 0; ++s)
        lastLightmap = lightmap[s];
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, lastLightmap);
}

void SetDrawingState(const TFastProbe& fast, bool on)
{
    if (!Layered(fast))
        for (int k = 0; k < 4; ++k)
            on ? glEnable(GL_CLIP_DISTANCE0 + k) : glDisable(GL_CLIP_DISTANCE0 + k);
}

void DrawBatch(const TFastProbe& fast, const TRoom& room, int slot, int count)
{
    ClearViews(fast, slot, count);
    glBindVertexArray(fast.VertexArray.Name);
    UploadVertices(fast, slot);
    SetDrawingState(fast, true);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    DrawShapes(fast, room, slot);

    // Back to what the fixed-function room renderer expects.
    SetDrawingState(fast, false);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
}

// Bytes of one view's pixels as read back (RGBA).
constexpr size_t ViewBytes = static_cast<size_t>(ProbeViewSize) * ProbeViewSize * 4;

void ReadBatch(TFastProbe& fast, int slot, int count)
{
    // Wait for this batch alone, then read a target no longer being drawn:
    // the read-back itself then waits for nothing drawn after it.
    if (fast.Fences[slot]) {
        glClientWaitSync(fast.Fences[slot], GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        glDeleteSync(fast.Fences[slot]);
        fast.Fences[slot] = nullptr;
    }
    std::vector<uint8_t>& pixels = fast.ReadBack[slot];
    if (Layered(fast)) {
        pixels.resize(ViewBytes * count);
        fast.LayerTargets[slot].ReadLayers(count, pixels.data());
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fast.TileTargets[slot].Name());
    const int rows = (count + TilesAcross - 1) / TilesAcross;
    pixels.resize(static_cast<size_t>(TargetWidth) * rows * ProbeViewSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, TargetWidth, rows * ProbeViewSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

// Bytes from one row of a view's pixels to the next in the read-back.
size_t ViewRowBytes(const TFastProbe& fast)
{
    return (Layered(fast) ? ProbeViewSize : TargetWidth) * size_t{4};
}

// Where view k starts in the read-back (RGBA, bottom row first).
const uint8_t* ViewStart(const TFastProbe& fast, int slot, int k)
{
    if (Layered(fast))
        return fast.ReadBack[slot].data() + ViewBytes * k;
    const int tx = k % TilesAcross, ty = k / TilesAcross;
    return fast.ReadBack[slot].data() + ty * ProbeViewSize * ViewRowBytes(fast) + tx * ProbeViewSize * 4;
}

bool MakeTargets(TFastProbe& fast, std::string& why)
{
    try {
        for (int slot = 0; slot < FastProbeSlots; ++slot) {
            if (Layered(fast))
                fast.LayerTargets[slot] = GlLayeredTarget(ProbeViewSize, ProbeViewSize, fast.Settings.BatchSize);
            else
                fast.TileTargets[slot] = GlFramebuffer(TargetWidth, TargetHeight);
        }
    } catch (const std::runtime_error& error) {
        why = error.what();
        return false;
    }
    return true;
}

}  // namespace

TFastProbePtr CreateFastProbe(const TRoom& room, const TRoomTextures& textures, const TProbe& probe,
                              const TFastProbeSettings& settings, std::string& why)
{
    TProbeScene scene;
    MakeSceneGeometry(room, scene);
    return CreateFastProbe(room, scene, textures, probe, settings, why);
}

TFastProbePtr CreateFastProbe(const TRoom& room, const TProbeScene& scene, const TRoomTextures& textures,
                              const TProbe& probe, const TFastProbeSettings& settings, std::string& why)
{
    TFastProbePtr fast(new TFastProbe);
    fast->Settings = settings;
    fast->Shapes = SceneShapes(scene);
    for (const TSceneLamp& lamp : scene.Lamps)
        fast->LampColours.push_back({lamp.Colour[0], lamp.Colour[1], lamp.Colour[2], 1});
    fast->Settings.BatchSize = FastProbeViewsPerBatch(fast->Shapes, settings.BatchSize);
    if (!ContextCanDoIt(fast->Settings, why) || !LinkPrograms(*fast, why) || !MakeTargets(*fast, why))
        return nullptr;
    fast->VertexArray = MakeVertexArray();
    fast->Vertices = MakeBuffer();
    fast->White = MakeWhiteTexture();
    SetUpVertexArray(*fast);
    fast->Textures = &textures;
    fast->FlatSurfaces = FlatSurfaces(room, textures, fast->Shapes);
    TakeFastProbeLightmaps(*fast, room);
    fast->Projection = ProbeProjection(probe.Scale);
    GL_CHECK();
    return fast;
}

void TakeFastProbeLightmaps(TFastProbe& fast, const TRoom& room)
{
    if (fast.Settings.Sampling == TLightmapSampling::NearestCopies)
        UpdateLightmapCopies(fast.Copies, room, *fast.Textures);
}

int PrepareFastProbes(TFastProbe& fast, TProbe& probe, const TTexelProbe* probes, int count)
{
    double start = SecondsNow();
    const int slot = fast.NextSlot;
    fast.NextSlot = (slot + 1) % FastProbeSlots;
    ComputeViews(fast, probe, slot, probes, count);
    probe.Times.Drawing += SecondsNow() - start;
    return slot;
}

void DrawFastProbes(TFastProbe& fast, TProbe& probe, const TRoom& room, int slot, int count)
{
    double start = SecondsNow();
    DrawBatch(fast, room, slot, count);
    if (fast.Fences[slot])
        glDeleteSync(fast.Fences[slot]);
    fast.Fences[slot] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // hands the batch to the rasteriser now, not at the read-back
    probe.Times.Drawing += SecondsNow() - start;
}

void ReadFastProbes(TFastProbe& fast, TProbe& probe, int slot, int count)
{
    double start = SecondsNow();
    ReadBatch(fast, slot, count);
    probe.Times.Reading += SecondsNow() - start;
}

void AverageFastProbes(const TFastProbe& fast, TProbe& probe, int slot, int count, TVector3* colours)
{
    double start = SecondsNow();
    // The probe's own averaging, straight from the read-back rows.
    std::vector<const uint8_t*> views(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        views[static_cast<size_t>(k)] = ViewStart(fast, slot, k);
    AverageProbeViews(probe, views.data(), count, 4, ViewRowBytes(fast), colours);
    probe.Times.Averaging += SecondsNow() - start;
}
