// Distortion-coordinate mapping: a table built from an analytic radial
// model against OpenCV's projectPoints with the same model, the closed
// cases (centre, identity, rounding) and the guards.
#include <gtest/gtest.h>

#include <math.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <vector>

#include "eis_rsc.h"
#include "isp_dist_corr.h"
#include "isp_dpc.h"
#include "isp_light.h"
#include "isp_md.h"
#include "isp_nnsc.h"
#include "isp_shading.h"
#include "isp_stitch.h"

namespace {

// Scale 1 + k1 u + k2 u^2 at the normalised squared radius u = k / 64.
std::vector<uint32_t> radial_table(double k1, double k2)
{
	std::vector<uint32_t> t(GDC_LUT_NUM);
	for (int k = 0; k < GDC_LUT_NUM; k++) {
		double u = k / 64.0;
		t[k] = static_cast<uint32_t>(lround(65536 * (1 + k1 * u + k2 * u * u)) - 1);
	}
	return t;
}

std::vector<uint32_t> constant_table(uint32_t v)
{
	return std::vector<uint32_t>(GDC_LUT_NUM, v);
}

std::vector<gdc_point> map(const std::vector<uint32_t> &lut, int w, int h, int cx, int cy, int fov,
			   const std::vector<gdc_point> &in)
{
	std::vector<gdc_point> out(in.size(), gdc_point{-7, -7});
	get_gdc_distorted_coord_of_input_image(lut.data(), w, h, cx, cy, fov, static_cast<int32_t>(in.size()),
					       in.data(), out.data());
	return out;
}

} // namespace

TEST(DistCorr, RadialModelAgreesWithOpenCV)
{
	struct {
		int w, h, centre_x, centre_y, fov;
		double k1, k2;
	} cases[] = {
		{1920, 1080, 500, 500, 1024, 0.20, 0.05},  // pincushion
		{1920, 1080, 530, 470, 1024, -0.25, 0.04}, // barrel, centre off the middle
		{2560, 1440, 500, 520, 900, 0.15, -0.02},  // a narrower field of view
		{640, 480, 480, 510, 1100, -0.10, 0.0},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " k1 " << c.k1);
		int cx = c.w * c.centre_x / 1000, cy = c.h * c.centre_y / 1000;
		// The table's unit squared radius: a box 1.2 times the larger
		// centre-to-edge distance on each axis.
		double rx = floor(1.2 * std::max(c.w - cx, cx)), ry = floor(1.2 * std::max(c.h - cy, cy));
		double f = sqrt(rx * rx + ry * ry), a = c.fov / 1024.0;
		std::vector<gdc_point> in;
		std::vector<cv::Point3d> obj;
		for (int y = 0; y <= c.h; y += c.h / 12)
			for (int x = 0; x <= c.w; x += c.w / 16) {
				in.push_back({x, y});
				obj.emplace_back(x - cx, y - cy, f / a);
			}
		std::vector<gdc_point> out = map(radial_table(c.k1, c.k2), c.w, c.h, c.centre_x, c.centre_y, c.fov, in);
		cv::Mat camera = (cv::Mat_<double>(3, 3) << f, 0, cx, 0, f, cy, 0, 0, 1);
		cv::Mat dist = (cv::Mat_<double>(1, 5) << c.k1, c.k2, 0, 0, 0);
		std::vector<cv::Point2d> want;
		cv::projectPoints(obj, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), camera, dist, want);
		double worst = 0;
		for (size_t i = 0; i < in.size(); i++) {
			worst = std::max({worst, fabs(out[i].x - want[i].x), fabs(out[i].y - want[i].y)});
			ASSERT_NEAR(out[i].x, want[i].x, 1.0) << in[i].x << "," << in[i].y;
			ASSERT_NEAR(out[i].y, want[i].y, 1.0) << in[i].x << "," << in[i].y;
		}
		EXPECT_GT(worst, 0.0);
	}
}

TEST(DistCorr, ClosedCases)
{
	// The centre of 1920 x 1080 at 500/1000 is (960, 540) and maps to itself.
	std::vector<gdc_point> centre = map(radial_table(0.3, 0.1), 1920, 1080, 500, 500, 1024, {{960, 540}});
	EXPECT_EQ(centre[0].x, 960);
	EXPECT_EQ(centre[0].y, 540);
	// Entries of 65535 scale by exactly 1.
	std::vector<gdc_point> pts = {{0, 0}, {1919, 1079}, {17, 1000}, {-300, 2000}, {961, 539}};
	std::vector<gdc_point> same = map(constant_table(65535), 1920, 1080, 500, 500, 1024, pts);
	for (size_t i = 0; i < pts.size(); i++) {
		EXPECT_EQ(same[i].x, pts[i].x);
		EXPECT_EQ(same[i].y, pts[i].y);
	}
	// A scale of 1.5: one pixel either side moves by 1.5, rounded halves up
	// on both sides (c + 2 and c - 1).
	std::vector<gdc_point> half = map(constant_table(98303), 1920, 1080, 500, 500, 1024,
					  {{961, 541}, {959, 539}, {962, 538}});
	EXPECT_EQ(half[0].x, 962);
	EXPECT_EQ(half[0].y, 542);
	EXPECT_EQ(half[1].x, 959);
	EXPECT_EQ(half[1].y, 539);
	EXPECT_EQ(half[2].x, 963);
	EXPECT_EQ(half[2].y, 537);
}

TEST(DistCorr, GuardsAndLimits)
{
	std::vector<uint32_t> lut = constant_table(65535);
	gdc_point in = {5, 5}, out = {-7, -7};
	get_gdc_distorted_coord_of_input_image(lut.data(), 100, 100, 500, 500, 1024, 0, &in, &out);
	get_gdc_distorted_coord_of_input_image(lut.data(), 100, 100, 500, 500, 1024, -3, &in, &out);
	EXPECT_EQ(out.x, -7);
	// A frame of zero size has no radius to scale by.
	std::vector<gdc_point> pts = {{5, 9}, {-40, 12}};
	std::vector<gdc_point> zero = map(radial_table(0.2, 0), 0, 0, 500, 500, 1024, pts);
	EXPECT_EQ(zero[0].x, 5);
	EXPECT_EQ(zero[1].y, 12);
	// Points beyond the table take its last entry (a scale of 2 here).
	lut[64] = 2 * 65536 - 1;
	std::vector<gdc_point> far = map(lut, 1920, 1080, 500, 500, 1024, {{100000, 540}, {960, -50000}});
	EXPECT_EQ(far[0].x, 960 + 2 * (100000 - 960));
	EXPECT_EQ(far[0].y, 540);
	EXPECT_EQ(far[1].y, 540 - 2 * 50540);
	// Extreme coordinates saturate instead of wrapping.
	std::vector<gdc_point> huge = map(lut, 1920, 1080, 500, 500, 4096, {{INT32_MAX, INT32_MIN}});
	EXPECT_EQ(huge[0].x, INT32_MAX);
	EXPECT_EQ(huge[0].y, INT32_MIN);
}

TEST(Versions, EveryModuleGetter)
{
	struct {
		const char *(*get)(void);
		const char *text;
	} cases[] = {
		{isp_lib_get_dist_corr_ver, "isp_lib_dist_corr_ver_1_0_0"},
		{isp_lib_get_dpc_ver, "isp_lib_dpc_ver_1_0_0"},
		{isp_lib_get_eis_rsc_ver, "isp_lib_eis_rsc_ver_1_0_7"},
		{isp_lib_get_light_ver, "isp_lib_light_ver_1_0_0"},
		{isp_lib_get_md_ver, "isp_lib_md_ver_1_0_0"},
		{isp_lib_get_nnsc_ver, "isp_lib_mmsc_ver_1_0_0"},
		{isp_lib_get_shading_ver, "isp_lib_shading_ver_1_0_0"},
		{isp_lib_get_stitch_ver, "isp_lib_stitch_ver_1_0_0"},
	};
	for (auto &c : cases)
		EXPECT_STREQ(c.get(), c.text);
	EXPECT_EQ(nnsc_get_version(), 256);
	EXPECT_EQ(get_dpc_lib_version(), 0x00200459u);
}
