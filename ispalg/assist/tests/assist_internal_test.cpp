// White-box checks of the shared grid routines and the stitch blur: node
// blocks and cells, block averages per start code, the table application
// covering every pixel, and the blur against OpenCV's box filter per
// Bayer phase.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>
#include <vector>

#include "ecs_grid.h"
#include "raw_fixture.h"
#include "stitch_blur.h"

using fixture::raw16;

TEST(EcsGrid, NodeBlocksOfA1920Frame)
{
	ecs::span c0 = ecs::node_col(0, 1920), c1 = ecs::node_col(1, 1920), c63 = ecs::node_col(63, 1920),
		  c64 = ecs::node_col(64, 1920);
	EXPECT_EQ(c0.start, 0u);
	EXPECT_EQ(c0.len, 30u);
	EXPECT_EQ(c1.start, 30u);
	EXPECT_EQ(c1.len, 30u);
	EXPECT_EQ(c63.start, 1890u);
	EXPECT_EQ(c64.start, 1890u);
	EXPECT_EQ(c64.len, 30u);
	// 1080 / 64 = 16.875: row 1 starts at 16, row 3 at 50, row 5 at 84.
	ecs::span r1 = ecs::node_row(1, 1080), r2 = ecs::node_row(2, 1080), r64 = ecs::node_row(64, 1080);
	EXPECT_EQ(r1.start, 16u);
	EXPECT_EQ(r1.len, 16u);
	EXPECT_EQ(r2.start, 32u); // 33 is odd: one row earlier and one row more
	EXPECT_EQ(r2.len, 18u);   // 50 - 33 + 1
	EXPECT_EQ(r64.start, 1064u);
	EXPECT_EQ(r64.len, 16u);
}

TEST(EcsGrid, BlocksAndCellsStayInTheFrame)
{
	for (uint32_t size = 128; size < 4200; size += 37) {
		for (uint32_t k = 0; k < 65; k++) {
			ecs::span c = ecs::node_col(k, size), r = ecs::node_row(k, size);
			ASSERT_LE(c.start + c.len, size + 1) << size << " col " << k;
			ASSERT_LE(r.start + r.len, size + 1) << size << " row " << k;
		}
		for (uint32_t k = 1; k < 64; k++) {
			ASSERT_EQ(ecs::cell_col(k, size).start % 2, 0u);
			ASSERT_EQ(ecs::cell_row(k, size).start % 2, 0u);
			ASSERT_GE(ecs::cell_col(k, size).start, ecs::cell_col(k - 1, size).start);
		}
	}
}

// R 100, first G 200, second G 300, B 400 under every start code and at
// odd block starts: averages (x 4) 400, 1000, 1600.
TEST(EcsGrid, BlockAveragesSortThePhasesByStartCode)
{
	for (uint32_t code = 0; code < 4; code++)
		for (uint32_t x0 : {0u, 1u, 6u})
			for (uint32_t y0 : {0u, 3u}) {
				SCOPED_TRACE(testing::Message() << code << " at " << x0 << "," << y0);
				raw16 r(64, 64, code);
				for (uint32_t y = 0; y < 64; y++)
					for (uint32_t x = 0; x < 64; x++) {
						int c = fixture::colour(x, y, code);
						r.at(x, y) = c == 0 ? 100 : c == 2 ? 400 : (y % 2 ? 300 : 200);
					}
				ecs::rgb a = ecs::block_average(r.px.data(), 64, 64, x0, y0, 10, 9, code);
				EXPECT_EQ(a.r, 400u);
				EXPECT_EQ(a.g, 1000u);
				EXPECT_EQ(a.b, 1600u);
			}
	raw16 r(8, 8, 0, 1000);
	ecs::rgb none = ecs::block_average(r.px.data(), 8, 8, 8, 0, 4, 4, 0);
	EXPECT_EQ(none.r + none.g + none.b, 0u);
	// Quads that would reach past the frame are not visited.
	ecs::rgb edge = ecs::block_average(r.px.data(), 8, 8, 7, 7, 4, 4, 0);
	EXPECT_EQ(edge.r + edge.g + edge.b, 0u);
}

TEST(EcsGrid, TableApplicationReachesEveryPixel)
{
	std::vector<uint32_t> twice(65 * 65, (512u << 20 | 512u << 10 | 512u));
	for (uint32_t w : {640u, 622u, 129u, 1920u})
		for (uint32_t h : {480u, 407u, 64u}) {
			SCOPED_TRACE(testing::Message() << w << " x " << h);
			std::vector<uint16_t> in(size_t(w) * h, 100), out(in.size(), 0);
			ASSERT_TRUE(ecs::apply_table(in.data(), out.data(), w, h, 0, twice.data()));
			for (uint32_t y = 0; y < h; y++)
				for (uint32_t x = 0; x < w; x++) {
					bool covered = x < (w & ~1u) && y < (h & ~1u);
					ASSERT_EQ(out[size_t(y) * w + x], covered ? 200 : 100) << x << "," << y;
				}
		}
}

namespace {

// The blur by OpenCV: each Bayer phase as a plane, an unnormalised box of
// (2 level + 1)^2 taps, then floor(sum / taps).
std::vector<uint16_t> opencv_blur(const std::vector<uint16_t> &in, int w, int h, int level)
{
	int d = 2 * level, taps = (d + 1) * (d + 1);
	std::vector<uint16_t> out = in;
	cv::Mat src(h, w, CV_16U, const_cast<uint16_t *>(in.data()));
	for (int py = 0; py < 2; py++)
		for (int px = 0; px < 2; px++) {
			int pw = (w - px + 1) / 2, ph = (h - py + 1) / 2;
			cv::Mat plane(ph, pw, CV_32S), sum;
			for (int y = 0; y < ph; y++)
				for (int x = 0; x < pw; x++)
					plane.at<int>(y, x) = src.at<uint16_t>(2 * y + py, 2 * x + px);
			cv::boxFilter(plane, sum, CV_32S, cv::Size(2 * level + 1, 2 * level + 1), cv::Point(-1, -1), false);
			for (int y = 0; y < ph; y++)
				for (int x = 0; x < pw; x++) {
					int X = 2 * x + px, Y = 2 * y + py;
					if (X >= d && Y >= d && X < w - d && Y < h - d)
						out[size_t(Y) * w + X] = static_cast<uint16_t>(sum.at<int>(y, x) / taps);
				}
		}
	return out;
}

} // namespace

TEST(StitchBlur, MatchesABoxFilterPerBayerPhase)
{
	std::mt19937 rng(5);
	// 12-bit samples, full 16-bit ones whose level-4 sums leave the
	// single-precision division's exact range, and 12-bit frames with a
	// band of 16-bit rows (the division changes from row to row).
	for (int top : {4095, 65535, 0}) {
		std::uniform_int_distribution<int> v(0, top ? top : 4095), bright(0, 65535);
		for (int w : {333, 64})
			for (int h : {257, 48}) {
				std::vector<uint16_t> in(size_t(w) * h);
				for (auto &p : in)
					p = static_cast<uint16_t>(v(rng));
				in[size_t(h / 2) * w + w / 2] = static_cast<uint16_t>(top ? top : 65535);
				for (int y = h / 3; !top && y < h / 3 + 5; y++)
					for (int x = 0; x < w; x++)
						in[size_t(y) * w + x] = static_cast<uint16_t>(bright(rng));
				for (uint32_t level : {0u, 1u, 2u, 3u, 4u, 5u, 7u}) {
					SCOPED_TRACE(testing::Message() << w << " x " << h << " level " << level << " to " << top);
					std::vector<uint16_t> out(in.size(), 0);
					ASSERT_TRUE(stitch::blur(in.data(), out.data(), w, h, level));
					int as = level <= 4 ? static_cast<int>(level) : 1; // levels above 4 act as 1
					std::vector<uint16_t> want = as == 0 ? in : opencv_blur(in, w, h, as);
					for (size_t i = 0; i < out.size(); i++)
						ASSERT_EQ(out[i], want[i]) << "x " << i % w << " y " << i / w;
				}
			}
	}
	// A frame too small for the radius is copied.
	std::vector<uint16_t> small(7 * 7, 9), out(small.size(), 0);
	ASSERT_TRUE(stitch::blur(small.data(), out.data(), 7, 7, 4));
	EXPECT_EQ(out, small);
}

// Both divisions, over every sum of 16-bit samples they are used for.
TEST(StitchBlur, DivisionsAreExact)
{
	for (uint32_t div : {9u, 25u, 49u, 81u}) {
		stitch::reciprocal r(div);
		for (uint32_t s = 0; s <= std::min(stitch::kNarrowSumMax, div * 65535u); s++)
			ASSERT_EQ(r.narrow(s), s / div) << s << " / " << div;
		for (uint32_t s = 0; s <= div * 65535u; s++)
			ASSERT_EQ(r.wide(s), s / div) << s << " / " << div;
	}
}
