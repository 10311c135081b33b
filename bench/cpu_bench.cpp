// The per-texel work on the CPU: averaging a probe view, adding to a texel,
// the vector operations of one texel's position and roll, and the walk that
// draws the rolls. Each is a few microseconds at most per texel, against the
// tens of microseconds a probe view takes to render.
#include "image/texture_image.h"
#include "math/vector.h"
#include "platform/random.h"
#include "solver/probe.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A 32 x 32 probe with its weights built, and a view of red, green and blue
// bytes filled with a pattern.
TProbe ProbeWithWeights()
{
    TProbe probe;
    PrepareProbe(probe, 32, 32, 1, 1);
    return probe;
}

std::vector<uint8_t> PatternView()
{
    std::vector<uint8_t> view(32 * 32 * 3);
    for (size_t k = 0; k < view.size(); ++k)
        view[k] = static_cast<uint8_t>(k * 37);
    return view;
}

void BM_AverageProbe(benchmark::State& state)
{
    const TProbe probe = ProbeWithWeights();
    const std::vector<uint8_t> pixels = PatternView();
    const uint8_t* view = pixels.data();
    TVector3 average;
    for (auto _ : state) {
        AverageProbeViews(probe, &view, 1, 3, 32 * 3, &average);
        benchmark::DoNotOptimize(average);
    }
}
BENCHMARK(BM_AverageProbe);

// The batched path's averaging: many views side by side, per view.
void BM_AverageProbeViews(benchmark::State& state)
{
    const TProbe probe = ProbeWithWeights();
    const std::vector<uint8_t> pixels = PatternView();
    const int count = static_cast<int>(state.range(0));
    std::vector<const uint8_t*> views(count, pixels.data());
    std::vector<TVector3> averages(count);
    for (auto _ : state) {
        AverageProbeViews(probe, views.data(), count, 3, 32 * 3, averages.data());
        benchmark::DoNotOptimize(averages.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AverageProbeViews)->Arg(4)->Arg(64);

void BM_AddTexelColor(benchmark::State& state)
{
    TTextureImage image;
    image.Width = image.Height = 32;
    AllocPixels(image);
    std::memset(image.Pixels.get(), 0, 32 * 32 * 4);
    int k = 0;
    for (auto _ : state) {
        AddTexelColor(image, k & 31, (k >> 5) & 31, 3, 2, 1);
        ++k;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AddTexelColor);

// One texel's vector work: the roll (normalise, cross) and the centre (two
// scalings, two additions), with the three random draws.
void BM_TexelVectors(benchmark::State& state)
{
    TRandom random;
    RandomSeed(random, 1);
    const TVector3 normal{0, 1, 0}, first{-19.375f, -20, 19.375f}, du{1, 0, 0}, dv{0, 0, -1};
    int v = 0;
    for (auto _ : state) {
        TVector3 m = VectorNormalize(MakeVector(static_cast<float>(127 - RandomInt(random, 255)),
                                                static_cast<float>(127 - RandomInt(random, 255)),
                                                static_cast<float>(127 - RandomInt(random, 255))));
        TVector3 up = VectorCross(normal, m);
        TVector3 centre =
            VectorAdd(first, VectorAdd(VectorScale(du, 1.25f * (v & 31)), VectorScale(dv, 1.25f * (v >> 5 & 31))));
        benchmark::DoNotOptimize(up);
        benchmark::DoNotOptimize(centre);
        ++v;
    }
}
BENCHMARK(BM_TexelVectors);

void BM_VectorNormalize(benchmark::State& state)
{
    TVector3 a{3, -4, 12};
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(VectorNormalize(a));
    }
}
BENCHMARK(BM_VectorNormalize);

void BM_VectorCross(benchmark::State& state)
{
    TVector3 a{3, -4, 12}, b{0.5f, 1, -2};
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(VectorCross(a, b));
    }
}
BENCHMARK(BM_VectorCross);

}  // namespace
