// Same-colour box blur of a Bayer RAW frame, the first step of the stitch
// calibration.
#ifndef ISPALG_ASSIST_STITCH_BLUR_H
#define ISPALG_ASSIST_STITCH_BLUR_H

#include <stdint.h>

namespace stitch {

constexpr uint32_t kBlurLevelMax = 4;

// floor(s / div) for the sums of the blur (below 2^23, div at most 81),
// two exact ways:
//  - wide: (s * m) >> 32 with m = ceil(2^32 / div): the error s / 2^32
//    stays under 1 / div;
//  - narrow, in single precision: floor((s + 0.5) * (1 / div)). The two
//    roundings move the quotient by at most (s + 0.5) / div * 2^-23, which
//    stays under the 0.5 / div that separates s + 0.5 from a multiple of
//    div as long as s + 0.5 < 2^22. Four times the lanes of the 64-bit
//    products, so it serves wherever the sums stay below kNarrowSumMax.
constexpr uint32_t kNarrowSumMax = (1u << 22) - 1;

struct reciprocal {
	uint64_t m;
	float inv;
	explicit reciprocal(uint32_t div) : m(((uint64_t(1) << 32) + div - 1) / div), inv(1.0f / float(div)) {}
	uint16_t wide(uint32_t s) const { return static_cast<uint16_t>((s * m) >> 32); }
	uint16_t narrow(uint32_t s) const
	{
		return static_cast<uint16_t>(static_cast<int32_t>((float(static_cast<int32_t>(s)) + 0.5f) * inv));
	}
};

// Radius d = 2 * level (levels above 4 act as 1): every pixel at least d
// away from all four edges becomes the floor of the mean of the samples at
// offsets -d, -d + 2, ..., d in both directions (its own Bayer colour);
// the others are copied. out must not overlap in. False, with out
// untouched, when the working rows cannot be allocated.
bool blur(const uint16_t *in, uint16_t *out, uint32_t width, uint32_t height, uint32_t level);

} // namespace stitch

#endif
