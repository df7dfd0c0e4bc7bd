// Feature comparison and face quality: the assessment's numeric cases on
// faces whose work image is known in closed form, and its three helpers
// against hand-worked values.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "nnrun_iqa.h"
#include "test_log.h"

namespace {

TEST(FeatureCompare, DotProductClampedToUnit)
{
	std::vector<float> a(1536, 0.0f), b(1536, 0.0f);
	for (int i = 0; i < 256; i++)
		a[i] = (i % 2 ? 1.0f : -1.0f) / 16.0f; // unit length
	b = a;
	struct {
		const char *name;
		float (*cmp)(const float *, const float *, int32_t);
		const float *x, *y;
		int32_t len;
		float want;
	} cases[] = {
		{"identical", nnrun_cmp_face_feature, a.data(), a.data(), 2048, 1.0f},
		{"length 2047", nnrun_cmp_face_feature, a.data(), a.data(), 2047, -1.0f},
		{"null", nnrun_cmp_face_feature, nullptr, a.data(), 2048, -1.0f},
		{"person length", nnrun_cmp_person_feature, a.data(), b.data(), 6144, 1.0f},
		{"face length for persons", nnrun_cmp_person_feature, a.data(), b.data(), 2048, -1.0f},
	};
	for (auto &c : cases)
		EXPECT_EQ(c.cmp(c.x, c.y, c.len), c.want) << c.name;
	for (int i = 0; i < 512; i++)
		b[i] = -a[i];
	EXPECT_EQ(nnrun_cmp_face_feature(a.data(), b.data(), 2048), 0.0f) << "opposite";
	for (int i = 0; i < 512; i++)
		b[i] = 2 * a[i];
	EXPECT_EQ(nnrun_cmp_face_feature(a.data(), b.data(), 2048), 1.0f) << "above 1 clamps";
	b = a;
	for (int i = 0; i < 128; i++)
		b[i] = 0.0f;
	EXPECT_EQ(nnrun_cmp_face_feature(a.data(), b.data(), 2048), 0.5f) << "half the terms";
}

// A face of one grey value (or one colour): its work image is uniform, so
// every filter value is 0 and clarity is 1000 / (mean / 5 + 40).
struct face {
	uint8_t grey = 120;
	bool rgb = false;
	uint8_t r = 0, g = 0, b = 0;
	uint32_t face_w = 100, face_h = 115;
	float a0 = 0, a1 = 0;
};

// Bytes 5 to 11: clarity, pose, brightness, symmetry, aspect, size,
// overall; -1 where a case does not look.
using scores = int[7];

void assess(const face &f, uint8_t *out, uint16_t *lm)
{
	const uint32_t w = 100, h = 100;
	std::vector<uint8_t> img(w * h * (f.rgb ? 3 : 1));
	for (size_t i = 0; i < w * h; i++) {
		if (f.rgb) {
			img[3 * i] = f.r;
			img[3 * i + 1] = f.g;
			img[3 * i + 2] = f.b;
		} else {
			img[i] = f.grey;
		}
	}
	const uint16_t points[10] = {30, 40, 70, 40, 50, 60, 35, 75, 65, 75};
	memcpy(lm, points, sizeof(points));
	NNRUN_IQA_PARAM p;
	memset(&p, 0, sizeof(p));
	p.img = img.data();
	p.width = w;
	p.height = h;
	p.face_width = f.face_w;
	p.face_height = f.face_h;
	p.angles[0] = f.a0;
	p.angles[1] = f.a1;
	memcpy(p.landmarks, lm, sizeof(points));
	p.grey = !f.rgb;
	memset(p.scores, 0xEE, sizeof(p.scores));
	ASSERT_EQ(nnrun_face_iqa(&p), 0);
	memcpy(out, p.scores, sizeof(p.scores));
	memcpy(lm, p.landmarks, sizeof(points));
}

TEST(FaceQuality, NumericCases)
{
	struct {
		const char *name;
		face f;
		scores want;
	} cases[] = {
		// w = 0.2 x 100 + 0.6 x 15 + 0.05 x 99 + 0.05 x 100 + 0.1 x 100 = 48.95,
		// s = (15 + 48) / 2, overall = 17 x 0.4 + 31.5 x 0.6
		{"uniform 120, frontal, 100 x 115", {}, {15, 100, 100, 100, 99, 17, 25}},
		// aspect 0 pulls s to (29.5 + 0) / 3 before the size term
		{"69 high: aspect 0", {120, false, 0, 0, 0, 100, 69}, {15, 100, 100, 100, 0, 17, 12}},
		{"uniform 200", {200}, {12, -1, 40, 100, -1, -1, -1}},
		{"dark 60", {60}, {19, -1, 50, -1, -1, -1, -1}},
		// (38 x 100 + 75 x 150 + 15 x 50) >> 7 = 123
		{"colour face", {0, true, 100, 150, 50}, {15, -1, 97, 100, -1, -1, -1}},
		{"41 wide", {120, false, 0, 0, 0, 41, 47}, {-1, -1, -1, -1, -1, 4, -1}},
		{"920 wide", {120, false, 0, 0, 0, 920, 1058}, {-1, -1, -1, -1, -1, 100, -1}},
		{"921 wide", {120, false, 0, 0, 0, 921, 1059}, {-1, -1, -1, -1, -1, 74, -1}},
		{"1200 wide", {120, false, 0, 0, 0, 1200, 1380}, {-1, -1, -1, -1, -1, 8, -1}},
		// 0.09999999999999998 x 100 falls just short of 10
		{"turned 45 degrees", {120, false, 0, 0, 0, 100, 115, 45.5f, 0}, {-1, 9, -1, -1, -1, -1, -1}},
		// 0.9 x 65 + c x 100, and 0.9 x 74 + c x 100
		{"turned 20 degrees", {120, false, 0, 0, 0, 100, 115, 20.7f, 0}, {-1, 68, -1, -1, -1, -1, -1}},
		{"tilted -10 degrees", {120, false, 0, 0, 0, 100, 115, 0, -10.9f}, {-1, 76, -1, -1, -1, -1, -1}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		uint8_t s[12];
		uint16_t lm[10];
		assess(c.f, s, lm);
		for (int i = 0; i < 5; i++)
			EXPECT_EQ(s[i], 0xEE) << "byte " << i << " is not the assessment's";
		for (int i = 0; i < 7; i++) {
			if (c.want[i] >= 0) {
				EXPECT_EQ(s[5 + i], c.want[i]) << "byte " << 5 + i;
			}
		}
	}
}

TEST(FaceQuality, LandmarksMapIntoTheWorkImage)
{
	uint8_t s[12];
	uint16_t lm[10];
	assess(face{}, s, lm);
	// region 17..83 by 27..88: 67 x 62 pixels onto 40 x 40
	const uint16_t want[10] = {7, 8, 31, 8, 19, 21, 10, 30, 28, 30};
	for (int i = 0; i < 10; i++)
		EXPECT_EQ(lm[i], want[i]) << i;

	// within 13 pixels of the edge: the region starts at the edge
	std::vector<uint8_t> img(100 * 100, 90);
	uint16_t near[10] = {5, 6, 40, 6, 20, 20, 8, 30, 30, 30};
	float angles[3] = {};
	ASSERT_EQ(nnrun_iqa(img.data(), 1, 100, 115, 100, 100, near, angles, s), 0);
	// region 0..53 by 0..43
	const uint16_t mapped[10] = {3, 5, 29, 5, 14, 18, 5, 27, 22, 27};
	for (int i = 0; i < 10; i++)
		EXPECT_EQ(near[i], mapped[i]) << i;
}

TEST(FaceQuality, Refusals)
{
	uint8_t img[16] = {}, s[12];
	uint16_t lm[10] = {};
	float angles[3] = {};
	struct {
		const char *name;
		const uint8_t *img;
		uint16_t *lm;
		const float *angles;
		uint8_t *scores;
		uint32_t face_w, w;
	} cases[] = {
		{"no landmarks", img, nullptr, angles, s, 10, 4},
		{"no angles", img, lm, nullptr, s, 10, 4},
		{"no face width", img, lm, angles, s, 0, 4},
		{"no width", img, lm, angles, s, 10, 0},
		// checked before the work block is taken: nothing leaks
		{"no image", nullptr, lm, angles, s, 10, 4},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		test_log_clear();
		memset(s, 0xEE, sizeof(s));
		EXPECT_EQ(nnrun_iqa(c.img, 1, c.face_w, 10, c.w, 4, c.lm, c.angles, c.scores), NNRUN_IQA_FAIL);
		EXPECT_EQ(test_log_count("Input is NULL!!"), 1);
		if (c.lm && c.angles && c.face_w && c.w) {
			for (int i = 5; i < 12; i++)
				EXPECT_EQ(s[i], 0) << "scores cleared";
		}
	}
	test_log_clear();
	EXPECT_EQ(nnrun_face_iqa(nullptr), -1);
	EXPECT_EQ(test_log_count("Invalid args."), 1);
}

TEST(FaceQualityHelpers, PackedCrop)
{
	// 4 x 3 pixels of 3 bytes, each byte its own index
	uint8_t src[36], dst[12];
	for (int i = 0; i < 36; i++)
		src[i] = static_cast<uint8_t>(i);
	NNRUN_IMG s = {src, 0, 4, 3}, d = {dst, 0, 2, 2};
	ASSERT_EQ(img_crop_nnrun_iqa(&d, NNRUN_IQA_CORNER{1, 1}, &s, 3), 0);
	const uint8_t want[12] = {15, 16, 17, 18, 19, 20, 27, 28, 29, 30, 31, 32};
	EXPECT_EQ(memcmp(dst, want, 12), 0);

	struct {
		const char *name;
		NNRUN_IQA_CORNER at;
		uint32_t dw;
	} refused[] = {
		{"negative x", {-1, 0}, 2},
		{"one column past the edge", {3, 0}, 2},
		{"one row past the edge", {0, 2}, 2},
		{"empty", {0, 0}, 0},
	};
	for (auto &c : refused) {
		test_log_clear();
		NNRUN_IMG dd = {dst, 0, c.dw, 2};
		EXPECT_EQ(img_crop_nnrun_iqa(&dd, c.at, &s, 3), -1) << c.name;
		EXPECT_EQ(test_log_count("Invalid args"), 1) << c.name;
	}
}

TEST(FaceQualityHelpers, OnePlaneResizeWithSevenBitWeights)
{
	// 2 x 2 to 4 x 4: steps of 64/128; the last column and row take no
	// weight. 201 - 201 x 64 / 128 floors to 100, not 101.
	const uint8_t src[4] = {201, 0, 64, 255};
	uint8_t dst[16];
	NNRUN_IMG s = {const_cast<uint8_t *>(src), 2, 2, 2}, d = {dst, 4, 4, 4};
	ASSERT_EQ(img_resize_bl_only_y(&s, &d), 0);
	const uint8_t want[16] = {
		201, 100, 0, 0,
		// t + (b - t) x 64 >> 7 between the rows, b = 64, 159, 255, 255
		132, 129, 127, 127,
		64, 159, 255, 255,
		64, 159, 255, 255,
	};
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(dst[i], want[i]) << i;

	// equal sizes copy row by row between different line offsets
	uint8_t wide[8] = {}, copy[6];
	for (int i = 0; i < 6; i++)
		copy[i] = static_cast<uint8_t>(i + 1);
	NNRUN_IMG c = {copy, 3, 3, 2}, w = {wide, 4, 3, 2};
	ASSERT_EQ(img_resize_bl_only_y(&c, &w), 0);
	const uint8_t wide_want[8] = {1, 2, 3, 0, 4, 5, 6, 0};
	EXPECT_EQ(memcmp(wide, wide_want, 8), 0);

	std::vector<uint8_t> big(513 * 2);
	struct {
		uint32_t sw, sh, dw, dh;
	} refused[] = {{2, 2, 513, 2}, {2, 2, 2, 513}, {2, 2, 0, 2}, {0, 2, 2, 2}, {2, 0, 2, 2}};
	for (auto &r : refused) {
		NNRUN_IMG rs = {big.data(), r.sw, r.sw, r.sh}, rd = {big.data(), r.dw, r.dw, r.dh};
		EXPECT_EQ(img_resize_bl_only_y(&rs, &rd), -1) << r.dw << "x" << r.dh;
	}
}

// The 3 x 3 filter against a direct sum over a plane whose edges repeat,
// with a kernel that tells its nine weights apart.
TEST(FaceQualityHelpers, FilterRepeatsTheEdges)
{
	const int32_t kernel[9] = {1, -2, 3, -4, 5, -6, 7, -8, 9};
	for (int w : {1, 2, 17, 37}) {
		for (int h : {1, 3}) {
			SCOPED_TRACE(w * 100 + h);
			std::vector<uint8_t> src(static_cast<size_t>(w) * h);
			for (size_t i = 0; i < src.size(); i++)
				src[i] = static_cast<uint8_t>(i * 37 + (i >> 3) * 11);
			std::vector<int32_t> out(src.size(), -1);
			ASSERT_EQ(nnrun_filter_cal_fast(out.data(), w, h, src.data(), kernel), 0);
			auto at = [&](int x, int y) {
				x = x < 0 ? 0 : x >= w ? w - 1 : x;
				y = y < 0 ? 0 : y >= h ? h - 1 : y;
				return static_cast<int32_t>(src[static_cast<size_t>(y) * w + x]);
			};
			for (int y = 0; y < h; y++)
				for (int x = 0; x < w; x++) {
					int32_t s = 0;
					for (int k = 0; k < 9; k++)
						s += kernel[k] * at(x + k % 3 - 1, y + k / 3 - 1);
					ASSERT_EQ(out[static_cast<size_t>(y) * w + x], s < 0 ? -s : s) << x << "," << y;
				}
		}
	}
	int32_t o;
	uint8_t p = 0;
	EXPECT_EQ(nnrun_filter_cal_fast(nullptr, 1, 1, &p, kernel), -1);
	EXPECT_EQ(nnrun_filter_cal_fast(&o, 1, 1, nullptr, kernel), -1);
	EXPECT_EQ(nnrun_filter_cal_fast(&o, 1, 1, &p, nullptr), -1);
}

} // namespace
