// Node blocks, cells, block averages and table application of the 65 x 65
// colour-shading grid.
#include "ecs_grid.h"

#include <stdlib.h>
#include <string.h>

namespace ecs {

namespace {

// Splits a frame into node blocks and interpolation cells, averages colours over Bayer quads, and
// multiplies a frame by an interpolated gain table. Blocks and cells both derive their middle
// positions from floor(k * size / 64) through part and middle_len, while the end blocks are placed
// separately. block_average builds on quad_sums, and apply_table finds the cell of each quad
// through cell_walk. No state survives a call.
uint32_t even_down(uint64_t v)
{
	return static_cast<uint32_t>(v & ~uint64_t(1));
}

uint32_t part(uint32_t k, uint32_t size, uint32_t parts)
{
	return static_cast<uint32_t>(uint64_t(k) * size / parts);
}

// A middle block or cell starting at floor(k * size / 64): it reaches to
// the next one (rounded down to even) unless that is closer than `least`.
uint32_t middle_len(uint32_t k, uint32_t size, uint32_t least)
{
	// For size 1000 and k = 1, x is 15 and the next start, 31, becomes 30. With least 14 the
	// length is 30 - 15 = 15; with least 16 it is 16, as 30 does not exceed 31.
	uint32_t x = part(k, size, kCells), n = even_down(part(k + 1, size, kCells));
	return n > x + least ? n - x : least;
}

span middle_row(uint32_t r, uint32_t size, uint32_t least)
{
	uint32_t y = part(r, size, kCells), h = middle_len(r, size, least);
	// An odd start moves back one row to an even one, and the extra row keeps the end in place:
	// start 15, length 15 becomes start 14, length 16.
	if (y & 1u)
		return {y - 1, h + 1};
	return {y, h};
}

uint32_t load_pair(const uint16_t *p)
{
	// memcpy allows any alignment of p. quad_sums takes the low half as the first sample, which
	// holds on a little-endian CPU.
	uint32_t v;
	memcpy(&v, p, sizeof(v));
	return v;
}

} // namespace

span node_col(uint32_t c, uint32_t width)
{
	uint32_t bw = 2 * (width / 128);
	if (c == 0)
		return {0, bw};
	// bw is even, so taking off the odd last column as well keeps the start even.
	if (c == kNodes - 1)
		return {width - bw - (width % 2), bw};
	// Only the start is rounded down; unlike in middle_row, the length does not grow to make up
	// for it.
	return {even_down(part(c, width, kCells)), middle_len(c, width, bw)};
}

span node_row(uint32_t r, uint32_t height)
{
	uint32_t bh = 2 * (height / 128);
	if (r == 0)
		return {0, bh};
	if (r == kNodes - 1)
		return {height - bh, bh};
	return middle_row(r, height, bh);
}

static uint32_t cell_least(uint32_t size)
{
	// Rounds size / 64 to an even number, upwards if odd: width 1000 gives 15 and so 16.
	return (size / kCells + 1) & ~1u;
}

span cell_col(uint32_t c, uint32_t width)
{
	uint32_t bw = cell_least(width);
	if (c == 0)
		return {0, bw};
	return {even_down(part(c, width, kCells)), middle_len(c, width, bw)};
}

span cell_row(uint32_t r, uint32_t height)
{
	uint32_t bh = cell_least(height);
	if (r == 0)
		return {0, bh};
	return middle_row(r, height, bh);
}

uint32_t quad_sums(const uint16_t *raw, uint32_t width, uint32_t height, uint32_t x0, uint32_t y0, uint32_t w,
		   uint32_t h, uint64_t sums[2][2])
{
	sums[0][0] = sums[0][1] = sums[1][0] = sums[1][1] = 0;
	// Must come before the clamps below, whose unsigned subtractions would wrap for a start
	// outside the frame.
	if (x0 >= width || y0 >= height)
		return 0;
	// Rounding up counts a quad whose top-left is the last column or row of the block: w = 15
	// gives 8 quads. The clamps then drop quads that do not fit whole into the frame.
	uint32_t nx = (w + 1) / 2, ny = (h + 1) / 2;
	if (nx > (width - x0) / 2)
		nx = (width - x0) / 2;
	if (ny > (height - y0) / 2)
		ny = (height - y0) / 2;
	for (uint32_t j = 0; j < ny; j++)
		for (uint32_t dy = 0; dy < 2; dy++) {
			const uint16_t *row = raw + size_t(y0 + 2 * j + dy) * width + x0;
			// One row of up to 32768 quads of 16-bit samples fits 32 bits.
			uint32_t even = 0, odd = 0;
			for (uint32_t i = 0; i < nx; i++) {
				uint32_t v = load_pair(row + 2 * i);
				even += v & 0xFFFFu;
				odd += v >> 16;
			}
			sums[dy][0] += even;
			sums[dy][1] += odd;
		}
	return nx * ny;
}

rgb block_average(const uint16_t *raw, uint32_t width, uint32_t height, uint32_t x0, uint32_t y0, uint32_t w,
		  uint32_t h, uint32_t code)
{
	uint64_t s[2][2];
	uint32_t n = quad_sums(raw, width, height, x0, y0, w, h, s);
	// Guards the divisions below, for instance when the block size is 0 because the frame is
	// narrower than 128 pixels.
	if (n == 0)
		return {0, 0, 0};
	uint64_t by[3] = {0, 0, 0};
	for (uint32_t dy = 0; dy < 2; dy++)
		for (uint32_t dx = 0; dx < 2; dx++)
			by[colour_of_phase(phase(x0 + dx, y0 + dy, code))] += s[dy][dx];
	// Green has two samples per quad, hence 2 * n. One quad with greens 50 and 60 gives 4 * 110 /
	// 2 = 220, four times their mean of 55.
	return {static_cast<uint32_t>(4 * by[kR] / n), static_cast<uint32_t>(4 * by[kG] / (2 * uint64_t(n))),
		static_cast<uint32_t>(4 * by[kB] / n)};
}

namespace {

// Which cell a quad of an axis belongs to and where it lies in it: the
// last cell whose quads reach it (cells start on even pixels, so quads of
// all cells share one grid).
struct cell_walk {
	span cells[kCells];
	uint32_t size;
	uint32_t cur = 0;

	template <typename F> cell_walk(uint32_t sz, F cell) : size(sz)
	{
		for (uint32_t k = 0; k < kCells; k++)
			cells[k] = cell(k, sz);
	}
	// An odd length is rounded up to whole quads. A cell of length 0 ends at its own start, so
	// at() never returns it and apply_table never divides by a zero length.
	uint32_t end(uint32_t k) const { return cells[k].start + 2 * ((cells[k].len + 1) / 2); }
	// Cell of the quad at pixel p (even, rising from call to call), or -1.
	int at(uint32_t p)
	{
		// cur only moves forward, so one walk serves one rising pass. Where cells overlap the
		// later one wins: at width 1000 cell 0 covers 0 to 15, but pixel 14 already belongs to
		// cell 1.
		while (cur + 1 < kCells && cells[cur + 1].start <= p)
			cur++;
		if (p < cells[cur].start || p >= end(cur))
			return -1;
		return static_cast<int>(cur);
	}
};

uint16_t scaled(uint32_t gain, uint16_t sample)
{
	// Gain 256 leaves a sample unchanged; 300 turns 1000 into 1171. Table gains are at most 1023,
	// so the product fits 32 bits, and results above 65535 are clamped.
	uint32_t v = gain * sample / 256u;
	return static_cast<uint16_t>(v > 0xFFFFu ? 0xFFFFu : v);
}

} // namespace

bool apply_table(const uint16_t *in, uint16_t *out, uint32_t width, uint32_t height, uint32_t code,
		 const uint32_t *tbl)
{
	uint32_t qw = width / 2, qh = height / 2;
	cell_walk cols(width, cell_col), rows(height, cell_row);
	// Per quad column: its cell and offset s (-1: no cell), reused per row.
	int32_t *qcell = static_cast<int32_t *>(malloc(sizeof(int32_t) * 2 * (qw ? qw : 1)));
	int32_t *top = static_cast<int32_t *>(malloc(sizeof(int32_t) * 6 * (qw ? qw : 1)));
	if (!qcell || !top) {
		free(qcell);
		free(top);
		return false;
	}
	// Each allocation holds two arrays: cells then offsets in qcell, and three colour planes of qw
	// entries each for the upper, then the lower node row in top.
	int32_t *qs = qcell + qw, *bot = top + 3 * qw;
	for (uint32_t q = 0; q < qw; q++) {
		int c = cols.at(2 * q);
		qcell[q] = c;
		qs[q] = c < 0 ? 0 : static_cast<int32_t>(2 * q - cols.cells[c].start);
	}
	colour quad_colour[2][2];
	for (uint32_t dy = 0; dy < 2; dy++)
		for (uint32_t dx = 0; dx < 2; dx++)
			quad_colour[dy][dx] = colour_of_phase(phase(dx, dy, code));

	int row_cell = -1;
	for (uint32_t qy = 0; qy < qh; qy++) {
		int r = rows.at(2 * qy);
		const uint16_t *src[2] = {in + size_t(2 * qy) * width, in + size_t(2 * qy + 1) * width};
		uint16_t *dst[2] = {out + size_t(2 * qy) * width, out + size_t(2 * qy + 1) * width};
		if (r < 0) {
			// With out equal to in the row is already in place, and memcpy must not be given
			// overlapping buffers.
			if (out != in)
				for (int k = 0; k < 2; k++)
					memcpy(dst[k], src[k], sizeof(uint16_t) * width);
			continue;
		}
		// Rows of one cell share the same two node rows, so top and bot are recomputed only when
		// the cell row changes.
		if (r != row_cell) {
			// Horizontal interpolation along the cell row's two node rows.
			row_cell = r;
			const uint32_t *n0 = tbl + size_t(r) * kNodes, *n1 = n0 + kNodes;
			for (uint32_t q = 0; q < qw; q++) {
				int c = qcell[q];
				if (c < 0)
					continue;
				int64_t cw = cols.cells[c].len, s = qs[q];
				uint32_t e[4] = {n0[c], n0[c + 1], n1[c], n1[c + 1]};
				for (int k = 0; k < 3; k++) {
					// An entry packs three 10-bit gains, red in bits 20 to 29, green in 10 to 19,
					// blue in 0 to 9, matching the order of the colour enum.
					int shift = 20 - 10 * k;
					int64_t A = (e[0] >> shift) & 0x3FF, C = (e[1] >> shift) & 0x3FF;
					int64_t B = (e[2] >> shift) & 0x3FF, D = (e[3] >> shift) & 0x3FF;
					// Signed arithmetic is needed because gains may fall from left to right. With
					// A = 256, C = 320, cw = 16 and s = 4 the result is (4096 + 256) / 16 = 272.
					top[k * qw + q] = static_cast<int32_t>((A * cw + s * (C - A)) / cw);
					bot[k * qw + q] = static_cast<int32_t>((B * cw + s * (D - B)) / cw);
				}
			}
		}
		// t is even and stays below ch, so the unsigned weight ch - t used below cannot wrap.
		uint32_t ch = rows.cells[r].len, t = 2 * qy - rows.cells[r].start;
		for (uint32_t q = 0; q < qw; q++) {
			uint32_t x = 2 * q;
			if (qcell[q] < 0) {
				for (int k = 0; k < 2; k++) {
					dst[k][x] = src[k][x];
					dst[k][x + 1] = src[k][x + 1];
				}
				continue;
			}
			uint32_t gain[3];
			for (int k = 0; k < 3; k++)
				gain[k] = (uint32_t(bot[k * qw + q]) * t + uint32_t(top[k * qw + q]) * (ch - t)) / ch;
			for (uint32_t dy = 0; dy < 2; dy++)
				for (uint32_t dx = 0; dx < 2; dx++)
					dst[dy][x + dx] = scaled(gain[quad_colour[dy][dx]], src[dy][x + dx]);
		}
		// An odd width leaves a last column that belongs to no quad.
		if (width & 1u && out != in)
			for (int k = 0; k < 2; k++)
				dst[k][width - 1] = src[k][width - 1];
	}
	if (height & 1u && out != in)
		memcpy(out + size_t(height - 1) * width, in + size_t(height - 1) * width, sizeof(uint16_t) * width);
	free(qcell);
	free(top);
	return true;
}

} // namespace ecs
