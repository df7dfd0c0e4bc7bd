// Rounding and saturation helpers and the scale-and-shift kernel.
#include <stdint.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "custnn.h"

namespace {

// Table rows drive the two 64-bit shift helpers, pairing each input with its result and the exact
// text printed to stdout, so rewording a warning fails a test. The clamp, the scale-and-shift
// kernel and the format-to-type mapping are checked by return value. The last two tests run the
// buffer function over arrays of each element type, then on calls it refuses or has nothing to do
// for.
struct shift_case {
	int64_t v;
	int32_t s;
	int64_t want;
	const char *line; // printed warning, "" for none
};

TEST(Rounding, RightShiftRoundsHalfAwayFromZero)
{
	// Ties move away from zero: 5 >> 1 is 2.5 and gives 3, -5 gives -3. INT64_MAX by 62 is just
	// under 2 and gives 2, a row that catches a rounding term overflowing when added first. From
	// 64 on the result is 0 with a warning.
	static const shift_case cases[] = {
		{5, 1, 3, ""},  {-5, 1, -3, ""}, {4, 1, 2, ""},   {-4, 1, -2, ""},
		{7, 2, 2, ""},  {6, 2, 2, ""},   {-6, 2, -2, ""}, {123, 0, 123, ""},
		{1, 63, 0, ""}, {INT64_MIN, 63, -1, ""},
		{INT64_MAX, 62, 2, ""},
		{99, 256 + 1, 50, ""}, // low byte only
		{12345, 64, 0, "custnn: right shift 64 might overflow: val = 12345, shiftBits = 64\r\n"},
		{-3, 200, 0, "custnn: right shift 64 might overflow: val = -3, shiftBits = 200\r\n"},
	};
	for (const shift_case &c : cases) {
		testing::internal::CaptureStdout();
		EXPECT_EQ(c.want, custnn_int64_rightShift(c.v, c.s)) << c.v << " >> " << c.s;
		// The row's text is compared whole, so "" demands silence.
		EXPECT_EQ(c.line, testing::internal::GetCapturedStdout());
	}
}

TEST(Rounding, LeftShiftSaturatesInsteadOfWrapping)
{
	// Warning and saturation are independent: 1 << 32 is exact yet warns, while 2^40 << 30
	// saturates silently because the count is below 32. Zero stays 0 at any count.
	static const shift_case cases[] = {
		{3, 0, 3, ""},
		{3, 4, 48, ""},
		{-3, 4, -48, ""},
		{1, 31, 1ll << 31, ""},
		{1, 32, 1ll << 32, "custnn: Rounding might overflow: val = 1, shiftBits = 32\r\n"},
		{1, 62, 1ll << 62, "custnn: Rounding might overflow: val = 1, shiftBits = 62\r\n"},
		{1, 63, INT64_MAX, "custnn: Rounding might overflow: val = 1, shiftBits = 63\r\n"},
		{-1, 63, INT64_MIN, "custnn: Rounding might overflow: val = -1, shiftBits = 63\r\n"},
		{5, 64, INT64_MAX, "custnn: Rounding might overflow: val = 5, shiftBits = 64\r\n"},
		{-5, 255, INT64_MIN, "custnn: Rounding might overflow: val = -5, shiftBits = 255\r\n"},
		{0, 200, 0, "custnn: Rounding might overflow: val = 0, shiftBits = 200\r\n"},
		{1ll << 40, 30, INT64_MAX, ""},
		{-(1ll << 40), 30, INT64_MIN, ""},
		{7, 256 + 2, 28, ""},
	};
	for (const shift_case &c : cases) {
		testing::internal::CaptureStdout();
		EXPECT_EQ(c.want, custnn_int64_leftShift(c.v, c.s)) << c.v << " << " << c.s;
		EXPECT_EQ(c.line, testing::internal::GetCapturedStdout());
	}
}

TEST(Rounding, ClampAndScaleShift)
{
	EXPECT_EQ(-5, custnn_int64_clamp(-9, -5, 5));
	EXPECT_EQ(5, custnn_int64_clamp(9, -5, 5));
	EXPECT_EQ(0, custnn_int64_clamp(0, -5, 5));

	struct {
		int64_t v;
		// A non-zero left selects the left shift, otherwise the rounding right shift; bits and
		// is_signed set the final range, such as -128..127 or 0..255 for 8 bits.
		int32_t left, s, scale, bits, is_signed;
		int64_t want;
	} cases[] = {
		{10, 0, 2, 3, 8, 1, 8},        // 30 >> 2 = 7.5 -> 8
		{-10, 0, 2, 3, 8, 1, -8},
		{100, 1, 2, 1, 8, 1, 127},     // 400 saturates
		{-100, 1, 2, 1, 8, 1, -128},
		{-100, 1, 0, 1, 8, 0, 0},      // unsigned floor
		{200, 0, 0, 1, 8, 0, 200},
		{300, 0, 0, 1, 8, 0, 255},
		{1000, 1, 3, 2, 16, 1, 16000},
		{1, 1, 100, 1, 16, 1, 32767},  // shift limited by the headroom
		{0, 1, 100, 7, 16, 1, 0},
		{-40000, 0, 1, 1, 16, 1, -20000},
	};
	for (auto &c : cases)
		EXPECT_EQ(c.want, custnn_r_scale_shift(c.v, c.left, c.s, c.scale, c.bits, c.is_signed))
			<< c.v << " x " << c.scale << (c.left ? " << " : " >> ") << c.s;
}

TEST(Rounding, TypeFromFormat)
{
	// The first three fields add up to the width, 4 + 3 + 1 = 8, and the third also marks the type
	// as signed.
	EXPECT_EQ(CUSTNN_S8, custnn_get_type({4, 3, 1, 0}));
	EXPECT_EQ(CUSTNN_U8, custnn_get_type({4, 4, 0, 0}));
	EXPECT_EQ(CUSTNN_S16, custnn_get_type({8, 7, 1, 0}));
	EXPECT_EQ(CUSTNN_U16, custnn_get_type({0, 16, 0, 0}));
	EXPECT_EQ(CUSTNN_S8, custnn_get_type({-2, 9, 1, 0})) << "only the sum counts";
}

TEST(ScaleShift, EachTypeInItsOwnWidth)
{
	int16_t s16[3] = {100, -100, 7};
	int16_t d16[3] = {0, 0, 0x5A5A};
	// 5 bytes of 16-bit elements are 2 elements; the third stays.
	EXPECT_EQ(0, custnn_cpu_scaleshift_process(s16, d16, 5, CUSTNN_S16, 3, 1));
	// 100 * 3 = 300, halved by the right shift of 1.
	EXPECT_EQ(150, d16[0]);
	EXPECT_EQ(-150, d16[1]);
	EXPECT_EQ(0x5A5A, d16[2]);

	uint16_t u16[2] = {40000, 3};
	EXPECT_EQ(0, custnn_cpu_scaleshift_process(u16, u16, 4, CUSTNN_U16, 2, 0));
	EXPECT_EQ(65535, u16[0]) << "saturates to the unsigned range in place";
	EXPECT_EQ(6, u16[1]);

	int8_t s8[3] = {10, -10, 127};
	// A negative shift goes left: 10 * 5 = 50, then 50 << 2 = 200, which saturates to 127.
	EXPECT_EQ(0, custnn_cpu_scaleshift_process(s8, s8, 3, CUSTNN_S8, 5, -2));
	EXPECT_EQ(127, s8[0]);
	EXPECT_EQ(-128, s8[1]);
	EXPECT_EQ(127, s8[2]);

	uint8_t u8[2] = {9, 250};
	EXPECT_EQ(0, custnn_cpu_scaleshift_process(u8, u8, 2, CUSTNN_U8, 1, 1));
	EXPECT_EQ(5, u8[0]);
	// 250 must be read as unsigned; as int8_t it would be -6.
	EXPECT_EQ(125, u8[1]);
}

TEST(ScaleShift, RefusesWhatItCannotRead)
{
	uint8_t b[4] = {1, 2, 3, 4};
	testing::internal::CaptureStdout();
	EXPECT_EQ(-1, custnn_cpu_scaleshift_process(nullptr, b, 4, CUSTNN_U8, 1, 0));
	EXPECT_EQ(-1, custnn_cpu_scaleshift_process(b, nullptr, 4, CUSTNN_U8, 1, 0));
	EXPECT_EQ(-1, custnn_cpu_scaleshift_process(b, b, 4, 4, 1, 0));
	EXPECT_EQ(0, custnn_cpu_scaleshift_process(b, b, 1, CUSTNN_S16, 9, 0)) << "no whole element";
	// Type 9 is unknown too, but a zero length returns 0 without a message.
	EXPECT_EQ(0, custnn_cpu_scaleshift_process(b, b, 0, 9, 9, 0));
	EXPECT_EQ("custnn: input addr is NULL\ncustnn: input addr is NULL\ncustnn: unknown type\n",
		  testing::internal::GetCapturedStdout());
	// Scaling by 9 would have changed this byte had the one-byte S16 call touched it.
	EXPECT_EQ(1, b[0]);
}

} // namespace
