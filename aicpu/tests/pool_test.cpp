// Pooling against a naive reference over every type, mode and window set.
#include <string.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "custnn.h"
#include "layer_fixture.h"
#include "standin_fixture.h"

namespace {

using fixture::block;
using fixture::placement;
using fixture::tensor;

class Pool : public standin_test {};

// Kernel, stride and padding, in the order of the brace lists below; the same values serve both
// directions.
struct window {
	int k, s, p;
};

// The length divided by the stride, rounded up: 7 with stride 2 gives 4. Kernel and padding have
// no influence. The length must be at least 1, as 0 - 1 would wrap.
uint32_t windows(uint32_t len, int s)
{
	return (len - 1) / s + 1;
}

// One output of the reference, by testing every element of the plane for
// membership of the window.
int64_t reference(const tensor &t, uint32_t ch, uint32_t n, int mode, window w, uint32_t i, uint32_t j,
		  int64_t lo, int64_t hi)
{
	const int64_t W = t.w, H = t.h;
	int64_t x0, x1, y0, y1, div = 1; // half-open, in image coordinates
	if (mode >= 2) {
		// Global modes take the whole plane as one window, so the output position and the window
		// are ignored.
		x0 = 0, x1 = W, y0 = 0, y1 = H, div = W * H;
	} else {
		// Padding shifts the windows only when averaging; the maximum ignores it.
		const int64_t pad = mode == 1 ? w.p : 0;
		// The last window in each direction ends at the image's edge, whatever the kernel says.
		// Width 7 with kernel 2 and stride 2 leaves it one column, 6 to 7; width 9 with kernel 2
		// and stride 3 gives it three, 6 to 9.
		const bool last_col = j + 1 == windows(t.w, w.s), last_row = i + 1 == windows(t.h, w.s);
		x0 = (int64_t)j * w.s - pad;
		y0 = (int64_t)i * w.s - pad;
		x1 = last_col ? W : x0 + w.k;
		y1 = last_row ? H : y0 + w.k;
		// The area is taken before clipping to the image, so padding counts as zeros in an
		// average. Kernel 3 with padding 1 starts at -1 and still divides by 3 columns, though
		// only two hold data.
		div = (x1 - x0) * (y1 - y0);
	}
	// Stays false when a window lies wholly in the padding: kernel 2 with padding 3 first covers
	// -3 to -1. Its average is then 0.
	bool any = false;
	int64_t sum = 0, best = lo;
	for (int64_t y = 0; y < H; y++)
		for (int64_t x = 0; x < W; x++)
			if (x >= x0 && x < x1 && y >= y0 && y < y1) {
				int64_t v = t.get((uint32_t)x, (uint32_t)y, ch, n);
				any = true;
				sum += v;
				best = std::max(best, v);
			}
	if (mode == 0 || mode == 2)
		return best;
	if (!any)
		return 0;
	// Half the divisor is added for either sign and the division truncates toward zero, so 6 / 4
	// gives 2 but -6 / 4 gives -1. The kernel has to agree with this exactly, not just within one.
	return std::clamp((sum + div / 2) / div, lo, hi);
}

// The bounds limit the averages and the random inputs, and the lower one is also where the search
// for a maximum starts.
struct type_case {
	const char *name;
	custnn_fmt f;
	int64_t lo, hi;
};

const type_case types[] = {
	{"s8", fixture::s8, -128, 127},
	{"u8", fixture::u8, 0, 255},
	{"s16", fixture::s16, -32768, 32767},
	{"u16", fixture::u16, 0, 65535},
};

// Runs one pooling layer straight through its kernel, which answers what
// the dispatcher swallows.
int run_pool(const tensor &in, tensor &out, int mode, window w, std::unique_ptr<block> *keep = nullptr)
{
	custnn_pool_parm parm = {mode, w.k, w.s, w.p};
	// Twice the input's bytes leaves the temporary buffer room for an 8-bit input widened to 16
	// bits, padding included.
	auto blk = std::make_unique<block>(CUSTNN_TYPE_POOLING, std::vector<const tensor *>{&in},
					   std::vector<const tensor *>{&out}, &parm, sizeof(parm),
					   placement::pooling, 0, 2 * in.bytes.size() + 64);
	uint8_t *b = blk->bytes();
	// One input, one output: descriptors at 32 and 56, shapes at 80 and 116.
	int r = custnn_cpu_pool_process((int32_t)(blk->p + blk->a - blk->h), blk->pos(), blk->pos_a(),
					blk->tmp.data(), reinterpret_cast<custnn_buf_desc *>(b + 32),
					reinterpret_cast<custnn_shape_desc *>(b + 80),
					reinterpret_cast<custnn_buf_desc *>(b + 56),
					reinterpret_cast<custnn_shape_desc *>(b + 116), 1, 1);
	// The summary lives inside the block, so a caller that wants to read it must take the block
	// over; otherwise it is freed on return.
	if (keep)
		*keep = std::move(blk);
	return r;
}

TEST_F(Pool, MatchesTheReferenceForEveryTypeModeAndWindow)
{
	// The sets include windows that overlap, that leave gaps ({2, 3, 0}) and that start entirely
	// in the padding ({2, 2, 3}).
	static const window sets[] = {{1, 1, 0}, {2, 2, 0}, {3, 2, 1}, {3, 1, 1}, {2, 3, 0},
				      {3, 3, 2}, {5, 2, 2}, {4, 4, 3}, {2, 2, 3}, {7, 5, 1}};
	static const uint32_t sizes[][2] = {{7, 5}, {1, 1}, {8, 8}, {9, 2}, {33, 3}};
	// A fixed seed, so a failing combination fails again with the same data.
	std::mt19937 rng(7);
	for (const type_case &tc : types)
		for (auto &sz : sizes)
			for (int mode = 0; mode < 4; mode++)
				for (const window &w : sets) {
					// Compares addresses and not values, so the global modes run once per type and
					// size, with the first set.
					if (mode >= 2 && &w != &sets[0])
						continue; // the window does not matter to the global modes
					SCOPED_TRACE(std::string(tc.name) + " mode " + std::to_string(mode) +
						     " " + std::to_string(sz[0]) + "x" + std::to_string(sz[1]) +
						     " k" + std::to_string(w.k) + " s" + std::to_string(w.s) +
						     " p" + std::to_string(w.p));
					tensor in(tc.f, sz[0], sz[1], 3, 2, 1, 2, 4);
					std::uniform_int_distribution<int64_t> value(tc.lo, tc.hi);
					in.fill([&](uint32_t, uint32_t, uint32_t, uint32_t) { return (int32_t)value(rng); });
					uint32_t ow = mode >= 2 ? 1 : windows(in.w, w.s);
					uint32_t oh = mode >= 2 ? 1 : windows(in.h, w.s);
					// Input and output share a format, because the reference compares raw integers
					// and does no conversion. Their padding differs, so offsets taken from the
					// wrong tensor give wrong results.
					tensor out(tc.f, ow, oh, 3, 2, 3, 1, 2);
					ASSERT_EQ(0, run_pool(in, out, mode, w));
					out.for_each([&](uint32_t j, uint32_t i, uint32_t ch, uint32_t n) {
						ASSERT_EQ(reference(in, ch, n, mode, w, i, j, tc.lo, tc.hi),
							  out.get(j, i, ch, n))
							<< "output " << j << "," << i << " channel " << ch << " batch " << n;
					});
					ASSERT_EQ(0xEE, out.bytes[out.ofs(ow, 0, 0, 0)]) << "row padding";
				}
}

TEST_F(Pool, WorkedExamples)
{
	using namespace fixture;
	// 2x2 windows, stride 2, over 5x5: 3x3 results, the last ones single.
	tensor p(s8, 5, 5, 1, 1), o(s8, 3, 3, 1, 1);
	p.fill([](uint32_t x, uint32_t y, uint32_t, uint32_t) { return (int32_t)(y * 5 + x); });
	ASSERT_EQ(0, run_pool(p, o, CUSTNN_POOL_MAX, {2, 2, 0}));
	// Each value is y * 5 + x at the window's lower right corner: the first window ends at (1, 1),
	// giving 6, and the third has only column 4 left, giving 9.
	const int32_t want[9] = {6, 8, 9, 16, 18, 19, 21, 23, 24};
	for (int k = 0; k < 9; k++)
		EXPECT_EQ(want[k], o.get(k % 3, k / 3)) << k;
	// The same through the custom-layer dispatcher.
	tensor o2(s8, 3, 3, 1, 1);
	custnn_pool_parm parm = {CUSTNN_POOL_MAX, 2, 2, 0};
	block blk(CUSTNN_TYPE_POOLING, {&p}, {&o2}, &parm, sizeof(parm), placement::pooling);
	ASSERT_EQ(0, vendor_ai_cpu_cust(blk.bytes(), 1, 2, nullptr));
	// Compares the complete buffers, so bytes around the elements must match as well.
	EXPECT_EQ(o.bytes, o2.bytes);

	tensor u(u8, 2, 1, 1, 1), uo(u8, 1, 1, 1, 1);
	u.set(1, 0);
	u.set(2, 1);
	ASSERT_EQ(0, run_pool(u, uo, CUSTNN_POOL_GLOBAL_AVE, {1, 1, 0}));
	// (1 + 2 + 1) / 2 = 2: a positive half rounds up.
	EXPECT_EQ(2, uo.get(0));

	tensor s(s16, 2, 1, 1, 1), so(s16, 1, 1, 1, 1);
	s.set(-1, 0);
	s.set(-2, 1);
	ASSERT_EQ(0, run_pool(s, so, CUSTNN_POOL_GLOBAL_AVE, {1, 1, 0}));
	EXPECT_EQ(-1, so.get(0)) << "(-3 + 1) / 2 truncates toward zero";

	tensor m(u8, 3, 1, 1, 1), mo(u8, 1, 1, 1, 1);
	m.fill([](uint32_t, uint32_t, uint32_t, uint32_t) { return 0; });
	ASSERT_EQ(0, run_pool(m, mo, CUSTNN_POOL_GLOBAL_MAX, {1, 1, 0}));
	EXPECT_EQ(0, mo.get(0));
}

TEST_F(Pool, ConvertsIntoTheOutputsFormatAndWritesTheSummary)
{
	using namespace fixture;
	// The output holds 16-bit values with 3 fraction bits, so an average of 2.5 is stored as 20.
	tensor in(s8, 4, 2, 2, 1, 2), out(fmt(3, 12, 1), 2, 1, 2, 1);
	in.fill([](uint32_t x, uint32_t y, uint32_t c, uint32_t) { return (int32_t)(x + 4 * y) - 3 * (int32_t)c; });
	std::unique_ptr<block> blk;
	ASSERT_EQ(0, run_pool(in, out, CUSTNN_POOL_AVE, {2, 2, 0}, &blk));
	// Window sums of {0,1,4,5} and {2,3,6,7}, channel 1 shifted by -3, in 3 fraction bits.
	EXPECT_EQ(((0 + 1 + 4 + 5) * 8 + 2) / 4, out.get(0, 0, 0));
	EXPECT_EQ(((2 + 3 + 6 + 7) * 8 + 2) / 4, out.get(1, 0, 0));
	// The sum is 10 - 4 * 3 = -2, and (-16 + 2) / 4 truncates to -3, where the exact average of
	// -0.5 would be stored as -4. Scaling before the division keeps the fraction that an integer
	// average would lose.
	EXPECT_EQ((-2 * 8 + 2) / 4, out.get(0, 0, 1));

	// 27 words take 108 bytes, which fit into the 128 that the pooling placement leaves between P
	// and P + A's parameters.
	uint32_t rec[27];
	memcpy(rec, blk->pos_a(), sizeof(rec));
	// The input is described as 16-bit with doubled offsets although the tensor holds 8-bit
	// elements: its row of 4 + 2 bytes appears as 12. The output's offsets stay as they are.
	const uint32_t want[27] = {CUSTNN_S16, CUSTNN_S16, 4, 2, 2, 1,
				   in.line * 2, in.channel * 2, in.batch * 2, out.line, out.channel, out.batch,
				   CUSTNN_POOL_AVE, 2, 2, 2, 2, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
	for (int i = 0; i < 27; i++)
		EXPECT_EQ(want[i], rec[i]) << "summary byte " << 4 * i;
}

TEST_F(Pool, RefusesWhatItCannotPool)
{
	using namespace fixture;
	tensor in(s8, 4, 4, 1, 1), out(s8, 4, 4, 1, 1);
	in.fill([](uint32_t, uint32_t, uint32_t, uint32_t) { return 5; });
	for (int debug : {0, 1}) {
		vendor_ai_debug_level = debug;
		testing::internal::CaptureStdout();
		// 4 and -1 are the nearest values outside the valid modes 0 to 3. They are refused at both
		// debug levels; the level decides only whether a message appears.
		EXPECT_EQ(-1, run_pool(in, out, 4, {2, 2, 0}));
		EXPECT_EQ(-1, run_pool(in, out, -1, {2, 2, 0}));
		EXPECT_EQ(debug ? "[ai][lib_cpu][pool] ERR:custnn_pool_mode() unsupported pooling mode 4\r\n"
				  "[ai][lib_cpu][pool] ERR:custnn_pool_mode() unsupported pooling mode -1\r\n"
				: "",
			  testing::internal::GetCapturedStdout());
	}
	vendor_ai_debug_level = 0;
	// A zero stride or kernel would never advance or divide by zero; the
	// low byte is what counts.
	for (window w : {window{2, 0, 0}, window{0, 2, 0}, window{2, 256, 0}, window{256, 1, 0}})
		for (int mode : {CUSTNN_POOL_MAX, CUSTNN_POOL_AVE})
			EXPECT_EQ(-1, run_pool(in, out, mode, w)) << w.k << " " << w.s;
	// No refused call may have written anything, so the output still holds its fill byte.
	EXPECT_EQ(0xEE, out.bytes[0]);
	// The global modes do not use the window.
	EXPECT_EQ(0, run_pool(in, out, CUSTNN_POOL_GLOBAL_AVE, {0, 0, 0}));
	EXPECT_EQ(5, out.get(0));

	// One plane has no columns and the other no rows. Both are refused in every mode, the global
	// ones too, where the element count would be a divisor of zero.
	tensor empty(s8, 0, 3, 1, 1), flat(s8, 3, 0, 1, 1), eo(s8, 1, 1, 1, 1);
	for (int mode = 0; mode < 4; mode++) {
		EXPECT_EQ(-1, run_pool(empty, eo, mode, {1, 1, 0})) << mode;
		EXPECT_EQ(-1, run_pool(flat, eo, mode, {1, 1, 0})) << mode;
	}
	EXPECT_EQ(0xEE, eo.bytes[0]);
}

TEST_F(Pool, LargeSixteenBitPlanesDoNotOverflowTheirSums)
{
	using namespace fixture;
	// 90000 elements averaging 65534 add up to 5898060000, more than 32 bits hold. Even and odd
	// columns are equally many, so the average is exact.
	tensor in(u16, 300, 300, 1, 1), out(u16, 1, 1, 1, 1);
	in.fill([](uint32_t x, uint32_t, uint32_t, uint32_t) { return x & 1 ? 65535 : 65533; });
	ASSERT_EQ(0, run_pool(in, out, CUSTNN_POOL_GLOBAL_AVE, {1, 1, 0}));
	EXPECT_EQ(65534, out.get(0));

	tensor sin(s16, 300, 300, 1, 1), sout(s16, 1, 1, 1, 1);
	// 90000 * 32767 = 2949030000 would fit an unsigned 32-bit sum but not a signed one.
	sin.fill([](uint32_t, uint32_t, uint32_t, uint32_t) { return 32767; });
	ASSERT_EQ(0, run_pool(sin, sout, CUSTNN_POOL_GLOBAL_AVE, {1, 1, 0}));
	EXPECT_EQ(32767, sout.get(0));
	sin.fill([](uint32_t, uint32_t, uint32_t, uint32_t) { return -32768; });
	ASSERT_EQ(0, run_pool(sin, sout, CUSTNN_POOL_GLOBAL_AVE, {1, 1, 0}));
	EXPECT_EQ(-32767, sout.get(0)) << "adding half then truncating rounds negative halves up";

	// 255 is the largest kernel, as only the low byte counts. The sum of 65025 * 65535 =
	// 4261413375 is beyond a signed 32-bit integer, yet still below 2^32 with half the divisor
	// added.
	tensor win(u16, 255, 255, 1, 1), wout(u16, 1, 1, 1, 1);
	win.fill([](uint32_t, uint32_t, uint32_t, uint32_t) { return 65535; });
	ASSERT_EQ(0, run_pool(win, wout, CUSTNN_POOL_AVE, {255, 255, 0}));
	EXPECT_EQ(65535, wout.get(0));
}

} // namespace
