// The inner step of the affine warp: eight destination pixels whose four
// samples all lie inside the source, blended in 10-bit fixed point. The
// scalar form is the definition; the vector form (SSE2 on x86, NEON on
// Arm) gathers the sample pairs and does the same integer arithmetic, so
// it gives the same bytes: the horizontal blend stays below 8,161 and the
// vertical one below 256, so no narrowing ever saturates.
#include <string.h>

#include "image.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace nnrun_image {

namespace {

constexpr int kFrac = 10;
constexpr int32_t kOne = 1 << kFrac;

inline const uint8_t *sample(const uint8_t *src, ptrdiff_t sls, int32_t X, int32_t Y, int bpp)
{
	return src + static_cast<ptrdiff_t>(Y >> kFrac) * sls + static_cast<ptrdiff_t>(X >> kFrac) * bpp;
}

template <int CH>
void block_scalar(const uint8_t *src, ptrdiff_t sls, const int32_t *X, const int32_t *Y, uint8_t *d)
{
	for (int i = 0; i < kWarpBlock; i++) {
		const uint8_t *s0 = sample(src, sls, X[i], Y[i], CH), *s1 = s0 + sls;
		int32_t fx = X[i] & (kOne - 1), fy = Y[i] & (kOne - 1);
		int32_t a0 = kOne - fx, a1 = fx, b0 = kOne - fy, b1 = fy;
		for (int c = 0; c < CH; c++) {
			int32_t top = (s0[c] * a0 + s0[c + CH] * a1) >> 5;
			int32_t bottom = (s1[c] * a0 + s1[c + CH] * a1) >> 5;
			d[i * CH + c] = static_cast<uint8_t>((b1 * bottom + b0 * top) >> 15);
		}
	}
}

} // namespace

void warp_block_c1_scalar(const uint8_t *src, ptrdiff_t sls, const int32_t *X, const int32_t *Y, uint8_t *d)
{
	block_scalar<1>(src, sls, X, Y, d);
}

void warp_block_c2_scalar(const uint8_t *src, ptrdiff_t sls, const int32_t *X, const int32_t *Y, uint8_t *d)
{
	block_scalar<2>(src, sls, X, Y, d);
}

#if defined(__SSE2__)

namespace {

// Four pixels' fractions as 16-bit lanes 0-3 (also copied to 4-7).
inline __m128i fractions4(const int32_t *v)
{
	__m128i f = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(v)), _mm_set1_epi32(kOne - 1));
	return _mm_packs_epi32(f, f);
}

// (1024 - f, f) per pixel as 32-bit lanes of two 16-bit weights.
inline __m128i weight_pairs(__m128i f)
{
	return _mm_unpacklo_epi16(_mm_sub_epi16(_mm_set1_epi16(kOne), f), f);
}

} // namespace

void warp_block_c1(const uint8_t *src, ptrdiff_t sls, const int32_t *X, const int32_t *Y, uint8_t *d)
{
	const __m128i zero = _mm_setzero_si128();
	__m128i top = zero, bottom = zero;
	// lanes i: the pairs (P00, P10) and (P01, P11) of pixel i
#define WARP_GATHER(i)                                                                          \
	do {                                                                                    \
		const uint8_t *p = sample(src, sls, X[i], Y[i], 1);                              \
		top = _mm_insert_epi16(top, load_pair(p), i);                                   \
		bottom = _mm_insert_epi16(bottom, load_pair(p + sls), i);                       \
	} while (0)
	WARP_GATHER(0);
	WARP_GATHER(1);
	WARP_GATHER(2);
	WARP_GATHER(3);
	WARP_GATHER(4);
	WARP_GATHER(5);
	WARP_GATHER(6);
	WARP_GATHER(7);
#undef WARP_GATHER
	__m128i wx0 = weight_pairs(fractions4(X)), wx1 = weight_pairs(fractions4(X + 4));
	__m128i wy0 = weight_pairs(fractions4(Y)), wy1 = weight_pairs(fractions4(Y + 4));
	__m128i tv = _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(top, zero), wx0), 5),
				     _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(top, zero), wx1), 5));
	__m128i bv = _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(bottom, zero), wx0), 5),
				     _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(bottom, zero), wx1), 5));
	__m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(tv, bv), wy0), 15);
	__m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(tv, bv), wy1), 15);
	__m128i v = _mm_packs_epi32(lo, hi);
	_mm_storel_epi64(reinterpret_cast<__m128i *>(d), _mm_packus_epi16(v, v));
}

void warp_block_c2(const uint8_t *src, ptrdiff_t sls, const int32_t *X, const int32_t *Y, uint8_t *d)
{
	const __m128i zero = _mm_setzero_si128();
	for (int h = 0; h < kWarpBlock; h += 4) {
		const int32_t *x = X + h, *y = Y + h;
		const uint8_t *p0 = sample(src, sls, x[0], y[0], 2), *p1 = sample(src, sls, x[1], y[1], 2);
		const uint8_t *p2 = sample(src, sls, x[2], y[2], 2), *p3 = sample(src, sls, x[3], y[3], 2);
		// per pixel u0 v0 u1 v1, reordered to 16-bit lanes u0 u1 v0 v1
		auto rows = [&](ptrdiff_t off, __m128i *lo, __m128i *hi) {
			__m128i v = _mm_set_epi32(static_cast<int32_t>(load_quad(p3 + off)),
						  static_cast<int32_t>(load_quad(p2 + off)),
						  static_cast<int32_t>(load_quad(p1 + off)),
						  static_cast<int32_t>(load_quad(p0 + off)));
			*lo = _mm_unpacklo_epi8(v, zero);
			*hi = _mm_unpackhi_epi8(v, zero);
			*lo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(*lo, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
			*hi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(*hi, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
		};
		__m128i tl, th, bl, bh;
		rows(0, &tl, &th);
		rows(sls, &bl, &bh);
		// each pixel's weight pair for both of its channels
		__m128i wx = weight_pairs(fractions4(x)), wy = weight_pairs(fractions4(y));
		__m128i wx01 = _mm_unpacklo_epi32(wx, wx), wx23 = _mm_unpackhi_epi32(wx, wx);
		__m128i wy01 = _mm_unpacklo_epi32(wy, wy), wy23 = _mm_unpackhi_epi32(wy, wy);
		__m128i t = _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(tl, wx01), 5),
					    _mm_srai_epi32(_mm_madd_epi16(th, wx23), 5));
		__m128i b = _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(bl, wx01), 5),
					    _mm_srai_epi32(_mm_madd_epi16(bh, wx23), 5));
		// t and b: U, V of pixels 0 .. 3 in order
		__m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(t, b), wy01), 15);
		__m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(t, b), wy23), 15);
		__m128i v = _mm_packs_epi32(lo, hi);
		_mm_storel_epi64(reinterpret_cast<__m128i *>(d + 2 * h), _mm_packus_epi16(v, v));
	}
}

#elif defined(__ARM_NEON)

namespace {

// Lanes of fractions of eight pixels, and 1024 minus them.
inline int16x8_t fractions8(const int32_t *v)
{
	int32x4_t m = vdupq_n_s32(kOne - 1);
	return vcombine_s16(vmovn_s32(vandq_s32(vld1q_s32(v), m)), vmovn_s32(vandq_s32(vld1q_s32(v + 4), m)));
}

// Four pixels' fractions, each repeated for the two bytes of its pair.
inline int16x8_t fractions4x2(const int32_t *v)
{
	int16x4_t f = vmovn_s32(vandq_s32(vld1q_s32(v), vdupq_n_s32(kOne - 1)));
	int16x8_t w = vreinterpretq_s16_s32(vmovl_s16(f));
	return vtrn1q_s16(w, w);
}

// (l a0 + r a1) >> S per lane, narrowed.
template <int S>
inline int16x8_t blend(int16x8_t l, int16x8_t r, int16x8_t a0, int16x8_t a1)
{
	int32x4_t lo = vmlal_s16(vmull_s16(vget_low_s16(l), vget_low_s16(a0)), vget_low_s16(r), vget_low_s16(a1));
	int32x4_t hi = vmlal_s16(vmull_s16(vget_high_s16(l), vget_high_s16(a0)), vget_high_s16(r), vget_high_s16(a1));
	return vcombine_s16(vshrn_n_s32(lo, S), vshrn_n_s32(hi, S));
}

// (b0 top + b1 bottom) >> 15 as bytes.
inline uint8x8_t finish(int16x8_t t, int16x8_t b, int16x8_t fy)
{
	const int16x8_t one = vdupq_n_s16(kOne);
	return vmovn_u16(vreinterpretq_u16_s16(blend<15>(t, b, vsubq_s16(one, fy), fy)));
}

} // namespace

void warp_block_c1(const uint8_t *src, ptrdiff_t sls, const int32_t *X, const int32_t *Y, uint8_t *d)
{
	uint16x8_t top = vdupq_n_u16(0), bottom = vdupq_n_u16(0);
#define WARP_GATHER(i)                                                                          \
	do {                                                                                    \
		const uint8_t *p = sample(src, sls, X[i], Y[i], 1);                              \
		top = vsetq_lane_u16(load_pair(p), top, i);                                     \
		bottom = vsetq_lane_u16(load_pair(p + sls), bottom, i);                         \
	} while (0)
	WARP_GATHER(0);
	WARP_GATHER(1);
	WARP_GATHER(2);
	WARP_GATHER(3);
	WARP_GATHER(4);
	WARP_GATHER(5);
	WARP_GATHER(6);
	WARP_GATHER(7);
#undef WARP_GATHER
	const int16x8_t one = vdupq_n_s16(kOne), mask = vdupq_n_s16(0xff);
	int16x8_t fx = fractions8(X), fy = fractions8(Y), ax = vsubq_s16(one, fx);
	// little-endian lanes: the low byte is the left sample, the high one the right
	int16x8_t tl = vandq_s16(vreinterpretq_s16_u16(top), mask), tr = vreinterpretq_s16_u16(vshrq_n_u16(top, 8));
	int16x8_t bl = vandq_s16(vreinterpretq_s16_u16(bottom), mask),
		  br = vreinterpretq_s16_u16(vshrq_n_u16(bottom, 8));
	vst1_u8(d, finish(blend<5>(tl, tr, ax, fx), blend<5>(bl, br, ax, fx), fy));
}

void warp_block_c2(const uint8_t *src, ptrdiff_t sls, const int32_t *X, const int32_t *Y, uint8_t *d)
{
	const int16x8_t one = vdupq_n_s16(kOne);
	for (int h = 0; h < kWarpBlock; h += 4) {
		const int32_t *x = X + h, *y = Y + h;
		const uint8_t *p[4];
		for (int i = 0; i < 4; i++)
			p[i] = sample(src, sls, x[i], y[i], 2);
		// the (u0, v0) lanes of the four pixels and their (u1, v1), of one row
		auto row = [&](ptrdiff_t off, int16x8_t *left, int16x8_t *right) {
			uint32x4_t q = vdupq_n_u32(0);
			q = vsetq_lane_u32(load_quad(p[0] + off), q, 0);
			q = vsetq_lane_u32(load_quad(p[1] + off), q, 1);
			q = vsetq_lane_u32(load_quad(p[2] + off), q, 2);
			q = vsetq_lane_u32(load_quad(p[3] + off), q, 3);
			uint16x8_t lo = vmovl_u8(vget_low_u8(vreinterpretq_u8_u32(q)));
			uint16x8_t hi = vmovl_u8(vget_high_u8(vreinterpretq_u8_u32(q)));
			uint32x4x2_t z = vuzpq_u32(vreinterpretq_u32_u16(lo), vreinterpretq_u32_u16(hi));
			*left = vreinterpretq_s16_u32(z.val[0]);
			*right = vreinterpretq_s16_u32(z.val[1]);
		};
		int16x8_t tl, tr, bl, br;
		row(0, &tl, &tr);
		row(sls, &bl, &br);
		int16x8_t fx = fractions4x2(x), fy = fractions4x2(y), ax = vsubq_s16(one, fx);
		vst1_u8(d + 2 * h, finish(blend<5>(tl, tr, ax, fx), blend<5>(bl, br, ax, fx), fy));
	}
}

#else

void warp_block_c1(const uint8_t *src, ptrdiff_t sls, const int32_t *X, const int32_t *Y, uint8_t *d)
{
	block_scalar<1>(src, sls, X, Y, d);
}

void warp_block_c2(const uint8_t *src, ptrdiff_t sls, const int32_t *X, const int32_t *Y, uint8_t *d)
{
	block_scalar<2>(src, sls, X, Y, d);
}

#endif

} // namespace nnrun_image
