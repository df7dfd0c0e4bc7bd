// Resize: the bilinear and nearest kernels byte for byte against the
// formulas over random sizes and line offsets with gaps, the NV12 and
// four-byte-pixel image functions, and the guarded entry points.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image_fixture.h"
#include "nnrun_img.h"
#include "reference.h"
#include "test_log.h"

using imgtest::image_buf;

namespace {

// Runs the resize kernels and image functions on generated images and compares the results byte
// for byte with the scalar formulas in imgref. random_cases supplies the sizes; the run_ helpers
// build source and destination, call the kernel picked by bytes per pixel and check pixels and
// gaps. NV12 results go through expect_nv12_resized, which checks each plane as an image of its
// own. Each random test passes one seeded generator by reference through sizes, gaps and contents,
// so adding or moving a draw changes the cases that follow.
typedef int (*bl_kernel)(const uint8_t *, int32_t, int32_t, int32_t, uint8_t *, int32_t, int32_t, int32_t);
// The extra last argument is a caller-owned table with room for one entry per destination column;
// the kernel leaves the source column of each there, which run_nearest_case checks.
typedef int (*nn_kernel)(const uint8_t *, uint32_t, uint32_t, uint32_t, uint8_t *, uint32_t, uint32_t, uint32_t,
			 uint32_t *);

// Indexed by bytes per pixel minus one. No three-byte kernel is listed, so slot 2 is null and the
// loops must stay with 1, 2 and 4.
const bl_kernel g_bl[] = {resize_bilinear_c1, resize_bilinear_c2, nullptr, resize_bilinear_c4};
const nn_kernel g_nn[] = {resize_nn_c1, resize_nn_c2, nullptr, resize_nn_c4};

// Sizes are in pixels. A kernel case multiplies the width by its bytes per pixel to get a line
// offset; an NV12 case takes them as the Y plane's size and halves them for U,V.
struct plane_case {
	uint32_t sw, sh, dw, dh;
};

// Random sizes from 1 pixel on, line offsets with gaps of 0 to 5 bytes.
std::vector<plane_case> random_cases(std::mt19937 &rng, int n, uint32_t max)
{
	std::vector<plane_case> v;
	for (int i = 0; i < n; i++)
		v.push_back({imgtest::random_size(rng, 1, max), imgtest::random_size(rng, 1, max),
			     imgtest::random_size(rng, 1, max), imgtest::random_size(rng, 1, max)});
	// sizes where every fast path and tail runs: wide rows, strong
	// downscale and upscale
	v.push_back({640, 360, 300, 168});
	v.push_back({1920, 1080, 512, 288});
	v.push_back({37, 5, 515, 9});
	return v;
}

void run_bilinear_case(std::mt19937 &rng, int bpp, const plane_case &c, bool saturated)
{
	SCOPED_TRACE(testing::Message() << "bpp " << bpp << " " << c.sw << "x" << c.sh << " -> " << c.dw << "x"
					<< c.dh << (saturated ? " all 255" : ""));
	// The line offset is in bytes and need not be a multiple of the pixel size: a 37 pixel row of
	// four bytes is 148 long, so an offset of 149 starts the second row at an odd byte.
	image_buf src = image_buf::plane(c.sw, c.sh, c.sw * bpp + rng() % 6, bpp);
	image_buf dst = image_buf::plane(c.dw, c.dh, c.dw * bpp + rng() % 6, bpp);
	if (saturated)
		src.fill_value(255);
	else
		src.fill_random(rng);
	ASSERT_EQ(0, g_bl[bpp - 1](src.data(), c.sw, c.sh, src.stride(), dst.data(), c.dw, c.dh, dst.stride()));
	std::vector<uint8_t> want = imgref::bilinear(src.data(), c.sw, c.sh, src.stride(), bpp, c.dw, c.dh);
	EXPECT_EQ("", imgtest::first_difference(dst.packed(0), want, c.dw * bpp));
	EXPECT_TRUE(dst.gaps_intact());
}

TEST(ResizeBilinear, KernelsMatchTheFormulaOverRandomSizes)
{
	std::mt19937 rng(1);
	for (int bpp : {1, 2, 4})
		for (const plane_case &c : random_cases(rng, 60, 40)) {
			run_bilinear_case(rng, bpp, c, false);
			// Narrow sources run again at full scale, where the result must still be 255. With one
			// source pixel the reference tap becomes index -1 with weight 0 and index 0 with
			// weight 2048.
			if (c.sw < 5)
				run_bilinear_case(rng, bpp, c, true);
		}
}

// Weights that sum to 2,049 on full-scale pixels still give 255.
TEST(ResizeBilinear, FullScaleStaysInRange)
{
	// A fraction halfway between two weights rounds both up, as 1023.5 and 1024.5 give 1024 and
	// 1025. A row value is then 255 * 2049 >> 4 = 32655, which still fits 16 signed bits. With the
	// same pair vertically the two products shifted by 16 are 510 each, and (2 + 510 + 510) >> 2
	// is 255.
	std::mt19937 rng(2);
	for (int bpp : {1, 2, 4})
		for (const plane_case &c : random_cases(rng, 20, 70))
			run_bilinear_case(rng, bpp, c, true);
}

TEST(ResizeBilinear, UpscaleOfTwoByTwoTakesTheEdgeColumnsWhole)
{
	// columns 10 and 200: the first destination column lies left of the
	// first source centre and takes it at (2048, 0); the last lies right of
	// the second and takes it at (0, 2048)
	uint8_t src[4] = {10, 200, 10, 200};
	uint8_t dst[6 * 2];
	// By the reference formula column 2 lies a third of the way between the centres and takes
	// weights 1365 and 683: 150250 >> 4 = 9390, then 293 after the vertical step, and (2 + 293) >>
	// 2 = 73.
	ASSERT_EQ(0, resize_bilinear_c1(src, 2, 2, 2, dst, 6, 2, 6));
	for (int r = 0; r < 2; r++) {
		EXPECT_EQ(10, dst[r * 6]);
		EXPECT_EQ(200, dst[r * 6 + 5]);
		for (int x = 1; x < 6; x++)
			EXPECT_LE(dst[r * 6 + x - 1], dst[r * 6 + x]);
	}
}

TEST(ResizeBilinear, RefusesWhatItCannotSample)
{
	uint8_t src[4] = {1, 2, 3, 4}, dst[4] = {9, 9, 9, 9};
	EXPECT_EQ(-1, resize_bilinear_c1(src, 0, 2, 2, dst, 2, 2, 2));
	EXPECT_EQ(-1, resize_bilinear_c2(src, 1, -1, 2, dst, 1, 2, 2));
	EXPECT_EQ(-1, resize_bilinear_c4(src, 1, 1, 4, dst, -1, 1, 4));
	// An empty destination is no error: there is nothing to write, so the call succeeds, whereas
	// an empty source or a negative size gives -1.
	EXPECT_EQ(0, resize_bilinear_c1(src, 2, 2, 2, dst, 0, 2, 2));
	EXPECT_EQ((std::vector<uint8_t>{9, 9, 9, 9}), std::vector<uint8_t>(dst, dst + 4));
}

void run_nearest_case(std::mt19937 &rng, int bpp, const plane_case &c)
{
	SCOPED_TRACE(testing::Message() << "bpp " << bpp << " " << c.sw << "x" << c.sh << " -> " << c.dw << "x"
					<< c.dh);
	image_buf src = image_buf::plane(c.sw, c.sh, c.sw * bpp + rng() % 6, bpp);
	image_buf dst = image_buf::plane(c.dw, c.dh, c.dw * bpp + rng() % 6, bpp);
	src.fill_random(rng);
	std::vector<uint32_t> table(c.dw);
	ASSERT_EQ(0, g_nn[bpp - 1](src.data(), c.sw, c.sh, src.stride(), dst.data(), c.dw, c.dh, dst.stride(),
				   table.data()));
	std::vector<uint8_t> want = imgref::nearest(src.data(), c.sw, c.sh, src.stride(), bpp, c.dw, c.dh);
	EXPECT_EQ("", imgtest::first_difference(dst.packed(0), want, c.dw * bpp));
	EXPECT_TRUE(dst.gaps_intact());
	// The entries are pixel indices, not byte offsets, whatever the pixel size, and they truncate:
	// 5 columns into 3 give 0, 1 and 3.
	for (uint32_t x = 0; x < c.dw; x++)
		ASSERT_EQ(x * c.sw / c.dw, table[x]);
}

TEST(ResizeNearest, KernelsMatchTheFormulaOverRandomSizes)
{
	std::mt19937 rng(3);
	for (int bpp : {1, 2, 4})
		for (const plane_case &c : random_cases(rng, 40, 40))
			run_nearest_case(rng, bpp, c);
}

TEST(ResizeNearest, HalvingTakesEvenPixelsAndDoublingRepeatsThem)
{
	image_buf src = image_buf::plane(8, 6, 8, 1);
	src.fill_position();
	std::vector<uint32_t> table(16);
	image_buf half = image_buf::plane(4, 3, 4, 1);
	ASSERT_EQ(0, resize_nn_c1(src.data(), 8, 6, 8, half.data(), 4, 3, 4, table.data()));
	for (uint32_t y = 0; y < 3; y++)
		for (uint32_t x = 0; x < 4; x++)
			EXPECT_EQ(src.at(0, 2 * y, 2 * x), half.at(0, y, x));
	image_buf twice = image_buf::plane(16, 12, 16, 1);
	ASSERT_EQ(0, resize_nn_c1(src.data(), 8, 6, 8, twice.data(), 16, 12, 16, table.data()));
	for (uint32_t y = 0; y < 12; y++)
		for (uint32_t x = 0; x < 16; x++)
			EXPECT_EQ(src.at(0, y / 2, x / 2), twice.at(0, y, x));
}

TEST(ResizeNearest, RefusesAnEmptySource)
{
	uint8_t src[1] = {7}, dst[4] = {9, 9, 9, 9};
	uint32_t table[2];
	EXPECT_EQ(-1, resize_nn_c1(src, 0, 1, 1, dst, 2, 2, 2, table));
	EXPECT_EQ(-1, resize_nn_c2(src, 1, 0, 2, dst, 1, 2, 2, table));
	EXPECT_EQ((std::vector<uint8_t>{9, 9, 9, 9}), std::vector<uint8_t>(dst, dst + 4));
}

// NV12 by planes: Y through the one-byte formula, U,V through the
// two-byte one at halved sizes, each plane where its layout puts it.
void expect_nv12_resized(image_buf &src, image_buf &dst, bool nearest)
{
	uint32_t sw = src.width(), sh = src.height(), dw = dst.width(), dh = dst.height();
	// Both planes share the image's line offset but start at their own offset. Sizes are in the
	// plane's pixels, so U,V is passed as half the width with two bytes per pixel.
	auto ref = [&](int p, int bpp, uint32_t w, uint32_t h, uint32_t ow, uint32_t oh) {
		const uint8_t *s = src.data() + src.layout(p).offset;
		return nearest ? imgref::nearest(s, w, h, src.stride(), bpp, ow, oh)
			       : imgref::bilinear(s, w, h, src.stride(), bpp, ow, oh);
	};
	EXPECT_EQ("", imgtest::first_difference(dst.packed(0), ref(0, 1, sw, sh, dw, dh), dw));
	std::vector<uint8_t> uv = dst.packed(1), want;
	std::vector<uint8_t> planes = ref(1, 2, sw / 2, sh / 2, dw / 2, dh / 2);
	// the U,V rows of the layout are width bytes; an odd width leaves the
	// last byte of each untouched
	for (uint32_t r = 0; r < dh / 2; r++) {
		want.insert(want.end(), planes.begin() + r * (dw / 2) * 2, planes.begin() + (r + 1) * (dw / 2) * 2);
		// The canary must already be in the destination: with dw 5 the reference gives two pairs,
		// 4 bytes, and the fifth byte is expected to be what the buffer held before the call.
		if (dw & 1)
			want.push_back(imgtest::kCanary);
	}
	EXPECT_EQ("", imgtest::first_difference(uv, want, dw));
	EXPECT_TRUE(dst.gaps_intact());
}

TEST(ResizeImage, Nv12PlanesMatchTheFormulas)
{
	std::mt19937 rng(4);
	for (bool nearest : {false, true})
		for (const plane_case &c : random_cases(rng, 30, 40)) {
			if (c.sw < 2 || c.sh < 2)
				continue;
			SCOPED_TRACE(testing::Message() << (nearest ? "nearest " : "bilinear ") << c.sw << "x" << c.sh
							<< " -> " << c.dw << "x" << c.dh);
			image_buf src = image_buf::nv12(c.sw, c.sh, c.sw + rng() % 6);
			image_buf dst = image_buf::nv12(c.dw, c.dh, c.dw + rng() % 6);
			src.fill_random(rng);
			dst.fill_value(imgtest::kCanary);
			NNRUN_IMG s = src.img(), d = dst.img();
			ASSERT_EQ(0, nearest ? img_resize_nn_yuv420sp(&s, &d) : img_resize_bl_yuv420sp(&s, &d));
			if (c.sw == c.dw && c.sh == c.dh)
				continue; // copies, below
			expect_nv12_resized(src, dst, nearest);
		}
}

TEST(ResizeImage, EqualSizesCopyWithEachLineOffset)
{
	for (bool nearest : {false, true})
		for (uint32_t h : {6u, 7u}) {
			SCOPED_TRACE(testing::Message() << (nearest ? "nearest" : "bilinear") << " height " << h);
			// With line offsets of 13 and 16 the copy has to go row by row; one block copy would
			// shift the second row by 3 bytes.
			image_buf src = image_buf::nv12(10, h, 13), dst = image_buf::nv12(10, h, 16);
			src.fill_position();
			NNRUN_IMG s = src.img(), d = dst.img();
			ASSERT_EQ(0, nearest ? img_resize_nn_yuv420sp(&s, &d) : img_resize_bl_yuv420sp(&s, &d));
			EXPECT_EQ(src.packed(0), dst.packed(0));
			EXPECT_EQ(src.packed(1), dst.packed(1)); // height / 2 U,V rows, after h rounded up
			EXPECT_TRUE(dst.gaps_intact());
		}
}

TEST(ResizeImage, FourBytePixels)
{
	std::mt19937 rng(5);
	for (bool nearest : {false, true}) {
		image_buf src = image_buf::plane(23, 17, 23 * 4 + 4, 4), dst = image_buf::plane(11, 30, 11 * 4, 4);
		src.fill_random(rng);
		NNRUN_IMG s = src.img(), d = dst.img();
		ASSERT_EQ(0, nearest ? img_resize_nn_rgba_nnrun(&s, &d) : img_resize_bl_rgba(&s, &d));
		std::vector<uint8_t> want = nearest ? imgref::nearest(src.data(), 23, 17, src.stride(), 4, 11, 30)
						    : imgref::bilinear(src.data(), 23, 17, src.stride(), 4, 11, 30);
		EXPECT_EQ(want, dst.packed(0));
		image_buf same = image_buf::plane(23, 17, 23 * 4, 4);
		NNRUN_IMG q = same.img();
		ASSERT_EQ(0, nearest ? img_resize_nn_rgba_nnrun(&s, &q) : img_resize_bl_rgba(&s, &q));
		EXPECT_EQ(src.packed(0), same.packed(0));
		EXPECT_TRUE(same.gaps_intact());
	}
	NNRUN_IMG z{nullptr, 0, 0, 0};
	test_log_clear();
	EXPECT_EQ(-1, img_resize_bl_rgba(&z, &z));
	EXPECT_EQ(-1, img_resize_nn_rgba_nnrun(nullptr, &z));
	EXPECT_EQ(2, test_log_count("Invalid args."));
}

// Sources of 1 to 3 pixels: the kernels read nothing outside them (the
// buffers end at the last pixel); an NV12 source without a U,V plane
// cannot fill a destination that has one and is refused before any write.
TEST(ResizeImage, TinyNv12SourcesReadNothingOutside)
{
	std::mt19937 rng(6);
	for (bool nearest : {false, true})
		for (uint32_t sw = 1; sw <= 3; sw++)
			for (uint32_t sh = 1; sh <= 3; sh++) {
				SCOPED_TRACE(testing::Message() << (nearest ? "nearest " : "bilinear ") << sw << "x" << sh);
				image_buf src = image_buf::nv12(sw, sh, sw), dst = image_buf::nv12(5, 4, 5);
				src.fill_random(rng);
				NNRUN_IMG s = src.img(), d = dst.img();
				int r = nearest ? img_resize_nn_yuv420sp(&s, &d) : img_resize_bl_yuv420sp(&s, &d);
				// Halving 1 gives 0, so there is no U,V pair to sample, though the 5 x 4
				// destination needs 2 x 2 of them. The 20 canaries are its untouched Y bytes.
				if (sw < 2 || sh < 2) {
					EXPECT_EQ(-1, r);
					EXPECT_TRUE(dst.gaps_intact());
					EXPECT_EQ(std::vector<uint8_t>(20, imgtest::kCanary), dst.packed(0));
				} else {
					ASSERT_EQ(0, r);
					// Sizes 2 and 3 both halve to 1, so here the U,V plane can be a single pair
					// wide or high, which the bilinear reference takes through its zero-weight
					// tap.
					expect_nv12_resized(src, dst, nearest);
				}
			}
}

struct guard_case {
	const char *name;
	uint32_t sw, sh, dw, dh;
	int expect;
};

TEST(ResizeGuard, DestinationAtMost512AndNoEmptySize)
{
	const guard_case cases[] = {
		{"512 x 512", 640, 360, 512, 512, 0},
		{"513 wide", 640, 360, 513, 100, -1},
		{"513 high", 640, 360, 100, 513, -1},
		{"zero wide destination", 640, 360, 0, 100, -1},
		{"zero high destination", 640, 360, 100, 0, -1},
		{"zero wide source", 0, 360, 100, 100, -1},
		{"zero high source", 640, 0, 100, 100, -1},
	};
	std::vector<uint8_t> src(640 * 360 * 3 / 2, 50), dst(513 * 513 * 3 / 2 + 600, 1);
	for (const guard_case &c : cases)
		for (bool nearest : {false, true}) {
			SCOPED_TRACE(testing::Message() << c.name << (nearest ? " nearest" : " bilinear"));
			NNRUN_IMG s{src.data(), c.sw, c.sw, c.sh}, d{dst.data(), c.dw, c.dw, c.dh};
			// The cases share these buffers and the accepted one writes, so the destination is
			// reset before each call.
			std::fill(dst.begin(), dst.end(), 1);
			test_log_clear();
			EXPECT_EQ(c.expect, img_resize(&s, &d, nearest ? NNRUN_RESIZE_NEAREST : NNRUN_RESIZE_BILINEAR));
			if (c.expect == 0)
				continue;
			EXPECT_EQ(std::vector<uint8_t>(dst.size(), 1), dst);
			// The nearest path continues its message after the full stop with the sizes, hence the
			// trailing space here and the dst_width: part that bilinear lacks.
			EXPECT_EQ(1, test_log_count(nearest ? "Invalid args. " : "Invalid args."));
			EXPECT_EQ(3, test_log_level("Invalid args."));
			EXPECT_EQ(nearest ? 1 : 0, test_log_count("dst_width:"));
		}
	test_log_clear();
	EXPECT_EQ(-1, img_resize_bl(nullptr, nullptr));
	EXPECT_EQ(-1, img_resize_nn(nullptr, nullptr));
	EXPECT_EQ(2, test_log_count("Invalid args."));
	EXPECT_EQ(0, test_log_count("dst_width:"));

	test_log_clear();
	NNRUN_IMG s{src.data(), 64, 64, 64}, d{dst.data(), 32, 32, 32};
	// Both sizes are acceptable here, so the refusal comes from the mode alone.
	EXPECT_EQ(-1, img_resize(&s, &d, 2));
	EXPECT_EQ(0, test_log_count(""));
}

TEST(ResizeGuard, WrappersBuildTheRecords)
{
	std::mt19937 rng(7);
	image_buf src = image_buf::nv12(50, 30, 52), dst = image_buf::nv12(20, 12, 20);
	src.fill_random(rng);
	NNRUN_IMG_SIZE ss = src.size(), ds = dst.size();
	ASSERT_EQ(0, nnrun_img_resize_bl(src.data(), &ss, dst.data(), &ds));
	expect_nv12_resized(src, dst, false);
	// The same destination is used again without a reset, so the nearest result must replace the
	// bilinear bytes for the next check to pass.
	ASSERT_EQ(0, nnrun_img_resize_nn(src.data(), &ss, dst.data(), &ds));
	expect_nv12_resized(src, dst, true);
	test_log_clear();
	EXPECT_EQ(-1, nnrun_img_resize_bl(nullptr, &ss, dst.data(), &ds));
	EXPECT_EQ(-1, nnrun_img_resize_nn(src.data(), &ss, dst.data(), nullptr));
	EXPECT_EQ(2, test_log_count("Invalid args."));
}

} // namespace
