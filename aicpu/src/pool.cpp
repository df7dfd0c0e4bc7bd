// Pooling of fixed-point planes: windowed and global maximum and average.
//
// The input is first converted into the output's format in the runtime's
// temporary buffer, so every mode works on one element type, the output's.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <limits>

#include "ai_runtime.h"
#include "custnn.h"
#include "layer_priv.h"
#include "pool_rows.h"

namespace {

// One size, stride and pad serve both axes. Each is cut to a byte before it gets here, so it lies
// in 0 to 255, and a zero size or stride is refused before a windowed mode starts.
struct window_set {
	uint32_t size, stride, pad;
};

// Windows along one axis of length len: n of them, the last one reaching
// the axis' end.
struct axis_windows {
	uint32_t n, last_start;

	// Lengths 7 and 8 with stride 2 both give n = 4 and last_start = 6. Both arguments must be
	// nonzero: len - 1 would wrap, and a zero stride would divide by zero.
	axis_windows(uint32_t len, uint32_t stride)
	    : n((len - 1) / stride + 1), last_start((len - 1) / stride * stride) {}
};

// One channel of one batch, addressed as bytes. The steps are byte distances, so rows may be
// longer than their elements.
template <typename T> struct pool_plane {
	const uint8_t *src;
	custnn_steps in; // working copy
	uint32_t width, height;
	uint8_t *dst;
	custnn_steps out;

	const uint8_t *row(uint32_t x, uint32_t y) const
	{
		return src + (size_t)y * in.line + (size_t)x * sizeof(T);
	}
	// Saturates while still in 64 bits, so a value beyond T's range ends at the nearer limit
	// instead of wrapping.
	void put(uint32_t col, uint32_t row, int64_t v) const
	{
		v = v < std::numeric_limits<T>::min() ? std::numeric_limits<T>::min() : v;
		v = v > std::numeric_limits<T>::max() ? std::numeric_limits<T>::max() : v;
		T t = (T)v;
		memcpy(dst + (size_t)row * out.line + (size_t)col * sizeof(T), &t, sizeof(T));
	}
	// All four bounds are inclusive, hence the + 1 in the run length. Starting from T's minimum
	// keeps the result right when the whole window is negative.
	T max_of(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) const
	{
		T m = std::numeric_limits<T>::min();
		for (uint32_t y = y0; y <= y1; y++)
			m = pool_rows::max<T>(row(x0, y), x1 - x0 + 1, m);
		return m;
	}
	// 64 bits: a 16-bit plane of more than 65,536 elements overflows 32.
	int64_t sum_of(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) const
	{
		int64_t s = 0;
		for (uint32_t y = y0; y <= y1; y++)
			s += pool_rows::sum<T>(row(x0, y), x1 - x0 + 1);
		return s;
	}

	// The pad plays no part here. The output's extent follows from the input and the stride alone,
	// so the destination must have room for rows.n by cols.n elements.
	void max_pool(window_set w) const
	{
		axis_windows cols(width, w.stride), rows(height, w.stride);
		for (uint32_t i = 0; i < rows.n; i++) {
			uint32_t r = i * w.stride;
			// The last window runs to the edge whatever the size: height 8, stride 4 and size 2
			// give rows 0..1 and then 4..7. Earlier windows are only cut at the edge.
			uint32_t r1 = i + 1 == rows.n ? height - 1 : std::min(r + w.size - 1, height - 1);
			for (uint32_t j = 0; j < cols.n; j++) {
				uint32_t c = j * w.stride;
				uint32_t c1 =
					j + 1 == cols.n ? width - 1 : std::min(c + w.size - 1, width - 1);
				put(j, i, max_of(c, c1, r, r1));
			}
		}
	}

	// Clips the window [start, start + span) to [0, len); false when it
	// covers nothing.
	static bool clip(int64_t start, int64_t span, uint32_t len, uint32_t *lo, uint32_t *hi)
	{
		// Works in signed 64 bits because the pad can make start negative. Start -1 with span 3
		// and len 5 gives 0..1; start -2 with span 2 ends at -1 and covers nothing.
		int64_t a = start < 0 ? 0 : start, b = start + span - 1;
		b = b > (int64_t)len - 1 ? (int64_t)len - 1 : b;
		if (a > b)
			return false;
		*lo = (uint32_t)a;
		*hi = (uint32_t)b;
		return true;
	}

	void average_pool(window_set w) const
	{
		axis_windows cols(width, w.stride), rows(height, w.stride);
		// The last column and row windows reach the image's end, and
		// count the pad before them in their divisors.
		int64_t last_w = (int64_t)width + w.pad - cols.last_start;
		int64_t last_h = (int64_t)height + w.pad - rows.last_start;
		for (uint32_t i = 0; i < rows.n; i++) {
			int64_t r = (int64_t)i * w.stride - w.pad;
			int64_t span_h = i + 1 == rows.n ? last_h : w.size;
			for (uint32_t j = 0; j < cols.n; j++) {
				int64_t c = (int64_t)j * w.stride - w.pad;
				int64_t span_w = j + 1 == cols.n ? last_w : w.size;
				uint32_t x0, x1, y0, y1;
				if (!clip(c, span_w, width, &x0, &x1) || !clip(r, span_h, height, &y0, &y1)) {
					// A pad no smaller than the size puts the first window wholly outside the
					// image. Zero is stored so that no output element is left unset.
					put(j, i, 0);
					continue;
				}
				// The divisor is the span before clipping, so padded positions count as zeros: a 3
				// by 3 corner window with pad 1 sums four elements and divides by 9.
				int64_t div = span_w * span_h;
				// Half the divisor goes in before the division truncates: a sum of 14 over 4
				// becomes 16 / 4 = 4, not 3.
				put(j, i, (sum_of(x0, x1, y0, y1) + div / 2) / div);
			}
		}
	}

	void global_max() const { put(0, 0, max_of(0, width - 1, 0, height - 1)); }

	void global_average() const
	{
		int64_t n = (int64_t)width * height;
		put(0, 0, (sum_of(0, width - 1, 0, height - 1) + n / 2) / n);
	}

	void run(int32_t mode, window_set w) const
	{
		switch (mode) {
		case CUSTNN_POOL_MAX:
			max_pool(w);
			break;
		case CUSTNN_POOL_AVE:
			average_pool(w);
			break;
		case CUSTNN_POOL_GLOBAL_MAX:
			global_max();
			break;
		default:
			// The caller has already refused modes outside the known range, so only what is left
			// of that range arrives here.
			global_average();
			break;
		}
	}
};

template <typename T>
void pool_tensor(int32_t mode, window_set w, const uint8_t *work, custnn_steps ws,
		 const custnn_shape_desc &in, uint8_t *out, custnn_steps os)
{
	// Batch and channel counts come from the input shape; if either is zero, nothing is written.
	for (uint32_t b = 0; b < in.batch; b++)
		for (uint32_t c = 0; c < in.channels; c++) {
			pool_plane<T> p = {work + (uint64_t)b * ws.batch + (uint64_t)c * ws.channel, ws,
					   in.width, in.height,
					   out + (uint64_t)b * os.batch + (uint64_t)c * os.channel, os};
			p.run(mode, w);
		}
}

// Higher bits are dropped: 0x0103 becomes 3, and -1 becomes 255.
uint32_t low_byte(int32_t v)
{
	return (uint32_t)v & 0xFF;
}

// Fills 27 words, 108 bytes, at a place the caller must provide. Position alone gives a word its
// meaning, so the order must stay.
void write_summary(void *at, uint32_t type, const custnn_shape_desc &in, custnn_steps ws,
		   custnn_steps os, int32_t mode, window_set w)
{
	const uint32_t rec[27] = {
		type, type, in.width, in.height, in.channels, in.batch,
		ws.line, ws.channel, ws.batch, os.line, os.channel, os.batch,
		(uint32_t)mode, w.size, w.size, w.stride, w.stride, w.pad, w.pad, w.pad, w.pad,
		0, 1, 0, 0, 1, 0,
	};
	memcpy(at, rec, sizeof(rec));
}

// The factor is fixed at two, which fits one- and two-byte elements: a 64-byte line becomes 128
// bytes going from 8 to 16 bits, and 32 the other way. Padding scales along with the data.
uint32_t scaled_step(uint32_t step, uint32_t in_size, uint32_t out_size)
{
	if (in_size < out_size)
		return step * 2;
	if (in_size > out_size)
		return step / 2;
	return step;
}

} // namespace

// The conversion and the summary come before the checks, so tmp and parm_a may have changed even
// when -1 is returned. tmp must hold the input at the scaled steps.
int custnn_cpu_pool_process(int32_t, void *parm, void *parm_a, void *tmp, const custnn_buf_desc *in,
			    const custnn_shape_desc *in_shape, const custnn_buf_desc *out,
			    const custnn_shape_desc *out_shape, uint32_t, uint32_t)
{
	custnn_pool_parm prm;
	memcpy(&prm, parm, sizeof(prm));
	const custnn_shape_desc &is = in_shape[0];
	uint32_t ise = custnn_elem_size(in[0].fmt), ose = custnn_elem_size(out[0].fmt);
	custnn_steps ws = {scaled_step(is.line_ofs, ise, ose), scaled_step(is.channel_ofs, ise, ose),
			   scaled_step(is.batch_ofs, ise, ose)};
	custnn_steps os = custnn_steps_of(out_shape[0]);
	window_set w = {low_byte(prm.kernel), low_byte(prm.stride), low_byte(prm.pad)};
	uint8_t *work = static_cast<uint8_t *>(tmp);
	uint32_t type = (uint32_t)custnn_get_type(out[0].fmt);

	custnn_convert_tensor(custnn_addr(in[0]), custnn_steps_of(is), in[0].fmt, work, ws, out[0].fmt,
			      custnn_dims_of(is));
	write_summary(parm_a, type, is, ws, os, prm.mode, w);

	if (prm.mode < CUSTNN_POOL_MAX || prm.mode > CUSTNN_POOL_GLOBAL_AVE) {
		if (vendor_ai_debug_level)
			printf("[ai][lib_cpu][pool] ERR:%s() unsupported pooling mode %d\r\n",
			       "custnn_pool_mode", prm.mode);
		return -1;
	}
	// Nothing to pool over, or windows that would never advance.
	if (!is.width || !is.height)
		return -1;
	// The global modes never look at size or stride, so zeros there are accepted.
	bool windowed = prm.mode == CUSTNN_POOL_MAX || prm.mode == CUSTNN_POOL_AVE;
	if (windowed && (!w.size || !w.stride))
		return -1;

	uint8_t *dst = custnn_addr(out[0]);
	switch (type) {
	case CUSTNN_S8:
		pool_tensor<int8_t>(prm.mode, w, work, ws, is, dst, os);
		break;
	case CUSTNN_U8:
		pool_tensor<uint8_t>(prm.mode, w, work, ws, is, dst, os);
		break;
	case CUSTNN_S16:
		pool_tensor<int16_t>(prm.mode, w, work, ws, is, dst, os);
		break;
	// CUSTNN_U16 is the only value of custnn_get_type left for this branch.
	default:
		pool_tensor<uint16_t>(prm.mode, w, work, ws, is, dst, os);
		break;
	}
	return 0;
}
