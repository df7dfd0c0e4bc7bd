// Defect-pixel search: block geometry, the threshold, duplicates against
// earlier entries (and their order), capacity, and the compressed stream
// with its n + 1 words and a guard word behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "capture.h"
#include "isp_dpc.h"

namespace {

constexpr uint32_t kGuard = 0xA5A5A5A5u;

struct raw8 {
	uint32_t w, h;
	std::vector<uint8_t> px;
	raw8(uint32_t width, uint32_t height, uint8_t v = 100) : w(width), h(height), px(size_t(width) * height, v) {}
	uint8_t &at(uint32_t x, uint32_t y) { return px[size_t(y) * w + x]; }
};

// The list with room for `capacity` entries, one more word and a guard.
struct dp_list {
	std::vector<uint32_t> buf;
	uint32_t capacity;
	explicit dp_list(uint32_t cap, std::vector<uint32_t> earlier = {}) : buf(cap + 2, kGuard), capacity(cap)
	{
		std::copy(earlier.begin(), earlier.end(), buf.begin());
	}
};

struct run_result {
	int32_t rc;
	dp_result r;
	dp_param p;
};

run_result search(raw8 &f, dp_list &l, int32_t th, uint32_t format, uint32_t ori = 0)
{
	dp_param p = {};
	p.width = f.w;
	p.height = f.h;
	p.lineoffset = f.w;
	p.raw_addr = f.px.data();
	p.threshold = th;
	p.block_x = p.block_y = 16;
	p.ofs_x0 = p.ofs_y1 = 8;
	p.max_dp_cnt = l.capacity;
	p.ori_dp_cnt = ori;
	p.dp_buffer = l.buf.data();
	p.b_chg_dp_format = format;
	run_result out;
	out.r = {0, 0};
	out.rc = cal_dp_process(&p, &out.r);
	out.p = p;
	return out;
}

uint32_t entry(uint32_t row, uint32_t col)
{
	return row << 16 | col;
}

// Independent reading of the stream back into entries.
std::vector<uint32_t> decode(const std::vector<uint32_t> &words, uint32_t bytes)
{
	std::vector<uint16_t> vals;
	for (uint32_t i = 0; i < bytes / 4; i++) {
		vals.push_back(static_cast<uint16_t>(words[i]));
		vals.push_back(static_cast<uint16_t>(words[i] >> 16));
	}
	std::vector<uint32_t> out;
	uint32_t row = 0;
	for (uint16_t v : vals) {
		if (v == DPC_STREAM_END)
			break;
		if (v & DPC_STREAM_ROW_FLAG)
			row = v & 0x7FFFu;
		else
			out.push_back(entry(row, v));
	}
	return out;
}

} // namespace

TEST(DpcSearch, BlocksTakeTheLeftoverAndSmallAreasFindNothing)
{
	struct {
		uint32_t w, h, x, y;
		uint32_t found;
	} cases[] = {
		{31, 64, 5, 5, 0},   // narrower than one block
		{64, 31, 5, 5, 0},   // lower than one block
		{70, 32, 66, 3, 1},  // the second block is 38 wide
		{32, 70, 3, 67, 1},  // the last row of blocks 38 high
		{70, 70, 69, 69, 1},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
		raw8 f(c.w, c.h);
		f.at(c.x, c.y) = 250;
		dp_list l(16, {entry(9, 9)});
		run_result r = search(f, l, 30, 0, 1);
		EXPECT_EQ(r.rc, 0);
		EXPECT_EQ(r.r.dp_cnt, 1 + c.found);
		EXPECT_EQ(r.r.data_length, 4 * (1 + c.found));
		if (c.found) {
			EXPECT_EQ(l.buf[1], entry(c.y, c.x));
		}
		EXPECT_EQ(r.p.block_x, 32u);
		EXPECT_EQ(r.p.block_y, 32u);
		EXPECT_EQ(r.p.ofs_x0 | r.p.ofs_y1, 0u);
	}
}

// 255 pixels of 100 and one of 100 + d keep the phase mean at 100.
TEST(DpcSearch, ExactlyThresholdAwayIsNoDefect)
{
	for (int d : {20, 21}) {
		raw8 f(32, 32);
		f.at(10, 6) = static_cast<uint8_t>(100 + d);
		dp_list l(4);
		EXPECT_EQ(search(f, l, 20, 0).r.dp_cnt, d > 20 ? 1u : 0u) << d;
	}
	// Each Bayer phase has a mean of its own.
	raw8 f(32, 32);
	for (uint32_t y = 0; y < 32; y++)
		for (uint32_t x = 0; x < 32; x++)
			f.at(x, y) = static_cast<uint8_t>(y % 2 ? (x % 2 ? 200 : 150) : (x % 2 ? 100 : 50));
	dp_list l(4);
	EXPECT_EQ(search(f, l, 5, 0).r.dp_cnt, 0u);
}

// Below zero every pixel is a defect, taken in search order: block by
// block (the second 38 wide, the band 33 high), row by row inside each.
TEST(DpcSearch, NegativeThresholdTakesEveryPixelInSearchOrder)
{
	raw8 f(70, 33);
	dp_list l(70 * 33);
	run_result r = search(f, l, -1, 0);
	ASSERT_EQ(r.r.dp_cnt, 70u * 33u);
	std::vector<uint32_t> want;
	for (uint32_t x0 : {0u, 32u})
		for (uint32_t y = 0; y < 33; y++)
			for (uint32_t x = x0; x < (x0 ? 70u : 32u); x++)
				want.push_back(entry(y, x));
	EXPECT_EQ(std::vector<uint32_t>(l.buf.begin(), l.buf.begin() + want.size()), want);
	EXPECT_EQ(l.buf[want.size() + 1], kGuard);
}

TEST(DpcSearch, OffsetsAreAddedAndKeptTo16Bits)
{
	raw8 f(32, 32);
	f.at(4, 2) = 0;
	dp_list l(4);
	dp_param p = {};
	p.width = p.height = p.lineoffset = 32;
	p.raw_addr = f.px.data();
	p.threshold = 30;
	p.max_dp_cnt = 4;
	p.dp_buffer = l.buf.data();
	p.act_x = 65530;
	p.crop_x = 10;
	p.act_y = 3;
	p.crop_y = 4;
	dp_result r;
	ASSERT_EQ(cal_dp_process(&p, &r), 0);
	ASSERT_EQ(r.dp_cnt, 1u);
	EXPECT_EQ(l.buf[0], entry(2 + 7, (4 + 65540) & 0xFFFF));
}

// The second frame finds the first frame's defects again: they are not
// added twice, and the caller's list keeps its order.
TEST(DpcSearch, EarlierEntriesAreNotAddedAgainNorReordered)
{
	raw8 f(96, 64);
	std::vector<std::pair<uint32_t, uint32_t>> spots = {{70, 40}, {3, 3}, {50, 10}, {31, 32}, {95, 63}};
	for (auto s : spots)
		f.at(s.first, s.second) = 255;
	std::vector<uint32_t> earlier = {entry(40, 70), entry(3, 3), entry(999, 1), entry(10, 50)};
	dp_list l(16, earlier);
	run_result r = search(f, l, 40, 0, static_cast<uint32_t>(earlier.size()));
	ASSERT_EQ(r.r.dp_cnt, 6u);
	EXPECT_EQ(std::vector<uint32_t>(l.buf.begin(), l.buf.begin() + 4), earlier);
	// The new ones in search order: blocks row by row.
	EXPECT_EQ(l.buf[4], entry(32, 31));
	EXPECT_EQ(l.buf[5], entry(63, 95));
	EXPECT_EQ(l.buf[6], kGuard);
}

TEST(DpcSearch, CapacityOverflow)
{
	raw8 f(64, 64);
	for (uint32_t k = 0; k < 10; k++)
		f.at(60 - 6 * k, 5 + 5 * k) = 255;
	for (uint32_t format : {0u, 1u, 2u}) {
		SCOPED_TRACE(format);
		dp_list l(4);
		run_result r;
		std::string out = console([&] { r = search(f, l, 50, format); });
		EXPECT_EQ(r.rc, 0);
		EXPECT_EQ(r.r.dp_cnt, 4u);
		EXPECT_EQ(out, "dp_cnt 4 >= search_info.max_dp_cnt 4\r\n");
		if (format < 2) {
			// Mode 1 leaves an overflowed list plain, in search order:
			// the top-left block's defect first.
			EXPECT_EQ(r.r.data_length, 16u);
			EXPECT_EQ(l.buf[0], entry(30, 30));
			EXPECT_EQ(l.buf[3], entry(15, 48));
		} else {
			EXPECT_EQ(decode(l.buf, r.r.data_length),
				  (std::vector<uint32_t>{entry(5, 60), entry(10, 54), entry(15, 48), entry(30, 30)}));
		}
		EXPECT_EQ(l.buf[5], kGuard);
	}
	// With debug on, every dropped candidate is reported as well.
	cali_dpc_set_dbg_out(1);
	dp_list l(4);
	std::string out = console([&] { search(f, l, 50, 0); });
	cali_dpc_set_dbg_out(0);
	size_t n = 0;
	for (size_t at = out.find("dp_cnt 4 >= "); at != std::string::npos; at = out.find("dp_cnt 4 >= ", at + 1))
		n++;
	EXPECT_EQ(n, 7u);
	EXPECT_NE(out.find("^M005===cal_dp_bayer_search:===\r\n"), std::string::npos);
	EXPECT_NE(out.find("data_length=16 cnt:4\r\n"), std::string::npos);
}

TEST(DpcStream, KnownStreams)
{
	struct {
		std::vector<uint32_t> list;
		std::vector<uint32_t> words;
	} cases[] = {
		{{}, {0x0000FFFFu}},
		{{entry(5, 10)}, {0x000A8005u, 0x0000FFFFu}},
		{{entry(5, 12), entry(5, 10)}, {0x000A8005u, 0xFFFF000Cu, 0x00000000u}},
		{{entry(7, 1), entry(5, 10), entry(5, 12)}, {0x000A8005u, 0x8007000Cu, 0xFFFF0001u, 0x00000000u}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.list.size());
		raw8 f(16, 16); // no search: the list is the earlier entries
		dp_list l(static_cast<uint32_t>(c.list.size()), c.list);
		run_result r = search(f, l, 30, 2, static_cast<uint32_t>(c.list.size()));
		EXPECT_EQ(r.rc, 0);
		EXPECT_EQ(r.r.dp_cnt, c.list.size());
		ASSERT_EQ(r.r.data_length, 4 * c.words.size());
		EXPECT_EQ(std::vector<uint32_t>(l.buf.begin(), l.buf.begin() + c.words.size()), c.words);
		EXPECT_EQ(l.buf[c.list.size() + 1], kGuard);
	}
}

// One defect per row is the longest stream: n + 1 words exactly.
TEST(DpcStream, RoundTripsWithinNPlusOneWords)
{
	std::mt19937 rng(11);
	for (int round = 0; round < 50; round++) {
		raw8 f(256, 192);
		std::vector<uint32_t> want;
		int n = round == 0 ? 192 : 1 + static_cast<int>(rng() % 300);
		for (int k = 0; k < n; k++) {
			uint32_t x = round == 0 ? (k * 37) % 256 : rng() % 256, y = round == 0 ? k : rng() % 192;
			if (f.at(x, y) == 100) {
				f.at(x, y) = 255;
				want.push_back(entry(y, x));
			}
		}
		std::sort(want.begin(), want.end());
		dp_list l(static_cast<uint32_t>(want.size()));
		run_result r = search(f, l, 60, 1);
		ASSERT_EQ(r.r.dp_cnt, want.size());
		if (round == 0) {
			EXPECT_EQ(r.r.data_length, 4 * (want.size() + 1));
		}
		ASSERT_EQ(decode(l.buf, r.r.data_length), want) << round;
		ASSERT_EQ(l.buf[want.size() + 1], kGuard) << round;
	}
}

TEST(DpcStream, UnknownFormatIsRefusedAfterTheSearch)
{
	raw8 f(32, 32);
	f.at(9, 9) = 255;
	f.at(3, 1) = 255;
	dp_list l(8);
	run_result r;
	std::string out = console([&] { r = search(f, l, 30, 3); });
	EXPECT_EQ(r.rc, -1);
	EXPECT_EQ(out, "input param. error dp_param->b_chg_dp_format 3\r\n");
	EXPECT_EQ(r.r.dp_cnt, 2u);
	EXPECT_EQ(l.buf[0], entry(1, 3));
	EXPECT_EQ(l.buf[1], entry(9, 9));
}

TEST(DpcHeap, DownHeapSiftsToTheLargerChild)
{
	struct {
		std::vector<uint32_t> in;
		int32_t i, last;
		std::vector<uint32_t> out;
	} cases[] = {
		{{1, 5, 9, 2, 3, 4, 8}, 0, 6, {9, 5, 8, 2, 3, 4, 1}},
		{{1, 7, 7, 2, 3}, 0, 4, {7, 3, 7, 2, 1}}, // tie: the left child
		{{1, 5, 9}, 0, 1, {5, 1, 9}},             // positions past last are not heap
		{{4, 5, 9}, 1, 2, {4, 5, 9}},             // a leaf stays
		{{4, 5, 9}, -1, 2, {4, 5, 9}},
	};
	for (auto &c : cases) {
		std::vector<uint32_t> a = c.in;
		down_heap(a.data(), c.i, c.last);
		EXPECT_EQ(a, c.out);
	}
	EXPECT_EQ(get_dpc_lib_version(), 0x00200459u);
}
