// Bilinear and nearest-neighbour resize of one-, two- and four-byte
// planes, the NV12 and four-byte-pixel image functions over them, and the
// guarded entry points the tasks and outside callers use.
//
// Bilinear weights are 11-bit fixed point (2048 is 1.0). The horizontal
// pass keeps (a0 left + a1 right) >> 4 per destination pixel and channel in
// 16 bits; the vertical pass makes each byte from two such rows. One heap
// block per call holds the tap tables and the two intermediate rows; a
// destination row whose source rows match the previous one's reuses both
// intermediate rows, one source row further reuses one.
#include <math.h>
#include <stdlib.h>

#include "image.h"
#include "log.h"

using namespace nnrun_image;

namespace {

constexpr int kWeightOne = 2048;

// Round half away from zero in single precision, then truncate.
inline int16_t weight(float v)
{
	return static_cast<int16_t>(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

// Taps of one axis: for each destination index the first source index
// (times the bytes per pixel) and the weight pair. A one-pixel source has
// a single tap, which the passes read twice.
void axis_taps(int32_t src, int32_t dst, int32_t step, int32_t *ofs, int16_t *weights)
{
	double scale = static_cast<double>(src) / dst;
	for (int32_t d = 0; d < dst; d++) {
		float f = static_cast<float>(fma(d + 0.5, scale, -0.5));
		int32_t s = static_cast<int32_t>(floorf(f));
		f -= static_cast<float>(s);
		if (s < 0) {
			s = 0;
			f = 0.0f;
		}
		if (s >= src - 1) {
			s = src - 2;
			f = 1.0f;
		}
		if (src == 1) {
			s = 0;
			f = 0.0f;
		}
		ofs[d] = s * step;
		weights[2 * d] = weight((1.0f - f) * kWeightOne);
		weights[2 * d + 1] = weight(f * kWeightOne);
	}
}

// The work block: tap tables and two intermediate rows, each row on an
// `align`-byte boundary with that much slack reserved for it.
struct bl_work {
	void *block;
	int32_t *xofs, *yofs;
	int16_t *alpha, *beta;
	int16_t *rows[2];

	bool alloc(int32_t dw, int32_t dh, int32_t ch, size_t align)
	{
		size_t row = static_cast<size_t>(dw) * ch * sizeof(int16_t) + align;
		size_t tables = static_cast<size_t>(dw) * (sizeof(int32_t) + 2 * sizeof(int16_t)) +
				static_cast<size_t>(dh) * (sizeof(int32_t) + 2 * sizeof(int16_t));
		block = malloc(tables + 2 * row);
		if (!block)
			return false;
		uint8_t *p = static_cast<uint8_t *>(block);
		xofs = reinterpret_cast<int32_t *>(p);
		yofs = xofs + dw;
		alpha = reinterpret_cast<int16_t *>(yofs + dh);
		beta = alpha + 2 * static_cast<size_t>(dw);
		uint8_t *r = reinterpret_cast<uint8_t *>(beta + 2 * static_cast<size_t>(dh));
		for (int i = 0; i < 2; i++) {
			uintptr_t a = (reinterpret_cast<uintptr_t>(r) + align - 1) & ~(uintptr_t)(align - 1);
			rows[i] = reinterpret_cast<int16_t *>(a);
			r += row;
		}
		return true;
	}
};

// Horizontal pass of one source row into an intermediate row.
template <int CH>
void hrow(const uint8_t *s, const bl_work &w, int16_t *out, int32_t dw, bool single)
{
	if (single) {
		// one source pixel: both taps are that pixel
		for (int32_t i = 0; i < dw; i++)
			for (int c = 0; c < CH; c++)
				out[i * CH + c] = static_cast<int16_t>(
					(s[c] * w.alpha[2 * i] + s[c] * w.alpha[2 * i + 1]) >> 4);
		return;
	}
	if (CH == 1) {
		bl_hrow_c1(s, w.xofs, w.alpha, out, dw);
	} else if (CH == 2) {
		bl_hrow_c2(s, w.xofs, w.alpha, out, dw);
	} else {
		for (int32_t i = 0; i < dw; i++) {
			const uint8_t *p = s + w.xofs[i];
			int32_t a0 = w.alpha[2 * i], a1 = w.alpha[2 * i + 1];
			for (int c = 0; c < CH; c++)
				out[i * CH + c] = static_cast<int16_t>((p[c] * a0 + p[c + CH] * a1) >> 4);
		}
	}
}

// The same for two source rows.
template <int CH>
void hrow2(const uint8_t *s0, const uint8_t *s1, const bl_work &w, int16_t *out0, int16_t *out1, int32_t dw,
	   bool single)
{
	if (!single && CH == 1) {
		bl_hrow2_c1(s0, s1, w.xofs, w.alpha, out0, out1, dw);
	} else if (!single && CH == 2) {
		bl_hrow2_c2(s0, s1, w.xofs, w.alpha, out0, out1, dw);
	} else {
		hrow<CH>(s0, w, out0, dw, single);
		hrow<CH>(s1, w, out1, dw, single);
	}
}

template <int CH>
int resize_bilinear(const uint8_t *src, int32_t sw, int32_t sh, int32_t sls, uint8_t *dst, int32_t dw,
		    int32_t dh, int32_t dls)
{
	if (dw < 0 || dh < 0)
		return -1;
	if (dw == 0 || dh == 0)
		return 0;
	if (sw <= 0 || sh <= 0 || !src || !dst || dw > INT32_MAX / CH)
		return -1;
	bl_work w;
	if (!w.alloc(dw, dh, CH, CH == 4 ? 128 : 16))
		return -1;
	axis_taps(sw, dw, CH, w.xofs, w.alpha);
	axis_taps(sh, dh, 1, w.yofs, w.beta);

	bool single = sw == 1;
	int32_t n = dw * CH;
	int16_t *r0 = w.rows[0], *r1 = w.rows[1];
	int32_t prev = -2;
	for (int32_t dy = 0; dy < dh; dy++) {
		int32_t sy = w.yofs[dy];
		// the row below the first tap, or the tap itself for a one-row source
		int32_t below = sy + 1 < sh ? sy + 1 : sy;
		if (sy == prev + 1) {
			int16_t *t = r0;
			r0 = r1;
			r1 = t;
			hrow<CH>(src + row_offset(below, sls), w, r1, dw, single);
		} else if (sy != prev) {
			hrow2<CH>(src + row_offset(sy, sls), src + row_offset(below, sls), w, r0, r1, dw, single);
		}
		prev = sy;
		bl_vrow(r0, r1, dst + row_offset(dy, dls), n, w.beta[2 * dy], w.beta[2 * dy + 1]);
	}
	free(w.block);
	return 0;
}

template <int BPP>
inline void copy_pixel(uint8_t *d, const uint8_t *s)
{
	if (BPP == 1)
		*d = *s;
	else
		memcpy(d, s, BPP);
}

template <int BPP>
int resize_nn(const uint8_t *src, uint32_t sw, uint32_t sh, uint32_t sls, uint8_t *dst, uint32_t dw,
	      uint32_t dh, uint32_t dls, uint32_t *table)
{
	if (dw == 0 || dh == 0)
		return 0;
	if (sw == 0 || sh == 0 || !src || !dst || !table)
		return -1;
	// 64-bit products: the same quotients as 32-bit ones wherever those do
	// not wrap, and never an index beyond the source where they would.
	for (uint32_t dx = 0; dx < dw; dx++)
		table[dx] = static_cast<uint32_t>(static_cast<uint64_t>(dx) * sw / dw);
	const uint8_t *prev = nullptr;
	for (uint32_t dy = 0; dy < dh; dy++) {
		uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(dy) * sh / dh);
		const uint8_t *s = src + static_cast<size_t>(sy) * sls;
		uint8_t *d = dst + static_cast<size_t>(dy) * dls;
		if (s == prev) {
			memcpy(d, d - dls, static_cast<size_t>(dw) * BPP);
			continue;
		}
		for (uint32_t dx = 0; dx < dw; dx++)
			copy_pixel<BPP>(d + static_cast<size_t>(dx) * BPP, s + static_cast<size_t>(table[dx]) * BPP);
		prev = s;
	}
	return 0;
}

bool sized(const NNRUN_IMG *img)
{
	return img->width && img->height && img->width <= INT32_MAX && img->height <= INT32_MAX &&
	       img->line_offset <= INT32_MAX;
}

bool nv12_args(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	return src && dst && src->data && dst->data && sized(src) && sized(dst) &&
	       chroma_sampleable(src->width, src->height, dst->width, dst->height);
}

typedef int (*nn_kernel)(const uint8_t *, uint32_t, uint32_t, uint32_t, uint8_t *, uint32_t, uint32_t,
			 uint32_t, uint32_t *);

int nn_with_table(const NNRUN_IMG *src, const NNRUN_IMG *dst, nn_kernel luma, nn_kernel chroma)
{
	uint32_t *table = static_cast<uint32_t *>(calloc(dst->width, sizeof(uint32_t)));
	if (!table)
		return -1;
	int r = luma(src->data, src->width, src->height, src->line_offset, dst->data, dst->width,
		     dst->height, dst->line_offset, table);
	if (r == 0 && chroma)
		r = chroma(nv12_chroma(src), src->width / 2, src->height / 2, src->line_offset,
			   nv12_chroma(dst), dst->width / 2, dst->height / 2, dst->line_offset, table);
	free(table);
	return r;
}

// The common part of the four-byte-pixel functions: -1 for records they
// refuse, 0 when equal sizes were copied whole, 1 when a resize is due.
int rgba_copy_or_resize(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	if (!src || !dst || !src->data || !dst->data || !sized(src) || !sized(dst))
		return -1;
	if (!same_size(src, dst))
		return 1;
	copy_rows(dst->data, dst->line_offset, src->data, src->line_offset, static_cast<size_t>(dst->width) * 4,
		  dst->height);
	return 0;
}

// The records the wrappers pass on; false when a pointer is null.
bool wrap_sizes(const uint8_t *src, const NNRUN_IMG_SIZE *ssize, uint8_t *dst, const NNRUN_IMG_SIZE *dsize,
		NNRUN_IMG *s, NNRUN_IMG *d)
{
	if (!src || !ssize || !dst || !dsize)
		return false;
	*s = make_img(src, ssize);
	*d = make_img(dst, dsize);
	return true;
}

bool guarded_sizes(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	return dst->width >= 1 && dst->width <= NNRUN_RESIZE_MAX && dst->height >= 1 &&
	       dst->height <= NNRUN_RESIZE_MAX && src->width && src->height && src->data && dst->data;
}

} // namespace

int resize_bilinear_c1(const uint8_t *src, int32_t src_width, int32_t src_height, int32_t src_line_offset,
		       uint8_t *dst, int32_t dst_width, int32_t dst_height, int32_t dst_line_offset)
{
	return resize_bilinear<1>(src, src_width, src_height, src_line_offset, dst, dst_width, dst_height,
				  dst_line_offset);
}

int resize_bilinear_c2(const uint8_t *src, int32_t src_width, int32_t src_height, int32_t src_line_offset,
		       uint8_t *dst, int32_t dst_width, int32_t dst_height, int32_t dst_line_offset)
{
	return resize_bilinear<2>(src, src_width, src_height, src_line_offset, dst, dst_width, dst_height,
				  dst_line_offset);
}

int resize_bilinear_c4(const uint8_t *src, int32_t src_width, int32_t src_height, int32_t src_line_offset,
		       uint8_t *dst, int32_t dst_width, int32_t dst_height, int32_t dst_line_offset)
{
	return resize_bilinear<4>(src, src_width, src_height, src_line_offset, dst, dst_width, dst_height,
				  dst_line_offset);
}

int resize_nn_c1(const uint8_t *src, uint32_t src_width, uint32_t src_height, uint32_t src_line_offset,
		 uint8_t *dst, uint32_t dst_width, uint32_t dst_height, uint32_t dst_line_offset,
		 uint32_t *x_table)
{
	return resize_nn<1>(src, src_width, src_height, src_line_offset, dst, dst_width, dst_height,
			    dst_line_offset, x_table);
}

int resize_nn_c2(const uint8_t *src, uint32_t src_width, uint32_t src_height, uint32_t src_line_offset,
		 uint8_t *dst, uint32_t dst_width, uint32_t dst_height, uint32_t dst_line_offset,
		 uint32_t *x_table)
{
	return resize_nn<2>(src, src_width, src_height, src_line_offset, dst, dst_width, dst_height,
			    dst_line_offset, x_table);
}

int resize_nn_c4(const uint8_t *src, uint32_t src_width, uint32_t src_height, uint32_t src_line_offset,
		 uint8_t *dst, uint32_t dst_width, uint32_t dst_height, uint32_t dst_line_offset,
		 uint32_t *x_table)
{
	return resize_nn<4>(src, src_width, src_height, src_line_offset, dst, dst_width, dst_height,
			    dst_line_offset, x_table);
}

int img_resize_bl_yuv420sp(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	if (!nv12_args(src, dst)) {
		LOG_E("Invalid args.");
		return -1;
	}
	if (same_size(src, dst)) {
		copy_nv12(src, dst, dst->width, dst->height);
		return 0;
	}
	int32_t sls = static_cast<int32_t>(src->line_offset), dls = static_cast<int32_t>(dst->line_offset);
	int r = resize_bilinear_c1(src->data, static_cast<int32_t>(src->width),
				   static_cast<int32_t>(src->height), sls, dst->data,
				   static_cast<int32_t>(dst->width), static_cast<int32_t>(dst->height), dls);
	if (r)
		return r;
	return resize_bilinear_c2(nv12_chroma(src), static_cast<int32_t>(src->width / 2),
				  static_cast<int32_t>(src->height / 2), sls, nv12_chroma(dst),
				  static_cast<int32_t>(dst->width / 2), static_cast<int32_t>(dst->height / 2), dls);
}

int img_resize_nn_yuv420sp(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	if (!chroma_sampleable(src->width, src->height, dst->width, dst->height))
		return -1;
	if (same_size(src, dst)) {
		copy_nv12(src, dst, dst->width, dst->height);
		return 0;
	}
	return nn_with_table(src, dst, resize_nn_c1, resize_nn_c2);
}

int img_resize_bl_rgba(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	int r = rgba_copy_or_resize(src, dst);
	if (r < 0)
		LOG_E("Invalid args.");
	if (r <= 0)
		return r;
	return resize_bilinear_c4(src->data, static_cast<int32_t>(src->width),
				  static_cast<int32_t>(src->height), static_cast<int32_t>(src->line_offset),
				  dst->data, static_cast<int32_t>(dst->width), static_cast<int32_t>(dst->height),
				  static_cast<int32_t>(dst->line_offset));
}

int img_resize_nn_rgba_nnrun(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	int r = rgba_copy_or_resize(src, dst);
	if (r < 0)
		LOG_E("Invalid args.");
	if (r <= 0)
		return r;
	return nn_with_table(src, dst, resize_nn_c4, nullptr);
}

int img_resize_bl(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	if (!src || !dst || !guarded_sizes(src, dst)) {
		LOG_E("Invalid args.");
		return -1;
	}
	return img_resize_bl_yuv420sp(src, dst);
}

int img_resize_nn(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	if (!src || !dst) {
		LOG_E("Invalid args. ");
		return -1;
	}
	if (!guarded_sizes(src, dst) || !nv12_args(src, dst)) {
		LOG_E("Invalid args. ");
		LOG_E("dst_width:%d, dst_height:%d, src_width:%d, src_height:%d. ", dst->width, dst->height,
		      src->width, src->height);
		return -1;
	}
	return img_resize_nn_yuv420sp(src, dst);
}

int img_resize(const NNRUN_IMG *src, const NNRUN_IMG *dst, uint32_t mode)
{
	switch (mode) {
	case NNRUN_RESIZE_BILINEAR:
		return img_resize_bl(src, dst);
	case NNRUN_RESIZE_NEAREST:
		return img_resize_nn(src, dst);
	default:
		return -1;
	}
}

int nnrun_img_resize_bl(const uint8_t *src, const NNRUN_IMG_SIZE *src_size, uint8_t *dst,
			const NNRUN_IMG_SIZE *dst_size)
{
	NNRUN_IMG s, d;
	if (!wrap_sizes(src, src_size, dst, dst_size, &s, &d)) {
		LOG_E("Invalid args.");
		return -1;
	}
	return img_resize_bl(&s, &d);
}

int nnrun_img_resize_nn(const uint8_t *src, const NNRUN_IMG_SIZE *src_size, uint8_t *dst,
			const NNRUN_IMG_SIZE *dst_size)
{
	NNRUN_IMG s, d;
	if (!wrap_sizes(src, src_size, dst, dst_size, &s, &d)) {
		LOG_E("Invalid args.");
		return -1;
	}
	return img_resize_nn(&s, &d);
}
