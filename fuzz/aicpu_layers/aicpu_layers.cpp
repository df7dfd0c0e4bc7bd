// Pooling, concat, slice and eltwise on fuzzed shapes, formats and layer
// parameters. The tensors are laid out consistently, as the runtime lays
// them out; what varies is what a model file decides: sizes down to zero,
// formats, axes, modes, kernels, strides, pads, coefficients and shifts.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "custnn.h"

namespace {

// Turns each input into one call of a custnn CPU layer. The first byte picks the layer, and the
// chosen function draws formats, sizes, parameters and tensor contents from the same reader in a
// fixed order, so an input always replays the same call. Once the bytes run out the reader
// supplies zeros, so a short input still makes a complete call. Each tensor owns the storage its
// descriptor points to and must outlive the call.
struct reader {
	const uint8_t *p;
	size_t n;
	uint8_t byte() { return n ? (n--, *p++) : 0; }
	int32_t word()
	{
		uint32_t v = 0;
		for (int i = 0; i < 4; i++)
			v = v << 8 | byte();
		return (int32_t)v;
	}
};

struct tensor {
	custnn_buf_desc d{};
	custnn_shape_desc s{};
	std::vector<uint8_t> bytes;

	tensor(custnn_fmt f, uint32_t w, uint32_t h, uint32_t c, uint32_t b, reader &r)
	{
		// Two bytes only when the widths add up to exactly 16, as {-2, 17, 1} does; any other sum,
		// even from arbitrary format bytes, is laid out as one byte.
		uint32_t es = f.frac_bits + f.int_bits + f.sign_bits == 16 ? 2 : 1;
		s.width = w, s.height = h, s.channels = c, s.batch = b;
		s.line_ofs = w * es + (r.byte() & 3) * es;
		// Row padding is whole elements, but this padding is 0 to 3 bytes: 4 rows of 16 bytes plus
		// 1 give 65, so a second channel of 16-bit elements starts at an odd offset.
		s.channel_ofs = h * s.line_ofs + (r.byte() & 3);
		s.batch_ofs = c * s.channel_ofs + (r.byte() & 3);
		// The extra byte keeps the vector non-empty, and its address real, when a dimension is
		// zero.
		bytes.resize((size_t)b * s.batch_ofs + 1);
		for (auto &x : bytes)
			x = r.byte();
		d.addr = (uint64_t)(uintptr_t)bytes.data();
		d.size = (uint32_t)bytes.size();
		d.fmt = f;
	}
};

custnn_fmt fmt(reader &r)
{
	// Mostly the formats models use, now and then any bytes at all.
	static const custnn_fmt common[] = {{0, 7, 1, 0}, {3, 4, 1, 0}, {0, 8, 0, 0},
					    {8, 7, 1, 0}, {0, 16, 0, 0}, {-2, 17, 1, 0}};
	uint8_t k = r.byte();
	// 240 of 256 values choose from the table, so 7 gives entry 1; the other 16 take three raw
	// bytes as the widths.
	if (k < 240)
		return common[k % 6];
	return {(int8_t)r.byte(), (int8_t)r.byte(), (int8_t)r.byte(), 0};
}

uint32_t dim(reader &r)
{
	return r.byte() % 9;
}

void pool(reader &r)
{
	custnn_fmt in_f = fmt(r), out_f = fmt(r);
	uint32_t w = dim(r), h = dim(r), c = dim(r) % 4, b = dim(r) % 3;
	tensor in(in_f, w, h, c, b, r);
	custnn_pool_parm parm = {(int8_t)r.byte(), r.word(), r.word(), r.word()};
	// Only the low byte of the stride counts here, and a zero there skips the division below.
	uint32_t s = (uint32_t)parm.stride & 0xFF;
	// This is the size divided by the stride, rounded up: w = 8 and s = 3 give 7 / 3 + 1 = 3. The
	// output tensor is never smaller than the input, and a zero side becomes 1.
	uint32_t ow = s ? (w ? (w - 1) / s + 1 : 1) : 1, oh = s ? (h ? (h - 1) / s + 1 : 1) : 1;
	tensor out(out_f, ow > w ? ow : w, oh > h ? oh : h, c, b, r);
	// The working copy: the input's layout at the output's element size.
	std::vector<uint8_t> tmp(in.bytes.size() * 2 + 16);
	uint8_t summary[128];
	custnn_cpu_pool_process(1, &parm, summary, tmp.data(), &in.d, &in.s, &out.d, &out.s, 1, 1);
}

void concat_or_slice(reader &r, bool concat)
{
	// The remainder keeps its sign, so the axis runs from -5 to 5 and includes values that name no
	// dimension.
	int32_t axis = (int8_t)r.byte() % 6;
	custnn_fmt f0 = fmt(r), f1 = fmt(r), fo = fmt(r);
	uint32_t w = dim(r), h = dim(r), c = dim(r) % 4, b = dim(r) % 3, e0 = dim(r), e1 = dim(r);
	auto shape = [&](uint32_t extent, uint32_t d[4]) {
		d[0] = w, d[1] = h, d[2] = c, d[3] = b;
		// Axes count from the batch inwards while d starts at the width: axis 1 sets d[2], the
		// channels. An axis outside 0 to 3 leaves all three shapes equal.
		if (axis >= 0 && axis <= 3)
			d[3 - axis] = extent;
	};
	uint32_t d0[4], d1[4], dj[4];
	shape(e0, d0);
	shape(e1, d1);
	// The joined side is the sum, so extents 3 and 5 give 8.
	shape(e0 + e1, dj);
	tensor a(f0, d0[0], d0[1], d0[2], d0[3], r), bb(f1, d1[0], d1[1], d1[2], d1[3], r);
	tensor j(fo, dj[0], dj[1], dj[2], dj[3], r);
	custnn_buf_desc parts[2] = {a.d, bb.d};
	custnn_shape_desc shapes[2] = {a.s, bb.s};
	if (concat) {
		// A second output copies the first in another layout and format.
		tensor j2(f1, dj[0], dj[1], dj[2], dj[3], r);
		custnn_buf_desc outs[2] = {j.d, j2.d};
		custnn_shape_desc out_shapes[2] = {j.s, j2.s};
		custnn_cpu_concat_process(0, &axis, nullptr, nullptr, parts, shapes, outs, out_shapes, 2, 2);
	} else {
		// Slice runs the same layout backwards: j is the input and the two parts are the outputs.
		custnn_cpu_slice_process(0, &axis, nullptr, nullptr, &j.d, &j.s, parts, shapes, 1, 2);
	}
}

void eltwise(reader &r)
{
	custnn_fmt f0 = fmt(r), f1 = fmt(r), fo = fmt(r);
	uint32_t w = dim(r), h = dim(r), c = dim(r) % 4, b = dim(r) % 3;
	tensor a(f0, w, h, c, b, r), bb(f1, w, h, c, b, r), o(fo, w, h, c, b, r);
	custnn_elt_parm parm;
	memset(&parm, 0, sizeof(parm));
	parm.op = (int8_t)r.byte();
	parm.coef[0] = r.word();
	parm.coef[1] = r.word();
	parm.shift[0] = (int8_t)r.byte();
	parm.shift[1] = (int8_t)r.byte();
	parm.out_shift = r.byte();
	custnn_buf_desc in[2] = {a.d, bb.d};
	custnn_shape_desc shapes[2] = {a.s, bb.s};
	// Two scratch areas share this buffer: the first is as large as input a, the second has two
	// bytes per column plus 16.
	std::vector<uint8_t> tmp(a.bytes.size() + 2 * (size_t)w + 16);
	custnn_cpu_elt_process(&parm, in, shapes, &o.d, &o.s, tmp.data(), tmp.data() + a.d.size);
}

void scaleshift(reader &r)
{
	uint32_t type = r.byte() % 5, n = r.byte();
	int32_t scale = r.word(), shift = r.word();
	std::vector<uint8_t> src(n + 1), dst(n + 1);
	for (auto &x : src)
		x = r.byte();
	custnn_cpu_scaleshift_process(src.data(), dst.data(), n, type, scale, shift);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	reader r{data, size};
	switch (r.byte() % 5) {
	case 0:
		pool(r);
		break;
	case 1:
		concat_or_slice(r, true);
		break;
	case 2:
		concat_or_slice(r, false);
		break;
	case 3:
		eltwise(r);
		break;
	default:
		scaleshift(r);
		break;
	}
	return 0;
}
