// Affine warp against the per-pixel rules over random matrices and sizes,
// the pinned cases of the border modes, the NV12 warp, and face
// correction against a model of its steps and a similarity it recovers.
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <vector>

#include "image_fixture.h"
#include "nnrun_img.h"
#include "nnrun_matrix.h"
#include "reference.h"
#include "test_log.h"

using imgtest::image_buf;

namespace {

typedef int (*warp_kernel)(const uint8_t *, int32_t, int32_t, int32_t, uint8_t *, int32_t, int32_t, int32_t,
			   const float *, int32_t, uint32_t, int32_t *);

// Matrices of every kind the kernels meet: rotations and scales about the
// image, shears, pure translations, mirror images, positions far outside,
// and values that overflow the fixed point.
std::vector<std::vector<float>> random_matrices(std::mt19937 &rng, int n, float w, float h)
{
	std::uniform_real_distribution<float> u(-1.0f, 1.0f);
	std::vector<std::vector<float>> v;
	for (int i = 0; i < n; i++) {
		float a = u(rng) * 3.2f, s = 0.3f + 1.5f * (u(rng) + 1.0f);
		float c = s * cosf(a), d = s * sinf(a);
		v.push_back({c, -d + 0.2f * u(rng), w * 0.5f * (1 + u(rng)), d, c, h * 0.5f * (1 + u(rng))});
	}
	v.push_back({1, 0, 0, 0, 1, 0});
	v.push_back({1, 0, 2.25f, 0, 1, -1.5f});
	v.push_back({-1, 0, w - 1, 0, 1, 0});
	v.push_back({0.5f, 0, -w, 0, 0.5f, 0});
	v.push_back({0.001f, 0, 3.3f, 0, 0.002f, 1.1f});
	v.push_back({1e6f, 0, 0, 0, 1, 0});
	v.push_back({1, 3e5f, 0, -2e6f, 1, 40000.0f});
	v.push_back({70000.0f, 0, 0, 0, 70000.0f, 0});
	v.push_back({1, 0, NAN, 0, 1, 0});
	return v;
}

void run_warp_case(std::mt19937 &rng, int bpp, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh,
		   const std::vector<float> &m, int32_t mode, bool own_scratch)
{
	SCOPED_TRACE(testing::Message() << "bpp " << bpp << " " << sw << "x" << sh << " -> " << dw << "x" << dh
					<< " mode " << mode << " m " << m[0] << " " << m[1] << " " << m[2] << " "
					<< m[3] << " " << m[4] << " " << m[5]);
	image_buf src = image_buf::plane(sw, sh, sw * bpp + rng() % 5, bpp);
	image_buf dst = image_buf::plane(dw, dh, dw * bpp + rng() % 5, bpp);
	src.fill_random(rng);
	dst.fill_random(rng);
	std::vector<uint8_t> want(dst.data(), dst.data() + dst.bytes());
	uint32_t border = rng();
	imgref::warp(src.data(), sw, sh, src.stride(), want.data(), dw, dh, dst.stride(), bpp, m.data(), mode, border);
	std::vector<int32_t> scratch(2 * dw);
	warp_kernel k = bpp == 1 ? warpaffine_bilinear_c1 : warpaffine_bilinear_c2;
	ASSERT_EQ(0, k(src.data(), sw, sh, src.stride(), dst.data(), dw, dh, dst.stride(), m.data(), mode, border,
		       own_scratch ? scratch.data() : nullptr));
	EXPECT_EQ("", imgtest::first_difference(std::vector<uint8_t>(dst.data(), dst.data() + dst.bytes()), want,
						dst.stride()));
	EXPECT_TRUE(dst.gaps_intact());
}

TEST(Warp, KernelsMatchThePerPixelRules)
{
	std::mt19937 rng(41);
	for (int bpp : {1, 2})
		for (int i = 0; i < 12; i++) {
			uint32_t sw = imgtest::random_size(rng, 1, 40), sh = imgtest::random_size(rng, 1, 40);
			uint32_t dw = imgtest::random_size(rng, 1, 45), dh = imgtest::random_size(rng, 1, 30);
			for (const std::vector<float> &m : random_matrices(rng, 8, static_cast<float>(sw),
									    static_cast<float>(sh)))
				for (int32_t mode : {0, 1, 7})
					run_warp_case(rng, bpp, sw, sh, dw, dh, m, mode, i & 1);
		}
	// wide rows, where the blocks of eight dominate
	for (int bpp : {1, 2})
		for (const std::vector<float> &m : random_matrices(rng, 4, 300, 200))
			run_warp_case(rng, bpp, 300, 200, 257, 33, m, 0, false);
}

TEST(Warp, IdentityCopiesInConstantModeAndKeepsTheEdgeInTransparentMode)
{
	std::mt19937 rng(42);
	image_buf src = image_buf::plane(9, 7, 11, 1);
	src.fill_random(rng);
	const float id[6] = {1, 0, 0, 0, 1, 0};
	for (int32_t mode : {0, 1}) {
		image_buf dst = image_buf::plane(9, 7, 10, 1);
		dst.fill_value(3);
		ASSERT_EQ(0, warpaffine_bilinear_c1(src.data(), 9, 7, 11, dst.data(), 9, 7, 10, id, mode, 0xEE, nullptr));
		for (uint32_t y = 0; y < 7; y++)
			for (uint32_t x = 0; x < 9; x++) {
				bool edge = mode == 1 && (x == 8 || y == 6);
				EXPECT_EQ(edge ? 3 : src.at(0, y, x), dst.at(0, y, x)) << mode << ": " << x << "," << y;
			}
		EXPECT_TRUE(dst.gaps_intact());
	}
}

TEST(Warp, HalfAPixelLeftBlendsTheBorderWithTheFirstColumn)
{
	// X = -512: sx = -1, fx = 512; mode 0 takes half border, half column 0
	const uint8_t src[4] = {100, 60, 100, 60};
	const float m[6] = {1, 0, -0.5f, 0, 1, 0};
	uint8_t dst[4] = {7, 7, 7, 7};
	ASSERT_EQ(0, warpaffine_bilinear_c1(src, 2, 2, 2, dst, 1, 2, 1, m, 0, 200, nullptr));
	EXPECT_EQ(150, dst[0]);
	EXPECT_EQ(150, dst[1]);
	ASSERT_EQ(0, warpaffine_bilinear_c1(src, 2, 2, 2, dst + 2, 1, 2, 1, m, 1, 200, nullptr));
	EXPECT_EQ(7, dst[2]);
	EXPECT_EQ(7, dst[3]);
}

TEST(Warp, TranslatedOutOfTheSource)
{
	std::vector<uint8_t> src(64 * 2, 90);
	const float far[6] = {1, 0, 500, 0, 1, 0};
	for (int32_t mode : {0, 1}) {
		std::vector<uint8_t> dst(48 * 20 * 2, 5);
		ASSERT_EQ(0, warpaffine_bilinear_c2(src.data(), 8, 8, 16, dst.data(), 48, 20, 96, far, mode, 0x4321,
						    nullptr));
		for (size_t i = 0; i < dst.size(); i++)
			ASSERT_EQ(mode == 1 ? 5 : (i & 1 ? 0x43 : 0x21), dst[i]) << mode << " byte " << i;
	}
}

TEST(Warp, Nv12ShiftMovesChromaByOnePairAndRow)
{
	std::mt19937 rng(43);
	image_buf src = image_buf::nv12(24, 16, 26), dst = image_buf::nv12(20, 12, 20);
	src.fill_position();
	const float shift[6] = {1, 0, 2, 0, 1, 2};
	NNRUN_IMG s = src.img(), d = dst.img();
	ASSERT_EQ(0, warpaffine_bilinear_yuv420sp(&s, &d, shift, 0, NNRUN_WARP_BORDER_BLACK));
	for (uint32_t y = 0; y < 12; y++)
		for (uint32_t x = 0; x < 20; x++)
			ASSERT_EQ(src.at(0, y + 2, x + 2), dst.at(0, y, x));
	for (uint32_t y = 0; y < 6; y++)
		for (uint32_t b = 0; b < 20; b++)
			ASSERT_EQ(src.at(1, y + 1, b + 2), dst.at(1, y, b));
	// far off the image: black, Y 0 and U, V 128
	const float away[6] = {1, 0, -100, 0, 1, 0};
	ASSERT_EQ(0, warpaffine_bilinear_yuv420sp(&s, &d, away, 0, NNRUN_WARP_BORDER_BLACK));
	EXPECT_EQ(std::vector<uint8_t>(240, 0), dst.packed(0));
	EXPECT_EQ(std::vector<uint8_t>(120, 128), dst.packed(1));
}

// ---- face correction --------------------------------------------------

// The steps as they are specified, on the library's SVD: means by integer
// sums times 0.2, the deviation of the ten centred values, M = B^T A, the
// SVD, the ordering and sign rules, R = (U V)^T and the matrix.
std::vector<float> model_face_matrix(const uint16_t *det, const uint16_t *ref)
{
	float a[10], b[10], mean[2][2], dev[2];
	const uint16_t *sets[2] = {det, ref};
	float *norm[2] = {a, b};
	for (int k = 0; k < 2; k++) {
		int sx = 0, sy = 0;
		for (int i = 0; i < 5; i++) {
			sx += sets[k][2 * i];
			sy += sets[k][2 * i + 1];
		}
		mean[k][0] = static_cast<float>(sx) * 0.2f;
		mean[k][1] = static_cast<float>(sy) * 0.2f;
		for (int i = 0; i < 10; i++)
			norm[k][i] = static_cast<float>(sets[k][i]) - mean[k][i & 1];
		cal_std(norm[k], 10, &dev[k]);
		for (int i = 0; i < 10; i++)
			norm[k][i] /= dev[k];
	}
	float mm[2][2] = {};
	for (int i = 0; i < 2; i++)
		for (int j = 0; j < 2; j++)
			for (int p = 0; p < 5; p++)
				mm[i][j] = fmaf(b[2 * p + i], a[2 * p + j], mm[i][j]);
	float **u = nnrun_dmatrix(1, 2, 1, 2), **v = nnrun_dmatrix(1, 2, 1, 2), *w = nnrun_dvector(1, 2);
	u[1][1] = mm[0][0], u[1][2] = mm[0][1], u[2][1] = mm[1][0], u[2][2] = mm[1][1];
	cal_svd(u, 2, 2, w, v);
	auto flip2 = [&]() {
		for (int r = 1; r <= 2; r++)
			u[r][2] = -u[r][2], v[r][2] = -v[r][2];
	};
	if (w[1] < w[2])
		for (int r = 1; r <= 2; r++)
			std::swap(u[r][1], u[r][2]), std::swap(v[r][1], v[r][2]);
	int neg = (u[1][1] < 0) + (u[1][2] < 0) + (u[2][1] < 0) + (u[2][2] < 0);
	if (neg != 1)
		flip2();
	if (u[1][1] * v[1][1] + u[1][2] * v[2][1] < 0)
		flip2();
	float r[2][2]; // (U V)^T
	for (int i = 0; i < 2; i++)
		for (int j = 0; j < 2; j++)
			r[j][i] = fmaf(u[i + 1][2], v[2][j + 1], fmaf(u[i + 1][1], v[1][j + 1], 0.0f));
	float s = dev[0] / dev[1];
	std::vector<float> m = {s * r[0][0], s * r[0][1],
				fmaf(-s, fmaf(r[0][0], mean[1][0], r[0][1] * mean[1][1]), mean[0][0]),
				s * r[1][0], s * r[1][1],
				fmaf(-s, fmaf(r[1][0], mean[1][0], r[1][1] * mean[1][1]), mean[0][1])};
	free_dvector(u[1], 1), free_dmatrix(u, 1), free_dvector(v[1], 1), free_dmatrix(v, 1), free_dvector(w, 1);
	return m;
}

std::vector<uint8_t> image_bytes(image_buf &b)
{
	return std::vector<uint8_t>(b.data(), b.data() + b.bytes());
}

TEST(FaceCorrection, WarpsByTheModelledTransform)
{
	std::mt19937 rng(44);
	image_buf src = image_buf::nv12(160, 120, 160);
	src.fill_random(rng);
	// a reference set and detected sets turned, scaled and moved from it,
	// then sets of random points, so that every sign rule is taken
	const uint16_t ref[10] = {38, 52, 74, 51, 56, 72, 42, 92, 70, 93};
	for (int k = 0; k < 25; k++) {
		float angle = k < 5 ? (k - 2) * 1.4f : 0.0f;
		uint16_t det[10];
		for (int i = 0; i < 5; i++) {
			float x = ref[2 * i] - 56.0f, y = ref[2 * i + 1] - 72.0f;
			det[2 * i] = static_cast<uint16_t>(80 + 1.2f * (cosf(angle) * x - sinf(angle) * y));
			det[2 * i + 1] = static_cast<uint16_t>(60 + 1.2f * (sinf(angle) * x + cosf(angle) * y));
			if (k >= 5) {
				det[2 * i] = static_cast<uint16_t>(rng() % 160);
				det[2 * i + 1] = static_cast<uint16_t>(rng() % 120);
			}
		}
		image_buf got = image_buf::nv12(112, 112, 112), want = image_buf::nv12(112, 112, 112);
		NNRUN_IMG s = src.img(), g = got.img(), w = want.img();
		ASSERT_EQ(0, fcr_face_correction(&s, &g, det, ref)) << k;
		std::vector<float> m = model_face_matrix(det, ref);
		ASSERT_EQ(0, warpaffine_bilinear_yuv420sp(&s, &w, m.data(), 0, NNRUN_WARP_BORDER_BLACK));
		EXPECT_EQ(image_bytes(want), image_bytes(got)) << k;
	}
}

// A mirror-symmetric reference set (its x y cross sum is 0) and a detected
// set twice as large and moved: the transform comes back as that
// similarity, so the face is the source scaled by 2 about the offset.
TEST(FaceCorrection, RecoversScaleAndShiftOfASymmetricFace)
{
	std::mt19937 rng(45);
	image_buf src = image_buf::nv12(320, 280, 320);
	src.fill_random(rng);
	const uint16_t ref[10] = {38, 52, 74, 52, 56, 72, 42, 92, 70, 92};
	uint16_t det[10];
	for (int i = 0; i < 5; i++) {
		det[2 * i] = static_cast<uint16_t>(2 * ref[2 * i] + 100);
		det[2 * i + 1] = static_cast<uint16_t>(2 * ref[2 * i + 1] + 50);
	}
	image_buf got = image_buf::nv12(112, 112, 112), want = image_buf::nv12(112, 112, 112);
	NNRUN_IMG s = src.img(), g = got.img(), w = want.img();
	ASSERT_EQ(0, fcr_face_correction(&s, &g, det, ref));
	const float similarity[6] = {2, 0, 100, 0, 2, 50};
	ASSERT_EQ(0, warpaffine_bilinear_yuv420sp(&s, &w, similarity, 0, NNRUN_WARP_BORDER_BLACK));
	std::vector<uint8_t> a = image_bytes(got), b = image_bytes(want);
	int off = 0;
	for (size_t i = 0; i < a.size(); i++) {
		ASSERT_LE(abs(a[i] - b[i]), 1) << "byte " << i;
		off += a[i] != b[i];
	}
	EXPECT_LT(off, static_cast<int>(a.size() / 100));
}

// All five points in one place give no deviation to divide by: refused
// before the destination is touched.
TEST(FaceCorrection, RefusesCoincidentLandmarks)
{
	image_buf src = image_buf::nv12(64, 64, 64), dst = image_buf::nv12(32, 32, 32);
	NNRUN_IMG s = src.img(), d = dst.img();
	const uint16_t same[10] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
	const uint16_t ref[10] = {8, 10, 24, 10, 16, 18, 10, 26, 22, 26};
	test_log_clear();
	EXPECT_EQ(-1, fcr_face_correction(&s, &d, same, ref));
	EXPECT_EQ(-1, fcr_face_correction(&s, &d, ref, same));
	EXPECT_EQ(2, test_log_count("landmarks coincide"));
	EXPECT_EQ(std::vector<uint8_t>(dst.bytes(), imgtest::kCanary), image_bytes(dst));
	test_log_clear();
	EXPECT_EQ(-1, fcr_face_correction(nullptr, &d, ref, ref));
	NNRUN_IMG empty{nullptr, 32, 32, 32};
	EXPECT_EQ(-1, fcr_face_correction(&s, &empty, ref, ref));
	EXPECT_EQ(0, test_log_count(""));
}

} // namespace
