// The vector row loops against their scalar forms, byte for byte: every
// length from 0 (all tails), values across the ranges the kernels feed
// them, and the extremes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image.h"

using namespace nnrun_image;

namespace {

// Intermediate values are 0 ... 255 x 2049 >> 4; weight pairs sum to 2048
// or, by rounding, 2049.
struct vrow_input {
	// Two rows of intermediates and the weight of each: b0 goes with r0, b1 with r1.
	std::vector<int16_t> r0, r1;
	int16_t b0, b1;
};

// Kind 0 is random, kind 1 puts both rows at the top value with near-equal weights, and kind 2
// gives the first row the whole weight.
vrow_input make_vrow(std::mt19937 &rng, int32_t n, int kind)
{
	vrow_input in;
	for (int32_t i = 0; i < n; i++) {
		// The remainder lies in 0 to 32656, so the cast to int16_t keeps every value.
		int16_t a = static_cast<int16_t>(rng() % 32657), b = static_cast<int16_t>(rng() % 32657);
		if (kind == 1)
			a = b = 32656;
		in.r0.push_back(a);
		in.r1.push_back(b);
	}
	// Kind 1 pairs 1025 with 1024 or 1023. Otherwise b0 may be 0, and b1 then reaches 2048 or
	// 2049.
	in.b0 = static_cast<int16_t>(kind == 1 ? 1025 : rng() % 2049);
	in.b1 = static_cast<int16_t>((rng() & 1 ? 2049 : 2048) - in.b0);
	if (kind == 2) {
		in.b0 = 2048;
		in.b1 = 0;
	}
	return in;
}

TEST(ResizeRows, VerticalPassEqualsScalar)
{
	// A fixed seed repeats the same inputs in each run, so the length and kind in a failure
	// message are enough to find the case again.
	std::mt19937 rng(11);
	for (int kind = 0; kind < 3; kind++)
		for (int32_t n = 0; n < 80; n++) {
			vrow_input in = make_vrow(rng, n, kind);
			// The extra element is a guard: both buffers start alike, so a vector loop that writes
			// one byte past n differs from the scalar result. It also keeps the buffers non-empty
			// at n = 0.
			std::vector<uint8_t> vec(n + 1, 0xEE), ref(n + 1, 0xEE);
			bl_vrow(in.r0.data(), in.r1.data(), vec.data(), n, in.b0, in.b1);
			bl_vrow_scalar(in.r0.data(), in.r1.data(), ref.data(), n, in.b0, in.b1);
			ASSERT_EQ(ref, vec) << "length " << n << " kind " << kind;
		}
}

TEST(ResizeRows, HorizontalPassesEqualScalar)
{
	std::mt19937 rng(12);
	for (int bpp : {1, 2})
		for (int32_t n = 0; n < 70; n++) {
			// At least two pixels, or the remainder by sw - 1 below would divide by zero.
			int32_t sw = 2 + static_cast<int32_t>(rng() % 90);
			std::vector<uint8_t> s(static_cast<size_t>(sw) * bpp);
			for (uint8_t &b : s)
				b = n % 5 == 0 ? 255 : static_cast<uint8_t>(rng());
			std::vector<int32_t> xofs(n);
			std::vector<int16_t> alpha(2 * n);
			for (int32_t i = 0; i < n; i++) {
				// Byte offset of a left pixel that still has a right neighbour. With sw = 5 and
				// bpp = 2 the largest is 3 x 2 = 6, and the neighbour takes bytes 8 and 9, the
				// last of the row.
				xofs[i] = static_cast<int32_t>(rng() % (sw - 1)) * bpp;
				alpha[2 * i] = static_cast<int16_t>(rng() % 2049);
				alpha[2 * i + 1] = static_cast<int16_t>((rng() & 1 ? 2049 : 2048) - alpha[2 * i]);
			}
			// n counts pixels, so two-byte pixels need 2n outputs, plus one guard.
			std::vector<int16_t> vec(n * bpp + 1, 0x5555), ref(n * bpp + 1, 0x5555);
			if (bpp == 1) {
				bl_hrow_c1(s.data(), xofs.data(), alpha.data(), vec.data(), n);
				bl_hrow_c1_scalar(s.data(), xofs.data(), alpha.data(), ref.data(), n);
			} else {
				bl_hrow_c2(s.data(), xofs.data(), alpha.data(), vec.data(), n);
				bl_hrow_c2_scalar(s.data(), xofs.data(), alpha.data(), ref.data(), n);
			}
			ASSERT_EQ(ref, vec) << "bpp " << bpp << " length " << n;
		}
}

// Tiles of every size up to a full one and beyond, both turns, against
// the scalar tile.
TEST(RotateTiles, VectorTilesEqualScalar)
{
	std::mt19937 rng(13);
	for (int bpp : {1, 2})
		for (bool cw : {false, true})
			for (int32_t rows = 1; rows <= 17; rows++)
				for (int32_t cols = 1; cols <= 17; cols++) {
					// Turning swaps the sides: the destination has cols lines of rows pixels. The
					// padding shows writes between lines; 17 x 8 one-byte pixels give ss = 20 and
					// ds = 13.
					int32_t ss = cols * bpp + 3, ds = rows * bpp + 5;
					std::vector<uint8_t> src(static_cast<size_t>(rows) * ss);
					for (uint8_t &b : src)
						b = static_cast<uint8_t>(rng());
					std::vector<uint8_t> vec(static_cast<size_t>(cols) * ds, 0xEE), ref = vec;
					if (bpp == 1) {
						rotate_tile_c1(src.data(), ss, vec.data(), ds, cols, rows, cw);
						rotate_tile_c1_scalar(src.data(), ss, ref.data(), ds, cols, rows, cw);
					} else {
						rotate_tile_c2(src.data(), ss, vec.data(), ds, cols, rows, cw);
						rotate_tile_c2_scalar(src.data(), ss, ref.data(), ds, cols, rows, cw);
					}
					ASSERT_EQ(ref, vec) << "bpp " << bpp << (cw ? " cw " : " ccw ") << cols << "x" << rows;
				}
}

// Blocks of eight warped pixels at random positions inside a plane, both
// pixel kinds, against the scalar block.
TEST(WarpBlocks, VectorBlocksEqualScalar)
{
	std::mt19937 rng(14);
	for (int bpp : {1, 2})
		for (int i = 0; i < 500; i++) {
			// Sides of at least 2 keep both remainders below from dividing by zero.
			int32_t w = 2 + static_cast<int32_t>(rng() % 60), h = 2 + static_cast<int32_t>(rng() % 20);
			ptrdiff_t stride = w * bpp + static_cast<ptrdiff_t>(rng() % 4);
			std::vector<uint8_t> src(static_cast<size_t>(stride) * h);
			for (uint8_t &b : src)
				b = i % 7 == 0 ? 255 : static_cast<uint8_t>(rng());
			int32_t X[kWarpBlock], Y[kWarpBlock];
			for (int k = 0; k < kWarpBlock; k++) {
				// sx in 0 .. w - 2 and sy in 0 .. h - 2, any fraction
				X[k] = static_cast<int32_t>(rng() % ((w - 1) * 1024));
				// Positions carry ten fraction bits. For h = 2, Y stays in 0 to 1023, so sy is 0
				// and row 1 is still there to blend with.
				Y[k] = static_cast<int32_t>(rng() % ((h - 1) * 1024));
			}
			std::vector<uint8_t> vec(kWarpBlock * bpp + 1, 0xEE), ref = vec;
			if (bpp == 1) {
				warp_block_c1(src.data(), stride, X, Y, vec.data());
				warp_block_c1_scalar(src.data(), stride, X, Y, ref.data());
			} else {
				warp_block_c2(src.data(), stride, X, Y, vec.data());
				warp_block_c2_scalar(src.data(), stride, X, Y, ref.data());
			}
			ASSERT_EQ(ref, vec) << "bpp " << bpp << " case " << i;
		}
}

} // namespace
