// Same-colour box blur: running column sums per row parity, then the sum
// of every second column sum across, divided by a reciprocal.
#include "stitch_blur.h"

#include <stdlib.h>
#include <string.h>

namespace stitch {

namespace {

// floor(s / div) as (s * m) >> 32 with m = ceil(2^32 / div): exact for the
// sums here (below 2^23, div at most 81), since the error s / 2^32 stays
// under 1 / div.
struct reciprocal {
	uint64_t m;
	explicit reciprocal(uint32_t div) : m(((uint64_t(1) << 32) + div - 1) / div) {}
	uint16_t operator()(uint32_t s) const { return static_cast<uint16_t>((s * m) >> 32); }
};

// One output row from its column sums; D fixed so the taps unroll and the
// row vectorises.
template <uint32_t D> void blur_row(const uint32_t *cs, const uint16_t *src, uint16_t *dst, uint32_t width,
				    const reciprocal &div)
{
	for (uint32_t x = 0; x < D; x++) {
		dst[x] = src[x];
		dst[width - 1 - x] = src[width - 1 - x];
	}
	for (uint32_t x = D; x < width - D; x++) {
		uint32_t s = 0;
		for (uint32_t k = 0; k <= 2 * D; k += 2)
			s += cs[x - D + k];
		dst[x] = div(s);
	}
}

using row_fn = void (*)(const uint32_t *, const uint16_t *, uint16_t *, uint32_t, const reciprocal &);
constexpr row_fn kRow[kBlurLevelMax + 1] = {nullptr, blur_row<2>, blur_row<4>, blur_row<6>, blur_row<8>};

} // namespace

bool blur(const uint16_t *in, uint16_t *out, uint32_t width, uint32_t height, uint32_t level)
{
	uint32_t taps_half = level <= kBlurLevelMax ? level : 1;
	uint32_t d = 2 * taps_half;
	size_t row_bytes = sizeof(uint16_t) * width;
	if (d == 0 || width < 2 * d + 1 || height < 2 * d + 1) {
		memcpy(out, in, row_bytes * height);
		return true;
	}
	uint32_t *col = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * 2 * width));
	if (!col)
		return false;
	reciprocal div((d + 1) * (d + 1));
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
		kRow[taps_half](cs, in + size_t(y) * width, out + size_t(y) * width, width, div);
	}
	for (uint32_t y = height - d; y < height; y++)
		memcpy(out + size_t(y) * width, in + size_t(y) * width, row_bytes);
	free(col);
	return true;
}

} // namespace stitch
