// Motion detection: timelines of the default channel, the comparison
// against OpenCV's absdiff / threshold / countNonZero, thresholds, masks
// and the two channels.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <random>
#include <vector>

#include "isp_md.h"

namespace {

using frame = std::array<uint16_t, MD_CELL_NUM>;

frame flat(uint16_t v)
{
	frame f;
	f.fill(v);
	return f;
}

// Background plus a square of side 8 at (x0, y0) raised by `rise`.
frame square(frame f, int x0, int y0, uint16_t rise)
{
	for (int y = y0; y < y0 + 8; y++)
		for (int x = x0; x < x0 + 8; x++)
			f[y * MD_CELL_W + x] = static_cast<uint16_t>(f[y * MD_CELL_W + x] + rise);
	return f;
}

md_rslt feed(uint32_t ch, frame f)
{
	EXPECT_EQ(md_trig_flow(ch, f.data()), 0);
	md_rslt r;
	EXPECT_EQ(md_get_rslt(ch, &r), 0);
	return r;
}

// What OpenCV finds between two averaged frames (values after the >> 4).
struct oracle {
	int count;
	double sum;
	cv::Mat flags;
};

oracle opencv_compare(const std::vector<uint16_t> &prev, const std::vector<uint16_t> &cur, int cell_th)
{
	cv::Mat a(MD_CELL_H, MD_CELL_W, CV_16U, const_cast<uint16_t *>(prev.data()));
	cv::Mat b(MD_CELL_H, MD_CELL_W, CV_16U, const_cast<uint16_t *>(cur.data()));
	cv::Mat diff, d32, flags;
	cv::absdiff(a, b, diff);
	diff.convertTo(d32, CV_32F);
	cv::threshold(d32, flags, cell_th, 1, cv::THRESH_BINARY);
	flags.convertTo(flags, CV_8U);
	return {cv::countNonZero(flags), cv::sum(diff)[0], flags};
}

// The channel's own view of a run of frames: average of the shifted values.
std::vector<uint16_t> average(const std::vector<frame> &frames)
{
	std::vector<uint32_t> acc(MD_CELL_NUM, 0);
	for (const frame &f : frames)
		for (int i = 0; i < MD_CELL_NUM; i++)
			acc[i] += f[i] >> 4;
	std::vector<uint16_t> avg(MD_CELL_NUM);
	for (int i = 0; i < MD_CELL_NUM; i++)
		avg[i] = static_cast<uint16_t>(acc[i] / frames.size());
	return avg;
}

} // namespace

TEST(MdChannel, StartsUnknownAndRefusesChannelTwo)
{
	md_rslt r;
	memset(&r, 0xAB, sizeof(r));
	ASSERT_EQ(md_get_rslt(0, &r), 0);
	EXPECT_EQ(r.motion, 2u);
	EXPECT_EQ(r.change_cnt, 0);
	EXPECT_EQ(r.change_sum, 0u);
	for (uint8_t f : r.cell_flag)
		ASSERT_EQ(f, 0);
	EXPECT_EQ(feed(0, flat(1600)).motion, 0u);

	md_param p;
	ASSERT_EQ(md_get_param(1, &p), 0);
	EXPECT_EQ(p.acc_frames, 4);
	EXPECT_EQ(p.mask_lo, 0xFFFFFFFFu);
	EXPECT_EQ(p.mask_hi, 0xFFFFFFFFu);
	EXPECT_EQ(p.cell_th, 15u);
	EXPECT_EQ(p.sum_th, 500u);
	EXPECT_EQ(p.cnt_th, 10);
	frame f = flat(1600);
	EXPECT_EQ(md_set_param(2, &p), MD_ERR_CHANNEL);
	EXPECT_EQ(md_get_param(2, &p), MD_ERR_CHANNEL);
	EXPECT_EQ(md_trig_flow(2, f.data()), MD_ERR_CHANNEL);
	EXPECT_EQ(md_get_rslt(2, &r), MD_ERR_CHANNEL);
	EXPECT_EQ(f[0], 1600); // untouched
	EXPECT_EQ(md_alg_set_mask(2, 0, 0, 32, 32), MD_ERR_CHANNEL);
	EXPECT_EQ(md_alg_set_mask(0, 0, 0, 33, 1), MD_ERR_CHANNEL);
	EXPECT_EQ(md_alg_set_mask(0, 0, 0, 32, 33), MD_ERR_CHANNEL);
	EXPECT_EQ(md_alg_la_process(0, f.data(), 1025), MD_ERR_CHANNEL);
	md_alg_input in = {32, 32, f.data(), 15, 10, 500};
	EXPECT_EQ(md_alg_start(2, &in, &r), MD_ERR_CHANNEL);
}

// Frames 1-4 accumulate, 5 evaluates (warm-up), 6-9, 10 (warm-up), and
// frame 15 gives the first verdict: an 8 x 8 square raised by 1024 (64
// after the shift) changes 64 cells by 64 each.
TEST(MdTimeline, RaisedSquareOnTheDefaults)
{
	frame bg = flat(1600), moved = square(bg, 12, 8, 1024);
	for (int n = 1; n <= 10; n++) {
		SCOPED_TRACE(n);
		md_rslt r = feed(0, bg);
		EXPECT_EQ(r.motion, 0u);
		EXPECT_EQ(r.change_cnt, 0);
	}
	for (int n = 11; n <= 14; n++)
		EXPECT_EQ(feed(0, moved).motion, 0u) << n;
	md_rslt r = feed(0, moved);
	EXPECT_EQ(r.motion, 1u);
	EXPECT_EQ(r.change_cnt, 64);
	EXPECT_EQ(r.change_sum, 4096u);

	oracle o = opencv_compare(average({bg, bg, bg, bg}), average({moved, moved, moved, moved}), 15);
	EXPECT_EQ(o.count, 64);
	EXPECT_EQ(o.sum, 4096);
	for (int i = 0; i < MD_CELL_NUM; i++)
		ASSERT_EQ(r.cell_flag[i], o.flags.data[i]) << i;
	// The verdict holds on the frames between evaluations.
	for (int n = 16; n <= 19; n++)
		EXPECT_EQ(feed(0, moved).motion, 1u) << n;
	r = feed(0, moved); // frame 20: nothing moved since 15
	EXPECT_EQ(r.motion, 0u);
	EXPECT_EQ(r.change_cnt, 0);
}

TEST(MdTimeline, NoisyFramesAgreeWithOpenCV)
{
	std::mt19937 rng(7);
	std::uniform_int_distribution<int> noise(0, 40 * 16);
	auto noisy = [&](int x0) {
		frame f;
		for (auto &v : f)
			v = static_cast<uint16_t>(1600 + noise(rng));
		return square(f, x0, 16, 640);
	};
	md_param p = {3, 0xFFFFFFFFu, 0xFFFFFFFFu, 20, 300, 12};
	ASSERT_EQ(md_set_param(1, &p), 0);
	std::vector<uint16_t> prev;
	for (int eval = 0; eval < 6; eval++) {
		std::vector<frame> run;
		for (int k = 0; k < 3; k++)
			run.push_back(noisy(4 * eval));
		for (frame f : run)
			feed(1, f);
		md_rslt r = feed(1, noisy(0)); // evaluates, not accumulated
		std::vector<uint16_t> cur = average(run);
		if (eval >= 2) {
			SCOPED_TRACE(eval);
			oracle o = opencv_compare(prev, cur, 20);
			EXPECT_EQ(r.change_cnt, o.count);
			EXPECT_EQ(r.change_sum, o.sum);
			EXPECT_EQ(r.motion, o.count > 12 && o.sum > 300 ? 1u : 0u);
			for (int i = 0; i < MD_CELL_NUM; i++)
				ASSERT_EQ(r.cell_flag[i], o.flags.data[i]) << i;
		}
		prev = cur;
	}
}

// Exactly at a threshold is no motion; a difference of exactly cell_th is
// summed but not flagged.
TEST(MdCompare, ThresholdsAreExclusive)
{
	std::vector<uint16_t> base(MD_CELL_NUM, 100);
	md_rslt out;
	auto start = [&](const std::vector<uint16_t> &avg, uint32_t cnt_th, uint32_t sum_th) {
		md_alg_input in = {32, 32, avg.data(), 15, cnt_th, sum_th};
		return md_alg_start(0, &in, &out);
	};
	EXPECT_EQ(start(base, 10, 100), 0); // warm-up
	EXPECT_EQ(start(base, 10, 100), 0); // warm-up
	struct {
		int cells;
		uint16_t rise;
		uint32_t cnt_th, sum_th;
		int verdict, count, sum;
	} cases[] = {
		{10, 16, 10, 100, 0, 10, 160},  // count == cnt_th
		{11, 16, 10, 100, 1, 11, 176},
		{11, 16, 10, 176, 0, 11, 176},  // sum == sum_th
		{11, 16, 10, 175, 1, 11, 176},
		{40, 15, 10, 100, 0, 0, 600},   // d == cell_th: summed, not flagged
	};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.cells << " cells +" << c.rise);
		std::vector<uint16_t> avg = base;
		for (int i = 0; i < c.cells; i++)
			avg[i * 7] = static_cast<uint16_t>(avg[i * 7] + c.rise);
		EXPECT_EQ(start(avg, c.cnt_th, c.sum_th), c.verdict);
		EXPECT_EQ(out.change_cnt, c.count);
		EXPECT_EQ(out.change_sum, static_cast<uint32_t>(c.sum));
		start(base, 10, 100); // back to the base reference
	}
}

TEST(MdMask, RegionsEnableBlocksOfFourByFour)
{
	// Region 7 (top right) and region 63 (bottom right) only.
	ASSERT_EQ(md_alg_set_mask(0, 1u << 7, 1u << 31, 32, 32), 0);
	frame f = flat(0x1234);
	ASSERT_EQ(md_alg_la_process(0, f.data(), MD_CELL_NUM), 0);
	for (int y = 0; y < 32; y++)
		for (int x = 0; x < 32; x++) {
			bool on = x >= 28 && (y < 4 || y >= 28);
			ASSERT_EQ(f[y * 32 + x], on ? 0x123 : 0) << y << "," << x;
		}

	// A grid narrower than 32 keeps each block within its row: the cell
	// after the last column of row 0 is the first of row 1 (region 0).
	ASSERT_EQ(md_alg_set_mask(0, 1u << 7, 0, 30, 4), 0);
	frame g = flat(0x100);
	ASSERT_EQ(md_alg_la_process(0, g.data(), 30 * 4), 0);
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 30; x++)
			ASSERT_EQ(g[y * 30 + x], x >= 28 ? 0x10 : 0) << y << "," << x;
}

TEST(MdMask, DisabledRegionNeverChanges)
{
	md_param p = {1, 0xFFFFFFFEu, 0xFFFFFFFFu, 15, 0, 0}; // region 0 off
	ASSERT_EQ(md_set_param(0, &p), 0);
	frame bg = flat(1600), corner = square(bg, 0, 0, 4000);
	for (int n = 0; n < 4; n++)
		feed(0, bg); // two warm-up evaluations
	frame in = corner;
	ASSERT_EQ(md_trig_flow(0, in.data()), 0);
	EXPECT_EQ(in[0], 0);        // masked region
	EXPECT_EQ(in[4], 5600 >> 4); // region 1, shifted
	md_rslt r = feed(0, bg);     // evaluates the corner frame
	EXPECT_EQ(r.change_cnt, 48); // regions 1, 8 and 9 of the square
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 4; x++)
			EXPECT_EQ(r.cell_flag[y * 32 + x], 0);
}

TEST(MdAccumulate, OneFrameAndManyFrames)
{
	// acc_frames 0 and 1 evaluate on every second frame.
	md_param one = {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 15, 0, 0};
	ASSERT_EQ(md_set_param(0, &one), 0);
	frame bg = flat(1600), moved = square(bg, 0, 0, 1024);
	for (int n = 0; n < 4; n++)
		feed(0, bg);
	feed(0, moved);
	EXPECT_EQ(feed(0, bg).change_cnt, 64);

	// 20 frames of 4095: a 16-bit sum would wrap past 16 frames.
	md_param many = {20, 0xFFFFFFFFu, 0xFFFFFFFFu, 15, 0, 0};
	ASSERT_EQ(md_set_param(1, &many), 0);
	frame top = flat(0xFFFF), zero = flat(0);
	for (int eval = 0; eval < 2; eval++)
		for (int n = 0; n < 21; n++)
			feed(1, top);
	for (int n = 0; n < 20; n++)
		feed(1, zero);
	md_rslt r = feed(1, zero);
	EXPECT_EQ(r.change_cnt, 1024);
	EXPECT_EQ(r.change_sum, 4095u * 1024u);
}

TEST(MdChannel, InterleavedChannelsMatchOneFedAlone)
{
	std::mt19937 rng(3);
	std::uniform_int_distribution<int> v(0, 4095);
	std::vector<frame> a, b;
	for (int n = 0; n < 30; n++) {
		frame fa, fb;
		for (int i = 0; i < MD_CELL_NUM; i++) {
			fa[i] = static_cast<uint16_t>(v(rng) * 16);
			fb[i] = static_cast<uint16_t>(v(rng) * 16);
		}
		a.push_back(fa);
		b.push_back(fb);
	}
	std::vector<md_rslt> alone;
	for (const frame &f : a)
		alone.push_back(feed(0, f));
	for (size_t n = 0; n < a.size(); n++) {
		feed(0, b[n]);
		md_rslt r = feed(1, a[n]);
		ASSERT_EQ(memcmp(&r, &alone[n], sizeof(r)), 0) << n;
	}
}
