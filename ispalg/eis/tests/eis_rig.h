// A simulated camera for the engine's tests: an ideal (identity) lens, a
// gyro whose samples integrate a chosen angular-rate profile, and frames
// with line stamps, driven through the public calls.
#ifndef EIS_RIG_H
#define EIS_RIG_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <vector>

#include "eis_rsc.h"
#include "eis_rsc_math.h"
#include "eis_rsc_state.h"

namespace rig {

constexpr double gyro_unit = 1e-6; // rad/s per LSB

struct camera {
	EIS_RSC_OPEN_PARAM open = {};
	EIS_RSC_PATH_INFO path = {};
	EIS_RSC_IMU_SAMPLE_INFO info = {};
	EIS_RSC_FRAME_STAMP stamp = {};
	int samples = 33;            // per frame at 1 kHz, ~30 fps
	uint32_t clock = 1000000;    // next sample stamp, us
	int rs_us = 0;               // rolling-shutter time
	int exposure = 0;
	// last line one sample after the batch (where timestamp mode 0 puts it)
	bool vd_after_batch = false;
	std::vector<uint32_t> stamps;
	std::vector<int32_t> gx, gy, gz, ax, ay, az;
	std::vector<uint32_t> lut[3];
	EIS_RSC_PROC_PARAM proc = {};
	uint64_t frame_no = 0;
	// angular rate (camera axes, rad/s) at a time in seconds
	std::function<void(double t, double w[3])> rate = [](double, double w[3]) { w[0] = w[1] = w[2] = 0; };
	// accelerometer reading (m/s^2 scaled by accel_unit 1)
	double accel[3] = {0, -1, 0};

	camera(int video_w = 2112, int video_h = 1188, int out_w = 1793, int out_h = 1025, int lut_type = 1,
	       int timestamp_mode = 1)
	{
		EIS_RSC_CAM_CALIB &c = open.cam0_calib;
		const double R = 1500;
		c.max_out_radius = R;
		for (int i = 0; i < 65; i++)
			c.undistor_curve[i] = R * i / 64;
		for (int i = 0; i < 257; i++)
			c.distor_curve[i] = 4 * R * i / 256;
		c.calib_width = video_w;
		c.calib_height = video_h;
		c.lens_center[0] = (video_w - 1) / 2.0;
		c.lens_center[1] = (video_h - 1) / 2.0;
		c.focal_length = 1000;
		open.cam1_calib = c;
		for (int k = 0; k < 2; k++)
			for (int i = 0; i < 3; i++)
				open.rect_mat[k][i][i] = 1;
		EIS_RSC_IMU_CFG &m = open.imu_cfg;
		m.imu_type = GYROSCOPE;
		m.timestamp_mode = timestamp_mode;
		for (int a = 0; a < 3; a++) {
			m.gyro_map[a] = {a, 1};
			m.accel_map[a] = {a, 1};
		}
		m.gyro_rate = 1000;
		m.gyro_unit = gyro_unit;
		m.accel_rate = 1000;
		m.accel_unit = 1e-4;
		m.accel_gain = 1;
		m.tuning_mode = 0;
		path = {0, 0, video_w, video_h, lut_type, out_w, out_h};
		info.ticks_per_second = 1000000;
		info.imu_latency = 0;
	}

	int n() const { return lut_type_size(path.lut_type); }
	static int lut_type_size(int t) { return t == 0 ? 9 : 65; }
	int pitch() const { return (n() + 3) & ~3; }

	// Opens the engine and sets every parameter a frame needs.
	bool start()
	{
		if (!eis_rsc_open(&open))
			return false;
		int32_t v = 30;
		bool ok = eis_rsc_set(EIS_RSC_PARAM_PATH_INFO, &path) && eis_rsc_set(EIS_RSC_PARAM_FRAME_RATE, &v);
		v = samples;
		ok = ok && eis_rsc_set(EIS_RSC_PARAM_IMU_NUM_PER_FRM, &v);
		info.sample_count = samples;
		stamps.assign(samples, 0);
		info.timestamps = stamps.data();
		ok = ok && eis_rsc_set(EIS_RSC_PARAM_IMU_TIMESTAMP, &info);
		ok = ok && eis_rsc_set(EIS_RSC_PARAM_FRAME_LINE_TIMESTAMP, &stamp);
		v = 0;
		ok = ok && eis_rsc_set(EIS_RSC_PARAM_ROTATE_TYPE, &v);
		return ok;
	}

	// Builds one frame's samples and stamps, then runs the engine on it.
	int frame()
	{
		gx.assign(samples, 0);
		gy.assign(samples, 0);
		gz.assign(samples, 0);
		ax.assign(samples, 0);
		ay.assign(samples, 0);
		az.assign(samples, 0);
		stamps.assign(samples, 0);
		for (int i = 0; i < samples; i++) {
			stamps[i] = clock;
			double w[3];
			rate(clock * 1e-6, w);
			gx[i] = (int32_t)lround(w[0] / gyro_unit);
			gy[i] = (int32_t)lround(w[1] / gyro_unit);
			gz[i] = (int32_t)lround(w[2] / gyro_unit);
			ax[i] = (int32_t)lround(accel[0] / open.imu_cfg.accel_unit);
			ay[i] = (int32_t)lround(accel[1] / open.imu_cfg.accel_unit);
			az[i] = (int32_t)lround(accel[2] / open.imu_cfg.accel_unit);
			clock += 1000;
		}
		// the crop window is read out in the middle of the batch
		uint32_t last = vd_after_batch ? stamps[samples - 1] + 1000 : stamps[0] + 4000 + rs_us;
		stamp.first_line_stamp = last - rs_us;
		stamp.last_line_stamp = last;
		eis_rsc_set(EIS_RSC_PARAM_FRAME_LINE_TIMESTAMP, &stamp);
		info.sample_count = samples;
		info.timestamps = stamps.data();
		if (open.imu_cfg.timestamp_mode == 1)
			eis_rsc_set(EIS_RSC_PARAM_IMU_TIMESTAMP, &info);
		const int tables = open.cam_mode == 1 ? 3 : 1;
		for (int t = 0; t < 3; t++) {
			lut[t].assign(n() * pitch() + 1, 0);
			lut[t].back() = 0x46525343; // guard
		}
		proc = {};
		proc.path_id = path.path_id;
		proc.frame_count = ++frame_no;
		proc.exposure_us = exposure;
		proc.gyro_x = gx.data();
		proc.gyro_y = gy.data();
		proc.gyro_z = gz.data();
		proc.accel_x = ax.data();
		proc.accel_y = ay.data();
		proc.accel_z = az.data();
		for (int t = 0; t < tables; t++)
			proc.lut[t].lut_buffer = lut[t].data();
		return eis_rsc_process(&proc);
	}

	uint32_t entry(int t, int r, int c) const { return lut[t][r * pitch() + c]; }
	double ex(int r, int c) const { return (entry(0, r, c) & 0xffff) / 4.0; }
	double ey(int r, int c) const { return (entry(0, r, c) >> 16) / 4.0; }
	// output window position of grid point (r, c), video pixels
	double wx(int c) const { return hor_mov_bound[0] + (hor_mov_bound[1] - hor_mov_bound[0]) * c / (n() - 1); }
	double wy(int r) const { return ver_mov_bound[0] + (ver_mov_bound[1] - ver_mov_bound[0]) * r / (n() - 1); }
};

inline double quat_angle_between(const double a[4], const double b[4])
{
	// 2 atan2(|a - b|, |a + b|) stays accurate for nearly equal rotations
	double sgn = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] < 0 ? -1 : 1;
	double dm = 0, dp = 0;
	for (int i = 0; i < 4; i++) {
		dm += (a[i] - sgn * b[i]) * (a[i] - sgn * b[i]);
		dp += (a[i] + sgn * b[i]) * (a[i] + sgn * b[i]);
	}
	return 4 * atan2(sqrt(dm), sqrt(dp));
}

} // namespace rig

#endif
