/* One element of the float/fixed loops, shared by the scalar and NEON paths
 * so the tails of both round alike. */
#ifndef AINN_FLOAT_CONVERT_H
#define AINN_FLOAT_CONVERT_H

#include <math.h>
#include <stdint.h>

/* 2^frac, exact for every fraction-bit count a signed byte holds. */
static inline float ainn_pow2(int32_t frac)
{
	return ldexpf(1.0f, frac);
}

/* Round half away from zero and saturate to 32 bits; NaN gives 0. */
static inline int32_t ainn_round_sat(float y)
{
	if (y != y)
		return 0;
	if (y >= 2147483648.0f)
		return INT32_MAX;
	if (y <= -2147483648.0f)
		return INT32_MIN;
	return (int32_t)roundf(y);
}

static inline int32_t ainn_to_fixed(float x, float scale, int32_t zp, int32_t lo, int32_t hi)
{
	int64_t q = (int64_t)ainn_round_sat(x * scale) + zp;
	return q < lo ? lo : q > hi ? hi : (int32_t)q;
}

static inline float ainn_to_float(int32_t q, int32_t zp, float inv)
{
	return (float)(q - zp) * inv;
}

#endif
