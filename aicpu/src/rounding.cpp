// 64-bit rounding and saturation helpers, and the scale-and-shift kernel.
#include <stdio.h>
#include <string.h>

#include "custnn.h"

namespace {

// Negating as unsigned keeps INT64_MIN defined: it yields 2^63, which int64_t cannot hold.
uint64_t magnitude(int64_t v)
{
	return v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
}

// Undoes magnitude(). With negative set, a mag of 2^63 gives INT64_MIN again.
int64_t with_sign(bool negative, uint64_t mag)
{
	return negative ? (int64_t)(0 - mag) : (int64_t)mag;
}

// Zero needs its own case because __builtin_clzll(0) is undefined. The value 5 has length 3.
int bit_length(uint64_t v)
{
	return v ? 64 - __builtin_clzll(v) : 0;
}

// Each element is read before its place is written, so src and dst may be the same buffer. The
// result is already clamped to T's width when it is cast.
template <typename T> void scale_shift(const T *src, T *dst, uint32_t n, int32_t left,
				       int32_t shift, int32_t scale, int32_t is_signed)
{
	for (uint32_t i = 0; i < n; i++) {
		T e;
		memcpy(&e, src + i, sizeof(e));
		e = (T)custnn_r_scale_shift(e, left, shift, scale, 8 * sizeof(T), is_signed);
		memcpy(dst + i, &e, sizeof(e));
	}
}

} // namespace

// Rounds halves away from zero by working on the magnitude: 5 shifted by 1 gives 3, and -5 gives
// -3.
int64_t custnn_int64_rightShift(int64_t v, int32_t shift)
{
	// Only the low byte counts, so 256 is no shift at all and -1 is 255.
	uint32_t s = (uint32_t)shift & 0xFF;

	if (s > 63) {
		printf("custnn: right shift 64 might overflow: val = %d, shiftBits = %d\r\n", (int)v,
		       (int)s);
		return 0;
	}
	if (!s)
		return v;
	// |v| + half stays below 2^64 for every v.
	return with_sign(v < 0, (magnitude(v) + (1ull << (s - 1))) >> s);
}

int64_t custnn_int64_leftShift(int64_t v, int32_t shift)
{
	uint32_t s = (uint32_t)shift & 0xFF;

	if (!s)
		return v;
	// Only a notice; the computation goes on.
	if (s > 31)
		printf("custnn: Rounding might overflow: val = %d, shiftBits = %d\r\n", (int)v, (int)s);
	if (!v)
		return 0;
	// Saturate rather than let the shift wrap (or, from 64 bits on, be
	// undefined): the callers clamp the result and need its true side.
	uint64_t mag = magnitude(v);
	// With v = 3 and s = 62 the limit is INT64_MAX >> 62 = 1, so the result saturates.
	if (s >= 63 || mag > ((uint64_t)INT64_MAX >> s))
		return v < 0 ? INT64_MIN : INT64_MAX;
	return with_sign(v < 0, mag << s);
}

int64_t custnn_int64_clamp(int64_t v, int64_t lo, int64_t hi)
{
	if (v < lo)
		return lo;
	return v < hi ? v : hi;
}

// Multiplies, shifts, then clamps: 100 * 3 shifted right by 1 is 150, which becomes 127 in signed
// 8 bits.
int64_t custnn_r_scale_shift(int64_t v, int32_t left, int32_t shift, int32_t scale, int32_t bits,
			     int32_t is_signed)
{
	if (__builtin_mul_overflow(v, (int64_t)scale, &v))
		v = (v < 0) == (scale < 0) ? INT64_MAX : INT64_MIN;
	if (bits < 1)
		bits = 1;
	if (bits > 63)
		bits = 63;
	int64_t lo = is_signed ? -(1ll << (bits - 1)) : 0;
	int64_t hi = is_signed ? (1ll << (bits - 1)) - 1 : (1ll << bits) - 1;
	if (left) {
		// Headroom is the largest shift that still fits: 60 for v = 5. Stopping there leaves a
		// nonzero value far outside 8 or 16 bits, so the clamp still picks the correct end.
		int32_t headroom = v == INT64_MIN ? 0 : 63 - bit_length(magnitude(v));
		v = custnn_int64_leftShift(v, shift < headroom ? shift : headroom);
	} else {
		v = custnn_int64_rightShift(v, shift);
	}
	return custnn_int64_clamp(v, lo, hi);
}

// The three counts add up to the element width; any sum other than 16 is treated as 8 bits.
int32_t custnn_get_type(custnn_fmt fmt)
{
	bool is16 = fmt.frac_bits + fmt.int_bits + fmt.sign_bits == 16;
	bool is_signed = fmt.sign_bits != 0;
	if (is16)
		return is_signed ? CUSTNN_S16 : CUSTNN_U16;
	return is_signed ? CUSTNN_S8 : CUSTNN_U8;
}

int custnn_cpu_scaleshift_process(const void *src, void *dst, uint32_t n, uint32_t type,
				  int32_t scale, int32_t shift)
{
	uint32_t bits = type == CUSTNN_S16 || type == CUSTNN_U16 ? 16 : 8;

	if (!src || !dst) {
		puts("custnn: input addr is NULL");
		return -1;
	}
	// n counts bytes, so 11 with a 16-bit type gives 5 elements and the odd byte is left alone.
	uint32_t count = (uint32_t)((uint64_t)n * 8 / bits);
	if (!count)
		return 0;
	int32_t is_signed = type == CUSTNN_S8 || type == CUSTNN_S16;
	// A positive shift goes right, a negative one left by its magnitude; zero becomes a left shift
	// by nothing.
	int32_t left = shift <= 0;
	int32_t mag = (int32_t)(shift < 0 ? 0u - (uint32_t)shift : (uint32_t)shift);

	switch (type) {
	case CUSTNN_S8:
		scale_shift(static_cast<const int8_t *>(src), static_cast<int8_t *>(dst), count, left,
			    mag, scale, is_signed);
		return 0;
	case CUSTNN_U8:
		scale_shift(static_cast<const uint8_t *>(src), static_cast<uint8_t *>(dst), count, left,
			    mag, scale, is_signed);
		return 0;
	case CUSTNN_S16:
		scale_shift(static_cast<const int16_t *>(src), static_cast<int16_t *>(dst), count, left,
			    mag, scale, is_signed);
		return 0;
	case CUSTNN_U16:
		scale_shift(static_cast<const uint16_t *>(src), static_cast<uint16_t *>(dst), count,
			    left, mag, scale, is_signed);
		return 0;
	default:
		puts("custnn: unknown type");
		return -1;
	}
}
