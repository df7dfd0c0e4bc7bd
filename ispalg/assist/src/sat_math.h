// Saturating and widening helpers shared by the assist modules.
#ifndef ISPALG_ASSIST_SAT_MATH_H
#define ISPALG_ASSIST_SAT_MATH_H

#include <stdint.h>

inline uint64_t sat_mul_u64(uint64_t a, uint64_t b)
{
	uint64_t r;
	return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

inline uint32_t sat_u32(uint64_t v)
{
	return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

template <typename T> inline T clamp_to(T v, T lo, T hi)
{
	return v < lo ? lo : v > hi ? hi : v;
}

#endif
