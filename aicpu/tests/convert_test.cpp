// Fixed/float conversion by format word and zero point.
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "standin_fixture.h"
#include "vendor_ai_cpu_util.h"

namespace {

class Convert : public standin_test {};

// One format word with what both directions must pass on: frac is the expected fraction bit count,
// narrowed_zp the zero point after it is cut to the element's width.
struct loop_case {
	const char *name;
	ai_pxlfmt fmt;
	int32_t zp;
	const char *to_fixed, *to_float; // loops each direction reaches
	int32_t frac, narrowed_zp;
};

TEST_F(Convert, FormatWordPicksTheLoopAndNarrowsTheZeroPoint)
{
	// The low byte of the word is a signed count, so 0xFE means -2. Zero points wrap to the
	// element width: 0x1FF becomes 0xFF, which is -1 in int8, and 70000 - 65536 gives 4464.
	static const loop_case cases[] = {
		{"int8, -2 fraction bits", 0xA10800FEu, 0, "floattoint8_1d_neon", "int8tofloat_1d_neon", -2, 0},
		{"int8 zero point sign-extends", 0xA1080004u, 0x1FF, "floattoint8_1d_neon", "int8tofloat_1d_neon", 4, -1},
		{"int16", 0xA1100008u, -70000, "floattoint16_1d_neon", "int16tofloat_1d_neon", 8, -4464},
		{"uint8 masks", 0xA2080003u, 0x1234, "floattouint8_1d_neon", "uint8tofloat_1d_neon", 3, 0x34},
		{"uint16 masks", 0xA2100000u, 70000, "floattouint16_1d_neon", "uint16tofloat_1d_neon", 0, 4464},
		{"bits outside the type mask", 0xF2080103u, 1, "floattouint8_1d_neon", "uint8tofloat_1d_neon", 3, 1},
	};
	for (const loop_case &c : cases) {
		SCOPED_TRACE(c.name);
		// Clears the call log so that entries 0 and 1 belong to this case.
		ainn_reset();
		float f[4] = {1.0f, 2.0f, 3.0f, 4.0f};
		uint8_t q[8] = {};
		EXPECT_EQ(0, vendor_ai_cpu_util_float2fixed(f, q, c.fmt, 3, c.zp));
		EXPECT_EQ(0, vendor_ai_cpu_util_fixed2float(q, c.fmt, f, 3, c.zp));
		ASSERT_EQ(2, ainn_call_count());
		const ainn_call *a = ainn_call_at(0), *b = ainn_call_at(1);
		EXPECT_STREQ(c.to_fixed, a->name);
		EXPECT_STREQ(c.to_float, b->name);
		// Both directions must hand their loop the same count, fraction bits and zero point.
		for (const ainn_call *call : {a, b}) {
			EXPECT_EQ(3, call->arg[0]);
			EXPECT_EQ(c.frac, call->arg[1]);
			EXPECT_EQ(c.narrowed_zp, call->arg[2]);
		}
	}
}

TEST_F(Convert, ValuesRoundTripThroughTheLoops)
{
	// 8 fraction bits, zero point 4464 (70000 masked) in unsigned 16 bits.
	const float in[5] = {0.0f, 1.0f, -2.5f, 0.00390625f, 300.0f};
	uint16_t q[5];
	vendor_ai_cpu_util_float2fixed(in, q, AI_PXLFMT_UINT16 | 8, 5, 70000);
	// Each value is the input times 256 plus 4464. For 300 that is 81,264, which saturates at
	// 65,535.
	const uint16_t want[5] = {4464, 4464 + 256, 4464 - 640, 4464 + 1, 65535};
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(want[i], q[i]) << i;
	float back[5];
	vendor_ai_cpu_util_fixed2float(q, AI_PXLFMT_UINT16 | 8, back, 5, 70000);
	// Stops before the fifth value, which was saturated and cannot come back.
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(in[i], back[i]) << i;

	// -2 fraction bits: steps of 4.
	const float big[3] = {8.0f, -6.0f, 1000.0f};
	int8_t s[3];
	vendor_ai_cpu_util_float2fixed(big, s, AI_PXLFMT_INT8 | 0xFE, 3, 0);
	EXPECT_EQ(2, s[0]);
	EXPECT_EQ(-2, s[1]) << "-1.5 rounds away from zero";
	EXPECT_EQ(127, s[2]);
}

TEST_F(Convert, UnknownFormatsSayWhichWord)
{
	float f[2] = {1, 2};
	uint8_t q[8] = {0x77};
	testing::internal::CaptureStdout();
	// An unknown format still returns 0, so the printed text is the only sign of it.
	EXPECT_EQ(0, vendor_ai_cpu_util_float2fixed(f, q, 0xA3080004u, 2, 0));
	EXPECT_EQ(0, vendor_ai_cpu_util_fixed2float(q, 0xA3080004u, f, 2, 0));
	// The first message ends without a newline, so the two run together. The second shows the word
	// both whole and with its low bits masked off.
	EXPECT_EQ("vendor_ai_cpu_util_float2fixed: Not support for this output format(0xa3080004)"
		  "vendor_ai_cpu_util_fixed2float: Not support for this input format(a3080004), "
		  "ai_pxlfmt(0xa3080000)\n",
		  testing::internal::GetCapturedStdout());
	// Neither buffer was written and no loop was called.
	EXPECT_EQ(0x77, q[0]);
	EXPECT_EQ(1.0f, f[0]);
	EXPECT_EQ(0, ainn_call_count());
}

// The runtime's tensor record: dimensions at 104..111, fraction bits at 119.
struct tensor_rec {
	uint8_t bytes[128];
	// Everything but the dimensions and the fraction byte stays zero. Four 16-bit values from
	// offset 104 end at byte 111.
	tensor_rec(uint16_t d0, uint16_t d1, uint16_t d2, uint16_t d3, uint8_t frac)
	{
		memset(bytes, 0, sizeof(bytes));
		uint16_t d[4] = {d0, d1, d2, d3};
		memcpy(bytes + 104, d, sizeof(d));
		bytes[119] = frac;
	}
};

TEST_F(Convert, FixedToFloatByTensorRecord)
{
	// The element count is the product of the dimensions, here 3. Four fraction bits divide by 16,
	// so 16, -8 and 1 become 1, -0.5 and 0.0625.
	tensor_rec t(3, 1, 1, 1, 4);
	const int8_t s8[4] = {16, -8, 1, 99};
	// The fourth slot is a guard: the source has a fourth value, which must not be converted.
	float out[4] = {0, 0, 0, -7.0f};
	EXPECT_EQ(0, change_fix8_to_float(t.bytes, out, s8, 1.0f));
	EXPECT_EQ(1.0f, out[0]);
	EXPECT_EQ(-0.5f, out[1]);
	EXPECT_EQ(0.0625f, out[2]);
	EXPECT_EQ(-7.0f, out[3]) << "only the record's element count";

	// 35 masked to five bits is 3, so the factor is 0.5 / 8 = 1/16 and 1000 becomes 62.5.
	tensor_rec t16(2, 2, 1, 1, 32 + 3); // only the low five bits count
	const int16_t s16[4] = {8, -16, 1000, 3};
	float o16[4];
	EXPECT_EQ(0, change_fix16_to_float(t16.bytes, o16, s16, 0.5f));
	const float want[4] = {0.5f, -1.0f, 62.5f, 0.1875f};
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(want[i], o16[i]) << i;

	// The factor is rounded to float once, then each product is a float one.
	tensor_rec t1(1, 1, 1, 1, 0);
	const int16_t v = 12345;
	float r;
	change_fix16_to_float(t1.bytes, &r, &v, 0.1f);
	// 0.1 has no exact binary form, so exact equality here depends on where the rounding happens.
	EXPECT_EQ((float)12345 * 0.1f, r);

	// A single zero dimension makes the count zero, whatever the others hold.
	tensor_rec none(0, 5, 5, 5, 1);
	float untouched = 3.0f;
	change_fix8_to_float(none.bytes, &untouched, s8, 1.0f);
	EXPECT_EQ(3.0f, untouched);
}

} // namespace
