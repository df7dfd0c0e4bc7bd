// Same-colour box blur of a Bayer RAW frame, the first step of the stitch
// calibration.
#ifndef ISPALG_ASSIST_STITCH_BLUR_H
#define ISPALG_ASSIST_STITCH_BLUR_H

#include <stdint.h>

namespace stitch {

constexpr uint32_t kBlurLevelMax = 4;

// Radius d = 2 * level (levels above 4 act as 1): every pixel at least d
// away from all four edges becomes the floor of the mean of the samples at
// offsets -d, -d + 2, ..., d in both directions (its own Bayer colour);
// the others are copied. out must not overlap in. False, with out
// untouched, when the working rows cannot be allocated.
bool blur(const uint16_t *in, uint16_t *out, uint32_t width, uint32_t height, uint32_t level);

} // namespace stitch

#endif
