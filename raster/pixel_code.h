// Which code does the per-pixel work of the rasteriser
// (raster/pixel_kernels.h): the best the processor runs, or the plain
// lane-by-lane code every processor runs. Both give the same bytes; the
// plain one is there for processors without AVX2 and FMA, and for checking
// that they agree.
#pragma once

enum class TPixelCode { Best, Plain };
