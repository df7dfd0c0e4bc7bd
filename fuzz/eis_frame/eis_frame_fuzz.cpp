// Feeds caller records built from the input to the engine: an open record
// (camera mode, IMU configuration, calibration sizes, lens curves), path and
// sample records, frame stamps and a few frames of raw samples, with
// parameter ids in between.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "eis_rsc.h"
#include "vos_perf.h"

// the engine's clock: a counter, so runs repeat
void vos_perf_mark(int32_t *slot)
{
	static int32_t t;
	*slot = t++;
}

namespace {

struct reader {
	const uint8_t *p;
	size_t n;
	template <typename T> T get()
	{
		T v{};
		size_t k = n < sizeof(T) ? n : sizeof(T);
		memcpy(&v, p, k);
		p += k;
		n -= k;
		return v;
	}
	double real(double scale) { return get<int16_t>() * scale; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static int quiet = (eis_rsc_lib_debug_level = 0);
	(void)quiet;
	reader r{data, size};
	static EIS_RSC_OPEN_PARAM op;
	memset(&op, 0, sizeof(op));
	op.cam_mode = r.get<uint8_t>() % 3;
	EIS_RSC_CAM_CALIB *cams[2] = {&op.cam0_calib, &op.cam1_calib};
	for (EIS_RSC_CAM_CALIB *c : cams) {
		c->calib_width = r.get<int16_t>();
		c->calib_height = r.get<int16_t>();
		c->focal_length = r.get<int16_t>();
		c->max_out_radius = r.real(1.0);
		c->lens_center[0] = r.real(0.5);
		c->lens_center[1] = r.real(0.5);
		double a = r.real(1e-4), b = r.real(1e-4);
		for (int i = 0; i < 65; i++)
			c->undistor_curve[i] = c->max_out_radius * i / 64 * (1 + a * i);
		for (int i = 0; i < 257; i++)
			c->distor_curve[i] = 4 * c->max_out_radius * i / 256 * (1 + b * i);
	}
	for (int k = 0; k < 18; k++)
		(&op.rect_mat[0][0][0])[k] = (k % 4 == 0) + r.real(1e-4);
	EIS_RSC_IMU_CFG &m = op.imu_cfg;
	m.imu_type = r.get<uint8_t>() % 3;
	m.timestamp_mode = r.get<uint8_t>() % 3;
	m.tuning_mode = r.get<uint8_t>() % 3;
	for (int a = 0; a < 3; a++) {
		m.gyro_map[a] = {(int32_t)(r.get<uint8_t>() % 4), r.get<int8_t>()};
		m.accel_map[a] = {(int32_t)(r.get<uint8_t>() % 4), r.get<int8_t>()};
	}
	m.gyro_rate = r.get<int16_t>();
	m.gyro_unit = r.real(1e-7);
	m.accel_unit = r.real(1e-5);
	m.imu_timing_shift = r.get<int16_t>();
	eis_rsc_open(&op);

	EIS_RSC_PATH_INFO path = {r.get<uint8_t>() % 3 - 1, r.get<int8_t>(), r.get<int16_t>(),
				  r.get<int16_t>(), r.get<int8_t>(), r.get<int16_t>(), r.get<int16_t>()};
	// Mostly 9 x 9 tables: a 65 x 65 frame costs fifty times as much, and
	// one input in eight still takes whatever type its byte names.
	if (path.lut_type & 7)
		path.lut_type = 0;
	eis_rsc_set(EIS_RSC_PARAM_PATH_INFO, &path);
	int32_t v = r.get<int16_t>();
	eis_rsc_set(EIS_RSC_PARAM_FRAME_RATE, &v);
	v = r.get<int16_t>();
	eis_rsc_set(EIS_RSC_PARAM_IMU_NUM_PER_FRM, &v);
	v = r.get<int8_t>();
	eis_rsc_set(EIS_RSC_PARAM_ROTATE_TYPE, &v);

	const int lut_words = 65 * 68 + 1;
	static std::vector<uint32_t> lut[3];
	for (auto &l : lut)
		l.assign(lut_words, 0);
	for (int frame = 0; frame < 4 && r.n > 0; frame++) {
		// a parameter id with a value
		uint32_t id = r.get<uint8_t>() % 48;
		int32_t pv = r.get<int16_t>();
		if (id != EIS_RSC_PARAM_PATH_INFO && id != EIS_RSC_PARAM_IMU_TIMESTAMP &&
		    id != EIS_RSC_PARAM_FRAME_LINE_TIMESTAMP && id != EIS_RSC_PARAM_CAM_CALIB)
			eis_rsc_set(id, &pv);
		int n = r.get<uint8_t>() * 2 % 520;
		// the engine reads the sample count it was told (id 3 or 4): the
		// arrays are as long as any count it accepts
		std::vector<uint32_t> stamps(520);
		std::vector<int32_t> s[6];
		uint32_t t = r.get<uint32_t>();
		uint16_t step = r.get<uint16_t>();
		for (int i = 0; i < n; i++) {
			stamps[i] = t;
			t += step + (r.get<uint8_t>() & 3);
		}
		for (auto &a : s) {
			a.assign(520, 0);
			for (int i = 0; i < n; i++)
				a[i] = r.get<int16_t>();
		}
		EIS_RSC_IMU_SAMPLE_INFO info = {n, stamps.data(), r.get<uint32_t>(), r.get<int8_t>()};
		eis_rsc_set(EIS_RSC_PARAM_IMU_TIMESTAMP, &info);
		EIS_RSC_FRAME_STAMP fs = {r.get<uint32_t>(), r.get<uint32_t>(), 0};
		eis_rsc_set(EIS_RSC_PARAM_FRAME_LINE_TIMESTAMP, &fs);
		EIS_RSC_PROC_PARAM p = {};
		p.path_id = r.get<uint8_t>() % 3 - 1;
		p.exposure_us = r.get<int16_t>();
		p.gyro_x = s[0].data(), p.gyro_y = s[1].data(), p.gyro_z = s[2].data();
		p.accel_x = s[3].data(), p.accel_y = s[4].data(), p.accel_z = s[5].data();
		for (int k = 0; k < 3; k++)
			p.lut[k].lut_buffer = lut[k].data();
		eis_rsc_process(&p);
	}
	eis_rsc_close();
	return 0;
}
