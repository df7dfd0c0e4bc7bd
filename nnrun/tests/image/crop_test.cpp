// Crop into a packed buffer, crop and resize, and the plain copies, on
// images whose bytes say where they came from.
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <vector>

#include "image_fixture.h"
#include "nnrun_img.h"
#include "reference.h"
#include "test_log.h"

using imgtest::image_buf;

namespace {

TEST(CropImage, CutsThePackedRegionAndPadsItsRows)
{
	image_buf src = image_buf::packed_nv12(20, 13), dst = image_buf::packed_nv12(7, 5);
	src.fill_position();
	dst.fill_value(0x11);
	NNRUN_IMG s = src.img(), d = dst.img();
	const float roi[4] = {0.3f, 0.4f, 0, 0}; // (6, 5); x2 and y2 are not read
	ASSERT_EQ(0, crop_image(&s, &d, roi));
	// Y: 5 rows of 7 bytes from (6, 5), the rest of the 8 x 6 area black
	for (uint32_t r = 0; r < 6; r++)
		for (uint32_t b = 0; b < 8; b++)
			EXPECT_EQ(r < 5 && b < 7 ? src.at(0, 5 + r, 6 + b) : 0, dst.at(0, r, b)) << r << "," << b;
	// U,V: 2 rows from row 5 / 2 = 2, column 6, the rest of the 8 x 3 area grey
	for (uint32_t r = 0; r < 3; r++)
		for (uint32_t b = 0; b < 8; b++)
			EXPECT_EQ(r < 2 && b < 7 ? src.at(1, 2 + r, 6 + b) : 128, dst.at(1, r, b)) << r << "," << b;
	EXPECT_TRUE(dst.gaps_intact());
}

// Equal sizes at the origin copy the whole packed image in one block: for
// odd sizes that is more than width x height x 3 / 2, which would leave the
// U,V plane behind.
TEST(CropImage, WholeImageAtTheOriginIsOneCopy)
{
	for (uint32_t w : {6u, 7u})
		for (uint32_t h : {4u, 5u}) {
			image_buf src = image_buf::packed_nv12(w, h), dst = image_buf::packed_nv12(w, h);
			src.fill_position();
			NNRUN_IMG s = src.img(), d = dst.img();
			const float roi[4] = {0, 0, 1, 1};
			ASSERT_EQ(0, crop_image(&s, &d, roi));
			EXPECT_EQ(src.packed(0), dst.packed(0)) << w << "x" << h;
			EXPECT_EQ(src.packed(1), dst.packed(1)) << w << "x" << h;
		}
}

struct refusal {
	const char *name;
	uint32_t dw, dh;
	float x1, y1;
	bool null_data;
};

TEST(CropImage, RefusesRegionsOutsideAndSaysSo)
{
	const refusal cases[] = {
		{"one pixel wider than the room right of x", 15, 4, 0.3f, 0, false}, // 6 + 15 > 20
		{"one row lower than the room below y", 4, 9, 0, 0.4f, false},	     // 5 + 9 > 13
		{"zero wide", 0, 4, 0, 0, false},
		{"zero high", 4, 0, 0, 0, false},
		{"x from NaN", 4, 4, NAN, 0, false},
		{"offset beyond 16 bits", 4, 4, 2000.0f, 0, false},
		{"null data", 4, 4, 0, 0, true},
	};
	for (const refusal &c : cases) {
		SCOPED_TRACE(c.name);
		image_buf src = image_buf::packed_nv12(20, 13), dst = image_buf::packed_nv12(c.dw, c.dh);
		NNRUN_IMG s = src.img(), d = dst.img();
		if (c.null_data)
			s.data = nullptr;
		const float roi[4] = {c.x1, c.y1, 1, 1};
		test_log_clear();
		EXPECT_EQ(-1, crop_image(&s, &d, roi));
		EXPECT_EQ(1, test_log_count("Invalid args"));
		EXPECT_EQ(std::vector<uint8_t>(dst.bytes(), imgtest::kCanary),
			  std::vector<uint8_t>(dst.data(), dst.data() + dst.bytes()));
	}
	// the room right of x exactly: accepted; a negative x counts as 0
	image_buf src = image_buf::packed_nv12(20, 13), dst = image_buf::packed_nv12(14, 8);
	NNRUN_IMG s = src.img(), d = dst.img();
	const float fits[4] = {0.3f, 0.4f, 1, 1}, negative[4] = {-0.5f, -2.0f, 1, 1};
	EXPECT_EQ(0, crop_image(&s, &d, fits));
	EXPECT_EQ(0, crop_image(&s, &d, negative));
}

// The wrapper passes the crop's own result on: a refused crop is not
// reported as done.
TEST(CropImage, WrapperReturnsTheCropsResult)
{
	image_buf src = image_buf::packed_nv12(20, 13), dst = image_buf::packed_nv12(7, 5);
	src.fill_position();
	NNRUN_IMG_SIZE ss = src.size(), ds = dst.size();
	uint8_t *out = dst.data();
	const float roi[4] = {0.3f, 0.4f, 0, 0}, outside[4] = {0.9f, 0, 0, 0};
	EXPECT_EQ(0, nnrun_crop_img(src.data(), &ss, &out, &ds, roi));
	EXPECT_EQ(dst.data(), out);
	EXPECT_EQ(src.at(0, 5, 6), dst.at(0, 0, 0));
	test_log_clear();
	EXPECT_EQ(-1, nnrun_crop_img(src.data(), &ss, &out, &ds, outside));
	EXPECT_EQ(1, test_log_count("Invalid args"));
	test_log_clear();
	uint8_t *none = nullptr;
	EXPECT_EQ(-1, nnrun_crop_img(src.data(), &ss, &none, &ds, roi));
	EXPECT_EQ(-1, nnrun_crop_img(src.data(), &ss, &out, nullptr, roi));
	EXPECT_EQ(-1, nnrun_crop_img(nullptr, &ss, &out, &ds, roi));
	EXPECT_EQ(3, test_log_count("Invalid args."));
}

// The region of an NV12 source resized into the destination: Y from the
// one-byte formula over the region, U,V from the two-byte one over the
// region's pairs (its column rounded down to even, its size halved).
void expect_region_resized(image_buf &src, const float *roi, image_buf &dst, bool nearest)
{
	uint32_t sw = src.width(), sh = src.height();
	uint32_t cx = static_cast<uint32_t>(static_cast<float>(sw) * roi[0]), cw = static_cast<uint32_t>((roi[2] - roi[0]) * sw);
	uint32_t cy = static_cast<uint32_t>(static_cast<float>(sh) * roi[1]), ch = static_cast<uint32_t>((roi[3] - roi[1]) * sh);
	uint32_t dw = dst.width(), dh = dst.height();
	const uint8_t *y = src.data() + cy * src.stride() + cx;
	const uint8_t *uv = src.data() + src.layout(1).offset + (cy / 2) * src.stride() + (cx & ~1u);
	std::vector<uint8_t> wy, wuv;
	if (cw == dw && ch == dh) {
		for (uint32_t r = 0; r < dh; r++)
			wy.insert(wy.end(), y + r * src.stride(), y + r * src.stride() + dw);
		for (uint32_t r = 0; r < dh / 2; r++)
			wuv.insert(wuv.end(), uv + r * src.stride(), uv + r * src.stride() + dw);
	} else {
		wy = nearest ? imgref::nearest(y, cw, ch, src.stride(), 1, dw, dh)
			     : imgref::bilinear(y, cw, ch, src.stride(), 1, dw, dh);
		std::vector<uint8_t> p = nearest ? imgref::nearest(uv, cw / 2, ch / 2, src.stride(), 2, dw / 2, dh / 2)
						 : imgref::bilinear(uv, cw / 2, ch / 2, src.stride(), 2, dw / 2, dh / 2);
		for (uint32_t r = 0; r < dh / 2; r++) {
			wuv.insert(wuv.end(), p.begin() + r * (dw / 2) * 2, p.begin() + (r + 1) * (dw / 2) * 2);
			if (dw & 1)
				wuv.push_back(imgtest::kCanary);
		}
	}
	EXPECT_EQ("", imgtest::first_difference(dst.packed(0), wy, dw));
	EXPECT_EQ("", imgtest::first_difference(dst.packed(1), wuv, dw));
	EXPECT_TRUE(dst.gaps_intact());
}

TEST(CropAndResize, RegionsMatchTheFormulas)
{
	std::mt19937 rng(31);
	std::uniform_real_distribution<float> u(0.0f, 1.0f);
	for (bool nearest : {false, true})
		for (int i = 0; i < 40; i++) {
			image_buf src = image_buf::nv12(48, 33, 48 + rng() % 5);
			src.fill_random(rng);
			float x1 = u(rng) * 0.7f, y1 = u(rng) * 0.7f;
			float roi[4] = {x1, y1, x1 + 0.1f + u(rng) * (0.9f - x1), y1 + 0.1f + u(rng) * (0.9f - y1)};
			if (i == 0) // the destination's size exactly: copies
				roi[0] = 0.25f, roi[1] = 0.0f, roi[2] = 0.75f, roi[3] = 1.0f;
			uint32_t dw = i == 0 ? 24 : imgtest::random_size(rng, 2, 40);
			uint32_t dh = i == 0 ? 33 : imgtest::random_size(rng, 2, 40);
			image_buf dst = image_buf::nv12(dw, dh, dw + rng() % 5);
			dst.fill_value(imgtest::kCanary);
			NNRUN_IMG s = src.img(), d = dst.img();
			SCOPED_TRACE(testing::Message() << (nearest ? "nearest " : "bilinear ") << roi[0] << " " << roi[1]
							<< " " << roi[2] << " " << roi[3] << " -> " << dw << "x" << dh);
			ASSERT_EQ(0, image_crop_and_resize(&s, roi, &d, nearest ? NNRUN_RESIZE_NEAREST : NNRUN_RESIZE_BILINEAR));
			expect_region_resized(src, roi, dst, nearest);
		}
}

// Regions 2 and 3 pixels wide or high at the image's first pixel: a U,V
// plane of one pair or row, sampled without reading before it.
TEST(CropAndResize, NarrowRegionsAtTheOrigin)
{
	std::mt19937 rng(32);
	for (bool nearest : {false, true})
		for (uint32_t w : {2u, 3u})
			for (uint32_t h : {2u, 3u, 7u}) {
				image_buf src = image_buf::nv12(12, 10, 12);
				src.fill_random(rng);
				image_buf dst = image_buf::nv12(9, 6, 9);
				dst.fill_value(imgtest::kCanary);
				const float roi[4] = {0, 0, w / 12.0f + 1e-4f, h / 10.0f + 1e-4f};
				NNRUN_IMG s = src.img(), d = dst.img();
				SCOPED_TRACE(testing::Message() << w << "x" << h << (nearest ? " nearest" : " bilinear"));
				ASSERT_EQ(0, image_crop_and_resize(&s, roi, &d, nearest));
				expect_region_resized(src, roi, dst, nearest);
			}
}

TEST(CropAndResize, RefusesRegionsThatDoNotConvertOrDoNotFit)
{
	// on a 256-pixel row, x1 = 1 and x2 = 2^24 give cx = 256 and
	// cw = (2^24 - 1) x 256 = 2^32 - 256: their 32-bit sum wraps to 0
	const float wrap_x2 = 16777216.0f;
	struct {
		const char *name;
		float roi[4];
		uint32_t dw;
	} cases[] = {
		{"negative x", {-0.1f, 0, 0.5f, 0.5f}, 8},
		{"negative y", {0, -0.5f, 0.5f, 0.5f}, 8},
		{"x2 below x1", {0.5f, 0, 0.2f, 0.5f}, 8},
		{"beyond the right edge", {0.5f, 0, 1.01f, 0.5f}, 8},
		{"beyond the bottom", {0, 0.5f, 0.5f, 1.2f}, 8},
		{"NaN", {NAN, 0, 0.5f, 0.5f}, 8},
		{"empty", {0.5f, 0.5f, 0.5f, 0.9f}, 8},
		{"one pixel wide, no U,V plane", {0.5f, 0, 0.5f + 1.5f / 256, 0.5f}, 8},
		{"sum that wraps 32 bits", {1.0f, 0, wrap_x2, 0.5f}, 8},
		{"zero wide destination", {0, 0, 0.5f, 0.5f}, 0},
	};
	image_buf src = image_buf::nv12(256, 40, 256);
	for (auto &c : cases)
		for (uint32_t mode : {0u, 1u}) {
			SCOPED_TRACE(testing::Message() << c.name << " mode " << mode);
			image_buf dst = image_buf::nv12(c.dw, 8, c.dw);
			NNRUN_IMG s = src.img(), d = dst.img();
			test_log_clear();
			EXPECT_EQ(-1, image_crop_and_resize(&s, c.roi, &d, mode));
			EXPECT_EQ(1, test_log_count("Invalid args"));
			EXPECT_EQ(std::vector<uint8_t>(dst.bytes(), imgtest::kCanary),
				  std::vector<uint8_t>(dst.data(), dst.data() + dst.bytes()));
		}
	image_buf dst = image_buf::nv12(8, 8, 8);
	NNRUN_IMG s = src.img(), d = dst.img();
	const float roi[4] = {0, 0, 0.5f, 0.5f};
	test_log_clear();
	EXPECT_EQ(-1, image_crop_and_resize(&s, roi, &d, 2));
	EXPECT_EQ(-1, image_crop_and_resize_bl(&s, nullptr, &d));
	EXPECT_EQ(-1, image_crop_and_resize_nn(nullptr, roi, &d));
	EXPECT_EQ(2, test_log_count("Invalid args"));
}

TEST(ImageCopy, CopiesWithEachLineOffset)
{
	image_buf src = image_buf::nv12(11, 7, 14), dst = image_buf::nv12(11, 7, 12);
	src.fill_position();
	NNRUN_IMG s = src.img(), d = dst.img();
	ASSERT_EQ(0, image_copy(&s, &d));
	EXPECT_EQ(src.packed(0), dst.packed(0));
	EXPECT_EQ(src.packed(1), dst.packed(1));
	EXPECT_TRUE(dst.gaps_intact());

	image_buf rs = image_buf::plane(5, 3, 24, 4), rd = image_buf::plane(5, 3, 20, 4);
	rs.fill_position();
	NNRUN_IMG a = rs.img(), b = rd.img();
	ASSERT_EQ(0, image_copy_rgba(&a, &b));
	EXPECT_EQ(rs.packed(0), rd.packed(0));

	image_buf other = image_buf::nv12(11, 6, 12);
	NNRUN_IMG o = other.img();
	test_log_clear();
	EXPECT_EQ(-1, image_copy_yuv420p(&s, &o));
	EXPECT_EQ(-1, image_copy_rgba(&a, &o));
	EXPECT_EQ(-1, image_copy(nullptr, &d));
	EXPECT_EQ(2, test_log_count("Invalid args") - test_log_count("Invalid args."));
	EXPECT_EQ(1, test_log_count("Invalid args."));
}

} // namespace
