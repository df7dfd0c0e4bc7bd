// Moving tensors between formats through the NN library's converter.
#include <string.h>

#include "ainn.h"
#include "layer_priv.h"

namespace {

bool same_format(custnn_fmt a, custnn_fmt b)
{
	return a.frac_bits == b.frac_bits && a.int_bits == b.int_bits && a.sign_bits == b.sign_bits;
}

} // namespace

void custnn_convert_run(const uint8_t *src, custnn_fmt src_fmt, uint8_t *dst, custnn_fmt dst_fmt,
			uint32_t n)
{
	static const int32_t one = 1;

	if (!n)
		return;
	// Between equal formats the conversion is a copy, and a call into the
	// library per short row would cost more than the row itself.
	if (same_format(src_fmt, dst_fmt))
		memmove(dst, src, (size_t)n * custnn_elem_size(src_fmt));
	else
		crvnn_convert_fmt_c(src, dst, n, src_fmt, dst_fmt, &one, &one);
}

void custnn_convert_tensor(const uint8_t *src, custnn_steps ss, custnn_fmt sf, uint8_t *dst,
			   custnn_steps ds, custnn_fmt df, custnn_dims d)
{
	const uint64_t se = custnn_elem_size(sf), de = custnn_elem_size(df);
	if (!d.width || !d.height || !d.channels || !d.batch)
		return;

	// One converter call per row is what makes a tensor copy slow; fold the
	// outer loops into the run while both sides stay contiguous.
	struct level {
		uint32_t n, s, d;
	} lv[3] = {{d.height, ss.line, ds.line}, {d.channels, ss.channel, ds.channel},
		   {d.batch, ss.batch, ds.batch}};
	uint64_t run = d.width;
	int folded = 0;
	while (folded < 3) {
		const level &l = lv[folded];
		bool contiguous = l.n == 1 || (l.s == run * se && l.d == run * de);
		if (!contiguous || run * l.n > UINT32_MAX)
			break;
		run *= l.n;
		lv[folded].n = 1;
		folded++;
	}

	for (uint32_t b = 0; b < lv[2].n; b++)
		for (uint32_t c = 0; c < lv[1].n; c++)
			for (uint32_t y = 0; y < lv[0].n; y++) {
				uint64_t so = (uint64_t)b * ss.batch + (uint64_t)c * ss.channel +
					      (uint64_t)y * ss.line;
				uint64_t dof = (uint64_t)b * ds.batch + (uint64_t)c * ds.channel +
					       (uint64_t)y * ds.line;
				custnn_convert_run(src + so, sf, dst + dof, df, (uint32_t)run);
			}
}
