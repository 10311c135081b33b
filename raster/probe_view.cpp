#include "raster/probe_view.h"

#include "raster/clip.h"
#include "raster/face_setup.h"
#include "raster/gl_arithmetic.h"
#include "raster/pixel_kernels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

using TDrawnTriangle = TViewScratch::TDrawnTriangle;

// Where the view's next triangle goes: storage kept from view to view,
// taken by raising TriangleCount.
TDrawnTriangle& NextTriangle(TViewScratch& scratch)
{
    if (scratch.Triangles.size() == scratch.TriangleCount)
        scratch.Triangles.emplace_back();
    return scratch.Triangles[scratch.TriangleCount];
}

// Set-up of one triangle, kept when it shows.
struct TTriangleSink {
    TViewScratch& Scratch;
    const TProbeScene& Scene;
    TCulling Culling;
    int Face;
    int Lamp;
    bool OwnLightPlanes = false;

    void Add(const TRasterVertex& a, const TRasterVertex& b, const TRasterVertex& c)
    {
        // Set up in place, in storage kept from view to view.
        TDrawnTriangle& drawn = NextTriangle(Scratch);
        if (Scratch.Work)
            ++Scratch.Work->TrianglesSetUp;
        if (!SetUpTriangle(a, b, c, Culling, Scene.Pixels, drawn.Raster, OwnLightPlanes))
            return;
        ++Scratch.TriangleCount;
        if (Scratch.Work)
            ++Scratch.Work->TrianglesKept;
        drawn.Face = Face;
        drawn.Lamp = Lamp;
        drawn.OwnLightPlanes = OwnLightPlanes;
        if (Lamp >= 0) {
            const float* colour = Scene.Lamps[static_cast<size_t>(Lamp)].Colour;
            for (int k = 0; k < 3; ++k)
                drawn.Colour[k] = PerspectivePlane(drawn.Raster, colour[k], colour[k], colour[k]);
        }
    }
};

// A triangle of a draw the GL clips: dropped when all its corners lie
// beyond one plane, cut where some do; with culling, the draw stage culls
// each piece before set-up.
void AddClippedTriangle(TTriangleSink& sink, const TRasterVertex& a, const TRasterVertex& b, const TRasterVertex& c,
                        const TViewport& viewport)
{
    if ((a.ClipMask & b.ClipMask & c.ClipMask) != 0)
        return;
    const bool cullStage = sink.Culling == TCulling::Back;
    const uint32_t planes = a.ClipMask | b.ClipMask | c.ClipMask;
    if (planes == 0) {
        if (!cullStage || FrontFacing(a, b, c))
            sink.Add(a, b, c);
        return;
    }
    const TRasterVertex* corners[MaxClippedCorners + 1];
    const int n = ClipTriangle(a, b, c, planes, viewport, sink.Scratch.ClipCorners, corners);
    for (int k = 2; k < n; ++k) {
        const auto [i, j, l] = FanTriangle(k);
        const TRasterVertex& p = *corners[i];
        const TRasterVertex& q = *corners[j];
        const TRasterVertex& r = *corners[l];
        if (!cullStage || FrontFacing(p, q, r))
            sink.Add(p, q, r);
    }
}

void AddQuadTriangles(TTriangleSink& sink, const TRasterVertex v[4], bool whole, const TViewport& viewport)
{
    for (const auto& split : whole ? WholeQuadSplit : ClippedQuadSplit) {
        if (whole)
            sink.Add(v[split[0]], v[split[1]], v[split[2]]);
        else
            AddClippedTriangle(sink, v[split[0]], v[split[1]], v[split[2]], viewport);
    }
}

// Whether the box around the corners (inside the view) holds a pixel
// centre, as set-up bounds a triangle; a face whose box holds none draws
// nothing.
bool CoversAPixel(const TRasterVertex v[], int corners, int pixels)
{
    int32_t low[2], high[2];
    for (int axis = 0; axis < 2; ++axis) {
        low[axis] = high[axis] = v[0].Fixed[axis];
        for (int k = 1; k < corners; ++k) {
            low[axis] = std::min(low[axis], v[k].Fixed[axis]);
            high[axis] = std::max(high[axis], v[k].Fixed[axis]);
        }
        if (std::max(PixelOfSubpixel(low[axis]), 0) > std::min(PixelOfSubpixel(high[axis] - 1), pixels - 1))
            return false;
    }
    return true;
}

// Faces facing away from the eye by a clear margin; the set-up culls the
// rest exactly.
bool FacesAway(const TSceneFace& face, const double eye[3], float scale)
{
    const TVector3& c = face.Corners[0];
    const TVector3& n = face.Normal;
    return ClearlyBehind(n.x * (eye[0] - c.x) + n.y * (eye[1] - c.y) + n.z * (eye[2] - c.z), scale);
}

// One face left to the one-at-a-time path: dropped when it faces away,
// lies outside the view or covers no pixel centre; otherwise its triangles
// set up, clipped where they reach outside the view. True when they went
// to set-up.
bool AddFace(const TProbeScene& scene, const TMatrix4& clipFromWorld, const double eye[3], const TViewport& viewport,
             TViewScratch& scratch, size_t i)
{
    const TSceneFace& face = scene.Faces[i];
    if (FacesAway(face, eye, scene.Scale))
        return false;
    const int corners = face.CornerCount;
    const bool ownLight = scene.OwnLightCoordinates[i] != 0;
    TRasterVertex v[4];
    uint32_t all = ~0u, any = 0;
    for (int k = 0; k < corners; ++k) {
        const auto point = static_cast<size_t>(face.Points[k]);
        if (scratch.PointView[point] != scratch.View) {
            float clip[4];
            TransformPoint(clipFromWorld, scene.Points[point], clip);
            scratch.PointVertices[point] = MakeVertex(clip, 0, 0, viewport);
            scratch.PointView[point] = scratch.View;
        }
        v[k] = scratch.PointVertices[point];
        v[k].S = face.SurfaceS[k];
        v[k].T = face.SurfaceT[k];
        if (ownLight) {
            v[k].LightS = face.LightS[k];
            v[k].LightT = face.LightT[k];
        }
        all &= v[k].ClipMask;
        any |= v[k].ClipMask;
    }
    if (all != 0 || (any == 0 && !CoversAPixel(v, corners, scene.Pixels)))
        return false;
    TTriangleSink sink{scratch, scene, TCulling::Back, static_cast<int>(i), -1, ownLight};
    if (corners == QuadCorners)
        AddQuadTriangles(sink, v, any == 0, viewport);
    else if (any == 0)
        sink.Add(v[0], v[1], v[2]);
    else
        AddClippedTriangle(sink, v[0], v[1], v[2], viewport);
    return true;
}

// The view's faces as the vector set-up hands them over, in drawing order:
// a face it leaves to clipping goes the one-at-a-time way, a kept triangle
// of the others is set up straight into the view's list, and a face it
// clips itself takes places in the list that it fills a little later.
class TFaceAdder : public TFaceSetUpSink {
public:
    TFaceAdder(const TProbeScene& scene, const TMatrix4& clipFromWorld, const double eye[3], const TViewport& viewport,
               TViewScratch& scratch)
        : Scene(scene), ClipFromWorld(clipFromWorld), Eye(eye), Viewport(viewport), Scratch(scratch)
    {
    }

    void Face(size_t face, uint8_t verdict) override
    {
        if (verdict == FaceClipped) {
            const bool went = AddFace(Scene, ClipFromWorld, Eye, Viewport, Scratch, face);
            SetUp += went ? 1 : 0;
            Clipped += went ? 1 : 0;
            if (Scratch.Work)
                ClippedTriangles += static_cast<uint64_t>(Scene.Faces[face].CornerCount - 2);
            return;
        }
        ++SetUp;
        Current = static_cast<int>(face);
    }

    TRasterTriangle& KeptTriangle() override
    {
        ++VectorKept;
        return TakePlace(static_cast<size_t>(Current)).Raster;
    }

    size_t TakePlaces(size_t face, int count) override
    {
        ++SetUp;
        ++ClippedInLanes;
        const size_t first = Scratch.TriangleCount;
        for (int k = 0; k < count; ++k)
            MakeEmptyTriangle(TakePlace(face).Raster);
        return first;
    }

    TRasterTriangle& FillPlace(size_t place) override
    {
        ++VectorKept;
        return Scratch.Triangles[place].Raster;
    }

    // The work of the faces `shown`: those the set-up did not tell of were
    // dropped, their triangles tested in the vectors.
    void CountWork(const std::vector<uint64_t>& shown, TViewWork& work) const
    {
        uint64_t left = 0, triangles = 0;
        ForEachShownFace(shown, Scene.Faces.size(), [&](size_t face) {
            ++left;
            triangles += static_cast<uint64_t>(Scene.Faces[face].CornerCount - 2);
        });
        work.FacesCulled += left - SetUp;
        work.FacesSetUp += SetUp;
        work.FacesClipped += Clipped;
        work.FacesClippedInLanes += ClippedInLanes;
        // The clipped faces' triangles are counted as they are set up.
        work.TrianglesSetUp += triangles - ClippedTriangles;
        work.TrianglesKept += VectorKept;
    }

private:
    // The next place in the list, for a triangle of face `face`.
    TDrawnTriangle& TakePlace(size_t face)
    {
        TDrawnTriangle& drawn = NextTriangle(Scratch);
        ++Scratch.TriangleCount;
        drawn.Face = static_cast<int>(face);
        drawn.Lamp = -1;
        drawn.OwnLightPlanes = Scene.OwnLightCoordinates[face] != 0;
        return drawn;
    }

    const TProbeScene& Scene;
    const TMatrix4& ClipFromWorld;
    const double* Eye;
    const TViewport& Viewport;
    TViewScratch& Scratch;
    int Current = -1;  // the face whose kept triangles come next
    uint64_t SetUp = 0, Clipped = 0, ClippedInLanes = 0, ClippedTriangles = 0, VectorKept = 0;
};

void AddFaces(const TProbeScene& scene, const TMatrix4& clipFromWorld, const double eye[3], const TViewport& viewport,
              TViewScratch& scratch)
{
    TViewWork* work = scratch.Work;
    MarkFacesInView(scene.Tree, clipFromWorld, eye, scratch.Shown, work ? &work->Tree : nullptr);
    // The faces the tree leaves in, in drawing order: the whole ones and
    // those across one plane of the view set up in vectors, the others one
    // at a time.
    TFaceAdder adder(scene, clipFromWorld, eye, viewport, scratch);
    SetUpFaces(scene.Code, scene.FaceLanes, scratch.Shown, clipFromWorld, scene.Pixels, adder);
    if (work)
        adder.CountWork(scratch.Shown, *work);
}

void AddLamps(const TProbeScene& scene, const TMatrix4& clipFromWorld, const TViewport& viewport,
              TViewScratch& scratch)
{
    std::vector<TRasterVertex> v;
    for (const TLampDraw& draw : scene.LampDraws) {
        // Every corner of the draw, and whether any lies outside the view.
        v.clear();
        uint32_t any = 0;
        for (int lamp = draw.First; lamp < draw.First + draw.Count; ++lamp)
            for (const TVector3& corner : scene.Lamps[static_cast<size_t>(lamp)].Corners) {
                float clip[4];
                TransformPoint(clipFromWorld, corner, clip);
                v.push_back(MakeVertex(clip, 0, 0, viewport));
                any |= v.back().ClipMask;
            }
        size_t first = 0;
        for (int lamp = draw.First; lamp < draw.First + draw.Count; ++lamp) {
            TTriangleSink sink{scratch, scene, TCulling::None, -1, lamp};
            const size_t n = scene.Lamps[static_cast<size_t>(lamp)].Corners.size();
            const TRasterVertex* corners = v.data() + first;
            first += n;
            if (draw.Quads) {
                AddQuadTriangles(sink, corners, any == 0, viewport);
                continue;
            }
            // A polygon: the GL's fan.
            for (int k = 2; k < static_cast<int>(n); ++k) {
                const auto [a, b, c] = FanTriangle(k);
                if (any == 0)
                    sink.Add(corners[a], corners[b], corners[c]);
                else
                    AddClippedTriangle(sink, corners[a], corners[b], corners[c], viewport);
            }
        }
    }
}

uint32_t DepthAt(const TRasterTriangle& tri, int px, int py)
{
    return StoredDepth(EvaluatePlane(tri.Z, static_cast<float>(px), static_cast<float>(py)));
}

}  // namespace

uint32_t FaceTexel(const TProbeScene& scene, const TDrawnTriangle& drawn, int px, int py, bool surface)
{
    const TRasterTriangle& tri = drawn.Raster;
    const bool ownPlanes = !surface && drawn.OwnLightPlanes;
    const float x = static_cast<float>(px), y = static_cast<float>(py);
    const float oneOverW = EvaluatePlane(tri.W, x, y);
    const float s = DividedCoordinate(EvaluatePlane(ownPlanes ? tri.LightS : tri.S, x, y), oneOverW);
    const float t = DividedCoordinate(EvaluatePlane(ownPlanes ? tri.LightT : tri.T, x, y), oneOverW);
    const TSceneFace& face = scene.Faces[static_cast<size_t>(drawn.Face)];
    const int texture = surface ? face.Surface : face.Lightmap;
    return SampleLinear(scene.Textures[static_cast<size_t>(texture)], s, t);
}

namespace {

// Where faces share the nearest depth, the surface pass leaves the last
// one's surface and the lightmap pass multiplies in the lightmap of every
// one of them, in drawing order.
uint32_t TiedColour(const TProbeScene& scene, const TViewScratch& s, size_t faceTriangles, int px, int py,
                    uint32_t depth)
{
    const TDrawnTriangle* last = nullptr;
    for (size_t t = 0; t < faceTriangles; ++t) {
        const TDrawnTriangle& drawn = s.Triangles[t];
        if (Covers(drawn.Raster, px, py) && DepthAt(drawn.Raster, px, py) == depth)
            last = &drawn;
    }
    uint32_t colour = FaceTexel(scene, *last, px, py, true);
    for (size_t t = 0; t < faceTriangles; ++t) {
        const TDrawnTriangle& drawn = s.Triangles[t];
        if (Covers(drawn.Raster, px, py) && DepthAt(drawn.Raster, px, py) == depth)
            colour = MultiplyColours(colour, FaceTexel(scene, drawn, px, py, false));
    }
    return colour;
}

}  // namespace

void IndexSceneFaces(TProbeScene& scene)
{
    scene.OwnLightCoordinates.clear();
    for (const TSceneFace& face : scene.Faces)
        scene.OwnLightCoordinates.push_back(SharesCoordinates(face) ? 0 : 1);
    // Points are the same where their coordinates are, bit for bit.
    std::map<std::tuple<float, float, float>, int> index;
    scene.Points.clear();
    for (TSceneFace& face : scene.Faces)
        for (int k = 0; k < face.CornerCount; ++k) {
            const TVector3& c = face.Corners[k];
            const auto [at, added] = index.try_emplace({c.x, c.y, c.z}, static_cast<int>(scene.Points.size()));
            if (added)
                scene.Points.push_back(c);
            face.Points[k] = at->second;
        }
    scene.FaceLanes = LayFacesInLanes(scene.Faces);
}

namespace {

void ShadeFaces(TProbeScene& scene)
{
    const std::vector<TTexelPool::TEntry>& entries = scene.Pool.Entries;
    scene.FaceShades.resize(scene.Faces.size());
    for (size_t i = 0; i < scene.Faces.size(); ++i) {
        const TSceneFace& face = scene.Faces[i];
        const TTexelPool::TEntry& light = entries[static_cast<size_t>(face.Lightmap)];
        const TTexelPool::TEntry& surface = entries[static_cast<size_t>(face.Surface)];
        const TTexels& surfaceTexels = scene.Textures[static_cast<size_t>(face.Surface)];
        TFaceShade& shade = scene.FaceShades[i];
        shade.LightBase = light.Base;
        shade.LightSize = light.Width | light.Height << 16;
        shade.SurfaceBase = surface.Base;
        shade.SurfaceSize = surface.Width | surface.Height << 16;
        shade.SurfaceOneColour = surfaceTexels.OneColour ? 1 : 0;
        shade.SurfaceColour = surfaceTexels.OneColour ? surfaceTexels.Rgba.front() : 0;
        shade.Repeats = (surface.RepeatsS ? TViewScratch::SurfaceRepeatsS : 0) |
                        (surface.RepeatsT ? TViewScratch::SurfaceRepeatsT : 0) |
                        (light.RepeatsS ? TViewScratch::LightRepeatsS : 0) |
                        (light.RepeatsT ? TViewScratch::LightRepeatsT : 0);
    }
}

}  // namespace

void PoolSceneTextures(TProbeScene& scene)
{
    scene.Pool = MakeTexelPool(scene.Textures);
    ShadeFaces(scene);
}

void RefillSceneTextures(TProbeScene& scene, const std::vector<size_t>& changed)
{
    for (const size_t i : changed)
        RefillTexelPool(scene.Pool, scene.Textures, i);
    ShadeFaces(scene);
}

std::vector<TLampDraw> LampDrawsOf(const std::vector<TSceneLamp>& lamps)
{
    std::vector<TLampDraw> draws;
    for (size_t i = 0; i < lamps.size(); ++i) {
        const bool quad = lamps[i].Corners.size() == QuadCorners;
        if (quad && !draws.empty() && draws.back().Quads && draws.back().First + draws.back().Count == int(i)) {
            ++draws.back().Count;
            continue;
        }
        draws.push_back({static_cast<int>(i), 1, quad});
    }
    return draws;
}

void CollectTriangles(const TProbeScene& scene, const TMatrix4& clipFromWorld, const double eye[3],
                      TViewScratch& s)
{
    const TViewport viewport = SquareViewport(scene.Pixels);
    // A new view: every point is worked out again.
    if (s.PointView.size() != scene.Points.size() || ++s.View == 0) {
        s.PointView.assign(scene.Points.size(), 0);
        s.PointVertices.resize(scene.Points.size());
        s.View = 1;
    }
    s.TriangleCount = 0;
    if (s.Work)
        ++s.Work->Views;
    AddFaces(scene, clipFromWorld, eye, viewport, s);
    s.FaceTriangles = s.TriangleCount;
    AddLamps(scene, clipFromWorld, viewport, s);
}

void ResolveDepth(const TProbeScene& scene, TViewScratch& s)
{
    const size_t count = static_cast<size_t>(scene.Pixels) * scene.Pixels;
    s.Depth.assign(count, FarDepth);
    s.Owner.assign(count, NoOwner);
    // The faces, then the lamps over them.
    DepthTestTriangles(scene.Code, s, 0, s.TriangleCount, scene.Pixels);
}

void ShadePixels(const TProbeScene& scene, TViewScratch& s, uint32_t* pixels)
{
    if (!ShadeOwnedPixels(scene.Code, scene, s, pixels))
        return;
    const int n = scene.Pixels;
    for (int py = 0; py < n; ++py)
        for (int px = 0; px < n; ++px) {
            const size_t at = static_cast<size_t>(py) * n + px;
            const int32_t owner = s.Owner[at];
            if (owner != NoOwner && (owner & TieFlag) && static_cast<size_t>(owner & ~TieFlag) < s.FaceTriangles)
                pixels[at] = TiedColour(scene, s, s.FaceTriangles, px, py, s.Depth[at]);
        }
}

void CountPixelWork(const TProbeScene& scene, const TViewScratch& s, TViewWork& work)
{
    // Set-up tests a small triangle's pixels itself; the depth test looks
    // at those it covers, and at every pixel of a larger one's box.
    for (size_t t = 0; t < s.TriangleCount; ++t) {
        const TRasterTriangle& tri = s.Triangles[t].Raster;
        work.PixelsDepthTested += tri.Small ? static_cast<uint64_t>(__builtin_popcount(tri.Covered))
                                            : static_cast<uint64_t>(tri.Right - tri.Left + 1) * (tri.Top - tri.Bottom + 1);
    }
    const size_t count = static_cast<size_t>(scene.Pixels) * scene.Pixels;
    for (size_t at = 0; at < count; ++at)
        work.PixelsShaded += s.Owner[at] != NoOwner ? 1 : 0;
}

void DrawProbeView(const TProbeScene& scene, const TMatrix4& clipFromWorld, const double eye[3],
                   TViewScratch& scratch, uint32_t* pixels)
{
    CollectTriangles(scene, clipFromWorld, eye, scratch);
    ResolveDepth(scene, scratch);
    ShadePixels(scene, scratch, pixels);
}
