#include "solver/fast_probe.h"

#include "platform/clock.h"
#include "solver/fast_probe_shaders.h"
#include "solver/view_lists.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace {

// The target holds TilesAcross x TilesUp probe views. A batch of 2,048 views
// keeps the rasteriser busy while the batch before it is read back and
// averaged, and leaves little undone at the end of each pass, where the next
// pass must wait for the lightmaps' upload.
constexpr int TilesAcross = 64;
constexpr int TilesUp = 32;
constexpr int TargetWidth = TilesAcross * ProbeViewSize;  // 2048 pixels
constexpr int TargetHeight = TilesUp * ProbeViewSize;     // 1024 pixels
constexpr int BatchSize = TilesAcross * TilesUp;
constexpr int ViewsUnit = 2;  // texture units of the views' buffer textures
constexpr int ListsUnit = 3;
constexpr int VerticesPerView = 6;  // at most: a quad's two triangles

enum TFastProgram { TexturedProgram, FlatProgram, LampProgram, ProgramCount };

using TColour = std::array<float, 4>;

}  // namespace

struct TFastProbe {
    GlFramebuffer Targets[2];
    int NextSlot = 0;
    GlName Programs[ProgramCount];
    GLint Corners[ProgramCount] = {-1, -1, -1};
    GLint CornerCount[ProgramCount] = {-1, -1, -1};
    GLint ListStart[ProgramCount] = {-1, -1, -1};
    GLint SurfaceColour = -1;  // in FlatProgram
    GLint LampColour = -1;     // in LampProgram
    GlName VertexArray;
    GlName Vertices;     // a vertex array the shaders do not read
    GlName ViewBuffer;   // the batch's matrices, 16 floats per view
    GlName ViewTexture;  // ViewBuffer as RGBA32F texels
    GlName ListBuffer;   // the batch's view lists, one after another
    GlName ListTexture;  // ListBuffer as R32I texels
    GlName White;        // stands in where no texture is bound
    // The room's quads, then its lamps' shapes; for each quad the colour of
    // its surface picture when that is one colour.
    std::vector<TShape> Shapes;
    std::vector<std::optional<TColour>> FlatSurfaces;
    float Projection[16] = {};  // the probe view's, as SetProbeView made it
    // Per slot: 16 floats of projection x view and the eye of each probe,
    // which shapes each view may show, the fence set when the slot's batch
    // is drawn, and the target's rows as read back (RGBA, bottom row first).
    std::vector<float> Matrices[2];
    std::vector<double> Eyes[2];
    TViewLists Lists[2];
    GLsync Fences[2] = {nullptr, nullptr};
    std::vector<uint8_t> ReadBack[2];
};

void TFastProbeDeleter::operator()(TFastProbe* fast) const
{
    for (GLsync fence : fast->Fences)
        if (fence)
            glDeleteSync(fence);
    delete fast;
}

int FastProbeBatchSize()
{
    return BatchSize;
}

namespace {

bool ContextCanDoIt(size_t shapes, std::string& why)
{
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        why = std::string("needs OpenGL 3.3; this context has ") + (version ? version : "none");
        return false;
    }
    GLint clipDistances = 0, viewport[2] = {0, 0}, renderbuffer = 0, bufferTexels = 0;
    glGetIntegerv(GL_MAX_CLIP_DISTANCES, &clipDistances);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &bufferTexels);
    if (clipDistances < 4 || viewport[0] < TargetWidth || viewport[1] < TargetHeight ||
        renderbuffer < TargetWidth) {
        why = "needs 4 clip distances and a 2048 x 1024 target";
        return false;
    }
    // Every shape may show in every view of a batch.
    if (static_cast<double>(bufferTexels) < static_cast<double>(shapes) * BatchSize) {
        why = "needs buffer textures of " + std::to_string(shapes * BatchSize) + " texels for this room";
        return false;
    }
    return true;
}

void SetUpBuffers(TFastProbe& fast)
{
    // The GL draws only when a vertex array is enabled; the vertex shader
    // finds everything else from the vertex's number.
    std::vector<float> data(static_cast<size_t>(BatchSize) * VerticesPerView, 0.0f);
    glBindVertexArray(fast.VertexArray.Name);
    glBindBuffer(GL_ARRAY_BUFFER, fast.Vertices.Name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    glBindBuffer(GL_TEXTURE_BUFFER, fast.ViewBuffer.Name);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(BatchSize * 16 * sizeof(float)), nullptr,
                 GL_STREAM_DRAW);
    glBindTexture(GL_TEXTURE_BUFFER, fast.ViewTexture.Name);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, fast.ViewBuffer.Name);
    glBindBuffer(GL_TEXTURE_BUFFER, fast.ListBuffer.Name);
    glBufferData(GL_TEXTURE_BUFFER, sizeof(int32_t), nullptr, GL_STREAM_DRAW);
    glBindTexture(GL_TEXTURE_BUFFER, fast.ListTexture.Name);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_R32I, fast.ListBuffer.Name);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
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
    const char* const fragmentShaders[ProgramCount] = {fast_shaders::Textured, fast_shaders::Flat,
                                                       fast_shaders::Lamp};
    for (int k = 0; k < ProgramCount; ++k) {
        fast.Programs[k] = LinkProgram(fast_shaders::Vertex, fragmentShaders[k], why);
        if (!fast.Programs[k].Name)
            return false;
        const GLuint program = fast.Programs[k].Name;
        glUseProgram(program);
        glUniform2f(glGetUniformLocation(program, "Tiles"), TilesAcross, TilesUp);
        glUniform1i(glGetUniformLocation(program, "Surface"), 0);
        glUniform1i(glGetUniformLocation(program, "Lightmap"), 1);
        glUniform1i(glGetUniformLocation(program, "Views"), ViewsUnit);
        glUniform1i(glGetUniformLocation(program, "ViewLists"), ListsUnit);
        fast.ListStart[k] = glGetUniformLocation(program, "ListStart");
        fast.Corners[k] = glGetUniformLocation(program, "Corners");
        fast.CornerCount[k] = glGetUniformLocation(program, "CornerCount");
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
// a texture lookup: a quad's own picture with a texture of its own.
std::vector<std::optional<TColour>> FlatSurfaces(const TRoom& room)
{
    std::vector<std::optional<TColour>> flat;
    for (const TRoomQuad& quad : room.Quads) {
        const TTextureImage& surface = room.SurfaceTextures[static_cast<size_t>(quad.Surface)];
        flat.push_back(surface.TextureID ? OneColour(surface) : std::nullopt);
    }
    return flat;
}

// The texture the room renderer's binding rule leaves in use for each quad:
// its own picture's texture, or, for a picture without one, whatever was
// bound before it (the surface pass starts after the lightmap pass of the
// previous view; the lightmap pass after the surface pass). A 1 x 1 white
// texture stands in for "none at all", as untextured drawing is white.
void EffectiveTextures(const TRoom& room, GLuint white, std::vector<GLuint>& surface, std::vector<GLuint>& lightmap)
{
    const size_t quads = room.Quads.size();
    surface.assign(quads, 0);
    lightmap.assign(quads, 0);
    GLuint bound = 0;
    for (const TTextureImage& image : room.Lightmaps)
        if (image.TextureID)
            bound = image.TextureID;
    for (size_t i = 0; i < quads; ++i) {
        const TTextureImage& image = room.SurfaceTextures[static_cast<size_t>(room.Quads[i].Surface)];
        if (image.TextureID)
            bound = image.TextureID;
        surface[i] = bound ? bound : white;
    }
    for (size_t i = 0; i < quads; ++i) {
        if (room.Lightmaps[i].TextureID)
            bound = room.Lightmaps[i].TextureID;
        lightmap[i] = bound ? bound : white;
    }
}

// The views of a batch: the probe's projection (as SetProbeView set it)
// times each texel's look-at matrix, both as the GL implementation holds
// them, and the shapes each view may show.
void ComputeViews(TFastProbe& fast, const TProbe& probe, const TRoom& room, int slot, const TTexelProbe* probes,
                  int count)
{
    std::vector<float>& matrices = fast.Matrices[slot];
    std::vector<double>& eyes = fast.Eyes[slot];
    matrices.resize(static_cast<size_t>(count) * 16);
    eyes.resize(static_cast<size_t>(count) * 3);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    for (int k = 0; k < count; ++k) {
        const TTexelProbe& p = probes[k];
        double* eye = &eyes[static_cast<size_t>(k) * 3];
        double centre[3];
        ProbeEye(p.Centre, room.Quads[static_cast<size_t>(p.Quad)].Normal, probe.Scale, eye, centre);
        glLoadIdentity();
        gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], p.Up.x, p.Up.y, p.Up.z);
        float view[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, view);
        MultiplyMatrices(fast.Projection, view, &matrices[static_cast<size_t>(k) * 16]);
    }
    glPopMatrix();
    BuildViewLists(fast.Shapes, matrices.data(), eyes.data(), count, fast.Lists[slot]);
}

void UseShapeProgram(const TFastProbe& fast, TFastProgram program, const TShape& shape, int listStart)
{
    glUseProgram(fast.Programs[program].Name);
    glUniform1i(fast.ListStart[program], listStart);
    glUniform1i(fast.CornerCount[program], shape.CornerCount);
    float values[12] = {};
    for (int k = 0; k < shape.CornerCount; ++k) {
        values[3 * k] = shape.Corners[k].x;
        values[3 * k + 1] = shape.Corners[k].y;
        values[3 * k + 2] = shape.Corners[k].z;
    }
    glUniform3fv(fast.Corners[program], 4, values);
}

// Draws the current shape in the `views` views of its list, in pieces: the
// GL's vertex pipeline does work in proportion to the vertices of a draw
// each time it hands a full buffer of clipped triangles to the rasteriser.
void DrawViews(const TShape& shape, int views)
{
    constexpr int piece = 256;
    const int perView = shape.CornerCount == 4 ? 6 : 3;
    for (int first = 0; first < views; first += piece)
        glDrawArrays(GL_TRIANGLES, perView * first, perView * std::min(piece, views - first));
}

void UploadViews(const TFastProbe& fast, int slot, int count)
{
    glBindBuffer(GL_TEXTURE_BUFFER, fast.ViewBuffer.Name);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(BatchSize * 16 * sizeof(float)), nullptr,
                 GL_STREAM_DRAW);
    glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(count * 16 * sizeof(float)),
                    fast.Matrices[slot].data());
    const std::vector<int32_t>& entries = fast.Lists[slot].Entries;
    glBindBuffer(GL_TEXTURE_BUFFER, fast.ListBuffer.Name);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(std::max<size_t>(entries.size(), 1) * sizeof(int32_t)),
                 nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(entries.size() * sizeof(int32_t)),
                    entries.data());
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0 + ViewsUnit);
    glBindTexture(GL_TEXTURE_BUFFER, fast.ViewTexture.Name);
    glActiveTexture(GL_TEXTURE0 + ListsUnit);
    glBindTexture(GL_TEXTURE_BUFFER, fast.ListTexture.Name);
}

void ClearTiles(const TFastProbe& fast, int slot, int count)
{
    fast.Targets[slot].Bind();
    glViewport(0, 0, TargetWidth, TargetHeight);
    const int rows = (count + TilesAcross - 1) / TilesAcross;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, TargetWidth, rows * ProbeViewSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void DrawShapes(const TFastProbe& fast, const TRoom& room, int slot)
{
    std::vector<GLuint> surface, lightmap;
    EffectiveTextures(room, fast.White.Name, surface, lightmap);
    const std::vector<int>& begin = fast.Lists[slot].Begin;
    // Shape by shape over all views: within a tile the fragments arrive in
    // the room renderer's order, quad 0 first, the lamps last.
    for (size_t s = 0; s < fast.Shapes.size(); ++s) {
        const TShape& shape = fast.Shapes[s];
        if (shape.Lamp >= 0) {
            // Lamps are seen from both sides, in their own colour.
            const TVector3& c = room.Lamps[static_cast<size_t>(shape.Lamp)].Colour;
            UseShapeProgram(fast, LampProgram, shape, begin[s]);
            glUniform4f(fast.LampColour, c.x, c.y, c.z, 1);
            glDisable(GL_CULL_FACE);
        } else if (const auto& flat = fast.FlatSurfaces[s]) {
            UseShapeProgram(fast, FlatProgram, shape, begin[s]);
            glUniform4fv(fast.SurfaceColour, 1, flat->data());
        } else {
            UseShapeProgram(fast, TexturedProgram, shape, begin[s]);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, surface[s]);
        }
        if (shape.Lamp < 0) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, lightmap[s]);
        }
        DrawViews(shape, begin[s + 1] - begin[s]);
    }
    glEnable(GL_CULL_FACE);
    // The room renderer leaves the last lightmap bound, and the next drawing
    // of a quad without a texture of its own uses it.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, lightmap.empty() ? 0 : lightmap.back());
}

void DrawBatch(const TFastProbe& fast, const TRoom& room, int slot, int count)
{
    ClearTiles(fast, slot, count);
    glBindVertexArray(fast.VertexArray.Name);
    UploadViews(fast, slot, count);
    for (int k = 0; k < 4; ++k)
        glEnable(GL_CLIP_DISTANCE0 + k);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    DrawShapes(fast, room, slot);

    // Back to what the fixed-function room renderer expects.
    for (int k = 0; k < 4; ++k)
        glDisable(GL_CLIP_DISTANCE0 + k);
    glActiveTexture(GL_TEXTURE0 + ListsUnit);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0 + ViewsUnit);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
}

void ReadBatch(TFastProbe& fast, int slot, int count)
{
    // Wait for this batch alone, then read a target no longer being drawn:
    // the read-back itself then waits for nothing drawn after it.
    if (fast.Fences[slot]) {
        glClientWaitSync(fast.Fences[slot], GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        glDeleteSync(fast.Fences[slot]);
        fast.Fences[slot] = nullptr;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fast.Targets[slot].Name());
    const int rows = (count + TilesAcross - 1) / TilesAcross;
    std::vector<uint8_t>& pixels = fast.ReadBack[slot];
    pixels.resize(static_cast<size_t>(TargetWidth) * rows * ProbeViewSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, TargetWidth, rows * ProbeViewSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

// Where tile k starts in the read-back rows (RGBA, bottom row first).
const uint8_t* TileStart(const TFastProbe& fast, int slot, int k)
{
    const int tx = k % TilesAcross, ty = k / TilesAcross;
    const size_t rowBytes = static_cast<size_t>(TargetWidth) * 4;
    return fast.ReadBack[slot].data() + ty * ProbeViewSize * rowBytes + tx * ProbeViewSize * 4;
}

}  // namespace

TFastProbePtr CreateFastProbe(const TRoom& room, const TProbe& probe, std::string& why)
{
    TFastProbePtr fast(new TFastProbe);
    fast->Shapes = RoomShapes(room);
    if (!ContextCanDoIt(fast->Shapes.size(), why) || !LinkPrograms(*fast, why))
        return nullptr;
    try {
        fast->Targets[0] = GlFramebuffer(TargetWidth, TargetHeight);
        fast->Targets[1] = GlFramebuffer(TargetWidth, TargetHeight);
    } catch (const std::runtime_error& error) {
        why = error.what();
        return nullptr;
    }
    fast->VertexArray = MakeVertexArray();
    fast->Vertices = MakeBuffer();
    fast->ViewBuffer = MakeBuffer();
    fast->ViewTexture = MakeTexture();
    fast->ListBuffer = MakeBuffer();
    fast->ListTexture = MakeTexture();
    fast->White = MakeWhiteTexture();
    SetUpBuffers(*fast);
    fast->FlatSurfaces = FlatSurfaces(room);
    ApplyProbeView(probe);
    glGetFloatv(GL_PROJECTION_MATRIX, fast->Projection);
    GL_CHECK();
    return fast;
}

int PrepareFastProbes(TFastProbe& fast, TProbe& probe, const TRoom& room, const TTexelProbe* probes, int count)
{
    double start = SecondsNow();
    const int slot = fast.NextSlot;
    fast.NextSlot ^= 1;
    ComputeViews(fast, probe, room, slot, probes, count);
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
    ApplyProbeView(probe);
    probe.Times.Drawing += SecondsNow() - start;
}

void ReadFastProbes(TFastProbe& fast, TProbe& probe, int slot, int count)
{
    double start = SecondsNow();
    ReadBatch(fast, slot, count);
    ApplyProbeView(probe);
    probe.Times.Reading += SecondsNow() - start;
}

void AverageFastProbes(const TFastProbe& fast, TProbe& probe, int slot, int count, TVector3* colours)
{
    double start = SecondsNow();
    // The probe's own averaging, straight from the read-back rows.
    std::vector<const uint8_t*> tiles(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        tiles[static_cast<size_t>(k)] = TileStart(fast, slot, k);
    AverageProbeViews(probe, tiles.data(), count, 4, static_cast<size_t>(TargetWidth) * 4, colours);
    probe.Times.Averaging += SecondsNow() - start;
}

void RenderFastProbes(TFastProbe& fast, TProbe& probe, const TRoom& room, const TTexelProbe* probes, int count,
                      TVector3* colours)
{
    int slot = PrepareFastProbes(fast, probe, room, probes, count);
    DrawFastProbes(fast, probe, room, slot, count);
    ReadFastProbes(fast, probe, slot, count);
    AverageFastProbes(fast, probe, slot, count, colours);
}
