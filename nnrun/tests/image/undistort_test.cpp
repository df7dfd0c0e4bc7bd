// The mapping tables of both lens models against their formulas, the
// principal point, and the remap's rules.
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <vector>

#include "nnrun_img.h"

namespace {

// One table entry from the formulas as specified, for pixel (u, v).
void model_entry(bool fisheye, const double *k, const double *d, uint32_t u, uint32_t v, int16_t *out)
{
	float x = static_cast<float>((u - k[2]) / k[0]), y = static_cast<float>((v - k[5]) / k[4]);
	float xs, ys;
	if (fisheye) {
		float r = sqrtf(x * x + y * y);
		float t = static_cast<float>(atan(static_cast<double>(r)));
		float t2 = t * t, t4 = t2 * t2, t6 = t4 * t2, t8 = t4 * t4;
		float td = static_cast<float>(t * (1.0 + d[0] * t2 + d[1] * t4 + d[2] * t6 + d[3] * t8));
		xs = r == 0.0f ? x : x * td / r; // at the principal point the ratio td / r is 1
		ys = r == 0.0f ? y : y * td / r;
	} else {
		float r2 = x * x + y * y;
		double radial = 1.0 + d[0] * r2 + d[1] * static_cast<double>(r2) * r2;
		xs = static_cast<float>(x * radial + 2.0 * d[2] * x * y + d[3] * (r2 + 2.0 * x * static_cast<double>(x)));
		ys = static_cast<float>(y * radial + d[2] * (r2 + 2.0 * y * static_cast<double>(y)) + 2.0 * d[3] * x * y);
	}
	float fx = static_cast<float>(static_cast<int16_t>(trunc(k[0])));
	float fy = static_cast<float>(static_cast<int16_t>(trunc(k[4])));
	out[0] = static_cast<int16_t>(trunc(static_cast<double>(fx * xs) + k[2]));
	out[1] = static_cast<int16_t>(trunc(static_cast<double>(fy * ys) + k[5]));
}

TEST(MappingTable, BothModelsMatchTheirFormulas)
{
	std::mt19937 rng(51);
	std::uniform_real_distribution<double> u(-1.0, 1.0);
	const uint32_t w = 64, h = 48;
	for (int fisheye = 0; fisheye < 2; fisheye++)
		for (int i = 0; i < 6; i++) {
			double k[9] = {50 + 20 * u(rng), 0, 31.7 + 3 * u(rng), 0, 48 + 20 * u(rng), 23.2 + 3 * u(rng), 0, 0, 1};
			double d[4] = {0.2 * u(rng), 0.05 * u(rng), 0.01 * u(rng), 0.01 * u(rng)};
			std::vector<int16_t> table(2 * w * h, 0x7777);
			ASSERT_EQ(0, calc_mapping_table(static_cast<uint8_t>(fisheye), k, d, table.data(), w, h));
			for (uint32_t v = 0; v < h; v++)
				for (uint32_t x = 0; x < w; x++) {
					int16_t want[2];
					model_entry(fisheye, k, d, x, v, want);
					size_t e = 2 * (static_cast<size_t>(v) * w + x);
					ASSERT_EQ(want[0], table[e]) << fisheye << " " << x << "," << v;
					ASSERT_EQ(want[1], table[e + 1]) << fisheye << " " << x << "," << v;
				}
		}
}

// At the principal point (whole-number cx and cy) the fisheye's ratio
// td / r is 0 / 0; the point maps onto itself (the ratio's limit is 1),
// not to (0, 0).
TEST(MappingTable, FisheyePrincipalPointMapsToItself)
{
	const double k[9] = {60, 0, 20, 0, 60, 15, 0, 0, 1}, d[4] = {0.1, 0.01, 0, 0};
	std::vector<int16_t> table(2 * 40 * 30);
	ASSERT_EQ(0, calc_mapping_table(1, k, d, table.data(), 40, 30));
	size_t e = 2 * (15 * 40 + 20);
	EXPECT_EQ(20, table[e]);
	EXPECT_EQ(15, table[e + 1]);
}

// A lens so strong that positions leave the 16-bit range: they stay
// outside every plane rather than wrapping into it.
TEST(MappingTable, FarPositionsStayOutside)
{
	const double k[9] = {10, 0, 5, 0, 10, 5, 0, 0, 1}, d[4] = {1e6, 1e6, 0, 0};
	std::vector<int16_t> table(2 * 200 * 10);
	ASSERT_EQ(0, calc_mapping_table(0, k, d, table.data(), 200, 10));
	EXPECT_EQ(INT16_MAX, table[2 * 199]);
	EXPECT_EQ(-1, calc_mapping_table(0, nullptr, d, table.data(), 200, 10));
	EXPECT_EQ(-1, calc_mapping_table(0, k, d, nullptr, 200, 10));
}

TEST(Undistort, RemapsThroughTheTable)
{
	const uint32_t w = 5, h = 3;
	std::vector<uint8_t> src(w * h);
	for (size_t i = 0; i < src.size(); i++)
		src[i] = static_cast<uint8_t>(10 + i);
	// pixel k takes (k + 1) mod w of the row below, except entries outside
	std::vector<int16_t> table;
	for (uint32_t y = 0; y < h; y++)
		for (uint32_t x = 0; x < w; x++) {
			table.push_back(static_cast<int16_t>((x + 1) % w));
			table.push_back(static_cast<int16_t>((y + 1) % h));
		}
	table[0] = -1;		   // column -1
	table[2 * 3 + 1] = h;	   // row 3
	table[2 * 4] = w;	   // column 5
	table[2 * 7 + 1] = -30000; // far above
	std::vector<uint8_t> dst(w * h, 0xEE);
	ASSERT_EQ(0, undistort_img(src.data(), dst.data(), table.data(), w, h));
	for (uint32_t k = 0; k < w * h; k++) {
		bool outside = k == 0 || k == 3 || k == 4 || k == 7;
		uint32_t x = k % w, y = k / w;
		EXPECT_EQ(outside ? 0xEE : src[((y + 1) % h) * w + (x + 1) % w], dst[k]) << k;
	}
	std::vector<int16_t> zero(2 * w * h, 0);
	ASSERT_EQ(0, undistort_img(src.data(), dst.data(), zero.data(), w, h));
	EXPECT_EQ(std::vector<uint8_t>(w * h, src[0]), dst);
	EXPECT_EQ(-1, undistort_img(nullptr, dst.data(), zero.data(), w, h));
	EXPECT_EQ(-1, undistort_img(src.data(), nullptr, zero.data(), w, h));
}

} // namespace
