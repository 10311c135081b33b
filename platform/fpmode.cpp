#include "platform/fpmode.h"

#include <cfenv>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#include <xmmintrin.h>
#endif

void SetFloatingPointMode()
{
#if defined(__x86_64__) || defined(__i386__)
    // 0x133F: all six exceptions masked, precision control 11 (extended),
    // rounding control 00 (nearest), the legacy infinity bit set.
    fpu_control_t word = 0x133F;
    _FPU_SETCW(word);
    _mm_setcsr((_mm_getcsr() & ~_MM_ROUND_MASK) | _MM_ROUND_NEAREST | _MM_MASK_MASK);
#endif
    std::fesetround(FE_TONEAREST);
}
