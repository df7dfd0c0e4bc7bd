// Same-colour box blur: running column sums per row parity, then the sum
// of every second column sum across, divided exactly.
#include "stitch_blur.h"

#include <stdlib.h>
#include <string.h>

namespace stitch {

namespace {

// One output row from its column sums; D fixed so the taps unroll and the
// row vectorises. The 2D / 2 + 1 taps at even offsets are taken as sums of
// neighbouring pairs (pair[i] = cs[i] + cs[i + 2]) where that saves adds.
template <uint32_t D, bool Narrow>
void blur_row(const uint32_t *cs, uint32_t *pair, const uint16_t *src, uint16_t *dst, uint32_t width,
	      const reciprocal &div)
{
	for (uint32_t x = 0; x < D; x++) {
		dst[x] = src[x];
		dst[width - 1 - x] = src[width - 1 - x];
	}
	size_t n = width - 2 * D;
	uint16_t *out = dst + D;
	if (D >= 4) {
		for (size_t i = 0; i + 2 < width; i++)
			pair[i] = cs[i] + cs[i + 2];
		for (size_t i = 0; i < n; i++) {
			uint32_t s = cs[i + 2 * D];
			for (size_t k = 0; k < 2 * D; k += 4)
				s += pair[i + k];
			out[i] = Narrow ? div.narrow(s) : div.wide(s);
		}
		return;
	}
	for (size_t i = 0; i < n; i++) {
		uint32_t s = 0;
		for (size_t k = 0; k <= 2 * D; k += 2)
			s += cs[i + k];
		out[i] = Narrow ? div.narrow(s) : div.wide(s);
	}
}

using row_fn = void (*)(const uint32_t *, uint32_t *, const uint16_t *, uint16_t *, uint32_t, const reciprocal &);
constexpr row_fn kNarrowRow[kBlurLevelMax + 1] = {nullptr, blur_row<2, true>, blur_row<4, true>, blur_row<6, true>,
						  blur_row<8, true>};
constexpr row_fn kWideRow[kBlurLevelMax + 1] = {nullptr, blur_row<2, false>, blur_row<4, false>,
						blur_row<6, false>, blur_row<8, false>};

void prefetch_row(const uint16_t *row, size_t bytes)
{
	const char *p = reinterpret_cast<const char *>(row);
	for (size_t off = 0; off < bytes; off += 64)
		__builtin_prefetch(p + off);
}

// cs[x] += r[x] over a row; returns the row's largest sample.
uint16_t add_row(uint32_t *cs, const uint16_t *r, uint32_t width)
{
	uint16_t m = 0;
	for (uint32_t x = 0; x < width; x++) {
		uint16_t v = r[x];
		m = v > m ? v : m;
		cs[x] += v;
	}
	return m;
}

// cs[x] += add[x] - sub[x]; returns the largest sample of add.
uint16_t slide_row(uint32_t *cs, const uint16_t *add, const uint16_t *sub, uint32_t width)
{
	uint16_t m = 0;
	for (uint32_t x = 0; x < width; x++) {
		uint16_t v = add[x];
		m = v > m ? v : m;
		cs[x] += uint32_t(v) - sub[x];
	}
	return m;
}

} // namespace

bool blur(const uint16_t *in, uint16_t *out, uint32_t width, uint32_t height, uint32_t level)
{
	uint32_t taps_half = level <= kBlurLevelMax ? level : 1;
	uint32_t d = 2 * taps_half, taps = (d + 1) * (d + 1);
	size_t row_bytes = sizeof(uint16_t) * width;
	if (d == 0 || width < 2 * d + 1 || height < 2 * d + 1) {
		memcpy(out, in, row_bytes * height);
		return true;
	}
	uint32_t *col = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * 3 * width));
	if (!col)
		return false;
	// The largest sample of each row, taken as the row enters the column
	// sums: 12-bit rows always take the narrow division, full 16-bit ones
	// only where the widest sum of the output row allows it.
	uint16_t *row_max = static_cast<uint16_t *>(malloc(sizeof(uint16_t) * height));
	if (!row_max) {
		free(col);
		return false;
	}
	reciprocal div(taps);
	bool always_narrow = uint64_t(taps) * 0xFFFFu <= kNarrowSumMax;
	for (uint32_t y = 0; y < d; y++)
		memcpy(out + size_t(y) * width, in + size_t(y) * width, row_bytes);
	for (uint32_t y = d; y < height - d; y++) {
		uint32_t *cs = col + ((y - d) & 1u) * width;
		if (y < d + 2) {
			memset(cs, 0, sizeof(uint32_t) * width);
			for (uint32_t k = 0; k <= 2 * d; k += 2)
				row_max[y - d + k] = add_row(cs, in + size_t(y - d + k) * width, width);
		} else {
			// The row entering next is fetched while this one is summed:
			// rows span pages, which hardware prefetchers stop at.
			if (y + d + 1 < height)
				prefetch_row(in + size_t(y + d + 1) * width, row_bytes);
			row_max[y + d] =
				slide_row(cs, in + size_t(y + d) * width, in + size_t(y - d - 2) * width, width);
		}
		uint32_t m = 0;
		for (uint32_t k = 0; k <= 2 * d; k += 2)
			m = row_max[y - d + k] > m ? row_max[y - d + k] : m;
		bool narrow = always_narrow || uint64_t(taps) * m <= kNarrowSumMax;
		row_fn row = narrow ? kNarrowRow[taps_half] : kWideRow[taps_half];
		row(cs, col + 2 * width, in + size_t(y) * width, out + size_t(y) * width, width, div);
	}
	for (uint32_t y = height - d; y < height; y++)
		memcpy(out + size_t(y) * width, in + size_t(y) * width, row_bytes);
	free(row_max);
	free(col);
	return true;
}

} // namespace stitch
