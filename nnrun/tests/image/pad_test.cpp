// Padding into the corner and centring, on images whose bytes say where
// they came from, in the padding functions' own layout.
#include <gtest/gtest.h>

#include <vector>

#include "image_fixture.h"
#include "nnrun_img.h"
#include "test_log.h"

using imgtest::image_buf;

namespace {

TEST(ImgPadding, SourceInTheCornerOfGrey)
{
	// odd line offset and height: the fill stays inside the destination's
	// two planes, which its buffer ends with
	for (uint32_t dh : {6u, 5u}) {
		image_buf src = image_buf::padding_nv12(5, 3, 7, false), dst = image_buf::padding_nv12(9, dh, 9, false);
		src.fill_position();
		dst.fill_value(0x33);
		NNRUN_IMG s = src.img(), d = dst.img();
		ASSERT_EQ(0, img_padding(&s, &d));
		for (uint32_t r = 0; r < dh; r++)
			for (uint32_t b = 0; b < 9; b++)
				EXPECT_EQ(r < 3 && b < 5 ? src.at(0, r, b) : 128, dst.at(0, r, b)) << r << "," << b;
		for (uint32_t r = 0; r < dh / 2; r++)
			for (uint32_t b = 0; b < 9; b++)
				EXPECT_EQ(r < 1 && b < 5 ? src.at(1, r, b) : 128, dst.at(1, r, b)) << r << "," << b;
		EXPECT_TRUE(dst.gaps_intact());
	}
}

TEST(ImgPadding, RefusesASmallerDestination)
{
	struct {
		const char *name;
		uint32_t w, h, stride;
	} cases[] = {{"narrower", 4, 6, 9}, {"lower", 9, 2, 9}, {"shorter line offset", 9, 6, 6}};
	image_buf src = image_buf::padding_nv12(5, 3, 7, false);
	for (auto &c : cases) {
		image_buf dst = image_buf::padding_nv12(c.w, c.h, c.stride, false);
		NNRUN_IMG s = src.img(), d = dst.img();
		test_log_clear();
		EXPECT_EQ(-1, img_padding(&s, &d)) << c.name;
		EXPECT_EQ(1, test_log_count("invalid input param.")) << c.name;
		EXPECT_EQ(std::vector<uint8_t>(dst.bytes(), imgtest::kCanary),
			  std::vector<uint8_t>(dst.data(), dst.data() + dst.bytes()));
	}
	NNRUN_IMG s = src.img();
	EXPECT_EQ(-1, img_padding(&s, nullptr));
}

// Centring sw x sh into dw x dh: Y rows get left black bytes, the source
// row and the rest black; U,V rows keep their pairs on even bytes. Below a
// lower source the last U,V row is grey throughout, even where the source
// has a U,V row for it.
void expect_centred(image_buf &src, image_buf &dst, uint32_t left, uint32_t cleft)
{
	uint32_t sw = src.width(), sh = src.height(), dw = dst.width(), dh = dst.height();
	for (uint32_t r = 0; r < dh; r++)
		for (uint32_t b = 0; b < dw; b++) {
			bool in = r < sh && b >= left && b < left + sw;
			ASSERT_EQ(in ? src.at(0, r, b - left) : 0, dst.at(0, r, b)) << "Y " << r << "," << b;
		}
	uint32_t mid = sw & ~1u;
	for (uint32_t r = 0; r < dh / 2; r++)
		for (uint32_t b = 0; b < dw; b++) {
			bool in = r < sh / 2 && !(sh < dh && r + 1 == dh / 2) && b >= cleft && b < cleft + mid;
			ASSERT_EQ(in ? src.at(1, r, b - cleft) : 128, dst.at(1, r, b)) << "UV " << r << "," << b;
		}
	EXPECT_TRUE(dst.gaps_intact());
}

TEST(ImgPaddingCenter, CentresAcrossTheWidth)
{
	struct {
		uint32_t sw, sh, sstride, dw, dh, dstride, left, cleft;
	} cases[] = {
		{100, 64, 100, 128, 64, 128, 14, 14},
		// an odd left bar: 13 black Y columns, the U,V pairs start at byte
		// 12, so U stays on even bytes
		{101, 64, 101, 128, 64, 128, 13, 12},
		{101, 64, 104, 128, 64, 130, 13, 12},
		// a lower source: the rows below it are black, their U,V grey
		{20, 5, 20, 24, 10, 24, 2, 2},
		{21, 6, 22, 24, 9, 25, 1, 0},
		// one row lower: as many U,V rows, the last one grey all the same
		{20, 6, 20, 24, 7, 24, 2, 2},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
		image_buf src = image_buf::padding_nv12(c.sw, c.sh, c.sstride, true);
		image_buf dst = image_buf::padding_nv12(c.dw, c.dh, c.dstride, true);
		src.fill_position();
		dst.fill_value(0x33);
		NNRUN_IMG s = src.img(), d = dst.img();
		ASSERT_EQ(0, img_padding_center(&s, &d));
		expect_centred(src, dst, c.left, c.cleft);
	}
}

// Equal sizes copy the whole image: with a line offset above the width
// that is more than width x height x 3 / 2 bytes.
TEST(ImgPaddingCenter, EqualImagesCopyWhole)
{
	image_buf src = image_buf::padding_nv12(10, 6, 12, true), dst = image_buf::padding_nv12(10, 6, 12, true);
	src.fill_position();
	NNRUN_IMG s = src.img(), d = dst.img();
	ASSERT_EQ(0, img_padding_center(&s, &d));
	EXPECT_EQ(src.packed(0), dst.packed(0));
	EXPECT_EQ(src.packed(1), dst.packed(1));
}

TEST(ImgPaddingCenter, RefusesAndSaysWhy)
{
	struct {
		const char *name;
		uint32_t sw, sh, ss, dw, dh, ds;
	} cases[] = {
		{"wider source", 130, 64, 130, 128, 64, 130},
		{"higher source", 100, 65, 100, 128, 64, 128},
		{"zero width", 0, 64, 100, 128, 64, 128},
		{"zero line offset", 100, 64, 0, 128, 64, 128},
		{"source line offset above the destination's", 100, 64, 130, 128, 64, 128},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<uint8_t> src(200 * 100, 9), dst(200 * 100, 7);
		NNRUN_IMG s{src.data(), c.ss, c.sw, c.sh}, d{dst.data(), c.ds, c.dw, c.dh};
		test_log_clear();
		EXPECT_EQ(-1, img_padding_center(&s, &d));
		EXPECT_EQ(1, test_log_count("src(width,height,stride):("));
		EXPECT_EQ(1, test_log_count("Error: Target dimensions must be larger than source dimensions.\n"));
		EXPECT_EQ(std::vector<uint8_t>(dst.size(), 7), dst);
	}
	test_log_clear();
	NNRUN_IMG none{nullptr, 10, 10, 10};
	EXPECT_EQ(-1, img_padding_center(&none, &none));
	EXPECT_EQ(1, test_log_count("invalid input param."));
}

} // namespace
