// Custom-layer dispatch and the element-wise kernel, through whole blocks.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "custnn.h"
#include "layer_fixture.h"
#include "standin_fixture.h"

namespace {

using fixture::block;
using fixture::placement;
using fixture::tensor;

class Custom : public standin_test {};

// Multiplies by 31 and adds each byte, wrapping at 32 bits, so "Po" gives 80 * 31 + 111 = 2591.
// The cast to uint8_t keeps bytes above 0x7F from being added as negative numbers where char is
// signed.
uint32_t name_hash(const char *name)
{
	uint32_t h = 0;
	for (; *name; name++)
		h = h * 31 + (uint8_t)*name;
	return h;
}

TEST_F(Custom, TypeIdsAreTheHashesOfTheirNames)
{
	EXPECT_EQ(CUSTNN_TYPE_ELTWISE, name_hash("Eltwise"));
	EXPECT_EQ(CUSTNN_TYPE_SLICE, name_hash("Slice"));
	EXPECT_EQ(CUSTNN_TYPE_POOLING, name_hash("Pooling"));
	EXPECT_EQ(CUSTNN_TYPE_CONCAT, name_hash("Concat"));
}

TEST_F(Custom, LayerIdIsReadBehindAllDescriptors)
{
	tensor a(fixture::s8, 2, 1, 1, 1), b(fixture::s8, 2, 1, 1, 1), o(fixture::s8, 2, 1, 1, 1);
	// The two extras add buffer descriptors but no shapes, so the header moves to 32 + 5 * 24 + 3
	// * 36 = 260. A reader that ignored ext_num would look 48 bytes too early and miss the id.
	block blk(0xCAFE0001u, {&a, &b}, {&o}, nullptr, 0, placement::at_p_plus_a, 2);
	EXPECT_EQ(0xCAFE0001u, vendor_ai_cpu_cust_get_layer_id(blk.bytes()));
	testing::internal::CaptureStdout();
	// An unknown type still returns 0, so only the printed line and the absence of library calls
	// show that nothing ran.
	EXPECT_EQ(0, vendor_ai_cpu_cust(blk.bytes(), 1, 2, nullptr));
	EXPECT_EQ("custnn: unknown customer layer type\n", testing::internal::GetCapturedStdout());
	EXPECT_EQ(0, ainn_call_count());
}

// The whole struct is cleared first, because the block copies it byte for byte and any field not
// set here must read as zero. A negative shift moves left, a positive one right.
custnn_elt_parm elt(int op, int c0, int c1, int s0, int s1, int out_shift)
{
	custnn_elt_parm p;
	memset(&p, 0, sizeof(p));
	p.op = op;
	p.coef[0] = c0;
	p.coef[1] = c1;
	p.shift[0] = s0;
	p.shift[1] = s1;
	p.out_shift = (uint8_t)out_shift;
	return p;
}

// The values are the raw stored integers; their fraction bits come from the formats beside them.
struct elt_case {
	const char *name;
	custnn_elt_parm parm;
	custnn_fmt in0, in1, out;
	int32_t a, b, want;
};

TEST_F(Custom, EltwiseSaturatesRoundsAndConverts)
{
	using namespace fixture;
	const custnn_fmt s8_f2 = fmt(2, 5, 1), s16_f4 = fmt(4, 11, 1);
	// In "coefficients and shifts" 3 * 2 = 6 shifted left by 2 is 24, and 5 * 3 = 15 shifted right
	// by 1 rounds to 8. Halves round away from zero: -6 / 4 gives -2. In "product of clamped
	// terms" 4 * 100 first clamps to 127, and 12700 / 16384 rounds to 1; unclamped, 40000 / 16384
	// would give 2. A 10 with two fraction bits is 2.5, which becomes 3 before 1 is added.
	static const elt_case cases[] = {
		{"sum saturates high", elt(0, 1, 1, 0, 0, 0), s8, s8, s8, 100, 100, 127},
		{"sum saturates low", elt(0, 1, 1, 0, 0, 0), s8, s8, s8, -100, -100, -128},
		{"sum in range", elt(0, 1, 1, 0, 0, 0), s8, s8, s8, 30, -50, -20},
		{"coefficients and shifts", elt(0, 3, 5, -2, 1, 0), s8, s8, s8, 2, 3, 32}, // 24 + 8
		{"final shift rounds", elt(0, 1, 1, 0, 0, 2), s8, s8, s8, 3, 3, 2},      // 6/4
		{"final shift, negative", elt(0, 1, 1, 0, 0, 2), s8, s8, s8, -3, -3, -2},
		{"product", elt(1, 1, 1, 0, 0, 3), s8, s8, s8, 20, 10, 25},
		{"product saturates", elt(1, 1, 1, 0, 0, 0), s8, s8, s8, 20, 10, 127},
		{"product of clamped terms", elt(1, 4, 1, 0, 0, 14), s8, s8, s16, 100, 100, 1},
		{"maximum", elt(2, 1, 1, 0, 0, 0), s8, s8, s8, -7, -9, -7},
		{"maximum after coefficients", elt(5, 1, -1, 0, 0, 0), s8, s8, s8, -7, -9, 9},
		{"input converted to output format", elt(0, 1, 1, 0, 0, 0), s8_f2, s8, s8, 10, 1, 4},
		{"16-bit output of 8-bit inputs", elt(0, 1, 1, 0, 0, 0), s8, s8, s16_f4, 100, 100, 3200},
		{"unsigned output keeps its upper half", elt(0, 1, 1, 0, 0, 0), u8, u8, u8, 100, 100, 200},
		{"unsigned output floors at zero", elt(0, 1, -1, 0, 0, 0), u8, u8, u8, 10, 20, 0},
		{"unsigned 16-bit", elt(0, 1, 1, 0, 0, 0), u16, u16, u16, 40000, 20000, 60000},
	};
	for (const elt_case &c : cases) {
		SCOPED_TRACE(c.name);
		ainn_reset();
		// 3 x 2 x 2 x 2 tensors with padded rows and channels, the output's
		// laid out differently from the inputs'.
		tensor a(c.in0, 3, 2, 2, 2, 1, 3), b(c.in1, 3, 2, 2, 2, 2, 0, 5), o(c.out, 3, 2, 2, 2, 5, 2, 1);
		a.fill([&](uint32_t, uint32_t, uint32_t, uint32_t) { return c.a; });
		b.fill([&](uint32_t, uint32_t, uint32_t, uint32_t) { return c.b; });
		// This is the last element in all four dimensions, so reaching it uses the row, channel
		// and batch offsets of each tensor. Both inputs are zero there, which makes the result 0
		// for every operation in the table.
		a.set(0, 2, 1, 1, 1); // one element off the pattern, to see it lands right
		b.set(0, 2, 1, 1, 1);
		block blk(CUSTNN_TYPE_ELTWISE, {&a, &b}, {&o}, &c.parm, sizeof(c.parm));
		ASSERT_EQ(0, vendor_ai_cpu_cust(blk.bytes(), 1, 2, nullptr));
		EXPECT_EQ(0, ainn_calls_named("crvnn_eltwise_process"));
		// An ASSERT inside the lambda leaves only the lambda, so after a mismatch the walk goes on
		// and reports further elements.
		o.for_each([&](uint32_t x, uint32_t y, uint32_t ch, uint32_t n) {
			int32_t want = x == 2 && y == 1 && ch == 1 && n == 1 ? 0 : c.want;
			ASSERT_EQ(want, o.get(x, y, ch, n)) << x << "," << y << "," << ch << "," << n;
		});
		// Padding after each row stays untouched.
		for (uint32_t n = 0; n < o.b; n++)
			for (uint32_t ch = 0; ch < o.c; ch++)
				for (uint32_t y = 0; y < o.h; y++)
					for (size_t k = o.ofs(o.w, y, ch, n); k < o.ofs(0, y, ch, n) + o.line; k++)
						ASSERT_EQ(0xEE, o.bytes[k]) << "row padding";
	}
}

TEST_F(Custom, EltwiseWithoutOwnParametersGoesToTheLibrary)
{
	using namespace fixture;
	tensor a(s8, 4, 3, 2, 1, 4), b(s16, 4, 3, 2, 1), o(s8, 4, 3, 2, 1, 0, 8);
	// With at_p the header's D equals P - H, so rel comes out as 0, which marks a layer that
	// brings no parameters of its own.
	block blk(CUSTNN_TYPE_ELTWISE, {&a, &b}, {&o}, nullptr, 0, placement::at_p);
	const uint32_t w1000 = 0x11223344;
	const uint8_t w1004[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	// The bytes from P + 1000 to P + 1011 lie in the 2048 spare bytes that the block reserves
	// behind its parameters. They must turn up unchanged at 112 and 116 of the library's record.
	memcpy(blk.pos() + 1000, &w1000, 4);
	memcpy(blk.pos() + 1004, w1004, 8);
	ASSERT_EQ(0, vendor_ai_cpu_cust(blk.bytes(), 1, 2, nullptr));
	ASSERT_EQ(1, ainn_calls_named("crvnn_eltwise_process"));

	// The record is checked by byte offset, since its layout is what the library relies on. The
	// helpers use memcpy, so no alignment of the record is assumed.
	const uint8_t *r = ainn_last_eltwise_rec();
	auto u64 = [&](int at) { uint64_t v; memcpy(&v, r + at, 8); return v; };
	auto u32 = [&](int at) { uint32_t v; memcpy(&v, r + at, 4); return v; };
	auto u16 = [&](int at) { uint16_t v; memcpy(&v, r + at, 2); return v; };
	EXPECT_EQ(a.desc().addr, u64(0));
	EXPECT_EQ(b.desc().addr, u64(8));
	EXPECT_EQ(o.desc().addr, u64(16));
	EXPECT_EQ((uint64_t)(uintptr_t)blk.tmp.data(), u64(24));
	EXPECT_EQ(4, u16(32));
	EXPECT_EQ(3, u16(34));
	EXPECT_EQ(2, u16(36));
	EXPECT_EQ(1, u16(38));
	// Nine consecutive 32-bit words from byte 40 to 75, grouped by tensor and not by kind of
	// offset; the three formats follow directly at 76.
	const uint32_t offsets[9] = {a.line, a.channel, a.batch, b.line, b.channel, b.batch,
				     o.line, o.channel, o.batch};
	for (int i = 0; i < 9; i++)
		EXPECT_EQ(offsets[i], u32(40 + 4 * i)) << "offset " << 40 + 4 * i;
	EXPECT_EQ(0, memcmp(r + 76, &a.f, 4));
	EXPECT_EQ(0, memcmp(r + 80, &b.f, 4));
	EXPECT_EQ(0, memcmp(r + 84, &o.f, 4));
	for (int at : {88, 96, 104})
		EXPECT_EQ(1u, u32(at));
	for (int at : {92, 100, 108})
		EXPECT_EQ(0u, u32(at));
	EXPECT_EQ(w1000, u32(112));
	EXPECT_EQ(0, memcmp(r + 116, w1004, 8));
	EXPECT_EQ(0u, u32(124));
	EXPECT_EQ(0xEE, o.bytes[0]) << "the library's operator, not ours, writes the output";
}

} // namespace
