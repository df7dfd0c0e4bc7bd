// Whole-frame oracles that need no reference model. ctest runs every case
// in its own process: engine state (parameters, tuning) survives an open.
#include <gtest/gtest.h>

#include "eis_rig.h"

namespace {

using rig::camera;

const double pi = 3.14159265358979323846;

// Source position of an output point for a pure rotation q of the view,
// through the ideal lens (closed form, independent of the engine's path).
void rotated_source(const camera &cam, const double q[4], double x, double y, double *sx, double *sy)
{
	const double cx = cam.open.cam0_calib.lens_center[0], cy = cam.open.cam0_calib.lens_center[1];
	const double f = cam.open.cam0_calib.focal_length;
	double m[9];
	quaternion_to_rotation_mat(m, q);
	double p[3] = {x - cx, y - cy, f}, r[3];
	for (int i = 0; i < 3; i++)
		r[i] = m[i * 3] * p[0] + m[i * 3 + 1] * p[1] + m[i * 3 + 2] * p[2];
	*sx = f * r[0] / r[2] + cx;
	*sy = f * r[1] / r[2] + cy;
}

TEST(EisPipeline, StillCameraGivesTheWindowPositionsExactly)
{
	for (int lut_type : {0, 1}) {
		camera cam(2112, 1188, 1793, 1025, lut_type);
		ASSERT_TRUE(cam.start());
		for (int f = 0; f < 3; f++) {
			ASSERT_EQ(cam.frame(), 1);
			ASSERT_EQ(cam.proc.lut_valid, 1);
		}
		const int n = cam.n();
		for (int r = 0; r < n; r++)
			for (int c = 0; c < n; c++) {
				uint32_t want = (uint32_t)(lround(4 * cam.wx(c)) + 65536 * lround(4 * cam.wy(r)));
				ASSERT_EQ(cam.entry(0, r, c), want) << "lut_type " << lut_type << " r " << r << " c " << c;
			}
		// padding entries and the guard word are never written
		for (int r = 0; r < n; r++)
			for (int c = n; c < cam.pitch(); c++)
				EXPECT_EQ(cam.entry(0, r, c), 0u);
		EXPECT_EQ(cam.lut[0].back(), 0x46525343u);
		EXPECT_EQ(cam.proc.lut[0].apply_timestamp, cam.stamp.first_line_stamp);
	}
}

// The camera turns by a known angle in one frame and the stable view is
// held: the table is the window turned back by that angle.
void turn_and_hold(int axis, double angle)
{
	camera cam(2112, 1188, 1601, 897);
	double start = 0;
	cam.rate = [&](double t, double w[3]) {
		w[0] = w[1] = w[2] = 0;
		// turn during the second frame's first 20 ms
		if (t >= start + 0.040 && t < start + 0.060)
			w[axis] = angle / 0.020;
	};
	start = cam.clock * 1e-6;
	ASSERT_TRUE(cam.start());
	int32_t on = 1;
	eis_rsc_set(EIS_RSC_PARAM_FIX_STABLE_QUAT, &on);
	for (int f = 0; f < 4; f++)
		ASSERT_EQ(cam.frame(), 1);
	ASSERT_EQ(cam.proc.lut_valid, 1);
	ASSERT_EQ(out_of_bounds_flag[frm_buf_idx[0]], 0);
	double q[4] = {cos(-angle / 2), 0, 0, 0};
	q[1 + axis] = sin(-angle / 2);
	const int n = cam.n();
	for (int r = 0; r < n; r += 8)
		for (int c = 0; c < n; c += 8) {
			double sx, sy;
			rotated_source(cam, q, cam.wx(c), cam.wy(r), &sx, &sy);
			// quarter-pixel packing, gyro quantisation and integration error
			EXPECT_NEAR(cam.ex(r, c), sx, 0.3) << r << "," << c;
			EXPECT_NEAR(cam.ey(r, c), sy, 0.3) << r << "," << c;
		}
}

TEST(EisPipeline, PureRollTurnsTheGridAboutTheCentre) { turn_and_hold(2, 2.0 * pi / 180); }

TEST(EisPipeline, PurePanShiftsTheGridSideways) { turn_and_hold(1, 3.0 * pi / 180); }

TEST(EisPipeline, ConstantRotationWithRollingShutterShiftsRowsLinearly)
{
	camera cam;
	cam.rs_us = 24000;
	const double w = 1.0; // rad/s pan
	cam.rate = [&](double, double r[3]) { r[0] = r[2] = 0, r[1] = w; };
	ASSERT_TRUE(cam.start());
	int32_t on = 1;
	eis_rsc_set(EIS_RSC_PARAM_DIS_STABILIZATION, &on); // stable = actual centre
	for (int f = 0; f < 3; f++)
		ASSERT_EQ(cam.frame(), 1);
	ASSERT_EQ(cam.proc.lut_valid, 1);
	const int n = cam.n(), c = (n - 1) / 2;
	// shift of the centre column against the still window, row by row
	std::vector<double> shift(n);
	for (int r = 0; r < n; r++)
		shift[r] = comp_cam_query_pt[0][r][c][0] - cam.wx(c);
	const double v = eis_crop_ratio[1];
	// row j is exposed (1 - V) RS (j - c) / (N - 1) after the centre row,
	// so its compensation turns back by the pan made since the centre
	const double per_row = -1000 * tan(w * (1 - v) * cam.rs_us * 1e-6 / (n - 1));
	EXPECT_NEAR(shift[c], 0, 0.05);
	for (int r = 1; r < n; r++)
		EXPECT_NEAR(shift[r] - shift[r - 1], per_row, 0.02 * fabs(per_row)) << r;
	EXPECT_GT(fabs(per_row), 0.2);
	// with rolling-shutter correction off every row takes the centre's
	eis_rsc_set(EIS_RSC_PARAM_DIS_RSC, &on);
	ASSERT_EQ(cam.frame(), 1);
	for (int r = 0; r < n; r++) {
		EXPECT_EQ(comp_cam_query_pt[0][r][c][0], comp_cam_query_pt[0][0][c][0]);
		EXPECT_NEAR(comp_cam_query_pt[0][r][c][0], cam.wx(c), 1e-3);
	}
}

TEST(EisPipeline, LatencyDelaysTablesAndTagsThemWithTheLatentFrame)
{
	camera cam;
	cam.path.frame_latency = 2;
	cam.info.imu_latency = 1;
	ASSERT_TRUE(cam.start());
	std::vector<uint32_t> firsts;
	for (int f = 0; f < 3; f++) {
		ASSERT_EQ(cam.frame(), 1);
		firsts.push_back(cam.stamp.first_line_stamp);
		EXPECT_EQ(cam.proc.lut_valid, 0);
		EXPECT_EQ(cam.lut[0][0], 0u) << "no table is written while the latent frame is missing";
	}
	for (int f = 3; f < 6; f++) {
		ASSERT_EQ(cam.frame(), 1);
		firsts.push_back(cam.stamp.first_line_stamp);
		EXPECT_EQ(cam.proc.lut_valid, 1);
		EXPECT_EQ(cam.proc.lut[0].apply_timestamp, firsts[f - 3]);
	}
}

TEST(EisPipeline, LatencyThatReachesTheRingIsRefused)
{
	camera cam;
	cam.path.frame_latency = 4;
	cam.info.imu_latency = 4; // 8 frames back is the current slot
	ASSERT_TRUE(cam.start());
	EXPECT_EQ(cam.frame(), 0);
	EXPECT_EQ(cam.proc.lut_valid, 0);
}

TEST(EisPipeline, CounterCycleKeepsTheFrameSlotsInStep)
{
	camera cam;
	cam.samples = 32; // a multiple of 32: mode 0 and mode 1 agree on ring positions
	cam.path.frame_latency = 7;
	ASSERT_TRUE(cam.start());
	std::vector<uint32_t> firsts;
	for (int f = 0; f < 170; f++) {
		ASSERT_EQ(cam.frame(), 1) << f;
		firsts.push_back(cam.stamp.first_line_stamp);
		if (f >= 7) {
			ASSERT_EQ(cam.proc.lut_valid, 1) << "frame " << f + 1;
			ASSERT_EQ(cam.proc.lut[0].apply_timestamp, firsts[f - 7]) << "frame " << f + 1;
		}
	}
}

TEST(EisPipeline, SampleStampWrapGivesOneStep)
{
	camera cam;
	cam.clock = 4294967290u - 16 * 1000; // the 32-bit clock wraps inside the first batch
	ASSERT_TRUE(cam.start());
	cam.rate = [](double, double w[3]) { w[0] = 0.1, w[1] = w[2] = 0; };
	for (int f = 0; f < 3; f++) {
		ASSERT_EQ(cam.frame(), 1);
		ASSERT_EQ(cam.proc.lut_valid, 1);
	}
	for (int k = 1; k < 3 * cam.samples; k++)
		EXPECT_NEAR(gyro_time_step_buffer[k], 0.001, 1e-12) << k;

	// a stamp of 5 after 4,294,967,290 is 11 ticks later
	camera small;
	ASSERT_TRUE(small.start());
	small.clock = 4294967290u;
	small.samples = 2;
	EIS_RSC_IMU_SAMPLE_INFO info = small.info;
	uint32_t st[2] = {4294967290u, 5};
	int32_t zero[2] = {0, 0};
	info.sample_count = 2;
	info.timestamps = st;
	ASSERT_TRUE(eis_rsc_set(EIS_RSC_PARAM_IMU_TIMESTAMP, &info));
	EIS_RSC_PROC_PARAM p = {};
	p.gyro_x = p.gyro_y = p.gyro_z = zero;
	std::vector<uint32_t> lut(65 * 68 + 1);
	p.lut[0].lut_buffer = lut.data();
	eis_rsc_process(&p);
	const int w = last_free_gyro_buff_idx;
	EXPECT_NEAR(gyro_time_step_buffer[(w + 1) % 512], 11e-6, 1e-15);
}

TEST(EisPipeline, WrappedFrameStampsAreFoundInTheRing)
{
	camera cam;
	cam.rs_us = 20000;
	// the frame's line stamps straddle the 32-bit wrap
	cam.clock = 4294967295u - 10000;
	ASSERT_TRUE(cam.start());
	testing::internal::CaptureStdout();
	ASSERT_EQ(cam.frame(), 1);
	fflush(stdout);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_LT(cam.stamp.last_line_stamp, cam.stamp.first_line_stamp);
	EXPECT_NE(out.find("Latent current frame timestamp set overflow"), std::string::npos);
	EXPECT_EQ(cam.proc.lut_valid, 1);
}

TEST(EisPipeline, FailedFirstCallStillSetsUpTheTuning)
{
	camera cam;
	ASSERT_TRUE(eis_rsc_open(&cam.open));
	int32_t v = cam.samples;
	eis_rsc_set(EIS_RSC_PARAM_IMU_NUM_PER_FRM, &v);
	// the first call fails its parameter checks
	EXPECT_EQ(cam.frame(), 0);
	ASSERT_TRUE(cam.start());
	cam.rate = [](double t, double w[3]) { w[0] = 0.05 * sin(40 * t), w[1] = 0.03, w[2] = 0; };
	for (int f = 0; f < 5; f++)
		ASSERT_EQ(cam.frame(), 1);
	EXPECT_EQ(cam.proc.lut_valid, 1);
	EXPECT_GT(max_iir_coeff, 0);
	for (int s = 0; s < 8; s++)
		EXPECT_FALSE(isnan(iir_coeff[s]));
}

TEST(EisPipeline, SmallShakeNeverJumpsTheStableView)
{
	camera cam;
	// shake around the starting orientation, crossing near identity often
	cam.rate = [](double t, double w[3]) {
		w[0] = 0.02 * cos(2 * pi * 7 * t);
		w[1] = 0.015 * cos(2 * pi * 5 * t);
		w[2] = 0.01 * cos(2 * pi * 3 * t);
	};
	ASSERT_TRUE(cam.start());
	double prev[4] = {1, 0, 0, 0};
	double worst = 0;
	for (int f = 0; f < 120; f++) {
		ASSERT_EQ(cam.frame(), 1);
		const double *s = stable_quaternion_buffer[frm_buf_idx[0]];
		if (f > 0)
			worst = fmax(worst, rig::quat_angle_between(prev, s));
		memcpy(prev, s, sizeof(prev));
	}
	EXPECT_LT(worst * 180 / pi, 0.2);
}

TEST(EisPipeline, AbnormalOrientationDoesNotPoisonTheRing)
{
	camera cam;
	cam.open.imu_cfg.gyro_unit = 1e300; // any nonzero sample overflows to infinity
	ASSERT_TRUE(cam.start());
	for (int f = 0; f < 2; f++)
		ASSERT_EQ(cam.frame(), 1);
	cam.rate = [](double, double w[3]) { w[0] = 1e-3, w[1] = w[2] = 0; };
	testing::internal::CaptureStdout();
	EXPECT_EQ(cam.frame(), 0);
	fflush(stdout);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("Quaternion abnormal!"), std::string::npos);
	EXPECT_EQ(cam.proc.lut_valid, 0);
	// still again: the engine carries on from the last good orientation
	cam.rate = [](double, double w[3]) { w[0] = w[1] = w[2] = 0; };
	for (int f = 0; f < 3; f++)
		EXPECT_EQ(cam.frame(), 1);
	EXPECT_EQ(cam.proc.lut_valid, 1);
	for (int k = 0; k < 512; k++)
		ASSERT_FALSE(isnan(gyro_quaternion_buffer[k][0])) << k;
	EXPECT_EQ(cam.entry(0, 32, 32), (uint32_t)(lround(4 * cam.wx(32)) + 65536 * lround(4 * cam.wy(32))));
}

// Repeated sample stamps give a zero time step; a line stamp on such a
// stamp must still place the line between two samples, not at 0/0.
TEST(EisPipeline, RepeatedSampleStampsDoNotPoisonTheStableView)
{
	camera cam;
	cam.open.imu_cfg.imu_type = GYROSCOPE_ACCELEROMETER;
	cam.samples = 3;
	ASSERT_TRUE(cam.start());
	const uint32_t t0 = cam.clock;
	uint32_t st[3] = {t0, t0 + 1000, t0 + 1000};
	// a tilted camera: the orientation filter moves even over a zero step
	int32_t g[3] = {0, 0, 0}, ax[3] = {5000, 5000, 5000}, ay[3] = {-10000, -10000, -10000};
	EIS_RSC_IMU_SAMPLE_INFO info = cam.info;
	info.sample_count = 3;
	info.timestamps = st;
	ASSERT_TRUE(eis_rsc_set(EIS_RSC_PARAM_IMU_TIMESTAMP, &info));
	EIS_RSC_FRAME_STAMP fs = {t0 + 1000, t0 + 1000, 0};
	ASSERT_TRUE(eis_rsc_set(EIS_RSC_PARAM_FRAME_LINE_TIMESTAMP, &fs));
	std::vector<uint32_t> lut(65 * 68 + 1);
	EIS_RSC_PROC_PARAM p = {};
	p.gyro_x = p.gyro_y = p.gyro_z = g;
	p.accel_x = ax;
	p.accel_y = ay;
	p.accel_z = g;
	p.lut[0].lut_buffer = lut.data();
	EXPECT_EQ(eis_rsc_process(&p), 1);
	EXPECT_FALSE(isnan(actual_center_quat_buffer[frm_buf_idx[0]][0]));

	cam.clock = t0 + 2000;
	cam.samples = 33;
	cam.accel[0] = 0.5;
	for (int f = 0; f < 5; f++)
		ASSERT_EQ(cam.frame(), 1);
	EXPECT_EQ(cam.proc.lut_valid, 1);
	for (int s = 0; s < 8; s++)
		EXPECT_FALSE(isnan(stable_quaternion_buffer[s][0])) << s;
}

TEST(EisPipeline, LineOutsideTheRingNamesItsStamp)
{
	camera cam;
	cam.exposure = 3000;
	ASSERT_TRUE(cam.start());
	for (int f = 0; f < 2; f++)
		ASSERT_EQ(cam.frame(), 1);
	// line stamps ten seconds past every sample: no pair brackets the centre
	const uint32_t first = cam.clock + 10000000;
	EIS_RSC_FRAME_STAMP fs = {first, first + 2000, 0};
	ASSERT_TRUE(eis_rsc_set(EIS_RSC_PARAM_FRAME_LINE_TIMESTAMP, &fs));
	std::vector<uint32_t> st(cam.samples);
	for (int i = 0; i < cam.samples; i++)
		st[i] = cam.clock + 1000 * i;
	EIS_RSC_IMU_SAMPLE_INFO info = cam.info;
	info.timestamps = st.data();
	ASSERT_TRUE(eis_rsc_set(EIS_RSC_PARAM_IMU_TIMESTAMP, &info));
	cam.proc.frame_count = 3;
	testing::internal::CaptureStdout();
	EXPECT_EQ(eis_rsc_process(&cam.proc), 0);
	fflush(stdout);
	std::string out = testing::internal::GetCapturedStdout();
	// the centre of the crop window less half the exposure
	std::string want = "frm 3: center_line_timestamp " + std::to_string(first + 1000 - 1500) +
			   " can't find valid gyro_buffer_idx!\r\n";
	EXPECT_NE(out.find(want), std::string::npos) << out;
	EXPECT_EQ(cam.proc.lut_valid, 0);
}

TEST(EisPipeline, ZeroChecksumMessageIsRateLimited)
{
	camera cam(2112, 1188, 1793, 1025, 0);
	int printed = 0;
	// every source point lands far up and left and is clamped to 0
	cam.open.cam0_calib.lens_center[0] = -1e9;
	cam.open.cam0_calib.lens_center[1] = -1e9;
	eis_rsc_lib_debug_level = 1;
	ASSERT_TRUE(cam.start());
	for (int f = 1; f <= 61; f++) {
		testing::internal::CaptureStdout();
		cam.frame();
		fflush(stdout);
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_EQ(cam.proc.lut_valid, 0);
		if (out.find("lib 2dlut checksum = 0!") != std::string::npos) {
			printed++;
			EXPECT_TRUE(f == 1 || f == 31 || f == 61) << f;
		}
	}
	EXPECT_EQ(printed, 3);
}

TEST(EisPipeline, NormalFrameIsSilentAtTheDefaultLevel)
{
	camera cam;
	cam.rate = [](double t, double w[3]) { w[0] = 0.05 * sin(30 * t), w[1] = 0.02, w[2] = 0.01; };
	ASSERT_TRUE(cam.start());
	testing::internal::CaptureStdout();
	for (int f = 0; f < 20; f++)
		cam.frame();
	fflush(stdout);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(EisPipeline, TimestampModeZeroMatchesModeOneForEvenSamples)
{
	std::vector<uint32_t> tables[2];
	for (int mode = 0; mode < 2; mode++) {
		camera cam(2112, 1188, 1793, 1025, 0, mode);
		cam.rs_us = 16000;
		cam.vd_after_batch = true;
		cam.rate = [](double t, double w[3]) { w[0] = 0.1 * sin(10 * t), w[1] = 0.05, w[2] = 0; };
		ASSERT_TRUE(cam.start());
		for (int f = 0; f < 6; f++)
			ASSERT_EQ(cam.frame(), 1);
		tables[mode] = cam.lut[0];
	}
	// mode 0 places the lines by counting samples back; the two agree to
	// within the fraction rounding of the sample positions
	for (size_t i = 0; i + 1 < tables[0].size(); i++) {
		EXPECT_NEAR((double)(tables[0][i] & 0xffff), (double)(tables[1][i] & 0xffff), 8) << i;
		EXPECT_NEAR((double)(tables[0][i] >> 16), (double)(tables[1][i] >> 16), 8) << i;
	}
}

TEST(EisPipeline, SixAxisLevelCameraKeepsStill)
{
	camera cam;
	cam.open.imu_cfg.imu_type = GYROSCOPE_ACCELEROMETER;
	cam.accel[0] = 0, cam.accel[1] = -1, cam.accel[2] = 0; // gravity along +Y (down)
	ASSERT_TRUE(cam.start());
	int32_t on = 1;
	eis_rsc_set(EIS_RSC_PARAM_HORIZON_CORRECTION, &on);
	for (int f = 0; f < 10; f++)
		ASSERT_EQ(cam.frame(), 1);
	EXPECT_EQ(cam.proc.lut_valid, 1);
	// a level camera is not "unlevelled" by a rounding NaN in acos
	EXPECT_FALSE(isnan(cam_Z_to_gravity_angle));
	EXPECT_FALSE(isnan(cam_X_to_horizon_angle));
	const int n = cam.n();
	for (int r = 0; r < n; r += 16)
		for (int c = 0; c < n; c += 16) {
			EXPECT_NEAR(cam.ex(r, c), cam.wx(c), 0.5);
			EXPECT_NEAR(cam.ey(r, c), cam.wy(r), 0.5);
		}
}

} // namespace

namespace {

TEST(EisPipeline, LensAdjustmentReachesTheNextTable)
{
	rig::camera cam;
	ASSERT_TRUE(cam.start());
	ASSERT_EQ(cam.frame(), 1);
	ASSERT_EQ(cam.frame(), 1);
	const uint32_t before = cam.entry(0, 0, 0);
	EXPECT_EQ(cam.frame(), 1);
	EXPECT_EQ(cam.entry(0, 0, 0), before);
	// a larger radius reads the same curve samples at smaller radii
	int32_t more = 300;
	testing::internal::CaptureStdout();
	eis_rsc_set(EIS_RSC_PARAM_ADJ_MAX_RADIUS, &more);
	ASSERT_EQ(cam.frame(), 1);
	fflush(stdout);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("max_out_radius 1800.000000"), std::string::npos);
	EXPECT_NE(cam.entry(0, 0, 0), before);
	// reopening restores the calibration and the table
	ASSERT_TRUE(cam.start());
	ASSERT_EQ(cam.frame(), 1);
	EXPECT_EQ(cam.entry(0, 0, 0), before);
}

} // namespace

namespace {

TEST(EisPipeline, RotateTypeTwoTurnsTheGridHalfway)
{
	rig::camera cam;
	ASSERT_TRUE(cam.start());
	int32_t two = 2;
	ASSERT_TRUE(eis_rsc_set(EIS_RSC_PARAM_ROTATE_TYPE, &two));
	ASSERT_EQ(cam.frame(), 1);
	const int n = cam.n();
	for (int r = 0; r < n; r += 4)
		for (int c = 0; c < n; c += 4)
			ASSERT_EQ(cam.entry(0, r, c),
				  (uint32_t)(lround(4 * cam.wx(n - 1 - c)) + 65536 * lround(4 * cam.wy(n - 1 - r))))
				<< r << "," << c;
}

} // namespace

namespace {

// Six-axis camera at rest with gravity along a chosen camera direction and
// horizon levelling on.
void six_axis_at_rest(rig::camera &cam, double gx, double gy, double gz, int frames)
{
	cam.open.imu_cfg.imu_type = GYROSCOPE_ACCELEROMETER;
	cam.accel[0] = -gx, cam.accel[1] = -gy, cam.accel[2] = -gz;
	ASSERT_TRUE(cam.start());
	int32_t on = 1;
	testing::internal::CaptureStdout();
	eis_rsc_set(EIS_RSC_PARAM_HORIZON_CORRECTION, &on);
	fflush(stdout);
	testing::internal::GetCapturedStdout();
	for (int f = 0; f < frames; f++)
		ASSERT_EQ(cam.frame(), 1);
}

TEST(EisHorizon, RolledCameraIsLevelled)
{
	rig::camera cam;
	const double roll = 4 * pi / 180; // small enough for the levelled view to fit the crop
	six_axis_at_rest(cam, sin(roll), cos(roll), 0, 4);
	const int i0 = frm_buf_idx[0];
	EXPECT_NEAR(cam_X_to_horizon_angle, roll, 0.5 * pi / 180);
	EXPECT_NEAR(cam_Z_to_gravity_angle, pi / 2, 1e-6);
	// levelled: full-frame bounds and the levelled actual orientation
	EXPECT_EQ(bounds_check_size[0], frame_size[0]);
	EXPECT_EQ(memcmp(actual_center_quat_by_func_buffer[i0], horizon_corrected_actual_center_quat_buffer[i0],
			 sizeof(double) * 4), 0);
	// the levelled camera's X axis lies in the horizontal plane
	double x[3];
	quaternion_rotate_point(x, horizon_corrected_actual_center_quat_buffer[i0], default_cam_X_axis);
	double d;
	vector_dot_product(&d, x, world_frame_gravity_vector);
	EXPECT_NEAR(d, 0, 1e-9);
	EXPECT_EQ(cam.proc.lut_valid, 1);
}

TEST(EisHorizon, OutOfBoundsHoldsLevellingOffForTenFrames)
{
	rig::camera cam;
	const double roll = 2 * pi / 180; // fits even the unlevelled 95 % window
	six_axis_at_rest(cam, sin(roll), cos(roll), 0, 4);
	ASSERT_EQ(bounds_check_size[0], frame_size[0]) << "levelled at rest";
	// one frame with half the lens radius: every border point leaves the frame
	int32_t dr = -750;
	testing::internal::CaptureStdout();
	eis_rsc_set(EIS_RSC_PARAM_ADJ_MAX_RADIUS, &dr);
	ASSERT_EQ(cam.frame(), 1);
	dr = 750;
	eis_rsc_set(EIS_RSC_PARAM_ADJ_MAX_RADIUS, &dr);
	for (int f = 0; f < 10; f++) {
		// the view fits again and the angles qualify, yet the hold counts down
		EXPECT_DOUBLE_EQ(bounds_check_size[0], 0.95 * frame_size[0]) << f;
		EXPECT_EQ(maintain_status_frm_cnt, 9 - f) << f;
		ASSERT_EQ(cam.frame(), 1);
	}
	fflush(stdout);
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(bounds_check_size[0], frame_size[0]);
	EXPECT_EQ(maintain_status_frm_cnt, 0);
	EXPECT_EQ(memcmp(actual_center_quat_by_func_buffer[frm_buf_idx[0]],
			 horizon_corrected_actual_center_quat_buffer[frm_buf_idx[0]], sizeof(double) * 4),
		  0);
}

TEST(EisHorizon, CameraLookingStraightDownIsNeverLevelled)
{
	rig::camera cam;
	six_axis_at_rest(cam, 0, 0, 1, 6);
	const int i0 = frm_buf_idx[0];
	EXPECT_LT(cam_Z_to_gravity_angle * 180 / pi, 20);
	EXPECT_DOUBLE_EQ(bounds_check_size[0], 0.95 * frame_size[0]);
	EXPECT_EQ(memcmp(actual_center_quat_by_func_buffer[i0], actual_center_quat_buffer[i0], sizeof(double) * 4), 0);
	EXPECT_EQ(cam.proc.lut_valid, 1);
}

TEST(EisHorizon, GyroOnlyCameraTurnsLevellingOff)
{
	rig::camera cam;
	ASSERT_TRUE(cam.start());
	int32_t on = 1;
	eis_rsc_set(EIS_RSC_PARAM_HORIZON_CORRECTION, &on);
	testing::internal::CaptureStdout();
	ASSERT_EQ(cam.frame(), 1);
	ASSERT_EQ(cam.frame(), 1);
	fflush(stdout);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("imu_type must be GYROSCOPE_ACCELEROMETER to support horizon correction!"), std::string::npos);
	// printed once: the switch is cleared
	EXPECT_EQ(out.find("Turn off horizon correction."), out.rfind("Turn off horizon correction."));
}

} // namespace
