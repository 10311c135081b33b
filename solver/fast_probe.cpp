#include "solver/fast_probe.h"

#include "platform/clock.h"
#include "scene/room.h"
#include "solver/probe.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace {

// The target holds TilesAcross x TilesUp probe views. A batch of 2,048 views
// keeps the rasteriser busy while the batch before it is read back and
// averaged, and leaves little undone at the end of each pass, where the next
// pass must wait for the lightmaps' upload.
constexpr int TilesAcross = 64;
constexpr int TilesUp = 32;
constexpr int TargetWidth = TilesAcross * ProbeViewSize;  // 2048 pixels
constexpr int TargetHeight = TilesUp * ProbeViewSize;     // 1024 pixels
constexpr int ViewsUnit = 2;  // texture units of the views' buffer textures
constexpr int ListsUnit = 3;
constexpr int ListCount = RoomQuadCount + 1;  // one per quad, then the lamp's

// The draw calls of a quad draw it for the views of the batch that may see
// it, as two triangles each: vertices 6n .. 6n + 5 belong to the nth view of
// the quad's list. The view's matrix (the probe's projection times the texel's
// look-at, multiplied here instead of by the fixed-function pipeline) comes
// from a buffer texture. Each view's clip
// coordinates are then placed in its own tile: x' = (x + w (1 + 2 tx - n)) / n
// for n tiles across (and the same for y), which maps the view's [-w, w] onto
// the tile's share of the target. The four clip distances cut everything
// outside the view's own frustum sides, so nothing spills into a neighbouring
// tile; near and far clip as before (z and w are untouched, so are the
// depths). Plain draws of many views each, without instancing, keep the GL's
// per-draw work small.
const char* const VertexShader = R"(#version 330 core
layout(location = 0) in float Unused;   // the GL draws only with an array enabled
uniform vec3 Corners[4];                // the quad's corners in world units
uniform samplerBuffer Views;            // 4 columns (RGBA32F texels) per view
uniform isamplerBuffer ViewLists;       // per quad, the views that may see it
uniform int ListStart;                  // where this quad's list starts
uniform vec2 Tiles;                     // tiles across and up the target
out vec2 St;
out float gl_ClipDistance[4];
void main()
{
    // Each entry: view * 2 + 1 when the GL would have to clip the quad in
    // that view. Its two triangles are then (0, 1, 3) (1, 2, 3), as the GL
    // splits a clipped quad; otherwise (0, 1, 2) (0, 2, 3).
    const int Whole[6] = int[6](0, 1, 2, 0, 2, 3);
    const int Clipped[6] = int[6](0, 1, 3, 1, 2, 3);
    int entry = texelFetch(ViewLists, ListStart + gl_VertexID / 6).r;
    int view = entry >> 1;
    int corner = (entry & 1) != 0 ? Clipped[gl_VertexID % 6] : Whole[gl_VertexID % 6];
    vec3 position = Corners[corner];
    vec4 clip = texelFetch(Views, 4 * view) * position.x + texelFetch(Views, 4 * view + 1) * position.y +
                texelFetch(Views, 4 * view + 2) * position.z + texelFetch(Views, 4 * view + 3);
    gl_ClipDistance[0] = clip.w + clip.x;
    gl_ClipDistance[1] = clip.w - clip.x;
    gl_ClipDistance[2] = clip.w + clip.y;
    gl_ClipDistance[3] = clip.w - clip.y;
    int across = int(Tiles.x);
    vec2 tile = vec2(view % across, view / across);
    clip.xy = (clip.xy + clip.w * (1.0 + 2.0 * tile - Tiles)) / Tiles;
    gl_Position = clip;
    St = vec2(corner == 1 || corner == 2 ? 1.0 : 0.0, corner >= 2 ? 1.0 : 0.0);
}
)";

// The surface texel times the lightmap texel: what the room renderer's two
// passes (surface, then the lightmap blended over it) leave in the pixel.
const char* const TexturedShader = R"(#version 330 core
in vec2 St;
uniform sampler2D Surface;
uniform sampler2D Lightmap;
out vec4 Colour;
void main()
{
    Colour = texture(Surface, St) * texture(Lightmap, St);
}
)";

// The same for a surface picture of one colour, which every filtered sample
// of it returns exactly: one texture lookup less per fragment.
const char* const FlatShader = R"(#version 330 core
in vec2 St;
uniform vec4 SurfaceColour;
uniform sampler2D Lightmap;
out vec4 Colour;
void main()
{
    Colour = SurfaceColour * texture(Lightmap, St);
}
)";

// The lamp: full white.
const char* const LampShader = R"(#version 330 core
out vec4 Colour;
void main()
{
    Colour = vec4(1.0);
}
)";

class GlName {
public:
    GlName() = default;
    GlName(GLuint name, void (*destroy)(GLuint)) : Name(name), Destroy(destroy) {}
    GlName(GlName&& other) noexcept { *this = std::move(other); }
    GlName& operator=(GlName&& other) noexcept
    {
        std::swap(Name, other.Name);
        std::swap(Destroy, other.Destroy);
        return *this;
    }
    ~GlName()
    {
        if (Name)
            Destroy(Name);
    }
    GLuint Name = 0;

private:
    void (*Destroy)(GLuint) = nullptr;
};

void DeleteBuffer(GLuint name) { glDeleteBuffers(1, &name); }
void DeleteVertexArray(GLuint name) { glDeleteVertexArrays(1, &name); }
void DeleteTexture(GLuint name) { glDeleteTextures(1, &name); }
void DeleteProgram(GLuint name) { glDeleteProgram(name); }

GLuint CompileShader(GLenum kind, const char* source, std::string& why)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        why = std::string("cannot compile its shaders: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LinkProgram(const char* fragmentShader, std::string& why)
{
    GLuint vertex = CompileShader(GL_VERTEX_SHADER, VertexShader, why);
    if (!vertex)
        return 0;
    GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentShader, why);
    if (!fragment) {
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        why = "cannot link its shaders";
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Column-major 4 x 4 product a * b in single precision, summed left to right
// as the GL implementation forms its model-view-projection product.
void MultiplyMatrices(const float a[16], const float b[16], float product[16])
{
    for (int row = 0; row < 4; ++row) {
        const float a0 = a[row], a1 = a[4 + row], a2 = a[8 + row], a3 = a[12 + row];
        for (int col = 0; col < 4; ++col) {
            const float* bc = b + 4 * col;
            float sum = a0 * bc[0];
            sum = sum + a1 * bc[1];
            sum = sum + a2 * bc[2];
            sum = sum + a3 * bc[3];
            product[4 * col + row] = sum;
        }
    }
}

// The texture the room renderer's binding rule leaves in use for each quad:
// its own image's texture, or, for an image without one, whatever was bound
// before it (the surface pass starts after the lightmap pass of the previous
// view; the lightmap pass after the surface pass). A 1 x 1 white texture
// stands in for "none at all", as untextured drawing is white.
void EffectiveTextures(GLuint white, GLuint surface[RoomQuadCount], GLuint lightmap[RoomQuadCount])
{
    GLuint lastLightmap = 0;
    for (int i = 0; i < RoomQuadCount; ++i)
        if (Lightmaps[i].TextureID)
            lastLightmap = Lightmaps[i].TextureID;
    GLuint bound = lastLightmap;
    for (int i = 0; i < RoomQuadCount; ++i) {
        if (SurfaceTextures[i].TextureID)
            bound = SurfaceTextures[i].TextureID;
        surface[i] = bound;
    }
    for (int i = 0; i < RoomQuadCount; ++i) {
        if (Lightmaps[i].TextureID)
            bound = Lightmaps[i].TextureID;
        lightmap[i] = bound;
    }
    for (int i = 0; i < RoomQuadCount; ++i) {
        if (!surface[i])
            surface[i] = white;
        if (!lightmap[i])
            lightmap[i] = white;
    }
}

}  // namespace

enum TFastProgram { TexturedProgram, FlatProgram, LampProgram, ProgramCount };

struct TFastProbe {
    GlFramebuffer Targets[2];
    int NextSlot = 0;
    GlName Programs[ProgramCount];
    GLint SurfaceColour = -1;               // in FlatProgram
    GLint Corners[ProgramCount] = {-1, -1, -1};
    GLint ListStart[ProgramCount] = {-1, -1, -1};
    GlName VertexArray;
    GlName TexCoords;    // a vertex array the shaders do not read
    GlName ViewBuffer;   // the batch's matrices, 16 floats per view
    GlName ViewTexture;  // ViewBuffer as RGBA32F texels
    GlName ListBuffer;   // the batch's view lists, one after another
    GlName ListTexture;  // ListBuffer as R32I texels
    GlName White;      // stands in where no texture is bound
    // Per slot: 16 floats of projection x view per probe, and the target's
    // rows as read back (RGBA, bottom row first).
    std::vector<float> Matrices[2];
    std::vector<uint8_t> ReadBack[2];
    // Per slot: for each quad (and last the lamp) the views that may see it
    // (view * 2, + 1 where the quad is clipped), one list after another, and
    // where each list starts and ends.
    std::vector<int32_t> Lists[2];
    GLsync Fences[2] = {nullptr, nullptr};  // set when a slot's batch is drawn
    int ListBegin[2][ListCount + 1] = {};
    float Projection[16] = {};
};

void TFastProbeDeleter::operator()(TFastProbe* probe) const
{
    for (GLsync fence : probe->Fences)
        if (fence)
            glDeleteSync(fence);
    delete probe;
}

int FastProbeBatchSize()
{
    return TilesAcross * TilesUp;
}

namespace {

bool ContextCanDoIt(std::string& why)
{
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        why = std::string("needs OpenGL 3.3; this context has ") + (version ? version : "none");
        return false;
    }
    GLint clipDistances = 0, viewport[2] = {0, 0}, renderbuffer = 0;
    glGetIntegerv(GL_MAX_CLIP_DISTANCES, &clipDistances);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    GLint bufferTexels = 0;
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &bufferTexels);
    if (clipDistances < 4 || viewport[0] < TargetWidth || viewport[1] < TargetHeight ||
        renderbuffer < TargetWidth || bufferTexels < ListCount * FastProbeBatchSize()) {
        why = "needs 4 clip distances and a 2048 x 1024 target";
        return false;
    }
    return true;
}

void SetUpVertices(TFastProbe& probe)
{
    // The GL draws only when a vertex array is enabled; the vertex shader
    // finds everything else from the vertex's number.
    std::vector<float> data(static_cast<size_t>(FastProbeBatchSize()) * 6, 0.0f);
    glBindVertexArray(probe.VertexArray.Name);
    glBindBuffer(GL_ARRAY_BUFFER, probe.TexCoords.Name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    glBindBuffer(GL_TEXTURE_BUFFER, probe.ViewBuffer.Name);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(FastProbeBatchSize() * 16 * sizeof(float)), nullptr,
                 GL_STREAM_DRAW);
    glBindTexture(GL_TEXTURE_BUFFER, probe.ViewTexture.Name);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, probe.ViewBuffer.Name);
    glBindBuffer(GL_TEXTURE_BUFFER, probe.ListBuffer.Name);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(ListCount * FastProbeBatchSize() * sizeof(int32_t)),
                 nullptr, GL_STREAM_DRAW);
    glBindTexture(GL_TEXTURE_BUFFER, probe.ListTexture.Name);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_R32I, probe.ListBuffer.Name);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

void UseProgram(const TFastProbe& probe, TFastProgram program, const TVector3 (&corners)[4], int listStart)
{
    glUseProgram(probe.Programs[program].Name);
    glUniform1i(probe.ListStart[program], listStart);
    const float values[12] = {corners[0].x, corners[0].y, corners[0].z, corners[1].x, corners[1].y, corners[1].z,
                              corners[2].x, corners[2].y, corners[2].z, corners[3].x, corners[3].y, corners[3].z};
    glUniform3fv(probe.Corners[program], 4, values);
}

GLuint MakeWhiteTexture()
{
    GLuint name = 0;
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

// The views of a batch: the probe's projection (as SetProbeView set it)
// times each texel's look-at matrix, both as the GL implementation holds them.
// Whether a quad cannot show in a view, by a clear margin: it faces away from
// the eye, or all its corners lie beyond one side of the view's frustum (in
// clip coordinates of the view matrix `m`). The GL would cull or clip it
// whole; leaving it out spares its vertex, clipping and set-up work. A quad
// near any of these limits is drawn, and the GL decides.
// How a quad shows in a view. NotShown, by a clear margin: it faces away
// from the eye, or all its corners lie beyond one side of the view's frustum
// (in clip coordinates of the view matrix `m`); the GL would cull or clip it
// whole, and leaving it out spares its vertex, clipping and set-up work. A
// quad near any of these limits is drawn, and the GL decides. Clipped: some
// corner lies beyond a side or the near plane, so the room renderer's own
// draw of it would be clipped. Whole: none does. Only the room's quads face
// a way (`normal`); the lamp is seen from both sides.
enum TQuadInView { NotShown, Whole, Clipped };

TQuadInView Classify(const TVector3 (&corners)[4], const TVector3* normal, const float m[16], const double eye[3])
{
    if (normal) {
        const TVector3& c0 = corners[0];
        const double facing = normal->x * (eye[0] - c0.x) + normal->y * (eye[1] - c0.y) + normal->z * (eye[2] - c0.z);
        if (facing < -1e-4)
            return NotShown;
    }
    // Bits of the planes each corner lies clearly beyond: x > w, x < -w,
    // y > w, y < -w, z < -w (near); and whether any corner lies beyond any.
    unsigned outside = 31;
    bool beyond = false;
    for (const TVector3& c : corners) {
        double clip[4];
        for (int row = 0; row < 4; ++row)
            clip[row] = m[row] * double(c.x) + m[4 + row] * double(c.y) + m[8 + row] * double(c.z) + m[12 + row];
        const double x = clip[0], y = clip[1], z = clip[2], w = clip[3];
        const double margin = 1e-3 * (std::abs(w) + 1);
        unsigned bits = 0;
        bits |= x - w > margin ? 1u : 0u;
        bits |= -x - w > margin ? 2u : 0u;
        bits |= y - w > margin ? 4u : 0u;
        bits |= -y - w > margin ? 8u : 0u;
        bits |= -z - w > margin ? 16u : 0u;
        outside &= bits;
        beyond = beyond || x > w || -x > w || y > w || -y > w || -z > w;
    }
    if (outside != 0)
        return NotShown;
    return beyond ? Clipped : Whole;
}

void ComputeViews(TFastProbe& probe, int slot, const TTexelProbe* probes, int count)
{
    std::vector<float>& matrices = probe.Matrices[slot];
    matrices.resize(static_cast<size_t>(count) * 16);
    std::vector<int32_t> lists[RoomQuadCount];
    std::vector<int32_t> lampList;
    const float h = static_cast<float>(19 * LampSide);
    const TVector3 lamp[4] = {{-5, h, -5}, {5, h, -5}, {5, h, 5}, {-5, h, 5}};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    for (int k = 0; k < count; ++k) {
        const TTexelProbe& p = probes[k];
        double eye[3], centre[3];
        ProbeEye(p.Centre, RoomQuads[p.Quad].Normal, eye, centre);
        glLoadIdentity();
        gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], p.Up.x, p.Up.y, p.Up.z);
        float view[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, view);
        float* m = &matrices[static_cast<size_t>(k) * 16];
        MultiplyMatrices(probe.Projection, view, m);
        for (int i = 0; i < RoomQuadCount; ++i) {
            TQuadInView seen = Classify(RoomQuads[i].Corners, &RoomQuads[i].Normal, m, eye);
            if (seen != NotShown)
                lists[i].push_back(2 * k + (seen == Clipped ? 1 : 0));
        }
        TQuadInView lampSeen = Classify(lamp, nullptr, m, eye);
        if (lampSeen != NotShown)
            lampList.push_back(2 * k + (lampSeen == Clipped ? 1 : 0));
    }
    glPopMatrix();

    std::vector<int32_t>& all = probe.Lists[slot];
    all.clear();
    for (int i = 0; i < RoomQuadCount; ++i) {
        probe.ListBegin[slot][i] = static_cast<int>(all.size());
        all.insert(all.end(), lists[i].begin(), lists[i].end());
    }
    probe.ListBegin[slot][RoomQuadCount] = static_cast<int>(all.size());
    all.insert(all.end(), lampList.begin(), lampList.end());
    probe.ListBegin[slot][ListCount] = static_cast<int>(all.size());
}

// Draws the current quad in the `views` views of its list, in pieces: the GL's
// vertex pipeline does work in proportion to the vertices of a draw each time
// it hands a full buffer of clipped triangles to the rasteriser.
void DrawViews(int views)
{
    constexpr int piece = 256;
    for (int first = 0; first < views; first += piece)
        glDrawArrays(GL_TRIANGLES, 6 * first, 6 * std::min(piece, views - first));
}

// Whether every pixel of the picture has the same colour, and that colour as
// the texture unit hands it to a shader (bytes / 255).
bool OneColour(const TTextureImage& image, float colour[4])
{
    const uint8_t* pixels = image.Pixels.get();
    if (!pixels || image.Width <= 0 || image.Height <= 0)
        return false;
    const size_t count = static_cast<size_t>(image.Width) * image.Height;
    for (size_t k = 1; k < count; ++k)
        if (std::memcmp(pixels, pixels + 4 * k, 4) != 0)
            return false;
    for (int c = 0; c < 4; ++c)
        colour[c] = pixels[c] / 255.0f;
    return true;
}

void DrawBatch(TFastProbe& probe, int slot, int count)
{
    probe.Targets[slot].Bind();
    glViewport(0, 0, TargetWidth, TargetHeight);
    const int rows = (count + TilesAcross - 1) / TilesAcross;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, TargetWidth, rows * ProbeViewSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    glBindVertexArray(probe.VertexArray.Name);
    glBindBuffer(GL_TEXTURE_BUFFER, probe.ViewBuffer.Name);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(FastProbeBatchSize() * 16 * sizeof(float)), nullptr,
                 GL_STREAM_DRAW);
    glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(count * 16 * sizeof(float)),
                    probe.Matrices[slot].data());
    const std::vector<int32_t>& lists = probe.Lists[slot];
    glBindBuffer(GL_TEXTURE_BUFFER, probe.ListBuffer.Name);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(ListCount * FastProbeBatchSize() * sizeof(int32_t)),
                 nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(lists.size() * sizeof(int32_t)), lists.data());
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0 + ViewsUnit);
    glBindTexture(GL_TEXTURE_BUFFER, probe.ViewTexture.Name);
    glActiveTexture(GL_TEXTURE0 + ListsUnit);
    glBindTexture(GL_TEXTURE_BUFFER, probe.ListTexture.Name);
    const int* begin = probe.ListBegin[slot];
    for (int k = 0; k < 4; ++k)
        glEnable(GL_CLIP_DISTANCE0 + k);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);

    GLuint surface[RoomQuadCount], lightmap[RoomQuadCount];
    EffectiveTextures(probe.White.Name, surface, lightmap);
    // Quad by quad over all views: within a tile the fragments arrive in the
    // room renderer's order, quad 0 first, the lamp last.
    for (int i = 0; i < RoomQuadCount; ++i) {
        float flat[4];
        if (surface[i] == SurfaceTextures[i].TextureID && OneColour(SurfaceTextures[i], flat)) {
            UseProgram(probe, FlatProgram, RoomQuads[i].Corners, begin[i]);
            glUniform4fv(probe.SurfaceColour, 1, flat);
        } else {
            UseProgram(probe, TexturedProgram, RoomQuads[i].Corners, begin[i]);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, surface[i]);
        }
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, lightmap[i]);
        DrawViews(begin[i + 1] - begin[i]);
    }
    // The lamp: 10 x 10 at y = 19 * LampSide, seen from both sides.
    const float h = static_cast<float>(19 * LampSide);
    const TVector3 lamp[4] = {{-5, h, -5}, {5, h, -5}, {5, h, 5}, {-5, h, 5}};
    UseProgram(probe, LampProgram, lamp, begin[RoomQuadCount]);
    glDisable(GL_CULL_FACE);
    DrawViews(begin[ListCount] - begin[RoomQuadCount]);
    glEnable(GL_CULL_FACE);

    // Back to what the fixed-function room renderer expects.
    for (int k = 0; k < 4; ++k)
        glDisable(GL_CLIP_DISTANCE0 + k);
    glActiveTexture(GL_TEXTURE0 + ListsUnit);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0 + ViewsUnit);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The room renderer leaves the last lightmap bound, and the next drawing
    // of a quad without a texture of its own uses it.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, lightmap[RoomQuadCount - 1]);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
}

void ReadBatch(TFastProbe& probe, int slot, int count)
{
    // Wait for this batch alone, then read a target no longer being drawn:
    // the read-back itself then waits for nothing drawn after it.
    if (probe.Fences[slot]) {
        glClientWaitSync(probe.Fences[slot], GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        glDeleteSync(probe.Fences[slot]);
        probe.Fences[slot] = nullptr;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, probe.Targets[slot].Name());
    const int rows = (count + TilesAcross - 1) / TilesAcross;
    std::vector<uint8_t>& pixels = probe.ReadBack[slot];
    pixels.resize(static_cast<size_t>(TargetWidth) * rows * ProbeViewSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, TargetWidth, rows * ProbeViewSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

// Where tile k starts in the read-back rows (RGBA, bottom row first).
const uint8_t* TileStart(const TFastProbe& probe, int slot, int k)
{
    const int tx = k % TilesAcross, ty = k / TilesAcross;
    const size_t rowBytes = static_cast<size_t>(TargetWidth) * 4;
    return probe.ReadBack[slot].data() + ty * ProbeViewSize * rowBytes + tx * ProbeViewSize * 4;
}

}  // namespace

TFastProbePtr CreateFastProbe(std::string& why)
{
    if (!ContextCanDoIt(why))
        return nullptr;
    TFastProbePtr probe(new TFastProbe);
    const char* const shaders[ProgramCount] = {TexturedShader, FlatShader, LampShader};
    for (int k = 0; k < ProgramCount; ++k) {
        GLuint program = LinkProgram(shaders[k], why);
        if (!program)
            return nullptr;
        probe->Programs[k] = GlName(program, DeleteProgram);
    }
    try {
        probe->Targets[0] = GlFramebuffer(TargetWidth, TargetHeight);
        probe->Targets[1] = GlFramebuffer(TargetWidth, TargetHeight);
    } catch (const std::runtime_error& error) {
        why = error.what();
        return nullptr;
    }
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    probe->VertexArray = GlName(name, DeleteVertexArray);
    glGenBuffers(1, &name);
    probe->TexCoords = GlName(name, DeleteBuffer);
    glGenBuffers(1, &name);
    probe->ViewBuffer = GlName(name, DeleteBuffer);
    glGenTextures(1, &name);
    probe->ViewTexture = GlName(name, DeleteTexture);
    glGenBuffers(1, &name);
    probe->ListBuffer = GlName(name, DeleteBuffer);
    glGenTextures(1, &name);
    probe->ListTexture = GlName(name, DeleteTexture);
    probe->White = GlName(MakeWhiteTexture(), DeleteTexture);
    SetUpVertices(*probe);

    for (int k = 0; k < ProgramCount; ++k) {
        GLuint program = probe->Programs[k].Name;
        glUseProgram(program);
        glUniform2f(glGetUniformLocation(program, "Tiles"), TilesAcross, TilesUp);
        glUniform1i(glGetUniformLocation(program, "Surface"), 0);
        glUniform1i(glGetUniformLocation(program, "Lightmap"), 1);
        glUniform1i(glGetUniformLocation(program, "Views"), ViewsUnit);
        glUniform1i(glGetUniformLocation(program, "ViewLists"), ListsUnit);
        probe->ListStart[k] = glGetUniformLocation(program, "ListStart");
        probe->Corners[k] = glGetUniformLocation(program, "Corners");
    }
    probe->SurfaceColour = glGetUniformLocation(probe->Programs[FlatProgram].Name, "SurfaceColour");
    glUseProgram(0);
    // The probe view's projection, as SetProbeView made it.
    glGetFloatv(GL_PROJECTION_MATRIX, probe->Projection);
    GL_CHECK();
    return probe;
}

int PrepareFastProbes(TFastProbe& probe, const TTexelProbe* probes, int count, TGatherTimes& times)
{
    double start = SecondsNow();
    const int slot = probe.NextSlot;
    probe.NextSlot ^= 1;
    ComputeViews(probe, slot, probes, count);
    times.Drawing += SecondsNow() - start;
    return slot;
}

void DrawFastProbes(TFastProbe& probe, int slot, int count, TGatherTimes& times)
{
    double start = SecondsNow();
    DrawBatch(probe, slot, count);
    if (probe.Fences[slot])
        glDeleteSync(probe.Fences[slot]);
    probe.Fences[slot] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // hands the batch to the rasteriser now, not at the read-back
    ApplyProbeView();
    times.Drawing += SecondsNow() - start;
}

void ReadFastProbes(TFastProbe& probe, int slot, int count, TGatherTimes& times)
{
    double start = SecondsNow();
    ReadBatch(probe, slot, count);
    ApplyProbeView();
    times.Reading += SecondsNow() - start;
}

void AverageFastProbes(const TFastProbe& probe, int slot, int count, TVector3* colours, TGatherTimes& times)
{
    double start = SecondsNow();
    // The probe's own averaging, straight from the read-back rows.
    std::vector<const uint8_t*> tiles(count);
    for (int k = 0; k < count; ++k)
        tiles[k] = TileStart(probe, slot, k);
    AverageProbeViews(tiles.data(), count, 4, static_cast<size_t>(TargetWidth) * 4, colours);
    times.Averaging += SecondsNow() - start;
}

void RenderFastProbes(TFastProbe& probe, const TTexelProbe* probes, int count, TVector3* colours,
                      TGatherTimes& times)
{
    int slot = PrepareFastProbes(probe, probes, count, times);
    DrawFastProbes(probe, slot, count, times);
    ReadFastProbes(probe, slot, count, times);
    AverageFastProbes(probe, slot, count, colours, times);
}
