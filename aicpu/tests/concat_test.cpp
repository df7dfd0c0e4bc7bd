// Concatenation and slicing along every axis, with padded layouts.
#include <string.h>

#include <memory>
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

class Concat : public standin_test {};

// Dims of piece k along the axis; the others are shared.
struct dims {
	uint32_t w, h, c, b;
};

dims piece_dims(int axis, uint32_t extent)
{
	// Axis 0 is the batch, 1 the channel, 2 the height and 3 the width. The conditional picks the
	// member to overwrite, and the other three keep these sizes.
	dims d = {5, 3, 2, 2};
	(axis == 0 ? d.b : axis == 1 ? d.c : axis == 2 ? d.h : d.w) = extent;
	return d;
}

// Values run from -50 to 49, so they fit a signed byte. The different factors make a swapped
// coordinate or piece show up: piece 1 at x = 2 gives 37 + 22 - 50 = 9.
int32_t pattern(uint32_t piece, uint32_t x, uint32_t y, uint32_t c, uint32_t b)
{
	return (int32_t)((piece * 37 + x * 11 + y * 5 + c * 3 + b * 7) % 100) - 50;
}

struct layout {
	uint32_t pad_line, pad_channel, pad_batch;
};

std::unique_ptr<tensor> make(custnn_fmt f, dims d, layout l)
{
	return std::make_unique<tensor>(f, d.w, d.h, d.c, d.b, l.pad_line, l.pad_channel, l.pad_batch);
}

// Joins three pieces, each with its own format and padding, along every axis into two outputs at
// once, and repeats this for both address placements.
TEST_F(Concat, EveryAxisWithPaddedLayoutsAndFormatChanges)
{
	using namespace fixture;
	// They add up to 6, the extent given to both outputs below. Unequal extents reveal a wrong
	// start offset.
	const uint32_t extents[3] = {1, 3, 2};
	const custnn_fmt in_fmts[3] = {s16, fmt(2, 13, 1), s8}; // wider, with fraction bits
	const layout in_layouts[3] = {{2, 0, 4}, {0, 6, 0}, {1, 1, 1}};
	for (int axis = 0; axis < 4; axis++)
		for (placement where : {placement::at_p_plus_a, placement::at_p}) {
			SCOPED_TRACE("axis " + std::to_string(axis));
			std::vector<std::unique_ptr<tensor>> in;
			for (uint32_t k = 0; k < 3; k++) {
				in.push_back(make(in_fmts[k], piece_dims(axis, extents[k]), in_layouts[k]));
				in[k]->fill([&](uint32_t x, uint32_t y, uint32_t c, uint32_t b) {
					int32_t v = pattern(k, x, y, c, b);
					// With two fraction bits 9 is stored as 36, and the output must read back 9.
					// The range grows to -200..196, which needs the 16-bit format.
					return in_fmts[k].frac_bits ? v * 4 : v; // 2 fraction bits: the same value
				});
			}
			// The outputs differ in width and padding, so each has to be written by its own steps.
			auto out = make(s8, piece_dims(axis, 6), {3, 5, 2});
			auto copy = make(s16, piece_dims(axis, 6), {0, 2, 0}); // second output
			int32_t parm = axis;
			block blk(CUSTNN_TYPE_CONCAT, {in[0].get(), in[1].get(), in[2].get()},
				  {out.get(), copy.get()}, &parm, sizeof(parm), where);
			ASSERT_EQ(0, vendor_ai_cpu_cust(blk.bytes(), 1, 2, nullptr));

			uint32_t start = 0;
			for (uint32_t k = 0; k < 3; k++) {
				in[k]->for_each([&](uint32_t x, uint32_t y, uint32_t c, uint32_t b) {
					uint32_t at[4] = {x, y, c, b};
					// The coordinates are ordered x, y, channel, batch, the reverse of the axis
					// numbers, hence the mapping. start moves the piece to its place in the
					// output: piece 2 begins at 1 + 3 = 4.
					at[axis == 0 ? 3 : axis == 1 ? 2 : axis == 2 ? 1 : 0] += start;
					int32_t want = pattern(k, x, y, c, b);
					ASSERT_EQ(want, out->get(at[0], at[1], at[2], at[3]))
						<< "input " << k << " at " << x << "," << y << "," << c << "," << b;
					ASSERT_EQ(want, copy->get(at[0], at[1], at[2], at[3]));
				});
				start += extents[k];
			}
			// Row padding of the output stays as it was.
			out->for_each([&](uint32_t x, uint32_t y, uint32_t c, uint32_t b) {
				// One visit per row is enough, since the loop below covers that row's whole
				// padding.
				if (x != 0)
					return;
				// Runs from just past the last element to the end of the line. 0xEE is what an
				// untouched byte holds.
				for (size_t k = out->ofs(out->w, y, c, b); k < out->ofs(0, y, c, b) + out->line; k++)
					ASSERT_EQ(0xEE, out->bytes[k]);
			});
		}
}

TEST_F(Concat, ColumnsSideBySide)
{
	using namespace fixture;
	// Widths 4 and 6 make 10. Each value tells its origin: 113 is row 1, column 3 of b.
	tensor a(u8, 4, 2, 1, 1), b(u8, 6, 2, 1, 1), o(u8, 10, 2, 1, 1);
	a.fill([](uint32_t x, uint32_t y, uint32_t, uint32_t) { return 10 * y + x; });
	b.fill([](uint32_t x, uint32_t y, uint32_t, uint32_t) { return 100 + 10 * y + x; });
	int32_t axis = CUSTNN_AXIS_COLUMN;
	block blk(CUSTNN_TYPE_CONCAT, {&a, &b}, {&o}, &axis, sizeof(axis));
	ASSERT_EQ(0, vendor_ai_cpu_cust(blk.bytes(), 1, 2, nullptr));
	const uint8_t row0[10] = {0, 1, 2, 3, 100, 101, 102, 103, 104, 105};
	const uint8_t row1[10] = {10, 11, 12, 13, 110, 111, 112, 113, 114, 115};
	EXPECT_EQ(0, memcmp(&o.bytes[0], row0, 10));
	// The output has no padding, so its second row starts at byte 10.
	EXPECT_EQ(0, memcmp(&o.bytes[10], row1, 10));
}

// A round trip proves only that the two operations agree with each other; the absolute positions
// are pinned by EveryAxisWithPaddedLayoutsAndFormatChanges.
TEST_F(Concat, SliceOfConcatGivesBackTheInputs)
{
	using namespace fixture;
	for (int axis = 0; axis < 4; axis++) {
		SCOPED_TRACE("axis " + std::to_string(axis));
		const uint32_t extents[3] = {2, 1, 3};
		std::vector<std::unique_ptr<tensor>> x, y;
		for (uint32_t k = 0; k < 3; k++) {
			// Padding depends on k and differs between a source and its counterpart in y, so equal
			// steps on both sides cannot hide a mistake.
			x.push_back(make(s16, piece_dims(axis, extents[k]), {k, 2 * k, 1}));
			y.push_back(make(s16, piece_dims(axis, extents[k]), {3 - k, k, 0}));
			x[k]->fill([&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
				// Scaling by 600 spreads the values over -30,000 to 29,400, still within 16 bits,
				// so both bytes of an element carry data.
				return pattern(k, a, b, c, d) * 600;
			});
		}
		auto joined = make(s16, piece_dims(axis, 6), {1, 3, 5});
		int32_t parm = axis;
		block cat(CUSTNN_TYPE_CONCAT, {x[0].get(), x[1].get(), x[2].get()}, {joined.get()}, &parm,
			  sizeof(parm));
		ASSERT_EQ(0, vendor_ai_cpu_cust(cat.bytes(), 1, 2, nullptr));
		// The same axis word serves both operations, and the slice reads the very buffer that the
		// concat wrote.
		block slice(CUSTNN_TYPE_SLICE, {joined.get()}, {y[0].get(), y[1].get(), y[2].get()}, &parm,
			    sizeof(parm), placement::at_p);
		ASSERT_EQ(0, vendor_ai_cpu_cust(slice.bytes(), 1, 2, nullptr));
		for (uint32_t k = 0; k < 3; k++)
			x[k]->for_each([&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
				ASSERT_EQ(x[k]->get(a, b, c, d), y[k]->get(a, b, c, d)) << "piece " << k;
			});
	}
}

TEST_F(Concat, ConverterCallsAreFoldedAcrossContiguousRows)
{
	using namespace fixture;
	// Equal formats are copies and never reach the converter.
	tensor a(s8, 64, 16, 4, 1), b(s8, 64, 16, 8, 1), o(s8, 64, 16, 12, 1);
	int32_t axis = CUSTNN_AXIS_CHANNEL;
	block same(CUSTNN_TYPE_CONCAT, {&a, &b}, {&o}, &axis, sizeof(axis));
	// Only the difference from this reading is tested, so calls counted earlier do not matter.
	uint32_t before = ainn_convert_calls();
	ASSERT_EQ(0, vendor_ai_cpu_cust(same.bytes(), 1, 2, nullptr));
	EXPECT_EQ(0u, ainn_convert_calls() - before);

	// A contiguous piece in another format takes one call, a padded one a
	// call per row.
	tensor f(fmt(1, 6, 1), 64, 16, 4, 1), p(fmt(1, 6, 1), 64, 16, 8, 1, 8);
	block mixed(CUSTNN_TYPE_CONCAT, {&f, &p}, {&o}, &axis, sizeof(axis));
	before = ainn_convert_calls();
	ASSERT_EQ(0, vendor_ai_cpu_cust(mixed.bytes(), 1, 2, nullptr));
	// One call for all of f, then 8 channels of 16 rows for p: 129 together.
	EXPECT_EQ(1u + 8 * 16, ainn_convert_calls() - before);
}

// An axis above 3 stops concat before anything is written; a negative one
// stops it after the first input. Slice has no axis check of its own: any
// bad axis stops it after the first output.
TEST_F(Concat, UnsupportedAxes)
{
	using namespace fixture;
	for (int32_t axis : {4, 100, -1}) {
		for (int debug : {0, 1}) {
			SCOPED_TRACE("axis " + std::to_string(axis) + " debug " + std::to_string(debug));
			// This level is global. It goes back to 0 after the loops so that later tests stay
			// quiet.
			vendor_ai_debug_level = debug;
			tensor a(s8, 2, 2, 1, 1), b(s8, 2, 2, 1, 1), o(s8, 2, 2, 1, 1), o2(s8, 2, 2, 1, 1);
			a.fill([](uint32_t, uint32_t, uint32_t, uint32_t) { return 1; });
			b.fill([](uint32_t, uint32_t, uint32_t, uint32_t) { return 2; });
			custnn_buf_desc in[2] = {a.desc(), b.desc()}, out[2] = {o.desc(), o2.desc()};
			custnn_shape_desc is[2] = {a.shape(), b.shape()}, os[2] = {o.shape(), o2.shape()};
			testing::internal::CaptureStdout();
			// The axis is passed as the third argument here, while the slice below takes it as the
			// second.
			EXPECT_EQ(-1, custnn_cpu_concat_process(1, nullptr, &axis, nullptr, in, is, out, os, 2, 1));
			// A message is due only with debugging on and an axis above 3; the negative axis fails
			// silently at both levels.
			std::string want = debug && axis > 3
				? "[ai][lib_cpu][concat] ERR:custnn_cpu_concat_process() not supported axis: " +
					  std::to_string(axis) + "\n"
				: "";
			EXPECT_EQ(want, testing::internal::GetCapturedStdout());
			// The 2 by 2 input fills four bytes with 1, so checking bytes 0 and 3 shows whether
			// the whole piece arrived or none of it.
			EXPECT_EQ(axis < 0 ? 1 : 0xEE, o.bytes[0]);
			EXPECT_EQ(axis < 0 ? 1 : 0xEE, o.bytes[3]); // all of the first input

			tensor p(s8, 2, 2, 1, 1), p2(s8, 2, 2, 1, 1);
			custnn_buf_desc cut[2] = {p.desc(), p2.desc()};
			custnn_shape_desc cs[2] = {p.shape(), p2.shape()};
			testing::internal::CaptureStdout();
			EXPECT_EQ(-1, custnn_cpu_slice_process(0, &axis, nullptr, nullptr, in, is, cut, cs, 1, 2));
			EXPECT_EQ("", testing::internal::GetCapturedStdout());
			EXPECT_EQ(1, p.bytes[0]);
			// The second output keeps its fill, which shows that the slice stopped after one
			// piece.
			EXPECT_EQ(0xEE, p2.bytes[0]);
		}
	}
	vendor_ai_debug_level = 0;
}

} // namespace
