// What the rasteriser's vector code shares, compiled again for each
// processor target that includes it (a file with HWY_TARGET_INCLUDE): the
// lanes it works in and the float-to-int conversion the GL's arithmetic
// rounds with.
#if defined(RASTER_VECTOR_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef RASTER_VECTOR_LANES_INL_H_
#undef RASTER_VECTOR_LANES_INL_H_
#else
#define RASTER_VECTOR_LANES_INL_H_
#endif

#include <hwy/highway.h>

#include "raster/gl_arithmetic.h"

HWY_BEFORE_NAMESPACE();
namespace vector_lanes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Eight lanes at a time (four where vectors are 128 bits, one in the
// portable fallback).
using DF = hn::CappedTag<float, 8>;
using DI = hn::RebindToSigned<DF>;
using DU = hn::RebindToUnsigned<DF>;
using VF = hn::Vec<DF>;
using VI = hn::Vec<DI>;
using VU = hn::Vec<DU>;
using MI = hn::Mask<DI>;

// Each lane rounded as RoundToInt (raster/gl_arithmetic.h) rounds.
HWY_INLINE VI RoundLanes(VF v)
{
    const DF df;
    const DI di;
#if HWY_TARGET == HWY_AVX2
    // The processor's own conversion is exactly that (Highway's NearestInt
    // would turn the overflow of large positive values into INT32_MAX).
    (void)df;
    (void)di;
    return VI{_mm256_cvtps_epi32(v.raw)};
#else
    HWY_ALIGN float lanes[hn::MaxLanes(df)];
    HWY_ALIGN int32_t rounded[hn::MaxLanes(di)];
    hn::Store(v, df, lanes);
    for (size_t k = 0; k < hn::Lanes(df); ++k)
        rounded[k] = ::RoundToInt(lanes[k]);
    return hn::Load(di, rounded);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace vector_lanes
HWY_AFTER_NAMESPACE();

#endif  // RASTER_VECTOR_LANES_INL_H_
