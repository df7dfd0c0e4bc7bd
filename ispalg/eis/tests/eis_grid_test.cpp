// Lens model, crop geometry, border test and entry packing.
#include <gtest/gtest.h>

#include <string>

#include "eis_rig.h"

namespace {

TEST(EisGrid, RadialLensSteps)
{
	// With a radius of 64 the 65 samples are one unit apart, and so are the 257 samples over a
	// domain of 256, so expected values can be read straight from the index.
	double und[65], dist[257];
	for (int i = 0; i < 65; i++)
		und[i] = 2.0 * i; // doubles radii up to R = 64
	for (int i = 0; i < 257; i++)
		dist[i] = 10.0 * i;
	double o[3], zero[3] = {0, 0, 5};
	// A point on the axis has radius 0; the result has to be 0 and not 0 / 0. The third coordinate
	// passes through unchanged.
	undistort_point(64, o, zero, und);
	EXPECT_EQ(o[0], 0);
	EXPECT_EQ(o[2], 5);
	// Radius 5 maps to 10, so x and y are both doubled.
	double p[3] = {3, 4, 7};
	undistort_point(64, o, p, und);
	EXPECT_NEAR(o[0], 6, 1e-12);
	EXPECT_NEAR(o[1], 8, 1e-12);
	EXPECT_EQ(o[2], 7);
	// beyond R the last sample is used
	double far[3] = {300, 400, 1};
	undistort_point(64, o, far, und);
	EXPECT_NEAR(hypot(o[0], o[1]), 128, 1e-9);
	// radius 2R with domain 4R samples the curve at 128
	double half[3] = {0, 128, 0};
	distort_point(256, o, half, dist);
	EXPECT_NEAR(o[1], 1280, 1e-9);
	// bad domains never index outside the curves
	testing::internal::CaptureStdout();
	// A negative, zero or NaN domain would turn into a meaningless index if it were used as a
	// divisor unchecked.
	undistort_point(-1, o, p, und);
	distort_point(0, o, p, dist);
	distort_point(NAN, o, p, dist);
	fflush(stdout);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("max_distor_radius -1.000000 < 0!"), std::string::npos);
	double c[3] = {1, 1, 0};
	undistort_point_3d(-5, o, p, c, und);
	// A tiny positive domain passes a test for zero, yet the quotient is far beyond the integer
	// range, so it has to be limited before it is converted.
	distort_point_3d(1e-300, o, p, c, dist);
	EXPECT_TRUE(isfinite(o[0]));
}

TEST(EisGrid, CropGeometry)
{
	rig::camera cam(2112, 1188, 1920, 1080);
	ASSERT_TRUE(cam.start());
	ASSERT_EQ(cam.frame(), 1);
	// The margin is (2112 - 1920) / 2 = 96 on each side. The right bound is the last column
	// inside, 96 + 1920 - 1 = 2015.
	EXPECT_DOUBLE_EQ(hor_mov_bound[0], 96);
	EXPECT_DOUBLE_EQ(hor_mov_bound[1], 2015);
	// The ratio counts both margins together, 192 of 2112 columns.
	EXPECT_NEAR(eis_crop_ratio[0], 192.0 / 2112, 1e-12);
	EXPECT_NEAR(eis_crop_ratio[1], 108.0 / 1188, 1e-12);
	EXPECT_DOUBLE_EQ(frame_size[0], 2112);
}

TEST(EisGrid, BorderPointsOfANineByNineGrid)
{
	// Sets the global grid counts to 9, which the point builder reads.
	eis_rsc_get_2dlut_size(0);
	static double pts[2][256][3];
	for (auto &cam : pts)
		for (auto &p : cam)
			p[0] = p[1] = p[2] = -7;
	// Nine points over 10..90 lie 10 apart and over 20..60 lie 5 apart; with the centre taken off
	// they run from 0 to 80 and from 0 to 40.
	double centre[4] = {10, 20, 0, 0}, hor[2] = {10, 90}, ver[2] = {20, 60}, f[2] = {100, 100};
	init_camera_coord_check_point(&pts[0][0][0], centre, hor, ver, f, 0);
	// 9 top, 9 bottom, 7 left, 7 right
	EXPECT_EQ(pts[0][0][0], 0);
	EXPECT_EQ(pts[0][8][0], 80);
	EXPECT_EQ(pts[0][0][1], 0);
	EXPECT_EQ(pts[0][9][1], 40);
	// The side columns leave out the corners, already in the top and bottom rows, so the left one
	// starts at y = 5 and the right one ends at 35. A 65-point grid needs 65 + 65 + 63 + 63 = 256
	// points, exactly the array size.
	EXPECT_EQ(pts[0][18][0], 0);
	EXPECT_EQ(pts[0][18][1], 5);
	EXPECT_EQ(pts[0][25][0], 80);
	EXPECT_EQ(pts[0][31][1], 35);
	EXPECT_EQ(pts[0][32][0], -7) << "nothing past the 32 border points";
}

TEST(EisGrid, LimitLeavesAnInsideViewAloneAndShrinksAnOutsideOne)
{
	rig::camera cam;
	ASSERT_TRUE(cam.start());
	ASSERT_EQ(cam.frame(), 1);
	const int n = 65;
	static double stable[65][4], actual[65][4];
	for (int j = 0; j < n; j++) {
		double q[4] = {1, 0, 0, 0};
		memcpy(actual[j], q, sizeof(q));
		memcpy(stable[j], q, sizeof(q));
	}
	auto limit = [&](double w, double h) {
		return limit_quat_if_out_of_bounds(w, h, &stable[0][0], &actual[0][0], 0, &frame_lens_center[0][0],
						   hor_mov_bound, ver_mov_bound, frame_focal_length,
						   &frame_undistor_curve[0][0], &frame_distor_curve[0][0],
						   &stereo_rectification_mat[0][0], frame_max_radius, 0, n, 0, 0, 0, 0,
						   world_frame_gravity_vector, actual[32]);
	};
	// Stable and actual are equal here, so nothing may change, in the return value or in the rows.
	EXPECT_EQ(limit(frame_size[0], frame_size[1]), 0);
	EXPECT_EQ(stable[10][0], 1);
	// a 10-degree pan cannot fit in a 15 % crop: it is cut back
	const double a = 10 * M_PI / 180;
	for (int j = 0; j < n; j++) {
		// A turn by a about Y has cos(a / 2) and sin(a / 2) as its quaternion, hence the half
		// angles.
		double q[4] = {cos(a / 2), 0, sin(a / 2), 0};
		memcpy(stable[j], q, sizeof(q));
	}
	EXPECT_EQ(limit(frame_size[0], frame_size[1]), 1);
	double kept = get_quaternion_rotation_angle(stable[32]);
	EXPECT_GT(kept, 0);
	EXPECT_LT(kept, a);
	// the kept turn fits, a slightly larger one does not
	auto fits = [&](double angle) {
		double q[4] = {cos(angle / 2), 0, sin(angle / 2), 0};
		// The check points are shared globals, so they are built afresh before each test.
		init_camera_coord_check_point(&cam_chk_pts[0][0][0], &frame_lens_center[0][0], hor_mov_bound,
					      ver_mov_bound, frame_focal_length, 0);
		return !check_out_of_bounds(frame_size[0], frame_size[1], q, &actual[0][0], &img_chk_pts[0][0][0],
					    &cam_chk_pts[0][0][0], frame_focal_length, &frame_lens_center[0][0],
					    frame_max_radius, &frame_undistor_curve[0][0], &frame_distor_curve[0][0],
					    &stereo_rectification_mat[0][0], 0, 0, 0, 0, n, 0);
	};
	// Together these two bracket the result: the limiter has to find the largest fitting turn to
	// within 0.05 degrees, not just any turn that fits.
	EXPECT_TRUE(fits(kept));
	EXPECT_FALSE(fits(kept + 0.05 * M_PI / 180));
	for (int j = 0; j < n; j++)
		EXPECT_EQ(memcmp(stable[j], stable[32], sizeof(stable[j])), 0);
}

TEST(EisGrid, CheckWindowIsCentred)
{
	rig::camera cam;
	ASSERT_TRUE(cam.start());
	ASSERT_EQ(cam.frame(), 1);
	const int n = 65;
	static double actual[65][4];
	for (int j = 0; j < n; j++) {
		actual[j][0] = 1;
		actual[j][1] = actual[j][2] = actual[j][3] = 0;
	}
	init_camera_coord_check_point(&cam_chk_pts[0][0][0], &frame_lens_center[0][0], hor_mov_bound,
				      ver_mov_bound, frame_focal_length, 0);
	auto out = [&](double pan_px) {
		// At focal length 1000 this angle moves the centre ray by pan_px pixels. Rays near the
		// border move further, so the cases below keep well clear of the limit on both sides.
		double a = atan(pan_px / 1000);
		double q[4] = {cos(a / 2), 0, sin(a / 2), 0};
		return check_out_of_bounds(0.95 * frame_size[0], frame_size[1], q, &actual[0][0],
					   &img_chk_pts[0][0][0], &cam_chk_pts[0][0][0], frame_focal_length,
					   &frame_lens_center[0][0], frame_max_radius, &frame_undistor_curve[0][0],
					   &frame_distor_curve[0][0], &stereo_rectification_mat[0][0], 0, 0, 0, 0,
					   n, 0);
	};
	// the 95 % window leaves 2.5 % on either side; the crop margin is larger
	const double room = hor_mov_bound[0] - 0.025 * frame_size[0];
	// Both directions are tried because a window off centre would accept one pan and refuse its
	// mirror image.
	EXPECT_EQ(out(0.5 * room), 0);
	EXPECT_EQ(out(-0.5 * room), 0);
	EXPECT_EQ(out(1.5 * room), 1);
	EXPECT_EQ(out(-1.5 * room), 1);
}

TEST(EisGrid, EntryPacking)
{
	rig::camera cam;
	ASSERT_TRUE(cam.start());
	ASSERT_EQ(cam.frame(), 1);
	static double grid[65][65][3];
	uint32_t lut[65 * 68 + 1] = {};
	uint64_t sum = 0;
	double coord = 0, w[2] = {0, 1};
	struct {
		double x, y;
		uint32_t want;
	} cases[] = {
		{100.125, 50.5, 401 + 65536u * 202},
		{-3, 10, 0 + 65536u * 40},
		{5000, 2000, (uint32_t)(4 * 2111) + 65536u * (4 * 1187)},
		{0.375, 0.625, 2 + 65536u * 3},
		{0.49999999999999994 / 4, 0, 0}, // 4x just below one half rounds down
	};
	for (auto &c : cases) {
		grid[3][4][0] = c.x;
		grid[3][4][1] = c.y;
		// The checksum accumulates over calls, so it is cleared to compare it with a single entry.
		sum = 0;
		testing::internal::CaptureStdout();
		// Both neighbours in each direction are the same grid node, so the interpolated point is
		// that node itself.
		EXPECT_EQ(interp_query_pt_and_pack_2dlut(lut, &sum, &coord, &grid[0][0][0], 4, 3, 4, 4, 3, 3, w, w, 68, "T"), 1);
		fflush(stdout);
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_EQ(lut[3 * 68 + 4], c.want) << c.x << "," << c.y;
		EXPECT_EQ(sum, c.want);
		if (c.x < 0) {
			EXPECT_NE(out.find("T 2DLUT[3][4] X -3.000000 < 0!"), std::string::npos);
		}
	}
	// NaN is not a position: the entry is left alone and reported
	lut[3 * 68 + 4] = 77;
	grid[3][4][0] = NAN;
	sum = 0;
	EXPECT_EQ(interp_query_pt_and_pack_2dlut(lut, &sum, &coord, &grid[0][0][0], 4, 3, 4, 4, 3, 3, w, w, 68, "T"), 0);
	EXPECT_EQ(lut[3 * 68 + 4], 77u);
	EXPECT_EQ(sum, 0u);
}

TEST(EisGrid, StereoProjectionDividesByDepth)
{
	rig::camera cam;
	cam.open.cam_mode = 1;
	// camera 1 rectified by a small turn about Y
	const double a = 0.02;
	double r[9] = {cos(a), 0, sin(a), 0, 1, 0, -sin(a), 0, cos(a)};
	memcpy(cam.open.rect_mat[1], r, sizeof(r));
	ASSERT_TRUE(cam.start());
	for (int f = 0; f < 2; f++)
		ASSERT_EQ(cam.frame(), 1);
	ASSERT_EQ(cam.proc.lut_valid, 1);
	// still camera: camera 1's centre ray lands where the rectification sends it
	const double *p = comp_cam_query_pt[1][32][32];
	// The ray (0, 0, 1) turns into (sin a, 0, cos a), and dividing by depth gives tan a, about 20
	// pixels.
	EXPECT_NEAR(p[0] - frame_lens_center[0][0], 1000 * tan(a), 1e-6);
	// a corner: (x, y, 1) turned and divided by its depth
	const double *q = comp_cam_query_pt[1][0][0];
	double x = (hor_mov_bound[0] - frame_lens_center[0][0]) / 1000, y = (ver_mov_bound[0] - frame_lens_center[0][1]) / 1000;
	// Rows of r multiply (x, y, 1). The middle row leaves y as it is, but y still has to be
	// divided by zr, which varies with x.
	double xr = r[0] * x + r[2], zr = r[6] * x + r[8];
	EXPECT_NEAR(q[0] - frame_lens_center[0][0], 1000 * xr / zr, 1e-6);
	EXPECT_NEAR(q[1] - frame_lens_center[0][1], 1000 * y / zr, 1e-6);
	// the depth table is camera 0 without rectification: the plain window
	EXPECT_EQ(cam.entry(0, 0, 0), (uint32_t)(lround(4 * cam.wx(0)) + 65536 * lround(4 * cam.wy(0))));
}

} // namespace

namespace {

TEST(EisGrid, SinglePointCallMatchesThePipelineGrid)
{
	rig::camera cam;
	cam.rs_us = 20000;
	// Turn rates that change with time give the rows different quaternions, so using the wrong row
	// would show.
	cam.rate = [](double t, double w[3]) { w[0] = 0.05 * sin(9 * t), w[1] = 0.04, w[2] = 0.02 * cos(5 * t); };
	ASSERT_TRUE(cam.start());
	for (int f = 0; f < 4; f++)
		ASSERT_EQ(cam.frame(), 1);
	static double src[2][65][65][3], model[2][65][65][3];
	// Covers 5 rows and 9 columns; i reaches the last column, 64. The calls rely on the lens
	// tables and row quaternions left by the last frame.
	for (int j = 0; j < 65; j += 13)
		for (int i = 0; i < 65; i += 8) {
			cal_eis_query_pt(&src[0][0][0][0], &model[0][0][0][0], &frame_lens_center[0][0],
					 frame_focal_length, &frame_distor_curve[0][0], &frame_undistor_curve[0][0],
					 frame_max_radius, &stereo_rectification_mat[0][0], line_compen_quaternions[j], 0,
					 i, j, 0, 0, 0, 0);
			for (int k = 0; k < 3; k++) {
				EXPECT_NEAR(src[0][j][i][k], comp_cam_query_pt[0][j][i][k], 1e-9);
				EXPECT_NEAR(model[0][j][i][k], cam_model_query_pt[0][j][i][k], 1e-9);
			}
		}
	// the engine's next frame rebuilds what the single-point calls overwrote
	ASSERT_EQ(cam.frame(), 1);
	EXPECT_EQ(cam.proc.lut_valid, 1);
}

} // namespace
