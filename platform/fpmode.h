#pragma once

// Sets the floating-point mode of the whole run, once, before anything else:
// every exception masked (division by zero gives an infinity, 0/0 a NaN),
// x87 arithmetic at 64-bit significands (what `long double` computes in),
// rounding to nearest with ties to even, in the x87 unit and in SSE alike.
void SetFloatingPointMode();
