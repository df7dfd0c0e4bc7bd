/*
 * The NN library's fixed-point converter: each element is shifted by the
 * difference of fraction bits (rounding half away from zero when bits are
 * dropped) and saturated to the destination's type.
 */
#include <string.h>

#include "ainn.h"
#include "custnn.h"
#include "standin_log.h"

static uint32_t convert_calls;

uint32_t ainn_convert_calls(void)
{
	return convert_calls;
}

static int is16(custnn_fmt f)
{
	return f.frac_bits + f.int_bits + f.sign_bits == 16;
}

static int64_t load(const uint8_t *p, uint32_t i, custnn_fmt f)
{
	if (is16(f)) {
		uint16_t u;
		memcpy(&u, p + 2 * (size_t)i, 2);
		return f.sign_bits ? (int64_t)(int16_t)u : (int64_t)u;
	}
	return f.sign_bits ? (int64_t)(int8_t)p[i] : (int64_t)p[i];
}

static void store(uint8_t *p, uint32_t i, custnn_fmt f, int64_t v)
{
	int64_t lo, hi;
	if (is16(f)) {
		lo = f.sign_bits ? INT16_MIN : 0;
		hi = f.sign_bits ? INT16_MAX : UINT16_MAX;
	} else {
		lo = f.sign_bits ? INT8_MIN : 0;
		hi = f.sign_bits ? INT8_MAX : UINT8_MAX;
	}
	v = v < lo ? lo : v > hi ? hi : v;
	if (is16(f)) {
		uint16_t u = (uint16_t)v;
		memcpy(p + 2 * (size_t)i, &u, 2);
	} else {
		p[i] = (uint8_t)v;
	}
}

static int64_t shift(int64_t v, int d)
{
	if (d >= 0) {
		if (d > 40)
			d = 40; /* any nonzero 16-bit value saturates long before */
		return v * ((int64_t)1 << d);
	}
	d = -d;
	if (d > 40)
		return 0;
	int64_t half = (int64_t)1 << (d - 1);
	return v < 0 ? -((-v + half) >> d) : (v + half) >> d;
}

int crvnn_convert_fmt_c(const void *src, void *dst, uint32_t n, custnn_fmt sf, custnn_fmt df,
			const int32_t *src_step, const int32_t *dst_step)
{
	const uint8_t *s = src;
	uint8_t *d = dst;

	(void)src_step;
	(void)dst_step;
	convert_calls++;
	if (is16(sf) == is16(df) && !sf.sign_bits == !df.sign_bits && sf.frac_bits == df.frac_bits) {
		memmove(d, s, (size_t)n * (is16(sf) ? 2 : 1));
		return 0;
	}
	int diff = df.frac_bits - sf.frac_bits;
	for (uint32_t i = 0; i < n; i++)
		store(d, i, df, shift(load(s, i, sf), diff));
	return 0;
}
