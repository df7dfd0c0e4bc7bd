// The row loops of the bilinear kernels: the horizontal pass that makes an
// intermediate row of 16-bit values from a source row, and the vertical
// pass that blends two intermediate rows into output bytes. Each has a
// scalar form, which is the definition, and a vector form (SSE2 on x86,
// NEON on Arm) that gives the same bytes and falls back to the scalar form
// for the row's tail. The horizontal pass also comes for two source rows
// at once, which share the tap loads.
//
// The vector vertical pass sums in 16 bits, as the scalar one does in 32:
// the two are identical for the values the kernels produce (intermediate
// values 0 ... 32,656 and weights summing to at most 2,049, so each
// product shifted by 16 stays below 1,022).
#include <string.h>

#include "image.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace nnrun_image {

void bl_vrow_scalar(const int16_t *r0, const int16_t *r1, uint8_t *out, int32_t n, int16_t b0,
		    int16_t b1)
{
	for (int32_t i = 0; i < n; i++)
		out[i] = static_cast<uint8_t>((((b0 * r0[i]) >> 16) + ((b1 * r1[i]) >> 16) + 2) >> 2);
}

void bl_hrow_c1_scalar(const uint8_t *s, const int32_t *xofs, const int16_t *alpha, int16_t *out,
		       int32_t n)
{
	for (int32_t i = 0; i < n; i++) {
		const uint8_t *p = s + xofs[i];
		out[i] = static_cast<int16_t>((p[0] * alpha[2 * i] + p[1] * alpha[2 * i + 1]) >> 4);
	}
}

void bl_hrow_c2_scalar(const uint8_t *s, const int32_t *xofs, const int16_t *alpha, int16_t *out,
		       int32_t n)
{
	for (int32_t i = 0; i < n; i++) {
		const uint8_t *p = s + xofs[i];
		int32_t a0 = alpha[2 * i], a1 = alpha[2 * i + 1];
		out[2 * i] = static_cast<int16_t>((p[0] * a0 + p[2] * a1) >> 4);
		out[2 * i + 1] = static_cast<int16_t>((p[1] * a0 + p[3] * a1) >> 4);
	}
}

namespace {

#if defined(__SSE2__)

inline __m128i vblend(const int16_t *r0, const int16_t *r1, __m128i w0, __m128i w1)
{
	const __m128i two = _mm_set1_epi16(2), low = _mm_set1_epi16(0xff);
	__m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r0));
	__m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r1));
	__m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epi16(a, w0), _mm_mulhi_epi16(b, w1)), two);
	return _mm_and_si128(_mm_srai_epi16(v, 2), low);
}

int32_t vrow_vector(const int16_t *r0, const int16_t *r1, uint8_t *out, int32_t n, int16_t b0, int16_t b1)
{
	const __m128i w0 = _mm_set1_epi16(b0), w1 = _mm_set1_epi16(b1);
	int32_t i = 0;
	for (; i + 16 <= n; i += 16)
		_mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
				 _mm_packus_epi16(vblend(r0 + i, r1 + i, w0, w1), vblend(r0 + i + 8, r1 + i + 8, w0, w1)));
	for (; i + 8 <= n; i += 8)
		_mm_storel_epi64(reinterpret_cast<__m128i *>(out + i),
				 _mm_packus_epi16(vblend(r0 + i, r1 + i, w0, w1), _mm_setzero_si128()));
	return i;
}

// Eight destination pixels per row: the source pairs (s[x], s[x + 1])
// gathered into 16-bit lanes, widened and multiplied with the interleaved
// weights, so that each 32-bit lane holds s[x] a0 + s[x + 1] a1.
template <int ROWS>
int32_t hrow_c1_vector(const uint8_t *const *s, const int32_t *xofs, const int16_t *alpha, int16_t *const *out,
		       int32_t n)
{
	const __m128i zero = _mm_setzero_si128();
	int32_t i = 0;
	for (; i + 8 <= n; i += 8) {
		const int32_t *x = xofs + i;
		__m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(alpha + 2 * i));
		__m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(alpha + 2 * i + 8));
		for (int r = 0; r < ROWS; r++) {
			const uint8_t *p = s[r];
			__m128i pairs = _mm_set_epi16(
				static_cast<int16_t>(load_pair(p + x[7])), static_cast<int16_t>(load_pair(p + x[6])),
				static_cast<int16_t>(load_pair(p + x[5])), static_cast<int16_t>(load_pair(p + x[4])),
				static_cast<int16_t>(load_pair(p + x[3])), static_cast<int16_t>(load_pair(p + x[2])),
				static_cast<int16_t>(load_pair(p + x[1])), static_cast<int16_t>(load_pair(p + x[0])));
			__m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), w0), 4);
			__m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), w1), 4);
			_mm_storeu_si128(reinterpret_cast<__m128i *>(out[r] + i), _mm_packs_epi32(lo, hi));
		}
	}
	return i;
}

// Four destination pixels of U,V pairs per row: per pixel the four bytes
// u0 v0 u1 v1 at x, reordered to 16-bit lanes u0 u1 v0 v1 and multiplied
// with the pixel's weights (a0, a1) repeated.
template <int ROWS>
int32_t hrow_c2_vector(const uint8_t *const *s, const int32_t *xofs, const int16_t *alpha, int16_t *const *out,
		       int32_t n)
{
	const __m128i zero = _mm_setzero_si128();
	int32_t i = 0;
	for (; i + 4 <= n; i += 4) {
		const int32_t *x = xofs + i;
		__m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(alpha + 2 * i));
		__m128i w01 = _mm_unpacklo_epi32(a, a), w23 = _mm_unpackhi_epi32(a, a);
		for (int r = 0; r < ROWS; r++) {
			const uint8_t *p = s[r];
			__m128i v = _mm_set_epi32(static_cast<int32_t>(load_quad(p + x[3])),
						  static_cast<int32_t>(load_quad(p + x[2])),
						  static_cast<int32_t>(load_quad(p + x[1])),
						  static_cast<int32_t>(load_quad(p + x[0])));
			__m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
			lo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
			hi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
			lo = _mm_srai_epi32(_mm_madd_epi16(lo, w01), 4);
			hi = _mm_srai_epi32(_mm_madd_epi16(hi, w23), 4);
			_mm_storeu_si128(reinterpret_cast<__m128i *>(out[r] + 2 * i), _mm_packs_epi32(lo, hi));
		}
	}
	return i;
}

#elif defined(__ARM_NEON)

inline uint8x8_t vblend(const int16_t *r0, const int16_t *r1, int16x4_t w0, int16x4_t w1)
{
	int16x8_t a = vld1q_s16(r0), b = vld1q_s16(r1);
	int16x8_t pa = vcombine_s16(vshrn_n_s32(vmull_s16(vget_low_s16(a), w0), 16),
				    vshrn_n_s32(vmull_s16(vget_high_s16(a), w0), 16));
	int16x8_t pb = vcombine_s16(vshrn_n_s32(vmull_s16(vget_low_s16(b), w1), 16),
				    vshrn_n_s32(vmull_s16(vget_high_s16(b), w1), 16));
	int16x8_t v = vshrq_n_s16(vaddq_s16(vaddq_s16(pa, pb), vdupq_n_s16(2)), 2);
	return vmovn_u16(vreinterpretq_u16_s16(v));
}

int32_t vrow_vector(const int16_t *r0, const int16_t *r1, uint8_t *out, int32_t n, int16_t b0, int16_t b1)
{
	const int16x4_t w0 = vdup_n_s16(b0), w1 = vdup_n_s16(b1);
	int32_t i = 0;
	for (; i + 16 <= n; i += 16)
		vst1q_u8(out + i, vcombine_u8(vblend(r0 + i, r1 + i, w0, w1), vblend(r0 + i + 8, r1 + i + 8, w0, w1)));
	for (; i + 8 <= n; i += 8)
		vst1_u8(out + i, vblend(r0 + i, r1 + i, w0, w1));
	return i;
}

// (left a0 + right a1) >> 4 for eight lanes.
inline int16x8_t weigh(int16x8_t left, int16x8_t right, int16x8_t a0, int16x8_t a1)
{
	int32x4_t lo = vmlal_s16(vmull_s16(vget_low_s16(left), vget_low_s16(a0)), vget_low_s16(right),
				 vget_low_s16(a1));
	int32x4_t hi = vmlal_s16(vmull_s16(vget_high_s16(left), vget_high_s16(a0)), vget_high_s16(right),
				 vget_high_s16(a1));
	return vcombine_s16(vshrn_n_s32(lo, 4), vshrn_n_s32(hi, 4));
}

template <int ROWS>
int32_t hrow_c1_vector(const uint8_t *const *s, const int32_t *xofs, const int16_t *alpha, int16_t *const *out,
		       int32_t n)
{
	int32_t i = 0;
	for (; i + 8 <= n; i += 8) {
		const int32_t *x = xofs + i;
		int16x8x2_t w = vld2q_s16(alpha + 2 * i);
		for (int r = 0; r < ROWS; r++) {
			const uint8_t *p = s[r];
			uint16x8_t q = vdupq_n_u16(0);
			q = vsetq_lane_u16(load_pair(p + x[0]), q, 0);
			q = vsetq_lane_u16(load_pair(p + x[1]), q, 1);
			q = vsetq_lane_u16(load_pair(p + x[2]), q, 2);
			q = vsetq_lane_u16(load_pair(p + x[3]), q, 3);
			q = vsetq_lane_u16(load_pair(p + x[4]), q, 4);
			q = vsetq_lane_u16(load_pair(p + x[5]), q, 5);
			q = vsetq_lane_u16(load_pair(p + x[6]), q, 6);
			q = vsetq_lane_u16(load_pair(p + x[7]), q, 7);
			// little-endian lanes: the low byte is s[x], the high one s[x + 1]
			int16x8_t left = vreinterpretq_s16_u16(vandq_u16(q, vdupq_n_u16(0xff)));
			int16x8_t right = vreinterpretq_s16_u16(vshrq_n_u16(q, 8));
			vst1q_s16(out[r] + i, weigh(left, right, w.val[0], w.val[1]));
		}
	}
	return i;
}

template <int ROWS>
int32_t hrow_c2_vector(const uint8_t *const *s, const int32_t *xofs, const int16_t *alpha, int16_t *const *out,
		       int32_t n)
{
	int32_t i = 0;
	for (; i + 4 <= n; i += 4) {
		const int32_t *x = xofs + i;
		// weights a0 a0 a0' a0' ... per channel lane
		int16x4x2_t a = vld2_s16(alpha + 2 * i);
		int16x8_t w0 = vreinterpretq_s16_s32(vmovl_s16(a.val[0]));
		int16x8_t w1 = vreinterpretq_s16_s32(vmovl_s16(a.val[1]));
		w0 = vtrn1q_s16(w0, w0);
		w1 = vtrn1q_s16(w1, w1);
		for (int r = 0; r < ROWS; r++) {
			const uint8_t *p = s[r];
			// per pixel the four bytes u0 v0 u1 v1 at x
			uint32x4_t q = vdupq_n_u32(0);
			q = vsetq_lane_u32(load_quad(p + x[0]), q, 0);
			q = vsetq_lane_u32(load_quad(p + x[1]), q, 1);
			q = vsetq_lane_u32(load_quad(p + x[2]), q, 2);
			q = vsetq_lane_u32(load_quad(p + x[3]), q, 3);
			uint16x8_t lo = vmovl_u8(vget_low_u8(vreinterpretq_u8_u32(q)));
			uint16x8_t hi = vmovl_u8(vget_high_u8(vreinterpretq_u8_u32(q)));
			// the (u0, v0) lanes of the four pixels, then their (u1, v1)
			uint32x4x2_t z = vuzpq_u32(vreinterpretq_u32_u16(lo), vreinterpretq_u32_u16(hi));
			vst1q_s16(out[r] + 2 * i, weigh(vreinterpretq_s16_u32(z.val[0]), vreinterpretq_s16_u32(z.val[1]),
							w0, w1));
		}
	}
	return i;
}

#else

int32_t vrow_vector(const int16_t *, const int16_t *, uint8_t *, int32_t, int16_t, int16_t)
{
	return 0;
}

template <int ROWS>
int32_t hrow_c1_vector(const uint8_t *const *, const int32_t *, const int16_t *, int16_t *const *, int32_t)
{
	return 0;
}

template <int ROWS>
int32_t hrow_c2_vector(const uint8_t *const *, const int32_t *, const int16_t *, int16_t *const *, int32_t)
{
	return 0;
}

#endif

} // namespace

void bl_vrow(const int16_t *r0, const int16_t *r1, uint8_t *out, int32_t n, int16_t b0, int16_t b1)
{
	int32_t i = vrow_vector(r0, r1, out, n, b0, b1);
	bl_vrow_scalar(r0 + i, r1 + i, out + i, n - i, b0, b1);
}

void bl_hrow_c1(const uint8_t *s, const int32_t *xofs, const int16_t *alpha, int16_t *out, int32_t n)
{
	int32_t i = hrow_c1_vector<1>(&s, xofs, alpha, &out, n);
	bl_hrow_c1_scalar(s, xofs + i, alpha + 2 * i, out + i, n - i);
}

void bl_hrow2_c1(const uint8_t *s0, const uint8_t *s1, const int32_t *xofs, const int16_t *alpha, int16_t *out0,
		 int16_t *out1, int32_t n)
{
	const uint8_t *s[2] = {s0, s1};
	int16_t *out[2] = {out0, out1};
	int32_t i = hrow_c1_vector<2>(s, xofs, alpha, out, n);
	bl_hrow_c1_scalar(s0, xofs + i, alpha + 2 * i, out0 + i, n - i);
	bl_hrow_c1_scalar(s1, xofs + i, alpha + 2 * i, out1 + i, n - i);
}

void bl_hrow_c2(const uint8_t *s, const int32_t *xofs, const int16_t *alpha, int16_t *out, int32_t n)
{
	int32_t i = hrow_c2_vector<1>(&s, xofs, alpha, &out, n);
	bl_hrow_c2_scalar(s, xofs + i, alpha + 2 * i, out + 2 * i, n - i);
}

void bl_hrow2_c2(const uint8_t *s0, const uint8_t *s1, const int32_t *xofs, const int16_t *alpha, int16_t *out0,
		 int16_t *out1, int32_t n)
{
	const uint8_t *s[2] = {s0, s1};
	int16_t *out[2] = {out0, out1};
	int32_t i = hrow_c2_vector<2>(s, xofs, alpha, out, n);
	bl_hrow_c2_scalar(s0, xofs + i, alpha + 2 * i, out0 + 2 * i, n - i);
	bl_hrow_c2_scalar(s1, xofs + i, alpha + 2 * i, out1 + 2 * i, n - i);
}

} // namespace nnrun_image
