/*
 * The float/fixed loops against their scalar references, bit for bit. On
 * Arm the loops run NEON for all but the tail, so lengths around multiples
 * of eight and values at every rounding and saturation edge are what count.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "ainn.h"
#include "ainn_standin.h"

/* Runs each exported float/fixed loop and its scalar reference on the same input and compares the
   output bytes, over combinations of length, fraction bits and zero point. Without NEON both sides
   run the same scalar code, so the comparison only tells something on Arm. Mismatches are printed
   and counted, and the exit status is 1 if there were any. */
#define N 203

static float in_f[N];
static int failures;

static void fill_floats(int round)
{
	static const float edges[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f,
				      127.5f, -128.5f, 255.5f, 32767.5f, -32768.5f, 65535.5f,
				      1e-40f, -1e-40f, 3e38f, -3e38f, INFINITY, -INFINITY, NAN,
				      2147483520.0f, -2147483648.0f, 0.49999997f};
	/* The seed depends on the round alone, so a failure repeats on the next run. */
	unsigned seed = 12345u + (unsigned)round;
	for (int i = 0; i < N; i++) {
		if (i < (int)(sizeof(edges) / sizeof(edges[0])))
			in_f[(i * 7 + round) % N] = edges[i];
		/* The generated values are multiples of 1/256 between -390.625 and about 390.62. With frac
		   7 an odd multiple lands exactly on a half, which exercises the tie rounding. */
		seed = seed * 1103515245u + 12345u;
		if (i >= (int)(sizeof(edges) / sizeof(edges[0])))
			in_f[(i * 7 + round) % N] = ((int)(seed >> 8) % 200000 - 100000) / 256.0f;
	}
}

static void compare(const char *what, const void *a, const void *b, size_t bytes, uint32_t n,
		    int frac, int zp)
{
	/* Comparing bytes rather than floats tells 0.0 from -0.0 and lets identical NaNs count as
	   equal. */
	if (memcmp(a, b, bytes)) {
		printf("FAIL %s n=%u frac=%d zp=%d\n", what, n, frac, zp);
		failures++;
	}
}

/* Uses n, frac and zp from the calling scope. Only n elements are compared, as the rest of a and b
   is uninitialised. */
#define CHECK_TO_FIXED(name, T)                                                              \
	do {                                                                                 \
		T a[N], b[N];                                                                \
		name##_1d_neon(in_f, a, n, frac, (T)zp);                                     \
		ainn_scalar_##name(in_f, b, n, frac, (T)zp);                                 \
		compare(#name, a, b, n * sizeof(T), n, frac, zp);                            \
	} while (0)

/* The multiplication wraps in 32 bits and scatters the values over LO to HI. Both limits are then
   forced in; with n = 1 the second assignment wins and only HI is tested. */
#define CHECK_TO_FLOAT(name, T, LO, HI)                                                      \
	do {                                                                                 \
		T q[N];                                                                      \
		float a[N], b[N];                                                            \
		for (uint32_t i = 0; i < n; i++)                                             \
			q[i] = (T)(LO + (int64_t)(i * 2654435761u % ((int64_t)HI - LO + 1)));      \
		q[0] = (T)LO;                                                                \
		q[n > 1 ? n - 1 : 0] = (T)HI;                                                          \
		name##_1d_neon(q, a, n, frac, (T)zp);                                        \
		ainn_scalar_##name(q, b, n, frac, (T)zp);                                    \
		compare(#name, a, b, n * sizeof(float), n, frac, zp);                        \
	} while (0)

int main(void)
{
	static const int fracs[] = {-128, -9, -2, 0, 1, 4, 7, 15, 24, 127};
	/* The macros cast these to the element type, so 70000 becomes 112 for 8-bit and 4464 for
	   16-bit elements, and -7 becomes 249 for uint8_t. A failure line prints the value before the
	   cast. */
	static const int zps[] = {0, 3, -7, 128, 70000};
	/* Lengths on either side of a multiple of eight test the hand-over from vector loop to tail.
	   None may be 0 or above N, since q[0] is always written and the arrays hold N elements. */
	static const uint32_t lens[] = {1, 7, 8, 9, 16, 17, 63, 64, 65, N};

	for (int r = 0; r < 4; r++) {
		fill_floats(r);
		for (size_t f = 0; f < sizeof(fracs) / sizeof(fracs[0]); f++)
			for (size_t z = 0; z < sizeof(zps) / sizeof(zps[0]); z++)
				for (size_t l = 0; l < sizeof(lens) / sizeof(lens[0]); l++) {
					uint32_t n = lens[l];
					int frac = fracs[f], zp = zps[z];
					CHECK_TO_FIXED(floattoint8, int8_t);
					CHECK_TO_FIXED(floattoint16, int16_t);
					CHECK_TO_FIXED(floattouint8, uint8_t);
					CHECK_TO_FIXED(floattouint16, uint16_t);
					CHECK_TO_FLOAT(int8tofloat, int8_t, INT8_MIN, INT8_MAX);
					CHECK_TO_FLOAT(int16tofloat, int16_t, INT16_MIN, INT16_MAX);
					CHECK_TO_FLOAT(uint8tofloat, uint8_t, 0, UINT8_MAX);
					CHECK_TO_FLOAT(uint16tofloat, uint16_t, 0, UINT16_MAX);
				}
	}
	printf("%s: %d failures\n", failures ? "FAIL" : "ok", failures);
	return failures != 0;
}
