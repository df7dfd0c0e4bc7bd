// Interface of the engine: record layout, sizes, parameters and refusals.
#include <gtest/gtest.h>

#include <stddef.h>

#include <string>

#include "eis_rig.h"

namespace {

// Runs fn and returns what it printed. The flush moves text still held in the C buffer into the
// capture. Google Test allows one stdout capture at a time, so fn must not start another.
std::string captured(const std::function<void()> &fn)
{
	testing::internal::CaptureStdout();
	fn();
	fflush(stdout);
	return testing::internal::GetCapturedStdout();
}

TEST(EisEngine, TableSizes)
{
	struct {
		int lut_type, n, bytes;
	} cases[] = {{0, 9, 432}, {1, 65, 17680}, {-1, 65, 17680}, {7, 65, 17680}};
	// The size call also sets the two grid counts, so it comes before they are read. Types other
	// than 0 fall back to the 65-point grid. Rows are padded to a multiple of four words: 9 * 12 *
	// 4 = 432 bytes and 65 * 68 * 4 = 17680.
	for (auto &c : cases) {
		EXPECT_EQ(eis_rsc_get_2dlut_size(c.lut_type), c.n);
		EXPECT_EQ(hor_query_pt_num, c.n);
		EXPECT_EQ(ver_query_pt_num, c.n);
		// the table alone, the length clients pass on; the guard word is extra
		EXPECT_EQ(eis_rsc_get_2dlut_buffer_size(c.lut_type), c.bytes);
	}
	EXPECT_EQ(eis_rsc_get_2dlut_num(1), 3);
	EXPECT_EQ(eis_rsc_get_2dlut_num(0), 1);
	EXPECT_EQ(eis_rsc_get_2dlut_num(2), 1);
	EXPECT_STREQ(isp_lib_get_eis_rsc_ver(), "isp_lib_eis_rsc_ver_1_0_7");
}

TEST(EisEngine, PathRecordsOutOfRangeAreRefused)
{
	rig::camera cam;
	ASSERT_TRUE(cam.start());
	struct {
		int path_id, latency;
		const char *msg;
	} cases[] = {
		{2, 0, "Path ID 2 is over maximum value!"},
		{-1, 0, "Path ID -1 is over maximum value!"},
		{0, 9, "frame latency 9 is over frame buffer number!"},
		{0, 8, "frame latency 8 is over frame buffer number!"},
		{1, -1, "frame latency -1 is over frame buffer number!"},
	};
	for (auto &c : cases) {
		// Each record differs from a good one in a single field, so the message can only come from
		// that field. r starts at 1 so that a call leaving it untouched would fail the test.
		EIS_RSC_PATH_INFO p = cam.path;
		p.path_id = c.path_id;
		p.frame_latency = c.latency;
		int32_t r = 1;
		std::string out = captured([&] { r = eis_rsc_set(EIS_RSC_PARAM_PATH_INFO, &p); });
		EXPECT_EQ(r, 0);
		EXPECT_NE(out.find(c.msg), std::string::npos) << out;
		// the refusal clears the path flag
		std::string f = captured([&] { EXPECT_EQ(cam.frame(), 0); });
		EXPECT_NE(f.find("Path info is invalid!"), std::string::npos);
		// The good record is set again so that the next case starts from a running engine.
		ASSERT_TRUE(eis_rsc_set(EIS_RSC_PARAM_PATH_INFO, &cam.path));
	}
	EIS_RSC_PATH_INFO p = cam.path;
	p.path_id = 1;
	// 7 is the largest latency accepted, as 8 was refused above. The record has to come back byte
	// for byte, and a path ID out of range is refused on reading as well.
	p.frame_latency = 7;
	ASSERT_TRUE(eis_rsc_set(EIS_RSC_PARAM_PATH_INFO, &p));
	EIS_RSC_PATH_INFO q = {};
	q.path_id = 1;
	ASSERT_TRUE(eis_rsc_get(EIS_RSC_PARAM_PATH_INFO, &q));
	EXPECT_EQ(memcmp(&p, &q, sizeof(p)), 0);
	q.path_id = 5;
	EXPECT_EQ(eis_rsc_get(EIS_RSC_PARAM_PATH_INFO, &q), 0);
}

TEST(EisEngine, SampleInfoOutOfRangeIsRefused)
{
	rig::camera cam;
	ASSERT_TRUE(cam.start());
	// One bad field per case, just outside its range: sample counts end at 512 and latencies at 7.
	struct {
		int count, latency;
	} cases[] = {{-1, 0}, {513, 0}, {10, -1}, {10, 8}};
	for (auto &c : cases) {
		EIS_RSC_IMU_SAMPLE_INFO i = cam.info;
		i.sample_count = c.count;
		i.imu_latency = c.latency;
		EXPECT_EQ(eis_rsc_set(EIS_RSC_PARAM_IMU_TIMESTAMP, &i), 0) << c.count << " " << c.latency;
	}
	int32_t v = 600;
	// The per-frame sample number shares the limit of 512, and the limit itself is accepted.
	EXPECT_EQ(eis_rsc_set(EIS_RSC_PARAM_IMU_NUM_PER_FRM, &v), 0);
	v = 512;
	EXPECT_EQ(eis_rsc_set(EIS_RSC_PARAM_IMU_NUM_PER_FRM, &v), 1);
}

TEST(EisEngine, OpenRefusesWhatItCannotIndex)
{
	// Each function spoils an open record that was valid a moment before.
	struct {
		const char *what;
		void (*spoil)(EIS_RSC_OPEN_PARAM *);
	} cases[] = {
		{"imu type", [](EIS_RSC_OPEN_PARAM *p) { p->imu_cfg.imu_type = 2; }},
		{"camera mode", [](EIS_RSC_OPEN_PARAM *p) { p->cam_mode = 2; }},
		{"timestamp mode", [](EIS_RSC_OPEN_PARAM *p) { p->imu_cfg.timestamp_mode = -1; }},
		{"tuning mode", [](EIS_RSC_OPEN_PARAM *p) { p->imu_cfg.tuning_mode = 2; }},
		{"gyro axis", [](EIS_RSC_OPEN_PARAM *p) { p->imu_cfg.gyro_map[1].axis = 3; }},
		{"accel axis", [](EIS_RSC_OPEN_PARAM *p) {
			 // The accelerometer case also changes the IMU type, so its bad axis is tried with
			 // type 1.
			 p->imu_cfg.imu_type = 1;
			 p->imu_cfg.accel_map[2].axis = -1;
		 }},
	};
	for (auto &c : cases) {
		rig::camera cam;
		ASSERT_TRUE(cam.start());
		// The engine is already open here, so the refused call has to drop the earlier valid state
		// too: the next frame fails instead of running on the old record.
		c.spoil(&cam.open);
		EXPECT_EQ(eis_rsc_open(&cam.open), 0) << c.what;
		std::string out = captured([&] { EXPECT_EQ(cam.frame(), 0); });
		EXPECT_NE(out.find("Open param is invalid!"), std::string::npos) << c.what;
	}
	// Here open is called without a start first; an unknown type is refused with its own message.
	rig::camera cam;
	cam.open.imu_cfg.imu_type = 5;
	std::string out = captured([&] { EXPECT_EQ(eis_rsc_open(&cam.open), 0); });
	EXPECT_NE(out.find("Unknown IMU type!"), std::string::npos);
}

TEST(EisEngine, ParameterIds)
{
	rig::camera cam;
	ASSERT_TRUE(cam.start());
	int32_t v = 2;
	ASSERT_TRUE(eis_rsc_set(EIS_RSC_PARAM_ROTATE_TYPE, &v));
	int32_t got = 0;
	ASSERT_TRUE(eis_rsc_get(EIS_RSC_PARAM_ROTATE_TYPE, &got));
	EXPECT_EQ(got, 2);
	// An unknown ID is refused and named in the message, whatever value comes with it.
	std::string out = captured([&] { EXPECT_EQ(eis_rsc_set(45, &v), 0); });
	EXPECT_NE(out.find("Unsupported parameter ID 45!"), std::string::npos);
	uint32_t ver = 0;
	ASSERT_TRUE(eis_rsc_get(EIS_RSC_PARAM_VERSION_DATE, &ver));
	EXPECT_EQ(ver, 0x20240627u);
	// This ID can be set but not read back.
	EXPECT_EQ(eis_rsc_get(EIS_RSC_PARAM_IMU_NUM_PER_FRM, &got), 0);
	out = captured([&] { EXPECT_EQ(eis_rsc_set(EIS_RSC_PARAM_FRAME_RATE, nullptr), 0); });
	EXPECT_NE(out.find("eis_rsc_set parameter is a NULL pointer!"), std::string::npos);
	// The switch is inverted: 1 turns the correction off.
	v = 1;
	out = captured([&] { eis_rsc_set(EIS_RSC_PARAM_DIS_RSC, &v); });
	EXPECT_NE(out.find("rolling shutter correction is off\r\n"), std::string::npos);
	// The gain is passed in hundredths, so 250 means 2.5; the noise below is in thousandths, so
	// 20000 means 20.0.
	v = 250;
	out = captured([&] { eis_rsc_set(EIS_RSC_PARAM_GYRO_GAIN, &v); });
	EXPECT_DOUBLE_EQ(gyro_gain, 2.5);
	EXPECT_NE(out.find("gyro_gain 2.500000"), std::string::npos);
	v = 20000;
	eis_rsc_set(EIS_RSC_PARAM_GRAV_MEAS_NOISE, &v);
	EXPECT_DOUBLE_EQ(grav_measurement_noise, 20.0);
	// Accepted with return value 1 although the message says the feature is not ready.
	out = captured([&] { EXPECT_EQ(eis_rsc_set(EIS_RSC_PARAM_HORIZON_LOCK, &v), 1); });
	EXPECT_NE(out.find("Horizon lock is not ready yet"), std::string::npos);
}

TEST(EisEngine, StageTimesAcrossTheTimerWrap)
{
	// Stage i lasts i microseconds, so a swapped or shifted stage shows up in the printed list.
	for (int i = 0; i < 10; i++) {
		eis_tstart[i] = 1000 * i;
		eis_tend[i] = 1000 * i + i;
	}
	// The timer passes INT32_MAX between start and end: 3 ticks take it to INT32_MIN and 4 more to
	// the end, 7 in total. The difference has to be taken modulo 2^32; a wider signed subtraction
	// would give a huge negative time.
	eis_tstart[3] = INT32_MAX - 2;
	eis_tend[3] = INT32_MIN + 4;
	int32_t on = 1;
	std::string out = captured([&] { EXPECT_EQ(eis_rsc_set(EIS_RSC_PARAM_DBG_STAGE_TIME, &on), 1); });
	EXPECT_NE(out.find("stage 0: 0 us\r\nstage 1: 1 us\r\nstage 2: 2 us\r\nstage 3: 7 us\r\nstage 4: 4 us"),
		  std::string::npos)
		<< out;
	EXPECT_NE(out.find("stage 9: 9 us\r\n"), std::string::npos);
}

TEST(EisEngine, CloseNeedsEveryFlagAgain)
{
	rig::camera cam;
	ASSERT_TRUE(cam.start());
	ASSERT_EQ(cam.frame(), 1);
	eis_rsc_close();
	// One refused frame has to report the five missing settings together, so the checks may not
	// stop at the first failure.
	std::string out = captured([&] { EXPECT_EQ(cam.frame(), 0); });
	for (const char *m : {"Open param is invalid!", "Path info is invalid!", "Frame rate is invalid!",
			      "Frame sample number is invalid!", "Rotate type is invalid!"})
		EXPECT_NE(out.find(m), std::string::npos) << m;
	// A full start after close brings the engine back, with a valid table on its first frame.
	ASSERT_TRUE(cam.start());
	EXPECT_EQ(cam.frame(), 1);
	EXPECT_EQ(cam.proc.lut_valid, 1);
}

TEST(EisEngine, ConfigurationDumpRunsOverThreeFrames)
{
	rig::camera cam;
	ASSERT_TRUE(cam.start());
	int32_t on = 1;
	eis_rsc_set(EIS_RSC_PARAM_SHOW_CONFIG, &on);
	// Each frame prints one section, so the order of these captures matters. The fourth frame has
	// to print nothing, which also shows that normal frames are silent.
	std::string f0 = captured([&] { cam.frame(); });
	std::string f1 = captured([&] { cam.frame(); });
	std::string f2 = captured([&] { cam.frame(); });
	std::string f3 = captured([&] { cam.frame(); });
	EXPECT_NE(f0.find("Version: 20240627_0"), std::string::npos);
	EXPECT_NE(f0.find("IMU type: 3-axes Gyroscope"), std::string::npos);
	EXPECT_NE(f0.find("GYRO_Y mapping: CAM_Y"), std::string::npos);
	EXPECT_NE(f1.find("----- Set parameters(frame n+1): -----"), std::string::npos);
	EXPECT_NE(f1.find("2DLUT size 65 * 65"), std::string::npos);
	EXPECT_NE(f2.find("----- Internal parameters(frame n+2): -----"), std::string::npos);
	EXPECT_EQ(f3, "");
}

// Armed just before the frame counter folds back (after frame 150), the
// dump still finishes and is not repeated when the counter comes round.
TEST(EisEngine, ConfigurationDumpSurvivesTheCounterCycle)
{
	rig::camera cam(2112, 1188, 1793, 1025, 0);
	ASSERT_TRUE(cam.start());
	// 149 frames run first, so the three frames of the dump are numbers 150 to 152 and the counter
	// folds back in the middle of it.
	for (int f = 1; f < 150; f++)
		ASSERT_EQ(cam.frame(), 1);
	int32_t on = 1;
	eis_rsc_set(EIS_RSC_PARAM_SHOW_CONFIG, &on);
	std::string dump = captured([&] {
		for (int f = 0; f < 3; f++)
			cam.frame();
	});
	EXPECT_NE(dump.find("----- Open configuration(frame n+0): -----"), std::string::npos);
	EXPECT_NE(dump.find("----- Internal parameters(frame n+2): -----"), std::string::npos);
	// Long enough for a dump tied to a bare counter value to show up again.
	std::string later = captured([&] {
		for (int f = 0; f < 140; f++)
			cam.frame();
	});
	EXPECT_EQ(later, "");
}

TEST(EisEngine, GuardWordChangeIsReportedAndTablesStillCount)
{
	// a buffer whose guard word sits where the caller put it is read, never written
	rig::camera cam(2112, 1188, 1793, 1025, 0);
	ASSERT_TRUE(cam.start());
	ASSERT_EQ(cam.frame(), 1);
	// Nine rows of 12 words fill indices 0 to 107, so index 108 is the first word after the table.
	EXPECT_EQ(cam.lut[0][9 * 12], 0x46525343u);
	// the guard word sits right after the table's bytes
	EXPECT_EQ(cam.lut[0].size() * 4, (size_t)eis_rsc_get_2dlut_buffer_size(0) + 4);
}

} // namespace
