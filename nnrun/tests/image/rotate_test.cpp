// Quarter turns on images whose bytes say where they came from, crop and
// rotate, the destination-size rule, and the size, code, point, box and
// overlap helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "image_fixture.h"
#include "nnrun_img.h"
#include "test_log.h"

using imgtest::image_buf;

namespace {

// Checks the quarter turns by following each source pixel to the place that turned computes for
// it, with kernel choosing the function for a code and pixel size. The NV12 tests use the same map
// for Y pixels and for U,V pairs, and the crop test adds the region's origin. Code 0 is the
// clockwise turn, 1 the other way and 3 none; a quarter turn needs a destination with width and
// height exchanged. The helper tests apply the same geometry to sizes, points and boxes.
typedef int (*rotate_kernel)(const uint8_t *, int32_t, int32_t, int32_t, uint8_t *, int32_t, int32_t, int32_t);

rotate_kernel kernel(uint32_t code, int bpp)
{
	// The kernel names count the turn the other way round: clockwise is rotate270, anticlockwise
	// rotate90. Slot 2 is null because no three-byte kernel is listed, so bpp must be 1, 2 or 4.
	static const rotate_kernel cw[] = {rotate270_c1, rotate270_c2, nullptr, rotate270_c4};
	static const rotate_kernel ccw[] = {rotate90_c1, rotate90_c2, nullptr, rotate90_c4};
	return code == NNRUN_ROTATE_CW ? cw[bpp - 1] : ccw[bpp - 1];
}

// Where source pixel (x, y) of a w x h image lands.
void turned(uint32_t code, uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint32_t *dx, uint32_t *dy)
{
	// In the 4 x 2 plane below, b at (1, 0) goes clockwise to column 2 - 1 - 0 = 1, row 1, and the
	// other way to column 0, row 4 - 1 - 1 = 2. For a U,V plane the sizes and positions count
	// pairs.
	if (code == NNRUN_ROTATE_CW) {
		*dx = h - 1 - y;
		*dy = x;
	} else {
		*dx = y;
		*dy = w - 1 - x;
	}
}

TEST(Rotate, FourByTwoPlane)
{
	// rows "abcd" and "efgh"
	const uint8_t src[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
	uint8_t dst[8];
	ASSERT_EQ(0, rotate270_c1(src, 4, 2, 4, dst, 2, 4, 2));
	// row 0 becomes column 1 read downwards, row 1 column 0
	EXPECT_EQ(std::string("eafbgchd"), std::string(dst, dst + 8));
	ASSERT_EQ(0, rotate90_c1(src, 4, 2, 4, dst, 2, 4, 2));
	// row 0 becomes column 0 read upwards from the bottom
	EXPECT_EQ(std::string("dhcgbfae"), std::string(dst, dst + 8));
}

TEST(Rotate, KernelsPutEveryPixelWhereTheTurnTakesIt)
{
	std::mt19937 rng(61);
	for (int bpp : {1, 2, 4})
		for (uint32_t code : {0u, 1u})
			for (int i = 0; i < 25; i++) {
				uint32_t w = imgtest::random_size(rng, 1, 70), h = imgtest::random_size(rng, 1, 70);
				if (i == 0)
					w = 64, h = 48; // whole tiles only
				SCOPED_TRACE(testing::Message() << "bpp " << bpp << " code " << code << " " << w << "x" << h);
				image_buf src = image_buf::plane(w, h, w * bpp + rng() % 7, bpp);
				image_buf dst = image_buf::plane(h, w, h * bpp + rng() % 7, bpp);
				src.fill_position();
				ASSERT_EQ(0, kernel(code, bpp)(src.data(), w, h, src.stride(), dst.data(), h, w, dst.stride()));
				for (uint32_t y = 0; y < h; y++)
					for (uint32_t x = 0; x < w; x++) {
						// Walking the source is enough to cover the destination, as the map sends
						// w * h pixels to as many different places. The bytes within a pixel must
						// keep their order.
						uint32_t dx, dy;
						turned(code, w, h, x, y, &dx, &dy);
						for (int c = 0; c < bpp; c++)
							ASSERT_EQ(src.at(0, y, x * bpp + c), dst.at(0, dy, dx * bpp + c))
								<< x << "," << y;
					}
				EXPECT_TRUE(dst.gaps_intact());
			}
}

TEST(Rotate, FourQuarterTurnsAreTheIdentity)
{
	std::mt19937 rng(62);
	for (uint32_t code : {0u, 1u}) {
		uint32_t w = 38, h = 22; // even, so every turn has a whole U,V plane
		image_buf a = image_buf::nv12(w, h, w + 3), b = image_buf::nv12(h, w, h + 1);
		a.fill_random(rng);
		image_buf orig = a;
		NNRUN_IMG ia = a.img(), ib = b.img();
		// Each pass is two quarter turns, a to b and back into a, so a is overwritten and orig has
		// to be taken beforehand. Four turns the wrong way would pass too; the direction is
		// checked by the pixel test above.
		for (int turn = 0; turn < 2; turn++) {
			ASSERT_EQ(0, rotate_img(&ia, &ib, code));
			ASSERT_EQ(0, rotate_img(&ib, &ia, code));
		}
		EXPECT_EQ(orig.packed(0), a.packed(0));
		EXPECT_EQ(orig.packed(1), a.packed(1));
		EXPECT_TRUE(a.gaps_intact());
		EXPECT_TRUE(b.gaps_intact());

		image_buf r = image_buf::plane(w, h, w * 4, 4), t = image_buf::plane(h, w, h * 4, 4);
		r.fill_random(rng);
		image_buf rorig = r;
		NNRUN_IMG ir = r.img(), it = t.img();
		for (int turn = 0; turn < 2; turn++) {
			ASSERT_EQ(0, rotate_img_rgba(&ir, &it, code));
			ASSERT_EQ(0, rotate_img_rgba(&it, &ir, code));
		}
		EXPECT_EQ(rorig.packed(0), r.packed(0));
	}
}

TEST(Rotate, Nv12PlanesTurnTogether)
{
	image_buf src = image_buf::nv12(10, 6, 12), dst = image_buf::nv12(6, 10, 6);
	src.fill_position();
	NNRUN_IMG s = src.img(), d = dst.img();
	ASSERT_EQ(0, rotate_img(&s, &d, NNRUN_ROTATE_CW));
	for (uint32_t y = 0; y < 3; y++)
		for (uint32_t x = 0; x < 5; x++) // pair (x, y) to (2 - y, x), U and V together
			for (int c = 0; c < 2; c++)
				EXPECT_EQ(src.at(1, y, 2 * x + c), dst.at(1, x, 2 * (2 - y) + c));
	image_buf copy = image_buf::nv12(10, 6, 10);
	NNRUN_IMG c = copy.img();
	ASSERT_EQ(0, rotate_img(&s, &c, NNRUN_ROTATE_NONE));
	EXPECT_EQ(src.packed(0), copy.packed(0));
	EXPECT_EQ(src.packed(1), copy.packed(1));
}

// Every turn writes exactly the destination's pixels; a destination
// record of another size would be written past, so it is refused first.
TEST(Rotate, RefusesADestinationOfAnotherSize)
{
	// A 16 x 8 source needs exactly 8 x 16 for codes 0 and 1 and 16 x 8 for code 3. The cases miss
	// by one row or column or have width and height exchanged; 9 x 16 shows that a larger
	// destination is refused too.
	image_buf src = image_buf::nv12(16, 8, 16);
	struct {
		uint32_t code, w, h;
	} cases[] = {{0, 8, 15}, {0, 7, 16}, {1, 16, 8}, {3, 8, 16}, {3, 16, 7}, {0, 9, 16}};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "code " << c.code << " " << c.w << "x" << c.h);
		image_buf dst = image_buf::nv12(c.w, c.h, c.w);
		NNRUN_IMG s = src.img(), d = dst.img();
		test_log_clear();
		EXPECT_EQ(-1, rotate_img(&s, &d, c.code));
		EXPECT_EQ(1, test_log_count("Invalid args."));
		EXPECT_EQ(-1, rotate_img_yuv420sp(&s, &d, c.code));
		EXPECT_EQ(std::vector<uint8_t>(dst.bytes(), imgtest::kCanary),
			  std::vector<uint8_t>(dst.data(), dst.data() + dst.bytes()));
	}
	uint8_t p[6] = {}, q[6] = {9, 9, 9, 9, 9, 9};
	EXPECT_EQ(-1, rotate270_c1(p, 3, 2, 3, q, 3, 2, 3));
	EXPECT_EQ(-1, rotate90_c2(p, 1, 2, 2, q, 1, 2, 2));
	EXPECT_EQ(std::vector<uint8_t>(6, 9), std::vector<uint8_t>(q, q + 6));
}

TEST(Rotate, HalfTurnAndUnknownCodesWriteNothing)
{
	image_buf src = image_buf::nv12(8, 8, 8), dst = image_buf::nv12(8, 8, 8);
	src.fill_position();
	NNRUN_IMG s = src.img(), d = dst.img();
	test_log_clear();
	for (uint32_t code : {2u, 4u, 99u}) {
		EXPECT_EQ(-1, rotate_img(&s, &d, code));
		EXPECT_EQ(-1, rotate_img_rgba(&s, &d, code));
		const float roi[4] = {0, 0, 1, 1};
		EXPECT_EQ(-1, image_crop_and_rotate(&s, roi, &d, code));
	}
	EXPECT_EQ(0, test_log_count(""));
	EXPECT_TRUE(std::all_of(dst.data(), dst.data() + dst.bytes(), [](uint8_t b) { return b == imgtest::kCanary; }));
	// Width 0 with a valid code is refused and logged. The log was last cleared before the loop,
	// so the count of one covers the whole test.
	NNRUN_IMG z{src.data(), 8, 0, 8};
	EXPECT_EQ(-1, rotate_img(&z, &d, 0));
	EXPECT_EQ(1, test_log_count("Invalid args."));
}

TEST(CropAndRotate, TurnsTheRegion)
{
	image_buf src = image_buf::nv12(40, 30, 43);
	src.fill_position();
	const float roi[4] = {0.25f, 0.2f, 0.75f, 0.6f}; // (10, 6) 20 x 12
	for (uint32_t code : {0u, 1u, 3u}) {
		SCOPED_TRACE(testing::Message() << "code " << code);
		bool turn = code != 3;
		image_buf dst = image_buf::nv12(turn ? 12 : 20, turn ? 20 : 12, turn ? 13 : 20);
		NNRUN_IMG s = src.img(), d = dst.img();
		ASSERT_EQ(0, image_crop_and_rotate(&s, roi, &d, code));
		for (uint32_t y = 0; y < 12; y++)
			for (uint32_t x = 0; x < 20; x++) {
				uint32_t dx = x, dy = y;
				if (turn)
					turned(code, 20, 12, x, y, &dx, &dy);
				ASSERT_EQ(src.at(0, 6 + y, 10 + x), dst.at(0, dy, dx));
			}
		// In pairs the region is 10 x 6, starting at row 3 and pair column 5, which is byte 10.
		// Its corner lies on even pixels, so no pair is split.
		for (uint32_t y = 0; y < 6; y++)
			for (uint32_t x = 0; x < 10; x++) {
				uint32_t dx = x, dy = y;
				if (turn)
					turned(code, 10, 6, x, y, &dx, &dy);
				for (int c = 0; c < 2; c++)
					ASSERT_EQ(src.at(1, 3 + y, 10 + 2 * x + c), dst.at(1, dy, 2 * dx + c));
			}
		EXPECT_TRUE(dst.gaps_intact());
	}
}

// The wrapper's destination record says how much the buffer holds: a
// region that does not fit it is refused (it was written past), and the
// result is passed on.
TEST(CropAndRotate, WrapperRefusesADestinationTooSmall)
{
	image_buf src = image_buf::nv12(40, 30, 40);
	src.fill_position();
	const float roi[4] = {0.25f, 0.2f, 0.75f, 0.6f};
	NNRUN_IMG_SIZE ss = src.size();
	image_buf small = image_buf::nv12(8, 8, 8);
	NNRUN_IMG_SIZE ds = small.size();
	uint8_t *out = small.data();
	test_log_clear();
	EXPECT_EQ(-1, nnrun_image_crop_and_rotate(src.data(), &ss, &out, &ds, roi, 0));
	EXPECT_EQ(1, test_log_count("Invalid args"));
	EXPECT_EQ(std::vector<uint8_t>(small.bytes(), imgtest::kCanary),
		  std::vector<uint8_t>(small.data(), small.data() + small.bytes()));
	image_buf fit = image_buf::nv12(12, 20, 12);
	NNRUN_IMG_SIZE fs = fit.size();
	out = fit.data();
	EXPECT_EQ(0, nnrun_image_crop_and_rotate(src.data(), &ss, &out, &fs, roi, 0));
	// out is passed by address; the call must leave it pointing at the caller's buffer.
	EXPECT_EQ(fit.data(), out);
	// The region's first pixel, (10, 6), turns into the top right corner: column 12 - 1 - 0 = 11,
	// row 0.
	EXPECT_EQ(src.at(0, 6, 10), fit.at(0, 0, 11));
	const float outside[4] = {0.5f, 0.5f, 1.5f, 1.0f};
	EXPECT_EQ(-1, nnrun_image_crop_and_rotate(src.data(), &ss, &out, &fs, outside, 0));
	test_log_clear();
	EXPECT_EQ(-1, nnrun_image_crop_and_rotate(src.data(), &ss, &out, &fs, nullptr, 0));
	EXPECT_EQ(-1, nnrun_image_crop_and_rotate(src.data(), nullptr, &out, &fs, roi, 0));
	EXPECT_EQ(2, test_log_count("Invalid args."));
}

TEST(RotateHelpers, Sizes)
{
	struct {
		// size is the byte width of the integers behind the pointers, 2 or 4. The refused cases
		// expect 7, the value the outputs are preset to.
		uint8_t code, size;
		int expect;
		uint32_t ow, oh;
	} cases[] = {{0, 4, 0, 360, 640}, {1, 4, 0, 360, 640}, {2, 4, 0, 640, 360}, {3, 4, 0, 640, 360},
		     {0, 2, 0, 360, 640}, {4, 4, -1, 7, 7},	  {0, 8, -1, 7, 7},	 {1, 1, -1, 7, 7}};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " size " << int(c.size));
		uint32_t w = 640, h = 360, ow = 7, oh = 7;
		// Size 2 needs real 16-bit variables, as size tells the function how wide the values
		// behind its pointers are.
		if (c.size == 2) {
			uint16_t w16 = 640, h16 = 360, o[2] = {7, 7};
			EXPECT_EQ(c.expect, get_rotate_size(&w16, &h16, &o[0], &o[1], c.code, 2));
			ow = o[0], oh = o[1];
		} else {
			EXPECT_EQ(c.expect, get_rotate_size(&w, &h, &ow, &oh, c.code, c.size));
		}
		EXPECT_EQ(c.ow, ow);
		EXPECT_EQ(c.oh, oh);
		NNRUN_IMG_SIZE s{640, 640, 360};
		ow = oh = 7;
		EXPECT_EQ(c.size == 2 ? 0 : c.expect, nnrun_get_rotate_size(&s, &ow, &oh, c.code, c.size == 2 ? 4 : c.size));
		EXPECT_EQ(c.ow, ow);
	}
	// in place
	uint32_t w = 640, h = 360;
	// Inputs and outputs are the same variables, so both sizes must be read before either is
	// written; otherwise one value would end up in both.
	EXPECT_EQ(0, get_rotate_size(&w, &h, &w, &h, 0, 4));
	EXPECT_EQ(360u, w);
	EXPECT_EQ(640u, h);
}

TEST(RotateHelpers, DualCodes)
{
	// The two quarter turns undo each other and swap; 2 and 3 are their own inverse. The unknown
	// code 7 falls back to 3, no turn.
	const uint32_t in[] = {0, 1, 2, 3, 7}, want[] = {1, 0, 2, 3, 3};
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(want[i], get_dual_rotate_type(in[i])) << in[i];
}

TEST(RotateHelpers, Points)
{
	const uint16_t pts[4] = {0, 0, 10, 20};
	uint16_t out[4];
	// Clockwise, (10, 20) goes to x = 360 - 1 - 20 = 339, y = 10; the other way to x = 20, y = 640
	// - 1 - 10 = 629. The sizes given are those before the turn.
	ASSERT_EQ(0, update_points_u16_after_rotate_img(pts, out, 2, 640, 360, 0));
	EXPECT_EQ((std::vector<uint16_t>{359, 0, 339, 10}), std::vector<uint16_t>(out, out + 4));
	ASSERT_EQ(0, update_points_u16_after_rotate_img(pts, out, 2, 640, 360, 1));
	EXPECT_EQ((std::vector<uint16_t>{0, 639, 20, 629}), std::vector<uint16_t>(out, out + 4));
	ASSERT_EQ(0, update_points_u16_after_rotate_img(pts, out, 2, 640, 360, 3));
	EXPECT_EQ(std::vector<uint16_t>(pts, pts + 4), std::vector<uint16_t>(out, out + 4));
	uint16_t inplace[2] = {10, 20};
	ASSERT_EQ(0, update_points_u16_after_rotate_img(inplace, inplace, 1, 640, 360, 0));
	EXPECT_EQ(339, inplace[0]);
	EXPECT_EQ(10, inplace[1]);
	EXPECT_EQ(-1, update_points_u16_after_rotate_img(pts, out, 2, 640, 360, 2));
}

TEST(RotateHelpers, Boxes)
{
	// Boxes are left, top, right, bottom as fractions of the image. Clockwise, the y range 0 to
	// 0.5 becomes x from 1 - 0.5 to 1 - 0; exchanging the ends keeps left below right. No one is
	// subtracted for the last pixel, unlike with the points.
	struct {
		uint32_t code;
		float want[4];
	} cases[] = {{0, {0.5f, 0, 1, 0.5f}}, {1, {0, 0.5f, 0.5f, 1}}, {3, {0, 0, 0.5f, 0.5f}}};
	const float box[4] = {0, 0, 0.5f, 0.5f};
	for (auto &c : cases) {
		float out[4];
		ASSERT_EQ(0, update_bbox_after_rotate_img(box, out, 640, 360, c.code));
		for (int i = 0; i < 4; i++)
			EXPECT_FLOAT_EQ(c.want[i], out[i]) << "code " << c.code << " coordinate " << i;
	}
	float out[4];
	EXPECT_EQ(-1, update_bbox_after_rotate_img(box, out, 640, 360, 2));
}

TEST(RotateHelpers, IntersectionOverUnion)
{
	// a and b cover 4 each and share 1 x 1, so the union is 4 + 4 - 1 = 7.
	const float a[4] = {0, 0, 2, 2}, b[4] = {1, 1, 3, 3}, c[4] = {2, 0, 4, 2};
	EXPECT_FLOAT_EQ(1.0f, get_iou(a, a));
	EXPECT_FLOAT_EQ(1.0f / 7.0f, get_iou(a, b));
	EXPECT_EQ(0.0f, get_iou(a, c)); // touching along an edge
	EXPECT_FLOAT_EQ(1.0f / 7.0f, nnrun_get_iou(0, 0, 2, 2, 1, 1, 3, 3));
}

} // namespace
