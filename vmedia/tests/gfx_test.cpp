// 2D graphics commands: one golden block per command, the checks of each
// call in their order, the node opened and closed around every call (kept
// by the scale link list), and the wrappers of the media library's calls.
#include "support.h"

#include <errno.h>
#include <string.h>

#include <functional>

#include "vendor_gfx.h"
#include "vmedia_medial.h"

namespace {

constexpr uint32_t kYuv420 = 0x520C0420, kY8 = 0x51080400, kArgb = 0x21208888, kRgbPlanar = 0x23180888;

// An image whose planes all have addresses and line offsets.
mdx_img image(uint32_t fmt, uint32_t w = 64, uint32_t h = 32, uint64_t base = 0x10000000, uint32_t loff = 64)
{
	// Fields not set below stay zero. The planes lie 0x100000 apart, so the default base gives
	// 0x10000000, 0x10100000 and 0x10200000; distinct addresses show up a plane written to the
	// wrong slot.
	mdx_img m{};
	m.width = w;
	m.height = h;
	m.pxlfmt = fmt;
	for (int p = 0; p < 3; p++) {
		m.phy_addr[p] = base + 0x100000 * p;
		m.loff[p] = loff;
	}
	return m;
}

// The media library's graphics image of m.
gfx_img converted(const mdx_img &m)
{
	// Goes through the same conversion function the library calls, so tests compare where the
	// converted image is placed, not how it is laid out. The calls are cleared afterwards because
	// building an expectation must not show up among the library's calls.
	gfx_img g;
	EXPECT_EQ(copy_mdx_img_to_gfx(&m, &g), 0);
	medial_standin_clear_calls();
	return g;
}

// An expected command block: the header, then fields at block offsets.
class block {
public:
	// Starts as 392 zero bytes, the size the fake records for one block. A field that a test
	// doesn't set is thereby expected to be zero.
	explicit block(uint32_t cmd) : b_(392, 0)
	{
		at(0, 20181022u);
		at(4, cmd);
	}
	// The type of the value decides how many bytes are written: 64u fills four, 0x11110000ull
	// fills eight. An address therefore needs a 64-bit type, or its upper half is not set by the
	// call.
	template <typename T>
	block &at(size_t off, T v)
	{
		return raw(off, &v, sizeof(v));
	}
	// The caller must keep off + n within the 392 bytes. Returning the block lets fields be
	// chained.
	block &raw(size_t off, const void *p, size_t n)
	{
		memcpy(&b_[off], p, n);
		return *this;
	}
	block &img(size_t off, const mdx_img &m)
	{
		gfx_img g = converted(m);
		return raw(off, g.data, sizeof(g.data));
	}
	// Lets a lambda that ends in a chain of fields serve as a function returning the plain bytes.
	operator std::vector<uint8_t>() const { return b_; }

private:
	std::vector<uint8_t> b_;
};

// Writes ascending bytes, so 0x20 gives 0x20, 0x21 and so on, wrapping after 0xFF. No two
// neighbours are equal, which makes a shifted or swapped copy visible.
void fill(void *p, size_t n, uint8_t first)
{
	uint8_t *b = static_cast<uint8_t *>(p);
	for (size_t i = 0; i < n; i++)
		b[i] = static_cast<uint8_t>(first + i);
}

class Gfx : public VmediaTest {
protected:
	std::vector<fakedev::request> sent() const { return fakedev::requests_to(fakedev::gfx); }
	// Runs a call, which must leave the node as it found it.
	int run(const std::function<int()> &call, std::string *out = nullptr)
	{
		// Compared with the count before the call rather than with zero, because the scale link
		// list leaves one node open for the rest of the process.
		int before = fakedev::open_count(fakedev::gfx);
		int r = 0;
		std::string text = stdout_of([&] { r = call(); });
		if (out)
			*out = text;
		EXPECT_EQ(fakedev::open_count(fakedev::gfx), before) << "node left open";
		return r;
	}
};

struct golden_case {
	const char *name;
	std::function<int()> call;
	std::function<std::vector<uint8_t>()> expect;
};

TEST_F(Gfx, EachCommandSendsItsBlock)
{
	// The records are static so that the lambdas below can use them without capturing. Those
	// assigned in a separate statement get their values anew each time the test runs.
	static VENDOR_GFX_ALPHA_BLEND blend;
	blend = {image(kArgb), image(kArgb, 64, 32, 0x20000000, 256), {}, {}};
	fill(blend.param_a, 8, 0x10);
	fill(blend.param_b, 8, 0x20);
	static VENDOR_GFX_ALPHA_BLEND_EX ex;
	ex = {image(kY8), image(kY8, 64, 32, 0x30000000), image(kY8, 64, 32, 0x40000000), {}, {}, 0xC0FFEE};
	fill(ex.param_a, 8, 0x30);
	fill(ex.param_b, 8, 0x40);
	static VENDOR_GFX_ISE_SCALE_Y8 scale = {640, 480, 320, 240, 0x11110000, 640, 0x22220000, 320, 4, 1};
	static VENDOR_GFX_I8_COLORKEY key;
	key = {image(kY8), image(kY8, 64, 32, 0x50000000), {}, {}, {}};
	fill(key.key, 16, 0x50);
	fill(key.param_a, 8, 0x60);
	fill(key.param_b, 8, 0x70);
	static VENDOR_GFX_SCALE_LINK_LIST_BUF list_buf = {0x123456789Aull, 0x4000};
	static VENDOR_GFX_422_PACKED_TO_YUYV yuyv;
	// The formats are 0 because the call fills them in itself. The line offsets 128 and 256 keep
	// the rule that the destination's is twice the source's.
	yuyv = {image(0, 64, 32, 0x60000000, 128), image(0, 64, 32, 0x70000000, 256)};
	static VENDOR_GFX_DRAW_MASK mask;
	// The six numbers in a row differ so that their reordering can be checked: the expected block
	// has 11, 13, 15 at offsets 140 to 148 and then 10, 12, 14 at 152 to 160.
	mask = {image(kYuv420), {}, {10, 11, 12, 13, 14, 15}, 0xB0B0, 1, 0xC0C0};
	fill(mask.param, 8, 0x80);
	static uint8_t request[496];
	static VENDOR_GFX_AFFINE affine;
	affine = {image(kYuv420), image(kYuv420, 64, 32, 0x80000000), {1.5f, -2.0f, 10.0f, 0.25f, 3.0f, -6.0f}};
	static VENDOR_GFX_AFFINE affine_y8;
	affine_y8 = {image(kY8), image(kY8, 64, 32, 0x80000000), {1.5f, -2.0f, 10.0f, 0.25f, 3.0f, -6.0f}};

	// Builds the expected affine block for one or two planes. Width and height are sent once, from
	// the 64 by 32 images; entries of planes that aren't used stay zero.
	auto affine_block = [](const VENDOR_GFX_AFFINE &a, uint32_t planes) {
		block b(16);
		b.at(8, 64u).at(12, 32u).at(16, planes);
		for (uint32_t p = 0; p < planes; p++) {
			// Addresses are eight bytes apart and line offsets four: plane 1 of the source has its
			// address at 24 + 8 = 32 and its line offset at 48 + 4 = 52.
			b.at(24 + 8 * p, a.src.phy_addr[p]).at(48 + 4 * p, a.src.loff[p]);
			b.at(64 + 8 * p, a.dst.phy_addr[p]).at(88 + 4 * p, a.dst.loff[p]);
		}
		b.at(104, planes == 2 ? 1u : 0u);
		// Each coefficient is stored three times in a row, once per plane, and all three copies
		// are filled even for a one-plane image.
		for (int k = 0; k < 6; k++)
			for (int p = 0; p < 3; p++) {
				float c = a.coeff[k];
				// Coefficients 2 and 5 are halved for the second of two planes; the rest are equal
				// in all copies. Here 10 becomes 5 at 112 + 4 * 7 = 140, and -6 becomes -3 at 112
				// + 4 * 16 = 176. Both halves are exact in a float, so comparing bytes is sound.
				if (planes == 2 && p == 1 && (k == 2 || k == 5))
					c /= 2;
				b.at(112 + 4 * (3 * k + p), c);
			}
		return std::vector<uint8_t>(b);
	};

	const golden_case cases[] = {
		{"422 packed to YUYV", [] { return vendor_gfx_422_packed_to_yuyv(&yuyv); },
		 [] {
			 // Copies with the formats written out, so that the expectation doesn't depend on the
			 // call having already stored them in the record.
			 mdx_img s = yuyv.src, d = yuyv.dst;
			 s.pxlfmt = 0x52100422;
			 d.pxlfmt = 0x51100422;
			 return block(10).img(8, s).img(128, d);
		 }},
		{"ISE scale Y8", [] { return vendor_gfx_ise_scale_y8(&scale); },
		 [] {
			 return block(15).at(8, 640u).at(12, 480u).at(16, 320u).at(20, 240u).at(24, 0x11110000ull).at(32, 640u)
				 .at(40, 0x22220000ull).at(48, 320u).at(52, 4u).at(56, 1u);
		 }},
		{"affine of YUV 4:2:0", [] { return vendor_gfx_affine(&affine); }, [&] { return affine_block(affine, 2); }},
		{"affine of Y8", [] { return vendor_gfx_affine(&affine_y8); }, [&] { return affine_block(affine_y8, 1); }},
		{"I8 colour key", [] { return vendor_gfx_I8_colorkey(&key); },
		 [] { return block(17).img(8, key.src).img(128, key.dst).raw(248, key.key, 16).raw(264, key.param_a, 8).raw(272, key.param_b, 8); }},
		{"scale link list buffer", [] { return vendor_gfx_scale_link_list_buf(&list_buf); },
		 [] { return block(18).at(8, 0x123456789Aull).at(16, 0x4000u); }},
		{"alpha blend", [] { return vendor_gfx_alpha_blend(&blend); },
		 [] { return block(20).img(8, blend.src).img(128, blend.dst).raw(248, blend.param_a, 8).raw(256, blend.param_b, 8).at(264, 1u); }},
		{"alpha blend without flush", [] { return vendor_gfx_alpha_blend_no_flush(&blend); },
		 [] { return block(20).img(8, blend.src).img(128, blend.dst).raw(248, blend.param_a, 8).raw(256, blend.param_b, 8); }},
		{"graphics trigger", [] { return vendor_gfx_grph_trigger(2, request); },
		 [] { return block(21).at(8, 2u).at(16, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(request))).at(24, 496u).at(28, 1u); }},
		{"graphics trigger without flush", [] { return vendor_gfx_grph_trigger_no_flush(0, request); },
		 [] { return block(21).at(16, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(request))).at(24, 496u); }},
		{"set", [] { return vendor_gfx_set(1, 0, nullptr); }, [] { return block(22).at(8, 1u); }},
		{"alpha blend ex", [] { return vendor_gfx_alpha_blend_ex(&ex); },
		 [] {
			 return block(24).img(8, ex.src).img(128, ex.src2).img(248, ex.dst).raw(368, ex.param_a, 8).raw(376, ex.param_b, 8)
				 .at(384, 0xC0FFEEu);
		 }},
		{"draw mask", [] { return vendor_gfx_draw_mask(&mask, 7); },
		 [] {
			 // Type 1 of the record is expected as shape 2 at offset 128; DrawMaskChecks covers
			 // type 0. The last field, 7, is the call's second argument.
			 return block(25).img(8, mask.dst).at(128, 2u).raw(132, mask.param, 8).at(140, 11u).at(144, 13u).at(148, 15u)
				 .at(152, 10u).at(156, 12u).at(160, 14u).at(164, 0xB0B0u).at(168, 0xC0C0u).at(172, 7u);
		 }},
	};
	for (const golden_case &c : cases) {
		SCOPED_TRACE(c.name);
		// Must come before respond(), since it removes responders as well as the requests of the
		// case before.
		fakedev::reset();
		// A positive result, different from the fake's default 0, shows that the call hands back
		// what ioctl returned instead of turning it into plain success.
		fakedev::respond(fakedev::gfx, [](unsigned long, void *) { return 5; });
		EXPECT_EQ(run(c.call), 5) << "the ioctl's result";
		std::vector<uint8_t> expect = c.expect();
		auto s = sent();
		// Asserted, not just expected, because s[0] is read below.
		ASSERT_EQ(s.size(), 1u);
		uint32_t cmd;
		memcpy(&cmd, &expect[4], 4);
		EXPECT_EQ(s[0].req, cmd) << "the request is the command number";
		EXPECT_EQ(s[0].bytes, expect);
	}
}

TEST_F(Gfx, ScaleLinkListSendsEightBlocksOnAKeptNode)
{
	VENDOR_GFX_SCALE_JOB jobs[9] = {};
	// Nine jobs, one more than the limit, each with its own addresses and bytes. The quality i % 5
	// stays within the accepted 0 to 4, and the region's first byte wraps: 8 * 40 = 320 becomes
	// 64.
	for (int i = 0; i < 9; i++) {
		jobs[i].src = image(kYuv420, 64, 32, 0x10000000 + 0x1000000 * i);
		jobs[i].dst = image(kYuv420, 32, 16, 0x90000000 + 0x1000000 * i);
		fill(jobs[i].region, 32, static_cast<uint8_t>(i * 40));
		jobs[i].quality = static_cast<uint32_t>(i % 5);
		fill(jobs[i].param, 8, static_cast<uint8_t>(0xA0 + i));
	}
	std::string out;
	EXPECT_EQ(run([&] { return vendor_gfx_scale_link_list(jobs, 9); }, &out), -37);
	EXPECT_EQ(out, "vendor_gfx_scale_link_list() : num(9) > max(8)\n");
	EXPECT_EQ(fakedev::open_count(fakedev::gfx), 0) << "nothing opened before the count is checked";

	// Called directly, since run() would report the kept node as left open. A count of zero is not
	// an error: the full 8 * 392 = 3136 bytes are still sent, all zero.
	EXPECT_EQ(vendor_gfx_scale_link_list(jobs, 0), 0);
	ASSERT_EQ(sent().size(), 1u);
	EXPECT_EQ(sent()[0].req, 19u);
	EXPECT_EQ(sent()[0].bytes, std::vector<uint8_t>(3136, 0));
	EXPECT_EQ(fakedev::open_count(fakedev::gfx), 1) << "kept open";

	// Forgets the request but keeps the descriptor, so a count of 1 after the next call means that
	// no second node was opened.
	fakedev::reset();
	EXPECT_EQ(vendor_gfx_scale_link_list(jobs, 2), 0);
	ASSERT_EQ(sent().size(), 1u);
	std::vector<uint8_t> expect;
	for (int i = 0; i < 2; i++) {
		std::vector<uint8_t> b = block(19).img(8, jobs[i].src).img(128, jobs[i].dst).raw(248, jobs[i].region, 32)
						 .at(280, jobs[i].quality).raw(284, jobs[i].param, 8);
		expect.insert(expect.end(), b.begin(), b.end());
	}
	// Two jobs fill 2 * 392 = 784 bytes; the other 2352, the room of six unused blocks, must be
	// zero.
	expect.resize(3136, 0);
	EXPECT_EQ(sent()[0].bytes, expect);
	EXPECT_EQ(fakedev::open_count(fakedev::gfx), 1) << "the same node serves later calls";

	fakedev::reset();
	// The first value past the accepted range, put in the second job: a bad job anywhere in the
	// list must keep the whole list from being sent.
	jobs[1].quality = 5;
	EXPECT_EQ(run([&] { return vendor_gfx_scale_link_list(jobs, 2); }, &out), -1);
	EXPECT_EQ(out, "vendor_gfx_scale_link_list() quality(5) is not supported\n");
	// Queued results are taken in call order, so job 0's source converts and its destination
	// fails. Job 1 still has quality 5, and getting -7 shows that job 0 is converted before job
	// 1's quality is looked at.
	medial_standin_push_result("copy_mdx_img_to_gfx", 0);
	medial_standin_push_result("copy_mdx_img_to_gfx", -7);
	EXPECT_EQ(run([&] { return vendor_gfx_scale_link_list(jobs, 2); }, &out), -7);
	EXPECT_EQ(out, "vendor_gfx_scale_link_list() fail to convert dst image\n");
	// Nothing was cleared since the last reset, so this covers both refusals above.
	EXPECT_TRUE(sent().empty());
	EXPECT_EQ(run([] { return vendor_gfx_scale_link_list(nullptr, 1); }, &out), -37);
	EXPECT_EQ(out, "vendor_gfx_scale_link_list() : p_param is NULL\n");
}

// ---- checks in order ----

struct check_case {
	const char *name;
	// Breaks the good record, or scripts a failure, for this case. The line below is the whole of
	// what the call must print, not a part of it.
	std::function<void()> spoil;
	int code;
	const char *line;
};

template <typename R>
void run_checks(R &rec, const R &good, int (*call)(R *), const std::vector<check_case> &cases)
{
	int open_before = fakedev::open_count(fakedev::gfx);
	for (const check_case &c : cases) {
		SCOPED_TRACE(c.name);
		// Reset comes first and spoil last: spoil may script a failing open, which a later reset
		// would undo.
		fakedev::reset();
		rec = good;
		c.spoil();
		std::string out = stdout_of([&] { EXPECT_EQ(call(&rec), c.code); });
		EXPECT_EQ(out, c.line);
		EXPECT_TRUE(fakedev::requests_to(fakedev::gfx).empty());
		EXPECT_EQ(fakedev::open_count(fakedev::gfx), open_before);
	}
	// The last case often leaves the node scripted to fail; without this, calls made after
	// run_checks() couldn't open it.
	fakedev::reset();
}

TEST_F(Gfx, AlphaBlendChecks)
{
	static VENDOR_GFX_ALPHA_BLEND b;
	const VENDOR_GFX_ALPHA_BLEND good = {image(kYuv420), image(kYuv420, 64, 32, 0x20000000), {}, {}};
	// Some cases break two things at once, and the line printed tells which is checked first. With
	// both the destination's line offset 0 and the source's plane 1 missing, the line offset is
	// the one reported.
	const std::vector<check_case> cases = {
		{"Y8 onto YUV", [] { b.src.pxlfmt = kY8; }, -1,
		 "vendor_gfx_alpha_blend() : invalid src format(51080400) or dst format(520c0420). only yuv420Packed/Y8/argb8888 are supported\n"},
		{"RGB planar", [] { b.src.pxlfmt = b.dst.pxlfmt = kRgbPlanar; }, -1,
		 "vendor_gfx_alpha_blend() : invalid src format(23180888) or dst format(23180888). only yuv420Packed/Y8/argb8888 are supported\n"},
		{"source height 0", [] { b.src.height = 0; }, -35, "vendor_gfx_alpha_blend() : invalid src w(64) or src h(0)\n"},
		{"destination width 0", [] { b.dst.width = 0; }, -35, "vendor_gfx_alpha_blend() : invalid dst w(0) or dst h(32)\n"},
		{"plane-0 line offset before plane-1 buffer", [] { b.dst.loff[0] = 0; b.src.phy_addr[1] = 0; }, -37,
		 "vendor_gfx_alpha_blend() : invalid src lineoffset[0](64) or dst lineoffset[0](0)\n"},
		{"source plane 1", [] { b.src.phy_addr[1] = 0; }, -37, "vendor_gfx_alpha_blend() : src buf[1] is NULL\n"},
		{"destination plane 1", [] { b.dst.phy_addr[1] = 0; }, -37, "vendor_gfx_alpha_blend() : dst buf[1] is NULL\n"},
		{"source conversion", [] { medial_standin_push_result("copy_mdx_img_to_gfx", -4); }, -4,
		 "vendor_gfx_alpha_blend() : fail to convert src image\n"},
		{"destination conversion",
		 [] {
			 // The first result lets the source image through, so that the failure falls on the
			 // destination.
			 medial_standin_push_result("copy_mdx_img_to_gfx", 0);
			 medial_standin_push_result("copy_mdx_img_to_gfx", -6);
		 },
		 -6, "vendor_gfx_alpha_blend() : fail to convert dst image\n"},
		{"node cannot be opened", [] { fakedev::fail_open(fakedev::gfx, ENOENT); }, -12,
		 "vendor_gfx_alpha_blend() : fail to open /proc/crv_gfx\r\n"},
	};
	run_checks(b, good, vendor_gfx_alpha_blend, cases);

	VENDOR_GFX_ALPHA_BLEND y8 = {image(kY8), image(kY8), {}, {}};
	// The same missing address is refused for the two-plane format above, but Y8 has no plane 1 to
	// check.
	y8.src.phy_addr[1] = 0; // one plane only
	EXPECT_EQ(vendor_gfx_alpha_blend(&y8), 0);
	// Tested apart because run_checks() always passes the address of a record.
	std::string out = stdout_of([] { EXPECT_EQ(vendor_gfx_alpha_blend(nullptr), -37); });
	EXPECT_EQ(out, "vendor_gfx_alpha_blend() : p_param is NULL\n");
}

TEST_F(Gfx, AlphaBlendExChecksTheSecondSourcesBuffers)
{
	static VENDOR_GFX_ALPHA_BLEND_EX b;
	const VENDOR_GFX_ALPHA_BLEND_EX good = {image(kYuv420), image(kYuv420), image(kYuv420), {}, {}, 0};
	// The expected lines begin with vendor_gfx_alpha_blend() although the call is the ex one. The
	// second case clears plane 0 of both src2 and dst, so that naming src2 proves it is checked
	// first.
	const std::vector<check_case> cases = {
		{"formats differ", [] { b.dst.pxlfmt = kArgb; }, -1,
		 "vendor_gfx_alpha_blend() : invalid src format(520c0420) or dst format(21208888). only yuv420Packed/Y8/argb8888 are supported\n"},
		{"second source plane 0 before destination", [] { b.src2.phy_addr[0] = 0; b.dst.phy_addr[0] = 0; }, -37,
		 "vendor_gfx_alpha_blend() : src2 buf[0] is NULL\n"},
		{"second source plane 1", [] { b.src2.phy_addr[1] = 0; }, -37, "vendor_gfx_alpha_blend() : src2 buf[1] is NULL\n"},
		{"second source conversion",
		 [] {
			 // Source first, then second source: the second queued result is the one that src2
			 // gets.
			 medial_standin_push_result("copy_mdx_img_to_gfx", 0);
			 medial_standin_push_result("copy_mdx_img_to_gfx", -9);
		 },
		 -9, "vendor_gfx_alpha_blend() : fail to convert src2 image\n"},
	};
	run_checks(b, good, vendor_gfx_alpha_blend_ex, cases);
}

TEST_F(Gfx, ScaleY8Checks)
{
	static VENDOR_GFX_ISE_SCALE_Y8 s;
	// Line offsets equal to the widths are the smallest accepted, so 639 for a width of 640 is
	// just too short. Likewise quality 5 and engine 2 are one past the 4 and 1 that the golden
	// case sends.
	const VENDOR_GFX_ISE_SCALE_Y8 good = {640, 480, 320, 240, 0x1000, 640, 0x2000, 320, 0, 0};
	const std::vector<check_case> cases = {
		{"no destination buffer", [] { s.dst_buf = 0; }, -37,
		 "vendor_gfx_ise_scale_y8() : src buf(1000) or dst buf(0) is NULL\n"},
		{"source width 0", [] { s.src_w = 0; }, -35, "vendor_gfx_ise_scale_y8() : invalid src w(0) or h(480)\n"},
		{"destination height 0", [] { s.dst_h = 0; }, -35, "vendor_gfx_ise_scale_y8() : invalid dst w(320) or h(0)\n"},
		{"line offset 0", [] { s.src_loff = 0; }, -37, "vendor_gfx_ise_scale_y8() : invalid src loff(0) or dst loff(320)\n"},
		{"source line shorter than its width", [] { s.src_loff = 639; }, -35,
		 "vendor_gfx_ise_scale_y8() : src loff(639) can't be smaller than w(640)\n"},
		{"destination line shorter than its width", [] { s.dst_loff = 100; }, -35,
		 "vendor_gfx_ise_scale_y8() : dst loff(100) can't be smaller than w(320)\n"},
		{"quality 5", [] { s.quality = 5; }, -35, "vendor_gfx_ise_scale_y8() : invalid quality(5)\n"},
		{"engine 2", [] { s.engine = 2; }, -35, "vendor_gfx_ise_scale_y8() : invalid engine(2)\n"},
		{"node cannot be opened", [] { fakedev::fail_open(fakedev::gfx, EACCES); }, -12,
		 "vendor_gfx_ise_scale_y8() : fail to open /proc/crv_gfx\r\n"},
	};
	run_checks(s, good, vendor_gfx_ise_scale_y8, cases);
}

TEST_F(Gfx, AffineChecks)
{
	static VENDOR_GFX_AFFINE a;
	// A format with three planes, so that a missing third plane can be refused. Cases about a
	// format or height that is bad in itself change both images alike, or the comparison of source
	// and destination could refuse them instead.
	const VENDOR_GFX_AFFINE good = {image(kRgbPlanar), image(kRgbPlanar), {1, 0, 0, 0, 1, 0}};
	const std::vector<check_case> cases = {
		{"formats differ", [] { a.dst.pxlfmt = kY8; }, -1, "vendor_gfx_affine() : src format(23180888) != dst format(51080400).\n"},
		{"ARGB", [] { a.src.pxlfmt = a.dst.pxlfmt = kArgb; }, -1,
		 "vendor_gfx_affine() : invalid src format(21208888) or dst format(21208888). only yuv420Packed/RGB888Planar/Y8 are supported\n"},
		{"widths differ", [] { a.dst.width = 65; }, -35, "vendor_gfx_affine() : invalid src w(64) or dst w(65)\n"},
		{"height 0", [] { a.src.height = a.dst.height = 0; }, -35, "vendor_gfx_affine() : invalid src h(0) or dst h(0)\n"},
		{"third plane of the destination", [] { a.dst.phy_addr[2] = 0; }, -37, "vendor_gfx_affine() : dst buf[2] is NULL\n"},
		{"line offsets differ", [] { a.dst.loff[1] = 128; }, -37,
		 "vendor_gfx_affine() : invalid src lineoffset[1](64) or dst lineoffset[1](128)\n"},
		{"node cannot be opened", [] { fakedev::fail_open(fakedev::gfx, ENOENT); }, -12,
		 "vendor_gfx_affine() : fail to open /proc/crv_gfx\r\n"},
	};
	run_checks(a, good, vendor_gfx_affine, cases);
}

TEST_F(Gfx, PackedToYuyvChecksAndSetsTheFormats)
{
	static VENDOR_GFX_422_PACKED_TO_YUYV y;
	// The line offsets 400 and 800 satisfy the rule of twice the source's, which the 1000 of a
	// later case breaks.
	const VENDOR_GFX_422_PACKED_TO_YUYV good = {image(0, 64, 32, 0x1000000, 400), image(0, 64, 32, 0x2000000, 800)};
	const std::vector<check_case> cases = {
		{"source width 0", [] { y.src.width = 0; }, -35, "vendor_gfx_422_packed_to_yuyv() : invalid src w(0) or src h(32)\n"},
		{"source plane 1", [] { y.src.phy_addr[1] = 0; }, -37, "vendor_gfx_422_packed_to_yuyv() : src buf[1] is NULL\n"},
		{"source line offset 1", [] { y.src.loff[1] = 0; }, -37,
		 "vendor_gfx_422_packed_to_yuyv() : invalid src lineoffset[1](0)\n"},
		{"destination plane 0", [] { y.dst.phy_addr[0] = 0; }, -37, "vendor_gfx_422_packed_to_yuyv() : dst buf[0] is NULL\n"},
		{"destination line not twice the source's", [] { y.dst.loff[0] = 1000; }, -37,
		 "vendor_gfx_422_packed_to_yuyv() : 2*src lineoffset[0](400) should be dst lineoffset[0](1000)\n"},
		{"node cannot be opened", [] { fakedev::fail_open(fakedev::gfx, ENOENT); }, -12,
		 "vendor_gfx_422_packed_to_yuyv() : fail to open /proc/crv_gfx\r\n"},
	};
	run_checks(y, good, vendor_gfx_422_packed_to_yuyv, cases);
	// The record is still the one from the last case, which started with formats 0 and failed to
	// open the node. The formats are thus written into the caller's record, and before the node is
	// opened.
	EXPECT_EQ(y.src.pxlfmt, 0x52100422u);
	EXPECT_EQ(y.dst.pxlfmt, 0x51100422u);
}

TEST_F(Gfx, DrawMaskChecks)
{
	static VENDOR_GFX_DRAW_MASK m;
	const VENDOR_GFX_DRAW_MASK good = {image(kY8), {}, {}, 0, 0, 0};
	// The last two cases share the bad type 2: with a working node the type is refused, with a
	// failing one the open is. Together they show that the node is opened before the type is
	// checked, and run_checks() sees that it is closed again.
	const std::vector<check_case> cases = {
		{"height 0", [] { m.dst.height = 0; }, -35, "vendor_gfx_draw_mask() : invalid dst w(64) or dst h(0)\n"},
		{"no buffer", [] { m.dst.phy_addr[0] = 0; }, -37, "vendor_gfx_draw_mask() : dst buf[0] is NULL\n"},
		{"conversion", [] { medial_standin_push_result("copy_mdx_img_to_gfx", -3); }, -3,
		 "vendor_gfx_draw_mask() : fail to convert dst image\n"},
		{"type 2, after the node is opened", [] { m.type = 2; }, -1, "vendor_gfx_draw_mask() : rect type(2) is not supported\n"},
		{"node cannot be opened", [] { m.type = 2; fakedev::fail_open(fakedev::gfx, ENOENT); }, -12,
		 "vendor_gfx_draw_mask() : fail to open /proc/crv_gfx\r\n"},
	};
	// Binds the second argument to fit the one-argument call of run_checks(). The plus sign below
	// turns the lambda into a plain function pointer, which deducing the template's type needs.
	auto call = [](VENDOR_GFX_DRAW_MASK *p) { return vendor_gfx_draw_mask(p, 1); };
	run_checks(m, good, +call, cases);
	m = good;
	EXPECT_EQ(vendor_gfx_draw_mask(&m, 0), 0);
	uint32_t shape;
	memcpy(&shape, &sent()[0].bytes[128], 4);
	EXPECT_EQ(shape, 1u) << "type 0 is shape 1";
}

TEST_F(Gfx, SmallCallsRefuseTheirArguments)
{
	uint8_t request[496];
	VENDOR_GFX_I8_COLORKEY key = {image(kY8), image(kY8), {}, {}, {}};
	struct refusal {
		const char *name;
		std::function<int()> call;
		int code;
		std::string line;
	};
	// These calls differ in their arguments, so each case wraps its own. The empty line is
	// deliberate: parameter 1 with a value is refused without a message, while a null value for it
	// prints one.
	const refusal cases[] = {
		{"trigger without request", [] { return vendor_gfx_grph_trigger(0, nullptr); }, -35,
		 "vendor_gfx_grph_trigger() : NULL p_param\n"},
		{"trigger id 3", [&] { return vendor_gfx_grph_trigger(3, request); }, -35,
		 "vendor_gfx_grph_trigger() : invalid id(3)\r\n"},
		{"set parameter 1", [&] { return vendor_gfx_set(0, 1, request); }, -35, ""},
		{"set parameter 1 without value", [] { return vendor_gfx_set(0, 1, nullptr); }, -35,
		 "vendor_gfx_set() : NULL p_param\n"},
		{"set id 2", [&] { return vendor_gfx_set(2, 0, request); }, -35, "vendor_gfx_set() : invalid id(2)\r\n"},
		{"colour key without record", [] { return vendor_gfx_I8_colorkey(nullptr); }, -35,
		 "vendor_gfx_I8_colorkey() : NULL p_param\n"},
		{"colour key conversion",
		 [&] {
			 medial_standin_push_result("copy_mdx_img_to_gfx", 0);
			 medial_standin_push_result("copy_mdx_img_to_gfx", -2);
			 return vendor_gfx_I8_colorkey(&key);
		 },
		 -2, "vendor_gfx_I8_colorkey() fail to convert dst image\n"},
		{"link list buffer without record", [] { return vendor_gfx_scale_link_list_buf(nullptr); }, -35,
		 "vendor_gfx_scale_link_list_buf() : NULL p_param\n"},
		{"DMA flush without record", [] { return vendor_gfx_scale_dma_flush(nullptr, 0); }, -37,
		 "vendor_gfx_scale_dma_flush() : p_param is NULL\n"},
		{"DMA flush configuration",
		 [&] {
			 // The failure comes from the media library's function that builds the block, and its
			 // code must come back unchanged, with nothing sent.
			 medial_standin_push_result("config_scale_param", -8);
			 return vendor_gfx_scale_dma_flush(request, 3);
		 },
		 -8, "vendor_gfx_scale_dma_flush() fail to configure scale parameters\n"},
	};
	for (const refusal &c : cases) {
		SCOPED_TRACE(c.name);
		std::string out;
		EXPECT_EQ(run(c.call, &out), c.code);
		EXPECT_EQ(out, c.line);
		EXPECT_TRUE(sent().empty());
	}

	struct open_failure {
		std::function<int()> call;
		const char *fn;
	};
	VENDOR_GFX_SCALE_LINK_LIST_BUF buf = {1, 2};
	// The trigger is given id 3 here, which is refused with -35 above. Getting -12 instead shows
	// that the node is opened before the id is checked.
	const open_failure opens[] = {
		{[&] { return vendor_gfx_grph_trigger(3, request); }, "vendor_gfx_grph_trigger"},
		{[&] { return vendor_gfx_set(1, 0, nullptr); }, "vendor_gfx_set"},
		{[&] { return vendor_gfx_I8_colorkey(&key); }, "vendor_gfx_I8_colorkey"},
		{[&] { return vendor_gfx_scale_link_list_buf(&buf); }, "vendor_gfx_scale_link_list_buf"},
		{[&] { return vendor_gfx_scale_dma_flush(request, 0); }, "vendor_gfx_scale_dma_flush"},
	};
	// Stays in force for the whole loop, as the scripted error is not used up by an open.
	fakedev::fail_open(fakedev::gfx, ENOENT);
	for (const open_failure &c : opens) {
		SCOPED_TRACE(c.fn);
		std::string out;
		EXPECT_EQ(run(c.call, &out), -12);
		EXPECT_EQ(out, std::string(c.fn) + "() : fail to open /proc/crv_gfx\r\n");
	}
}

TEST_F(Gfx, DmaFlushSendsTheBlockTheMediaLibraryBuilt)
{
	uint8_t param[16];
	EXPECT_EQ(run([&] { return vendor_gfx_scale_dma_flush(param, 9); }), 0);
	// The expected block is built by the same function with the same arguments, so the test checks
	// that the block is sent on unaltered under its own command number.
	gfx_cmd_block expect;
	ASSERT_EQ(config_scale_param(&expect, param, 9), 0);
	auto s = sent();
	ASSERT_EQ(s.size(), 1u);
	EXPECT_EQ(s[0].req, expect.cmd);
	// The comparison includes the length, so it also holds the block's type to the 392 bytes that
	// the fake records.
	EXPECT_EQ(s[0].bytes, std::vector<uint8_t>(bytes().raw(&expect, sizeof(expect))));
}

TEST_F(Gfx, WrappersCallTheMediaLibraryWithoutFlush)
{
	// Only the addresses of these two matter; they are what the expected lines print.
	int a = 0, b = 0;
	struct wrapper {
		std::function<int()> call;
		std::string line;
	};
	// Each line is the media library function followed by its arguments in hexadecimal. The two
	// copy calls reach the same function and differ only in the last argument, 0x0 or 0x1.
	const wrapper cases[] = {
		{[&] { return vendor_gfx_copy_no_flush(&a); }, "_mdx_gfx_copy " + hex(&a) + " 0x0 0x0"},
		{[&] { return vendor_gfx_copy_no_flush_eng2(&a); }, "_mdx_gfx_copy " + hex(&a) + " 0x0 0x1"},
		{[&] { return vendor_gfx_rotate_no_flush(&a); }, "_mdx_gfx_rotate " + hex(&a) + " 0x0"},
		{[&] { return vendor_gfx_draw_rect_no_flush(&a); }, "_mdx_gfx_draw_rect " + hex(&a) + " 0x0"},
		{[&] { return vendor_gfx_draw_line_no_flush(&a); }, "_mdx_gfx_draw_line " + hex(&a) + " 0x0"},
		{[&] { return vendor_gfx_add_draw_line_list_no_flush(&a, &b, 6); },
		 "_mdx_gfx_add_draw_line_list " + hex(&a) + " " + hex(&b) + " 0x6 0x0"},
		{[&] { return vendor_gfx_add_draw_rect_list_no_flush(&a, &b, 3); },
		 "_mdx_gfx_add_draw_rect_list " + hex(&a) + " " + hex(&b) + " 0x3 0x0"},
	};
	for (const wrapper &c : cases) {
		medial_standin_clear_calls();
		// The text up to the first space is the function's name, which picks whose result to
		// script; an odd value such as -21 must come back through the wrapper unchanged.
		std::string name = c.line.substr(0, c.line.find(' '));
		medial_standin_push_result(name.c_str(), -21);
		EXPECT_EQ(c.call(), -21);
		EXPECT_EQ(calls(), c.line + "\n");
	}
	// The wrappers leave the work to the media library and send nothing to the graphics node
	// themselves.
	EXPECT_TRUE(sent().empty());
}

} // namespace
