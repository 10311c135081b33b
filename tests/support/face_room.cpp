/*
 * Builds seeded random probe scenes for tests, along with the GL drawing that serves as their
 * reference. FaceRoomScene lays out the walls of an inward-facing box and the sides of a block on
 * its floor through TFaceMaker, which shares the options, one random engine and the scene across
 * every wall, so a seed reproduces a scene only while the order of random draws stays fixed.
 * Textures are stored in a fixed order: one noise picture per wall plus one for the block, then
 * the shared light pages, then one lightmap per cell when there are no pages. FaceRoomViews picks
 * eyes inside the room or on its faces, and UploadSceneTextures and DrawSceneWithGl draw the scene
 * with GL: surfaces first, then lightmaps multiplied over them, then the lamps.
 */
#include "tests/support/face_room.h"

#include "raster/gl_arithmetic.h"
#include "solver/probe.h"
#include "solver/probe_scene.h"

#include <algorithm>
#include <random>

namespace {

// The room spans 20 x 12 x 16 units with its floor at y = 0, and the 4 x 3 x 4 block stands on
// that floor inside it.
constexpr TVector3 RoomLow{-10, 0, -8}, RoomHigh{10, 12, 8};
constexpr TVector3 BlockLow{1, 0, -2}, BlockHigh{5, 3, 2};

// A flat rectangle: corner Origin, edges U and V, facing along U x V.
struct TWall {
    TVector3 Origin, U, V;
};

float Dot(TVector3 a, TVector3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The six sides of a box, facing into it (inward) or out of it.
std::vector<TWall> BoxSides(TVector3 low, TVector3 high, bool inward, bool withBottom)
{
    // Sides come in the order bottom, top, low x, high x, low z, high z. With withBottom false the
    // bottom is dropped, as for the block standing on the floor.
    const TVector3 size = VectorSub(high, low);
    const TVector3 x{size.x, 0, 0}, y{0, size.y, 0}, z{0, 0, size.z};
    std::vector<TWall> sides = {{low, x, z}, {VectorAdd(low, y), x, z}, {low, y, z},
                                {VectorAdd(low, x), y, z}, {low, x, y}, {VectorAdd(low, z), x, y}};
    if (!withBottom)
        sides.erase(sides.begin());
    const TVector3 middle = VectorScale(VectorAdd(low, high), 0.5f);
    for (TWall& side : sides) {
        // Positive when U x V points towards the box's middle. For the room bottom, (20, 0, 0) x
        // (0, 0, 16) = (0, -320, 0) and middle - low = (10, 6, 8), so the dot is -1920. Since
        // inward faces are asked for, U and V are swapped and the normal becomes (0, 320, 0),
        // pointing up into the room.
        const float towardsMiddle = Dot(VectorCross(side.U, side.V), VectorSub(middle, side.Origin));
        if ((towardsMiddle > 0) != inward)
            std::swap(side.U, side.V);
    }
    return sides;
}

// Noise of width x height texels.
TTexels Noise(std::mt19937& random, int width, int height, TWrap wrapS = TWrap::ClampToEdge,
              TWrap wrapT = TWrap::ClampToEdge)
{
    // The size is computed in size_t before multiplying. Every byte, alpha included, takes the low
    // 8 bits of one draw.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (uint8_t& byte : rgba)
        byte = static_cast<uint8_t>(random());
    return MakeTexels(width, height, rgba.data(), wrapS, wrapT);
}

int PowerOfTwo(std::mt19937& random, int most)
{
    // Returns 1 << k with k uniform in 0..most, so most = 5 gives 1 to 32 and most = 8 gives 1 to
    // 256.
    return 1 << std::uniform_int_distribution<int>(0, most)(random);
}

// Maps a point of a wall (u, v in 0..1) to texture coordinates.
struct TCoordinateMap {
    // The defaults are the identity, S = u and T = v, so a face covers its picture exactly once.
    float S0 = 0, Su = 1, Sv = 0, T0 = 0, Tu = 0, Tv = 1;
    float S(float u, float v) const { return S0 + Su * u + Sv * v; }
    float T(float u, float v) const { return T0 + Tu * u + Tv * v; }
};

TCoordinateMap RandomMap(std::mt19937& random, float reach, float offset)
{
    // Slopes are drawn from -reach..reach and origins from -offset..offset, in the order S0, Su,
    // Sv, T0, Tu, Tv. With 40 and 60, coordinates run far past 0..1 in both directions.
    std::uniform_real_distribution<float> across(-reach, reach), shift(-offset, offset);
    return {shift(random), across(random), across(random), shift(random), across(random), across(random)};
}

struct TFaceMaker {
    const TFaceRoomOptions& Options;
    std::mt19937& Random;
    TProbeScene& Scene;
    // Set to the number of surface pictures, because the light pages follow them in
    // Scene.Textures.
    int LightTextures = 0;  // where the lightmaps start among the textures

    // A lightmap for the next face, and where on it the face lies.
    int NextLightmap(TCoordinateMap& light)
    {
        std::uniform_real_distribution<float> unit(0, 1);
        // Counts faces before the new face is added. With pages, faces cycle through them: with 3
        // pages and 7 faces already made, 7 % 3 = 1 picks texture LightTextures + 1. Without
        // pages, each call appends a fresh noise lightmap.
        const size_t faces = Scene.Faces.size();
        int texture;
        if (Options.LightPages > 0) {
            texture = LightTextures + static_cast<int>(faces % static_cast<size_t>(Options.LightPages));
        } else {
            texture = static_cast<int>(Scene.Textures.size());
            const int width = Options.MixedSizes ? PowerOfTwo(Random, 5) : 4;
            const int height = Options.MixedSizes ? PowerOfTwo(Random, 5) : 4;
            Scene.Textures.push_back(Noise(Random, width, height));
        }
        if (Options.OwnLightCoordinates) {
            // A rectangle of the page, its axes either way round.
            const float w = 0.05f + 0.35f * unit(Random), h = 0.05f + 0.35f * unit(Random);
            light = {unit(Random) * (1 - w), w, 0, unit(Random) * (1 - h), 0, h};
            // Half the time the axes are exchanged: S then runs from S0 + w down to S0 as v grows,
            // and T follows u, still covering the same rectangle.
            if (unit(Random) < 0.5f)
                light = {light.S0 + w, 0, -w, light.T0, h, 0};
        } else {
            // Without coordinates of its own, a face spans its whole lightmap.
            light = {};
        }
        return texture;
    }

    // Each corner's uv feeds both maps, so surface and light coordinates follow the same position
    // of the corner within its cell.
    void AddFace(const TVector3* corners, const float (*uv)[2], int count, int surface, TVector3 normal,
                 const TCoordinateMap& surfaceMap, const TCoordinateMap& lightMap, int lightmap)
    {
        TSceneFace& face = Scene.Faces.emplace_back();
        face.CornerCount = count;
        for (int k = 0; k < count; ++k) {
            face.Corners[k] = corners[k];
            face.SurfaceS[k] = surfaceMap.S(uv[k][0], uv[k][1]);
            face.SurfaceT[k] = surfaceMap.T(uv[k][0], uv[k][1]);
            face.LightS[k] = lightMap.S(uv[k][0], uv[k][1]);
            face.LightT[k] = lightMap.T(uv[k][0], uv[k][1]);
        }
        face.Normal = normal;
        face.Surface = surface;
        face.Lightmap = lightmap;
    }

    // The wall split into cells, each a quad or two triangles.
    void AddWall(const TWall& wall, int cells, int surface)
    {
        std::uniform_real_distribution<float> unit(0, 1);
        // U x V, which BoxSides already turned to face the chosen way; every face of the wall
        // shares this normal.
        const TVector3 normal = VectorNormalize(VectorCross(wall.U, wall.V));
        // Repeating: one placement of the picture over the whole wall.
        const TCoordinateMap wallMap = Options.RepeatingSurfaces ? RandomMap(Random, 40, 60) : TCoordinateMap{};
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                const float u0 = static_cast<float>(i) / cells, u1 = static_cast<float>(i + 1) / cells;
                const float v0 = static_cast<float>(j) / cells, v1 = static_cast<float>(j + 1) / cells;
                auto at = [&](float u, float v) {
                    return VectorAdd(wall.Origin, VectorAdd(VectorScale(wall.U, u), VectorScale(wall.V, v)));
                };
                // Corners go along U, then along V, which is counter-clockwise seen from the side
                // the normal points to.
                const TVector3 corners[4] = {at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)};
                // Each cell's own square of coordinates (the corner rule), or
                // its place in the wall's placement.
                const float cellUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                TCoordinateMap surfaceMap = {};
                // Restricts the wall map to the cell: a cell-local u maps to u0 + u / cells. With
                // 3 cells and i = 1, for example, S = wallMap.S(1/3, v0) + (Su / 3) u + (Sv / 3)
                // v. Without repeating, the map stays the identity and each cell shows its whole
                // picture.
                if (Options.RepeatingSurfaces)
                    surfaceMap = {wallMap.S(u0, v0), wallMap.Su / cells, wallMap.Sv / cells,
                                  wallMap.T(u0, v0), wallMap.Tu / cells, wallMap.Tv / cells};
                TCoordinateMap lightMap;
                // Called once per cell, so both triangles of a split cell share one lightmap and
                // one light rectangle.
                const int lightmap = NextLightmap(lightMap);
                // unit is drawn from [0, 1), so Triangles = 0 keeps every cell a quad and
                // Triangles = 1 splits every cell.
                if (unit(Random) >= Options.Triangles) {
                    AddFace(corners, cellUv, 4, surface, normal, surfaceMap, lightMap, lightmap);
                    continue;
                }
                // Either diagonal, counter-clockwise as the cell.
                const int splits[2][2][3] = {{{0, 1, 2}, {0, 2, 3}}, {{0, 1, 3}, {1, 2, 3}}};
                // The diagonal is drawn after the lightmap and after the quad-or-triangles choice,
                // keeping the same order of draws in every cell.
                const auto& split = splits[unit(Random) < 0.5f ? 0 : 1];
                for (const auto& triangle : split) {
                    TVector3 c[3];
                    float uv[3][2];
                    for (int k = 0; k < 3; ++k) {
                        c[k] = corners[triangle[k]];
                        uv[k][0] = cellUv[triangle[k]][0];
                        uv[k][1] = cellUv[triangle[k]][1];
                    }
                    AddFace(c, uv, 3, surface, normal, surfaceMap, lightMap, lightmap);
                }
            }
    }
};

void AddRandomBoxes(TFaceMaker& maker, int count, int surfaces)
{
    // Boxes may start up to a unit outside the room and extend up to 6 more on each axis, so they
    // can cross the walls and each other. Their sides face outwards and include the bottom.
    std::uniform_real_distribution<float> x(RoomLow.x - 1, RoomHigh.x + 1), y(RoomLow.y - 1, RoomHigh.y + 1),
        z(RoomLow.z - 1, RoomHigh.z + 1), size(0.05f, 6);
    std::uniform_int_distribution<int> cells(1, 8), surface(0, surfaces - 1);
    for (int k = 0; k < count; ++k) {
        const TVector3 low{x(maker.Random), y(maker.Random), z(maker.Random)};
        const TVector3 high = VectorAdd(low, {size(maker.Random), size(maker.Random), size(maker.Random)});
        for (const TWall& side : BoxSides(low, high, false, true))
            maker.AddWall(side, cells(maker.Random), surface(maker.Random));
    }
}

// Faces drawn again at their very place with another surface, each right
// after a later face, so that ties of depth come in every order.
void AddTwins(TProbeScene& scene, double share, int surfaces, std::mt19937& random)
{
    // Each twin goes straight after its original, with the next surface wrapping round: with 7
    // surfaces, surface 6 becomes 0. Twins keep their original's lightmap and coordinates.
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<TSceneFace> faces;
    for (const TSceneFace& face : scene.Faces) {
        faces.push_back(face);
        if (unit(random) < share) {
            TSceneFace twin = face;
            twin.Surface = (face.Surface + 1) % surfaces;
            faces.push_back(twin);
        }
    }
    scene.Faces = std::move(faces);
}

}  // namespace

TProbeScene FaceRoomScene(const TFaceRoomOptions& options, uint32_t seed)
{
    // One engine serves the whole build, so every draw below, taken in this order, depends on the
    // seed.
    std::mt19937 random(seed);
    TProbeScene scene;
    const std::vector<TWall> walls = BoxSides(RoomLow, RoomHigh, true, true);
    const std::vector<TWall> block = BoxSides(BlockLow, BlockHigh, false, false);
    // A surface a wall and one for the block; then the shared pages.
    const int surfaces = static_cast<int>(walls.size()) + 1;
    for (int k = 0; k < surfaces; ++k) {
        const int width = options.MixedSizes ? PowerOfTwo(random, 8) : 8;
        const int height = options.MixedSizes ? PowerOfTwo(random, 8) : 8;
        // Repeating both ways, and now and then one way only.
        TWrap wrapS = TWrap::ClampToEdge, wrapT = TWrap::ClampToEdge;
        if (options.RepeatingSurfaces) {
            // k % 3 picks the wraps: k = 0, 3, 6 repeat both ways, k = 1, 4 clamp S only, and k =
            // 2, 5 clamp T only.
            wrapS = k % 3 != 1 ? TWrap::Repeat : TWrap::ClampToEdge;
            wrapT = k % 3 != 2 ? TWrap::Repeat : TWrap::ClampToEdge;
        }
        scene.Textures.push_back(Noise(random, width, height, wrapS, wrapT));
    }
    for (int k = 0; k < options.LightPages; ++k) {
        // Pages are 64 x 64 unless sizes are mixed, much larger than the 4 x 4 lightmap a single
        // face gets.
        const int width = options.MixedSizes ? PowerOfTwo(random, 8) : 64;
        const int height = options.MixedSizes ? PowerOfTwo(random, 8) : 64;
        scene.Textures.push_back(Noise(random, width, height));
    }
    // LightTextures is set to the surface count, so NextLightmap's first page is texture 7.
    TFaceMaker maker{options, random, scene, surfaces};
    for (size_t k = 0; k < walls.size(); ++k)
        maker.AddWall(walls[k], options.Cells, static_cast<int>(k));
    for (const TWall& side : block)
        maker.AddWall(side, 1, surfaces - 1);
    AddRandomBoxes(maker, options.RandomBoxes, surfaces);
    // Twins are added last, so they can copy faces of the random boxes too.
    AddTwins(scene, options.Twins, surfaces, random);

    TSceneLamp square;
    // Both lamps lie flat just below the ceiling at y = 12: the square at 11.5 and the pentagon at
    // 11.8.
    square.Corners = {{-6, 11.5f, -4}, {-2, 11.5f, -4}, {-2, 11.5f, 0}, {-6, 11.5f, 0}};
    square.Colour[0] = 1, square.Colour[1] = 0.9f, square.Colour[2] = 0.7f;
    TSceneLamp pentagon;
    pentagon.Corners = {{4, 11.8f, 3}, {5.9f, 11.8f, 4.4f}, {5.2f, 11.8f, 6.6f}, {2.8f, 11.8f, 6.6f},
                        {2.1f, 11.8f, 4.4f}};
    pentagon.Colour[0] = 0.4f, pentagon.Colour[1] = 0.7f, pentagon.Colour[2] = 1;
    scene.Lamps = {square, pentagon};
    scene.LampDraws = LampDrawsOf(scene.Lamps);

    scene.Pixels = 32;
    const TVector3 size = VectorSub(RoomHigh, RoomLow);
    // max(20, 12, 16) / 40 = 0.5.
    scene.Scale = std::max({size.x, size.y, size.z}) / 40;
    scene.Projection = ProbeProjection(scene.Scale);
    // These run on the final face list, after the twins, so the tree and the index cover every
    // face.
    scene.Tree = BuildFaceTree(scene.Faces, scene.Scale);
    IndexSceneFaces(scene);
    PoolSceneTextures(scene);
    return scene;
}

std::vector<TRoomView> FaceRoomViews(const TProbeScene& scene, int count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1), any(-1, 1);
    std::vector<TRoomView> views;
    for (int k = 0; k < count; ++k) {
        TRoomView view;
        TVector3 position, direction;
        // Every third view, k = 2, 5, 8 and so on, stands on a face instead of floating in the
        // room.
        if (k % 3 == 2) {
            // As a probe: a point of a face, looking along its normal.
            const TSceneFace& face = scene.Faces[random() % scene.Faces.size()];
            float a = unit(random), b = unit(random);
            // Folding a + b > 1 back keeps the point inside the triangle of corners 0, 1, 2: a =
            // 0.7, b = 0.6 becomes 0.3, 0.4.
            if (a + b > 1)
                a = 1 - a, b = 1 - b;
            position = VectorAdd(face.Corners[0], VectorAdd(VectorScale(VectorSub(face.Corners[1], face.Corners[0]), a),
                                                            VectorScale(VectorSub(face.Corners[2], face.Corners[0]), b)));
            direction = face.Normal;
        } else {
            // Positions stay 0.3 away from every wall: x from -9.7 to 9.7, y from 0.3 to 11.7, and
            // z from -7.7 to 7.7.
            position = {RoomLow.x + 0.3f + (RoomHigh.x - RoomLow.x - 0.6f) * unit(random),
                        RoomLow.y + 0.3f + (RoomHigh.y - RoomLow.y - 0.6f) * unit(random),
                        RoomLow.z + 0.3f + (RoomHigh.z - RoomLow.z - 0.6f) * unit(random)};
            direction = VectorNormalize({any(random), any(random), any(random)});
        }
        // A cross product with the direction is perpendicular to it; this vector is not
        // normalised.
        view.Up = VectorCross(direction, {any(random), any(random), any(random)});
        ProbeEye(position, direction, scene.Scale, view.Eye, view.Centre);
        views.push_back(view);
    }
    return views;
}

std::vector<GLuint> UploadSceneTextures(const TProbeScene& scene)
{
    // One GL name per scene texture, in the same order, so face.Surface and face.Lightmap index
    // the names directly.
    std::vector<GLuint> names(scene.Textures.size());
    glGenTextures(static_cast<GLsizei>(names.size()), names.data());
    for (size_t k = 0; k < names.size(); ++k) {
        const TTexels& texels = scene.Textures[k];
        auto glWrap = [](TWrap wrap) { return wrap == TWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE; };
        glBindTexture(GL_TEXTURE_2D, names[k]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glWrap(texels.WrapS));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glWrap(texels.WrapT));
        // RGBA rows are whole multiples of 4 bytes, so an alignment of 4 reads them without
        // padding.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texels.Width, texels.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels.Rgba.data());
    }
    // Unbinds at the end, so no scene texture stays bound after the upload.
    glBindTexture(GL_TEXTURE_2D, 0);
    return names;
}

void DeleteSceneTextures(std::vector<GLuint>& textures)
{
    // Deletes all names in one call and empties the vector, so a second call deletes nothing.
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    textures.clear();
}

void DrawSceneWithGl(const TProbeScene& scene, const std::vector<GLuint>& textures)
{
    // LEQUAL lets the lightmap pass redraw faces at the depth the surface pass wrote. It also lets
    // twins at equal depth pass, so the later one drawn wins.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glEnable(GL_TEXTURE_2D);
    // GL_MODULATE with a white colour draws each texel unchanged.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    auto pass = [&](bool lightmaps) {
        GLuint bound = 0;
        for (const TSceneFace& face : scene.Faces) {
            const GLuint texture = textures[static_cast<size_t>(lightmaps ? face.Lightmap : face.Surface)];
            // A draw of its own even where it shares the texture: the GL
            // would merge two draws with nothing in between.
            if (texture == bound)
                glBindTexture(GL_TEXTURE_2D, 0);
            glBindTexture(GL_TEXTURE_2D, texture);
            bound = texture;
            // A face with QuadCorners corners is drawn as GL_QUADS; any other count is drawn as
            // triangles.
            glBegin(face.CornerCount == QuadCorners ? GL_QUADS : GL_TRIANGLES);
            for (int k = 0; k < face.CornerCount; ++k) {
                if (lightmaps)
                    glTexCoord2f(face.LightS[k], face.LightT[k]);
                else
                    glTexCoord2f(face.SurfaceS[k], face.SurfaceT[k]);
                glVertex3f(face.Corners[k].x, face.Corners[k].y, face.Corners[k].z);
            }
            glEnd();
        }
    };
    pass(false);
    // Multiplies the framebuffer by the lightmap, destination times source. For example, a surface
    // value of 200 under a lightmap value of 128 gives about 200 * 128 / 255 = 100.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glEnable(GL_BLEND);
    pass(true);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    // Lamps are drawn untextured, unblended and unculled, so they show from either side in their
    // own colour. A lamp of five corners is drawn as GL_POLYGON.
    for (const TSceneLamp& lamp : scene.Lamps) {
        glBegin(lamp.Corners.size() == QuadCorners ? GL_QUADS : GL_POLYGON);
        glColor3f(lamp.Colour[0], lamp.Colour[1], lamp.Colour[2]);
        for (const TVector3& c : lamp.Corners)
            glVertex3f(c.x, c.y, c.z);
        glEnd();
    }
    // Restores the white colour, culling and texturing, while the depth test and LEQUAL stay on
    // for whatever is drawn next.
    glColor3f(1, 1, 1);
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
}
