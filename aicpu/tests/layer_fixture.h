// Lays out a whole custom-layer block the way the runtime hands it over:
// counts, buffer and shape descriptors, the custom header with its word
// list and two skipped byte runs, then the layer's parameters.
#ifndef AICPU_LAYER_FIXTURE_H
#define AICPU_LAYER_FIXTURE_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "custnn.h"

namespace fixture {

inline custnn_fmt fmt(int frac, int integer, int sign)
{
	return custnn_fmt{(int8_t)frac, (int8_t)integer, (int8_t)sign, 0};
}
inline const custnn_fmt s8 = fmt(0, 7, 1), u8 = fmt(0, 8, 0), s16 = fmt(0, 15, 1),
			u16 = fmt(0, 16, 0);

// A tensor with optional padding after each row, channel and batch.
struct tensor {
	custnn_fmt f;
	uint32_t w, h, c, b;
	uint32_t line, channel, batch; // bytes
	std::vector<uint8_t> bytes;

	tensor(custnn_fmt f_, uint32_t w_, uint32_t h_, uint32_t c_, uint32_t b_,
	       uint32_t pad_line = 0, uint32_t pad_channel = 0, uint32_t pad_batch = 0)
	    : f(f_), w(w_), h(h_), c(c_), b(b_)
	{
		line = w * esize() + pad_line;
		channel = h * line + pad_channel;
		batch = c * channel + pad_batch;
		bytes.assign((size_t)b * batch + 16, 0xEE); // padding shows stray writes
	}
	uint32_t esize() const { return f.frac_bits + f.int_bits + f.sign_bits == 16 ? 2 : 1; }
	bool is_signed() const { return f.sign_bits != 0; }
	size_t ofs(uint32_t x, uint32_t y, uint32_t ch, uint32_t n) const
	{
		return (size_t)n * batch + (size_t)ch * channel + (size_t)y * line + (size_t)x * esize();
	}
	int32_t get(uint32_t x, uint32_t y = 0, uint32_t ch = 0, uint32_t n = 0) const
	{
		size_t o = ofs(x, y, ch, n);
		if (esize() == 2) {
			uint16_t u;
			memcpy(&u, &bytes[o], 2);
			return is_signed() ? (int16_t)u : u;
		}
		return is_signed() ? (int8_t)bytes[o] : bytes[o];
	}
	void set(int32_t v, uint32_t x, uint32_t y = 0, uint32_t ch = 0, uint32_t n = 0)
	{
		size_t o = ofs(x, y, ch, n);
		if (esize() == 2) {
			uint16_t u = (uint16_t)v;
			memcpy(&bytes[o], &u, 2);
		} else {
			bytes[o] = (uint8_t)v;
		}
	}
	template <typename F> void for_each(F fn) const
	{
		for (uint32_t n = 0; n < b; n++)
			for (uint32_t ch = 0; ch < c; ch++)
				for (uint32_t y = 0; y < h; y++)
					for (uint32_t x = 0; x < w; x++)
						fn(x, y, ch, n);
	}
	// Fills every element with a value from the element's coordinates.
	template <typename F> void fill(F fn)
	{
		for_each([&](uint32_t x, uint32_t y, uint32_t ch, uint32_t n) {
			set(fn(x, y, ch, n), x, y, ch, n);
		});
	}
	custnn_buf_desc desc() const
	{
		custnn_buf_desc d = {};
		d.addr = (uint64_t)(uintptr_t)bytes.data();
		d.size = (uint32_t)((size_t)b * batch);
		d.fmt = f;
		return d;
	}
	custnn_shape_desc shape() const
	{
		custnn_shape_desc s = {};
		s.width = w;
		s.height = h;
		s.channels = c;
		s.batch = b;
		s.line_ofs = line;
		s.channel_ofs = channel;
		s.batch_ofs = batch;
		return s;
	}
};

// Where the layer's own parameters go: after the header's D (rel = 0) or
// A bytes further on (rel != 0); pooling keeps its parameters at P and
// writes its summary A bytes on.
enum class placement { at_p, at_p_plus_a, pooling };

struct block {
	std::vector<uint64_t> store; // 8-byte aligned, like the runtime's
	std::vector<uint8_t> tmp;
	size_t h = 0, p = 0;
	int32_t a = 0;
	placement where;

	block(uint32_t type, const std::vector<const tensor *> &in, const std::vector<const tensor *> &out,
	      const void *parm, size_t parm_len, placement where_ = placement::at_p_plus_a,
	      uint32_t extras = 0, size_t tmp_bytes = 1 << 16)
	    : tmp(tmp_bytes, 0), where(where_)
	{
		const uint32_t ni = (uint32_t)in.size(), no = (uint32_t)out.size();
		const uint32_t words = 3, l1 = 13, l2 = 9; // runs of 8 bytes each after rounding
		h = 32 + (ni + no + extras) * sizeof(custnn_buf_desc) + (ni + no) * sizeof(custnn_shape_desc);
		p = h + 8 + 4 * words + 8 + (l1 & ~7u) + 4 + (l2 & ~7u) + 4;
		a = where == placement::at_p_plus_a ? 24 : where == placement::pooling ? 128 : 0;
		// rel = (P - H) + A - D: zero only when D says so.
		int32_t d = where == placement::at_p ? (int32_t)(p - h) + a : 0;
		store.assign((p + a + parm_len + 2048) / 8 + 1, 0);
		uint8_t *base = bytes();

		custnn_layer_parm head = {};
		head.in_num = ni;
		head.out_num = no;
		head.ext_num = extras;
		head.tmp_buf = tmp.data();
		memcpy(base, &head, sizeof(head));
		custnn_buf_desc *bufs = reinterpret_cast<custnn_buf_desc *>(base + 32);
		for (uint32_t i = 0; i < ni; i++)
			bufs[i] = in[i]->desc();
		for (uint32_t i = 0; i < no; i++)
			bufs[ni + i] = out[i]->desc();
		custnn_shape_desc *shapes = reinterpret_cast<custnn_shape_desc *>(bufs + ni + no + extras);
		for (uint32_t i = 0; i < ni; i++)
			shapes[i] = in[i]->shape();
		for (uint32_t i = 0; i < no; i++)
			shapes[ni + i] = out[i]->shape();

		uint8_t *c = base + h;
		put(c, type);
		put(c + 4, words);
		for (uint32_t i = 0; i < words; i++)
			put(c + 8 + 4 * i, 0xDEAD0000u + i);
		c += 8 + 4 * words;
		put(c, (uint32_t)a);
		put(c + 4, l1);
		memset(c + 8, 0xA1, l1 & ~7u);
		c += 8 + (l1 & ~7u);
		put(c, l2);
		memset(c + 4, 0xA2, l2 & ~7u);
		c += 4 + (l2 & ~7u);
		put(c, (uint32_t)d);
		if (parm_len)
			memcpy(params(), parm, parm_len);
	}
	static void put(uint8_t *at, uint32_t v) { memcpy(at, &v, 4); }
	uint8_t *bytes() { return reinterpret_cast<uint8_t *>(store.data()); }
	uint8_t *pos() { return bytes() + p; }
	uint8_t *pos_a() { return bytes() + p + a; }
	uint8_t *params() { return where == placement::at_p_plus_a ? pos_a() : pos(); }
};

} // namespace fixture

#endif
