/*
 * The NN library's float/fixed loops: value = (q - zero point) / 2^frac
 * one way, q = round(value x 2^frac) + zero point, saturated, the other.
 * On Arm the bulk goes through NEON and the tail through the scalar step;
 * elsewhere, and as the reference the tests compare against, all is scalar.
 */
#include "ainn.h"
#include "float_convert.h"
#include "standin_log.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>
/* Converts arrays between float and 8- or 16-bit fixed point, built by macros that stamp out one
   function per element type. The ainn_scalar_ functions are compiled on every machine and work one
   element at a time through the helpers in float_convert.h. The _1d_neon entry points log their
   call first; with NEON they then take eight elements per step and hand the remaining 0 to 7 to
   the scalar function, otherwise they pass the whole array to it. Both paths must give the same
   bits, so a change to rounding, saturation or zero point handling in one has to be made in the
   other. */
#define AINN_NEON 1
#else
#define AINN_NEON 0
#endif

/* With frac 4 and zero point 3, 1.5 becomes 1.5 x 16 + 3 = 27, while 10.0 gives 163 and is stored
   as 127 in an int8_t. LO and HI must be the limits of T, since the cast to T relies on the value
   already being in range. */
#define SCALAR_TO_FIXED(name, T, LO, HI)                                                     \
	void ainn_scalar_##name(const float *src, T *dst, uint32_t n, int32_t frac, T zp)   \
	{                                                                                    \
		float scale = ainn_pow2(frac);                                               \
		for (uint32_t i = 0; i < n; i++)                                             \
			dst[i] = (T)ainn_to_fixed(src[i], scale, zp, LO, HI);                \
	}
/* The inverse direction: a uint8_t 200 with zero point 128 and frac 4 gives (200 - 128) / 16 =
   4.5. The division is done as a multiplication by 2^-frac, computed once per call. */
#define SCALAR_TO_FLOAT(name, T)                                                             \
	void ainn_scalar_##name(const T *src, float *dst, uint32_t n, int32_t frac, T zp)   \
	{                                                                                    \
		float inv = ainn_pow2(-frac);                                                \
		for (uint32_t i = 0; i < n; i++)                                             \
			dst[i] = ainn_to_float(src[i], zp, inv);                             \
	}

/* These have external linkage because the tests call them directly as references. They do not log,
   so neither a reference run nor a NEON tail adds an entry of its own. */
SCALAR_TO_FIXED(floattoint8, int8_t, INT8_MIN, INT8_MAX)
SCALAR_TO_FIXED(floattoint16, int16_t, INT16_MIN, INT16_MAX)
SCALAR_TO_FIXED(floattouint8, uint8_t, 0, UINT8_MAX)
SCALAR_TO_FIXED(floattouint16, uint16_t, 0, UINT16_MAX)
SCALAR_TO_FLOAT(int8tofloat, int8_t)
SCALAR_TO_FLOAT(int16tofloat, int16_t)
SCALAR_TO_FLOAT(uint8tofloat, uint8_t)
SCALAR_TO_FLOAT(uint16tofloat, uint16_t)

static void log_loop(const char *name, uint32_t n, int32_t frac, int32_t zp)
{
	/* The loops take two arrays and no parameter block, so the pointer is logged as null and only
	   the three integers are kept. */
	struct ainn_call *c = ainn_log(name, 0);
	c->arg[0] = n;
	c->arg[1] = frac;
	c->arg[2] = zp;
}

#if AINN_NEON
/* Eight elements per step: two quads of 32-bit lanes. */
static inline int32x4_t neon_to_fixed(const float *s, float32x4_t scale, int32x4_t zp, int32x4_t lo,
				      int32x4_t hi)
{
	/* This conversion rounds to nearest with ties away from zero, saturates to 32 bits and turns
	   NaN into 0, which is what ainn_round_sat does for one element. Another rounding mode would
	   make the bulk and the tail differ on values such as 2.5. */
	int32x4_t q = vcvtaq_s32_f32(vmulq_f32(vld1q_f32(s), scale));
	/* The add has to saturate: for +infinity q is already INT32_MAX, and a plain add of zero point
	   3 would wrap negative and clamp to lo instead of hi. The scalar step avoids the same wrap by
	   adding in 64 bits. */
	return vminq_s32(vmaxq_s32(vqaddq_s32(q, zp), lo), hi);
}

/* For 8- and 16-bit elements the difference is at most 65535 in size, so it converts to float
   exactly. */
static inline void neon_to_float(int32x4_t q, int32x4_t zp, float32x4_t inv, float *d)
{
	vst1q_f32(d, vmulq_f32(vcvtq_f32_s32(vsubq_s32(q, zp)), inv));
}

/* Narrowing stores of eight saturated lanes (a low, b high). */
static inline void store_s8(int8_t *d, int32x4_t a, int32x4_t b)
{
	/* vmovn keeps the low half of each lane without saturating, so the lanes must already be
	   clamped to the element type, as neon_to_fixed does. */
	vst1_s8(d, vmovn_s16(vcombine_s16(vmovn_s32(a), vmovn_s32(b))));
}
static inline void store_u8(uint8_t *d, int32x4_t a, int32x4_t b)
{
	vst1_u8(d, vmovn_u16(vcombine_u16(vmovn_u32(vreinterpretq_u32_s32(a)),
					  vmovn_u32(vreinterpretq_u32_s32(b)))));
}
static inline void store_s16(int16_t *d, int32x4_t a, int32x4_t b)
{
	vst1q_s16(d, vcombine_s16(vmovn_s32(a), vmovn_s32(b)));
}
static inline void store_u16(uint16_t *d, int32x4_t a, int32x4_t b)
{
	vst1q_u16(d, vcombine_u16(vmovn_u32(vreinterpretq_u32_s32(a)), vmovn_u32(vreinterpretq_u32_s32(b))));
}

/* Widening loads of eight elements into two quads of 32-bit lanes. */
static inline void load_s8(const int8_t *s, int32x4_t *a, int32x4_t *b)
{
	/* Widening to 32 bits before the zero point is subtracted keeps the difference from wrapping:
	   -128 - 127 = -255 does not fit in 8 bits. */
	int16x8_t w = vmovl_s8(vld1_s8(s));
	*a = vmovl_s16(vget_low_s16(w));
	*b = vmovl_s16(vget_high_s16(w));
}
static inline void load_u8(const uint8_t *s, int32x4_t *a, int32x4_t *b)
{
	/* Zero-extended values are at most 255, so reading the lanes as signed afterwards leaves them
	   unchanged. */
	uint16x8_t w = vmovl_u8(vld1_u8(s));
	*a = vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(w)));
	*b = vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(w)));
}
static inline void load_s16(const int16_t *s, int32x4_t *a, int32x4_t *b)
{
	int16x8_t w = vld1q_s16(s);
	*a = vmovl_s16(vget_low_s16(w));
	*b = vmovl_s16(vget_high_s16(w));
}
static inline void load_u16(const uint16_t *s, int32x4_t *a, int32x4_t *b)
{
	uint16x8_t w = vld1q_u16(s);
	*a = vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(w)));
	*b = vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(w)));
}

/* With n = 17 the vector loop does elements 0 to 15 and the scalar call does element 16; with n
   below 8 everything is scalar. STORE has to match T, because it narrows lanes that were clamped
   to LO and HI. */
#define NEON_TO_FIXED(name, T, LO, HI, STORE)                                                \
	void name##_1d_neon(const float *src, T *dst, uint32_t n, int32_t frac, T zp)       \
	{                                                                                    \
		float32x4_t vs = vdupq_n_f32(ainn_pow2(frac));                               \
		int32x4_t vz = vdupq_n_s32(zp), vlo = vdupq_n_s32(LO), vhi = vdupq_n_s32(HI); \
		uint32_t i = 0;                                                              \
		log_loop(#name "_1d_neon", n, frac, zp);                                     \
		for (; i + 8 <= n; i += 8)                                                   \
			STORE(dst + i, neon_to_fixed(src + i, vs, vz, vlo, vhi),             \
			      neon_to_fixed(src + i + 4, vs, vz, vlo, vhi));                 \
		ainn_scalar_##name(src + i, dst + i, n - i, frac, zp);                       \
	}

/* LOAD must sign- or zero-extend to suit T. The scalar call at the end starts at the first element
   not yet done and does nothing when n is a multiple of eight. */
#define NEON_TO_FLOAT(name, T, LOAD)                                                         \
	void name##_1d_neon(const T *src, float *dst, uint32_t n, int32_t frac, T zp)       \
	{                                                                                    \
		int32x4_t vz = vdupq_n_s32(zp), a, b;                                        \
		float32x4_t vinv = vdupq_n_f32(ainn_pow2(-frac));                            \
		uint32_t i = 0;                                                              \
		log_loop(#name "_1d_neon", n, frac, zp);                                     \
		for (; i + 8 <= n; i += 8) {                                                 \
			LOAD(src + i, &a, &b);                                               \
			neon_to_float(a, vz, vinv, dst + i);                                 \
			neon_to_float(b, vz, vinv, dst + i + 4);                             \
		}                                                                            \
		ainn_scalar_##name(src + i, dst + i, n - i, frac, zp);                       \
	}

NEON_TO_FIXED(floattoint8, int8_t, INT8_MIN, INT8_MAX, store_s8)
NEON_TO_FIXED(floattouint8, uint8_t, 0, UINT8_MAX, store_u8)
NEON_TO_FIXED(floattoint16, int16_t, INT16_MIN, INT16_MAX, store_s16)
NEON_TO_FIXED(floattouint16, uint16_t, 0, UINT16_MAX, store_u16)
NEON_TO_FLOAT(int8tofloat, int8_t, load_s8)
NEON_TO_FLOAT(uint8tofloat, uint8_t, load_u8)
NEON_TO_FLOAT(int16tofloat, int16_t, load_s16)
NEON_TO_FLOAT(uint16tofloat, uint16_t, load_u16)

#else /* scalar everywhere else */

#define SCALAR_LOOP(name, S, D, ZT)                                                          \
	void name##_1d_neon(const S *src, D *dst, uint32_t n, int32_t frac, ZT zp)          \
	{                                                                                    \
		log_loop(#name "_1d_neon", n, frac, zp);                                     \
		ainn_scalar_##name(src, dst, n, frac, zp);                                   \
	}

SCALAR_LOOP(floattoint8, float, int8_t, int8_t)
SCALAR_LOOP(floattoint16, float, int16_t, int16_t)
SCALAR_LOOP(floattouint8, float, uint8_t, uint8_t)
SCALAR_LOOP(floattouint16, float, uint16_t, uint16_t)
SCALAR_LOOP(int8tofloat, int8_t, float, int8_t)
SCALAR_LOOP(int16tofloat, int16_t, float, int16_t)
SCALAR_LOOP(uint8tofloat, uint8_t, float, uint8_t)
SCALAR_LOOP(uint16tofloat, uint16_t, float, uint16_t)

#endif
