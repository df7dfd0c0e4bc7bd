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

uint16_t max_sample(const uint16_t *in, size_t n)
{
	uint16_t m = 0;
	for (size_t i = 0; i < n; i++)
		m = in[i] > m ? in[i] : m;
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
	reciprocal div(taps);
	// 12-bit samples always take the narrow division; full 16-bit ones
	// only where the widest sum allows it.
	bool narrow = uint64_t(taps) * 0xFFFFu <= kNarrowSumMax ||
		      uint64_t(taps) * max_sample(in, size_t(width) * height) <= kNarrowSumMax;
	row_fn row = narrow ? kNarrowRow[taps_half] : kWideRow[taps_half];
	for (uint32_t y = 0; y < d; y++)
		memcpy(out + size_t(y) * width, in + size_t(y) * width, row_bytes);
	for (uint32_t y = d; y < height - d; y++) {
		uint32_t *cs = col + ((y - d) & 1u) * width;
		if (y < d + 2) {
			memset(cs, 0, sizeof(uint32_t) * width);
			for (uint32_t k = 0; k <= 2 * d; k += 2) {
				const uint16_t *r = in + size_t(y - d + k) * width;
				for (uint32_t x = 0; x < width; x++)
					cs[x] += r[x];
			}
		} else {
			const uint16_t *add = in + size_t(y + d) * width, *sub = in + size_t(y - d - 2) * width;
			for (uint32_t x = 0; x < width; x++)
				cs[x] += uint32_t(add[x]) - sub[x];
		}
		row(cs, col + 2 * width, in + size_t(y) * width, out + size_t(y) * width, width, div);
	}
	for (uint32_t y = height - d; y < height; y++)
		memcpy(out + size_t(y) * width, in + size_t(y) * width, row_bytes);
	free(col);
	return true;
}

} // namespace stitch
