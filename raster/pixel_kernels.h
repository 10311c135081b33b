// The per-pixel work of a probe view: the depth test of its triangles and
// the shading of the pixels they win, in vectors of pixels, exact to the
// bit against the one-pixel-at-a-time arithmetic of raster/probe_view.cpp.
// One run-time choice of code for the processor: vectors with fused
// multiply-adds where it has them (AVX2 and FMA), otherwise the same steps
// lane by lane with std::fma, which rounds the same way.
#pragma once

#include "raster/probe_view.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Depth test (less or equal) and write of triangles [first, end) of the
// view: the last to pass at a pixel owns it; faces that tie at the nearest
// depth are marked.
void DepthTestTriangles(TPixelCode code, TViewScratch& scratch, size_t first, size_t end, int pixels);

// The colour of every pixel won by a face without a tie, or by a lamp;
// every pixel won by nothing is black. Pixels of ties are left for the
// caller; true when there are any.
bool ShadeOwnedPixels(TPixelCode code, const TProbeScene& scene, TViewScratch& scratch, uint32_t* pixels);

// What the code does the work with: "AVX2" or the like, or "plain".
std::string PixelCodeName(TPixelCode code);
