// The 65 x 65 colour-shading grid shared by the shading and stitch
// calibrations: Bayer phases, node blocks, block averages and the one
// routine that applies a gain table to a RAW frame.
#ifndef ISPALG_ASSIST_ECS_GRID_H
#define ISPALG_ASSIST_ECS_GRID_H

#include <stddef.h>
#include <stdint.h>

namespace ecs {

constexpr uint32_t kNodes = 65;
constexpr uint32_t kCells = 64;
constexpr uint32_t kBayerCodeMax = 3;

// Colour of a sample: phase code ((row & 1) * 2 + (col & 1)) XOR start code
// is 0 for R, 3 for B, 1 and 2 for the two greens.
enum colour : uint32_t { kR = 0, kG = 1, kB = 2 };

inline uint32_t phase(uint32_t x, uint32_t y, uint32_t code)
{
	return (((y & 1u) << 1) | (x & 1u)) ^ code;
}

inline colour colour_of_phase(uint32_t ph)
{
	return ph == 0 ? kR : ph == 3 ? kB : kG;
}

struct span {
	uint32_t start;
	uint32_t len;
};

// Blocks of the calibration nodes 0..64 along one axis of `size` pixels;
// block is 2 * floor(size / 128). Rows and columns differ only at the
// last node and in how an odd start is taken (see the .cpp).
span node_col(uint32_t c, uint32_t width);
span node_row(uint32_t r, uint32_t height);

// Cells 0..63 of the table application along one axis.
span cell_col(uint32_t c, uint32_t width);
span cell_row(uint32_t r, uint32_t height);

struct rgb {
	uint32_t r, g, b;
};

// Averages (x 4) of the 2 x 2 quads whose top-left lies in the block, the
// two greens taken together; all 0 without quads. Quads reaching past the
// frame are not visited.
rgb block_average(const uint16_t *raw, uint32_t width, uint32_t height, uint32_t x0, uint32_t y0, uint32_t w,
		  uint32_t h, uint32_t code);

// Sums of the four quad positions [dy][dx] of the quads whose top-left lies
// at x0, x0 + 2, ... below x0 + w (and likewise for rows) and within the
// frame; returns the number of quads.
uint32_t quad_sums(const uint16_t *raw, uint32_t width, uint32_t height, uint32_t x0, uint32_t y0, uint32_t w,
		   uint32_t h, uint64_t sums[2][2]);

// Applies a 65 x 65 gain table over 64 x 64 cells, gains interpolated
// bilinearly per quad, sample = floor(gain * sample / 256). Every quad is
// read and written once (a pixel in two cells takes the later cell), so
// out may be in; pixels outside every quad are copied. False, with out
// untouched, when its working rows cannot be allocated.
bool apply_table(const uint16_t *in, uint16_t *out, uint32_t width, uint32_t height, uint32_t code,
		 const uint32_t *tbl);

} // namespace ecs

#endif
