// Engine interface: open and close, numbered parameters, table sizes, the
// configuration dump and the version.
#include <stddef.h>
#include <string.h>

#include "eis_internal.h"

using namespace eis;

// The records cross the interface whole: their layout is part of it (the
// natural alignment of the 64-bit Arm ABI, which x86-64 shares).
static_assert(sizeof(EIS_RSC_OPEN_PARAM) == 5496, "open record");
static_assert(sizeof(EIS_RSC_CAM_CALIB) == 2616, "camera calibration");
// The lens centre and the two curves hold 2 + 257 + 65 = 324 doubles, and 324 * 8 = 2592 bytes. A
// change in either curve length moves this offset and those after it.
static_assert(offsetof(EIS_RSC_CAM_CALIB, focal_length) == 2592, "focal length");
static_assert(offsetof(EIS_RSC_CAM_CALIB, max_out_radius) == 2608, "max radius");
static_assert(sizeof(EIS_RSC_IMU_CFG) == 112, "IMU configuration");
static_assert(offsetof(EIS_RSC_IMU_CFG, gyro_unit) == 40, "gyro unit");
static_assert(offsetof(EIS_RSC_IMU_CFG, accel_unit) == 80, "accel unit");
static_assert(offsetof(EIS_RSC_IMU_CFG, tuning_mode) == 108, "tuning mode");
static_assert(offsetof(EIS_RSC_OPEN_PARAM, cam0_calib) == 8, "camera 0");
// The offsets form a chain: camera 0 at 8 plus 2616 gives 2624, plus 112 for the IMU gives 2736,
// plus 2616 for camera 1 gives 5352. Two 3 x 3 matrices of doubles add 144 and end the record at
// 5496. If one member grows, each later number must be worked out again.
static_assert(offsetof(EIS_RSC_OPEN_PARAM, imu_cfg) == 2624, "imu");
static_assert(offsetof(EIS_RSC_OPEN_PARAM, cam1_calib) == 2736, "camera 1");
static_assert(offsetof(EIS_RSC_OPEN_PARAM, rect_mat) == 5352, "rectification");
static_assert(sizeof(EIS_RSC_PATH_INFO) == 28, "path");
static_assert(sizeof(EIS_RSC_IMU_SAMPLE_INFO) == 24, "sample info");
static_assert(offsetof(EIS_RSC_IMU_SAMPLE_INFO, timestamps) == 8, "stamps");
static_assert(offsetof(EIS_RSC_IMU_SAMPLE_INFO, ticks_per_second) == 16, "ticks");
static_assert(sizeof(EIS_RSC_FRAME_STAMP) == 12, "frame stamp");
static_assert(sizeof(EIS_RSC_LUT_DESC) == 24, "table descriptor");
static_assert(offsetof(EIS_RSC_LUT_DESC, apply_timestamp) == 12, "apply stamp");
static_assert(sizeof(EIS_RSC_PROC_PARAM) == 152, "frame record");
static_assert(offsetof(EIS_RSC_PROC_PARAM, frame_count) == 8, "frame count");
static_assert(offsetof(EIS_RSC_PROC_PARAM, gyro_x) == 24, "gyro x");
static_assert(offsetof(EIS_RSC_PROC_PARAM, lut_valid) == 72, "lut valid");
// The 72 bytes from here to the end at 152 are room for three 24-byte descriptors, the largest
// count that eis_rsc_get_2dlut_num returns.
static_assert(offsetof(EIS_RSC_PROC_PARAM, lut) == 80, "tables");


extern "C" {
int32_t eis_rsc_lib_debug_level = 3;
double calib_img_size[2];
double frame_lens_center[EIS_CAMS][2];
double frame_distor_curve[EIS_CAMS][EIS_RSC_DISTOR_CURVE_LEN];
double frame_undistor_curve[EIS_CAMS][EIS_RSC_UNDISTOR_CURVE_LEN];
double frame_focal_length[EIS_CAMS];
double frame_max_radius[EIS_CAMS];
double stereo_rectification_mat[EIS_CAMS][9];
double stereo_rectification_quat[EIS_CAMS][4];
int32_t chk_sum_error_cnt;
int32_t lut2d_size;
int32_t hor_query_pt_num;
int32_t ver_query_pt_num;
// The gain and noise defaults are set once, at program start. eis_rsc_open does not restore them,
// so a tuned value outlives a close and a new open.
double gyro_gain = 1.0;
double grav_state_noise = 0.0001;
double grav_measurement_noise = 1000.0;
double quat_state_noise = 0.0001;
double quat_measurement_noise = 500.0;
int32_t eis_tstart[10];
int32_t eis_tend[10];
uint32_t version_date = 0x20240627;
uint32_t sub_version_date = 0;
}

static char eis_rsc_ver[64] = "isp_lib_eis_rsc_ver_1_0_7";

namespace {
// dump_frame while no configuration dump is armed
constexpr int64_t no_dump = -999;
}

namespace eis {
// Zero alone would not do as the start state: a dump_frame of 0 means that the dump is due at
// frame 0, so the disarmed marker has to be written before first use.
engine g = [] {
	engine e = {};
	e.dump_frame = no_dump;
	return e;
}();
}

namespace {

const char *on_off(int v) { return v ? "on" : "off"; }
// For the parameters that disable a feature: a nonzero value means that the feature is off, so the
// words are swapped.
const char *off_on(int v) { return v ? "off" : "on"; }

// Checks the range of the axis numbers and nothing else. The sign is not looked at, and two
// entries may name the same axis.
bool map_ok(const EIS_RSC_AXIS_MAP m[3])
{
	for (int a = 0; a < 3; a++)
		if (m[a].axis < 0 || m[a].axis > 2)
			return false;
	return true;
}

// The engine indexes its rings and tables with these fields, so a value
// outside what it supports is refused rather than used.
bool open_record_ok(const EIS_RSC_OPEN_PARAM *p)
{
	const EIS_RSC_IMU_CFG &c = p->imu_cfg;
	if (c.imu_type != GYROSCOPE && c.imu_type != GYROSCOPE_ACCELEROMETER) {
		EIS_ERR("Unknown IMU type!");
		return false;
	}
	if (p->cam_mode != 0 && p->cam_mode != 1) {
		EIS_ERR("Unknown camera mode %d!", p->cam_mode);
		return false;
	}
	if (c.timestamp_mode != 0 && c.timestamp_mode != 1) {
		EIS_ERR("Unknown timestamp mode %d!", c.timestamp_mode);
		return false;
	}
	if (c.tuning_mode != 0 && c.tuning_mode != 1) {
		EIS_ERR("Unknown tuning mode %d!", c.tuning_mode);
		return false;
	}
	// Camera 0 alone is checked because calib_img_size is taken from it in both camera modes.
	if (p->cam0_calib.calib_width <= 0 || p->cam0_calib.calib_height <= 0) {
		EIS_ERR("Calibration image size %d x %d is invalid!", p->cam0_calib.calib_width,
			p->cam0_calib.calib_height);
		return false;
	}
	// The accelerometer map counts only for a six-axis IMU, so a client with just a gyroscope may
	// leave it unfilled.
	if (!map_ok(c.gyro_map) || (c.imu_type == GYROSCOPE_ACCELEROMETER && !map_ok(c.accel_map))) {
		EIS_ERR("IMU axis mapping is out of range!");
		return false;
	}
	return true;
}

// The copy lengths come from the source members, so each must be no longer than its destination
// row. The calibration image size is not copied here; eis_rsc_open takes it from camera 0.
void copy_calib(int k, const EIS_RSC_CAM_CALIB &c)
{
	memcpy(frame_lens_center[k], c.lens_center, sizeof(c.lens_center));
	memcpy(frame_distor_curve[k], c.distor_curve, sizeof(c.distor_curve));
	memcpy(frame_undistor_curve[k], c.undistor_curve, sizeof(c.undistor_curve));
	frame_focal_length[k] = c.focal_length;
	frame_max_radius[k] = c.max_out_radius;
}

// Brings both rings to a start state that later steps can compute with: identity for orientations
// and covariances, zero for samples, stamps and angle differences. Without it, the first frames
// after a new open would be combined with the previous session's history.
void reset_rings()
{
	for (int s = 0; s < EIS_FRM; s++) {
		set_identity(stable_quaternion_buffer[s]);
		set_identity(depth_stable_quaternion_buffer[s]);
		set_identity(actual_center_quat_buffer[s]);
		set_identity(actual_center_quat_by_func_buffer[s]);
		set_identity(horizon_corrected_stable_quat_buffer[s]);
		set_identity(horizon_corrected_actual_center_quat_buffer[s]);
		filtered_angle_diff[s] = 0;
		angle_diff_diff_equ[s] = 0;
		frame_timestamp_buffer[s][0] = frame_timestamp_buffer[s][1] = 0;
	}
	for (int k = 0; k < EIS_IMU; k++) {
		gyro_timestamp_buffer[k] = 0;
		gyro_time_step_buffer[k] = 0;
		for (int a = 0; a < 3; a++)
			gyro_buffer[k][a] = accel_buffer[k][a] = gravity_buffer[k][a] = 0;
		set_identity(gyro_quaternion_buffer[k]);
		memcpy(quat_kf_P_matrix_buffer[k], eye_4, sizeof(eye_4));
		memcpy(grav_kf_P_matrix_buffer[k], eye_3, sizeof(eye_3));
	}
}

int32_t set_path(const EIS_RSC_PATH_INFO *p)
{
	// The flag drops before the checks, so a refused record also withdraws the approval of an
	// earlier good one. The earlier record itself stays in g.path.
	g.valid[F_PATH] = 0;
	// The unsigned cast lets one comparison reject negative numbers too: -1 becomes 4294967295,
	// far above the limit.
	if ((uint32_t)p->path_id >= EIS_RSC_MAX_PATH) {
		EIS_ERR("Path ID %d is over maximum value!", p->path_id);
		return 0;
	}
	// Latency 8 would make the latent frame share the current frame's slot.
	if ((uint32_t)p->frame_latency >= EIS_FRM) {
		EIS_ERR("frame latency %d is over frame buffer number!", p->frame_latency);
		return 0;
	}
	// the crop geometry divides by these sizes
	if (p->video_width <= 0 || p->video_height <= 0 || p->out_width <= 0 || p->out_height <= 0 ||
	    p->out_width > p->video_width || p->out_height > p->video_height) {
		EIS_ERR("output window %d x %d does not fit the video frame %d x %d!", p->out_width,
			p->out_height, p->video_width, p->video_height);
		return 0;
	}
	g.path[p->path_id] = *p;
	// path_set tells which paths have been given, while F_PATH is one flag for the whole group and
	// is raised by a single accepted path.
	g.path_set[p->path_id] = 1;
	g.valid[F_PATH] = 1;
	return 1;
}

// Follows the same pattern as set_path: the flag is cleared first and raised again only after the
// checks, so a refused record leaves the old values stored but marked as not valid.
int32_t set_imu_info(const EIS_RSC_IMU_SAMPLE_INFO *v)
{
	g.valid[F_IMU_STAMP] = 0;
	// The limit is a count and not an index, so a full ring of 512 samples is accepted, as is a
	// frame with none.
	if (v->sample_count < 0 || v->sample_count > EIS_IMU) {
		EIS_ERR("IMU sample number %d is out of range!", v->sample_count);
		return 0;
	}
	if ((uint32_t)v->imu_latency >= EIS_FRM) {
		EIS_ERR("IMU latency %d is over frame buffer number!", v->imu_latency);
		return 0;
	}
	g.imu_info = *v;
	g.valid[F_IMU_STAMP] = 1;
	return 1;
}

// Ends a line after ten values and after the last one. Both cases share one test, so a length that
// is a multiple of ten gets no extra empty line. The 65-point curve prints as six full lines and
// one of five.
void print_curve(const double *c, int n)
{
	for (int i = 0; i < n; i++) {
		printf("%6.4f ", c[i]);
		if (i % 10 == 9 || i == n - 1)
			printf("\r\n");
	}
}

// fmt goes to printf as the format, so it must hold exactly three %s, in the order name, sign,
// axis. A sign below 1 prints as minus, which includes 0.
void print_map(const char *name, const EIS_RSC_AXIS_MAP &m, const char *fmt)
{
	const char *axis = m.axis == 0 ? "CAM_X" : m.axis == 1 ? "CAM_Y" : "CAM_Z";
	printf(fmt, name, m.sign < 1 ? "-" : "", axis);
	printf("\r\n");
}

// Prints the lens values from the engine's working arrays and not from the open record, so the
// output shows what those arrays hold at that frame.
void dump_open()
{
	const EIS_RSC_OPEN_PARAM &o = g.open;
	printf("\r\n\r\nVersion: %x_%x\r\n\r\n", version_date, sub_version_date);
	EIS_OUT("----- Open configuration(frame n+0): -----");
	EIS_OUT("calibration image size: %f %f", calib_img_size[0], calib_img_size[1]);
	for (int i = 0; i < (o.cam_mode == 1 ? 2 : 1); i++) {
		EIS_OUT("\tCamera %d:", i + 1);
		EIS_OUT("distortion curve:");
		print_curve(frame_distor_curve[i], EIS_RSC_DISTOR_CURVE_LEN);
		EIS_OUT("undistortion curve:");
		print_curve(frame_undistor_curve[i], EIS_RSC_UNDISTOR_CURVE_LEN);
		EIS_OUT("calibration lens center %f %f", frame_lens_center[i][0], frame_lens_center[i][1]);
		EIS_OUT("focal length: %f", frame_focal_length[i]);
		EIS_OUT("max out radius: %f", frame_max_radius[i]);
		if (o.cam_mode == 1) {
			const double *m = stereo_rectification_mat[i];
			const double *q = stereo_rectification_quat[i];
			// Cameras are counted from 0 here but from 1 in the heading above, so "Camera 1" and
			// "Cam 0" are the same camera.
			EIS_OUT("Cam %d rectification matrix:", i);
			for (int r = 0; r < 3; r++)
				EIS_OUT("%f, %f, %f", m[r * 3], m[r * 3 + 1], m[r * 3 + 2]);
			EIS_OUT("Cam %d rectification quat. %f, %f, %f, %f", i, q[0], q[1], q[2], q[3]);
		}
	}
	const EIS_RSC_IMU_CFG &c = o.imu_cfg;
	EIS_OUT("IMU latency %d", g.imu_info.imu_latency);
	EIS_OUT("accelerometer available: %s", g.accel_available ? "Yes" : "No");
	if (c.imu_type == GYROSCOPE) {
		EIS_OUT("IMU type: 3-axes Gyroscope");
	} else {
		EIS_OUT("IMU type: 6-axes Gyroscope + Accelerometer");
		EIS_OUT("Gyroscope:");
	}
	static const char *const gn[3] = {"GYRO_X", "GYRO_Y", "GYRO_Z"};
	static const char *const an[3] = {"ACCEL_X", "ACCEL_Y", "ACCEL_Z"};
	for (int a = 0; a < 3; a++)
		print_map(gn[a], c.gyro_map[a], "%s mapping: %s%s");
	EIS_OUT("sampling rate %d", c.gyro_rate);
	// The 1.0 makes this a floating-point division: a rate of 1000 prints 0.001000, where an
	// integer division would give 0.
	EIS_OUT("gyro sampling time step %f", 1.0 / c.gyro_rate);
	EIS_OUT("unit conversion %f", c.gyro_unit);
	if (c.imu_type == GYROSCOPE_ACCELEROMETER) {
		EIS_OUT("Accelerometer:");
		for (int a = 0; a < 3; a++)
			print_map(an[a], c.accel_map[a], "%s axis mapping %s%s");
		EIS_OUT("sampling rate %d", c.accel_rate);
		EIS_OUT("unit conversion %f", c.accel_unit);
		EIS_OUT("accel. gain %f", c.accel_gain);
	}
}

void dump_set()
{
	EIS_OUT("\r\n----- Set parameters(frame n+1): -----");
	EIS_OUT("IMU sample per frame %d", g.imu_info.sample_count);
	EIS_OUT("frame rate %d", g.param[EIS_RSC_PARAM_FRAME_RATE]);
	EIS_OUT("sie crop start to end time: %d us", g.roll_shut_time);
	EIS_OUT("sie crop end to vd time: %d us", 0);
	EIS_OUT("IMU timing shift adjust: %d us", g.open.imu_cfg.imu_timing_shift);
	EIS_OUT("adjust sie crop end to vd time: %d us", adjust_sie_crop_end_to_vd_time_backup);
	EIS_OUT("adjusted sie crop end to vd time: %d us", adjusted_sie_crop_end_to_vd_time);
	for (int p = 0; p < EIS_RSC_MAX_PATH; p++)
		EIS_OUT("Path[%d] frame latency: %d", p, g.path[p].frame_latency);
	EIS_OUT("2DLUT size %d * %d", lut2d_size, lut2d_size);
	EIS_OUT("Horizontal correction %s", g.param[EIS_RSC_PARAM_HORIZON_CORRECTION] ? "On" : "Off");
}

// The frame size comes from path 0 only; the other paths are not shown. The query table size is
// the one left by the latest eis_rsc_get_2dlut_size call, or by other code that writes those
// counts.
void dump_internal()
{
	EIS_OUT("\r\n----- Internal parameters(frame n+2): -----");
	EIS_OUT("video frame size %d %d", g.path[0].video_width, g.path[0].video_height);
	EIS_OUT("video frame scale rate %f %f", vdo_frm_scale_rate[0], vdo_frm_scale_rate[1]);
	EIS_OUT("frame size %6.1f %6.1f, crop size %6.1f %6.1f", frame_size[0], frame_size[1],
		init_crop_win[0], init_crop_win[1]);
	EIS_OUT("frame center %6.1f %6.1f, crop center %6.1f %6.1f", frame_center[0], frame_center[1],
		crop_frame_center[0], crop_frame_center[1]);
	EIS_OUT("eis crop bound h %6.1f %6.1f v %6.1f %6.1f", hor_mov_bound[0], hor_mov_bound[1],
		ver_mov_bound[0], ver_mov_bound[1]);
	EIS_OUT("eis crop ratio H: %4.1f%% V: %4.1f%%", eis_crop_ratio[0] * 100, eis_crop_ratio[1] * 100);
	EIS_OUT("query table size %d * %d", hor_query_pt_num, ver_query_pt_num);
	printf("\r\n\r\n\r\n\r\n");
}

} // namespace

extern "C" {

// Validates the whole record before it stores anything, so a refused open changes just F_OPEN: an
// engine that was open is then marked closed, with its old configuration still in memory. The
// other valid flags are not touched, so parameters set before the open still count after it.
int32_t eis_rsc_open(const EIS_RSC_OPEN_PARAM *param)
{
	if (!param || !open_record_ok(param)) {
		if (!param)
			EIS_ERR("eis_rsc_open parameter is a NULL pointer!");
		g.valid[F_OPEN] = 0;
		return 0;
	}
	g.valid[F_OPEN] = 1;
	// Everything below reads this copy, not the caller's record.
	g.open = *param;
	chk_sum_error_cnt = 0;
	g.frame_cnt = 0;
	reset_rings();
	copy_calib(0, g.open.cam0_calib);
	calib_img_size[0] = g.open.cam0_calib.calib_width;
	calib_img_size[1] = g.open.cam0_calib.calib_height;
	if (g.open.cam_mode == 1) {
		copy_calib(1, g.open.cam1_calib);
		for (int k = 0; k < 2; k++) {
			// The matrix has to be in place first, because the quaternion is computed from the
			// stored copy. Doing it the other way round would convert the matrix of the previous
			// open.
			memcpy(stereo_rectification_mat[k], g.open.rect_mat[k], sizeof(stereo_rectification_mat[k]));
			rotation_mat_to_quaternion(stereo_rectification_quat[k], stereo_rectification_mat[k]);
		}
	}
	g.accel_available = g.open.imu_cfg.imu_type == GYROSCOPE_ACCELEROMETER;
	last_imu_num_per_frm = curr_imu_num_per_frm = 0;
	last_free_gyro_buff_idx = 0;
	g.first_frame_pending = 1;
	g.attitude_pending = 1;
	lens_generation++;
	return g.valid[F_OPEN];
}

// Lowers the valid flags and does nothing else. No memory is released, and parameter values, paths
// and rings keep their contents. After a new open the client has to send its parameters again to
// raise their flags. Closing twice, or before an open, also returns 1.
int32_t eis_rsc_close(void)
{
	for (int32_t &v : g.valid)
		v = 0;
	return 1;
}

// Handles three kinds of value in turn. Records are copied or checked in the first switch and
// return there. Adjustments are added to a pending sum. The remaining values are 32-bit integers,
// stored in g.param and then given their side effect. The id alone decides how the pointer is
// read, so the caller must pass the matching type. F_OPEN is not checked, so setting works before
// an open.
int32_t eis_rsc_set(uint32_t id, const void *value)
{
	if (!value) {
		EIS_ERR("eis_rsc_set parameter is a NULL pointer!");
		return 0;
	}
	// This also keeps the id usable as an index into g.param further down, so a new highest id has
	// to be reflected here.
	if (id > EIS_RSC_PARAM_LOCK_LINE_QUAT) {
		EIS_ERR("Unsupported parameter ID %u!", id);
		return 0;
	}
	switch (id) {
	case EIS_RSC_PARAM_PATH_INFO:
		return set_path(static_cast<const EIS_RSC_PATH_INFO *>(value));
	case EIS_RSC_PARAM_IMU_TIMESTAMP:
		return set_imu_info(static_cast<const EIS_RSC_IMU_SAMPLE_INFO *>(value));
	case EIS_RSC_PARAM_FRAME_LINE_TIMESTAMP:
		g.frame_stamp = *static_cast<const EIS_RSC_FRAME_STAMP *>(value);
		g.valid[F_FRAME_STAMP] = 1;
		return 1;
	// Replaces the lens centre, curves and focal length of camera 0 in the stored open record.
	// Image size and maximum radius keep their values, and the working arrays such as
	// frame_lens_center are not written here.
	case EIS_RSC_PARAM_CAM_CALIB: {
		const EIS_RSC_CAM_CALIB *c = static_cast<const EIS_RSC_CAM_CALIB *>(value);
		EIS_RSC_CAM_CALIB &d = g.open.cam0_calib;
		memcpy(d.lens_center, c->lens_center, sizeof(d.lens_center));
		memcpy(d.distor_curve, c->distor_curve, sizeof(d.distor_curve));
		memcpy(d.undistor_curve, c->undistor_curve, sizeof(d.undistor_curve));
		d.focal_length = c->focal_length;
		return 1;
	}
	case EIS_RSC_PARAM_HORIZON_LOCK:
		EIS_WRN("Horizon lock is not ready yet");
		return 1;
	default:
		break;
	}

	const int32_t v = *static_cast<const int32_t *>(value);
	// Runs before the store, so a refused number leaves the old one in g.param while its flag is
	// lowered.
	if (id == EIS_RSC_PARAM_IMU_NUM_PER_FRM && (v < 0 || v > EIS_IMU)) {
		EIS_ERR("IMU sample number %d is out of range!", v);
		g.valid[F_IMU_NUM] = 0;
		return 0;
	}
	// The test relies on the adjustment ids being consecutive. Calls add up until the sum is
	// consumed: 100 and then -30 leave 70. The addition is done unsigned because signed overflow
	// is undefined in C++, while unsigned arithmetic wraps.
	if (id >= EIS_RSC_PARAM_ADJ_CROP_END_TO_VD && id <= EIS_RSC_PARAM_ADJ_ACCEL_GAIN) {
		g.param[id] = (int32_t)((uint32_t)g.param[id] + (uint32_t)v); // one-shot, applied by the next frame
		return 1;
	}
	// Stored before the switch, so an id without a case of its own is still kept and reported as a
	// success.
	g.param[id] = v;
	switch (id) {
	case EIS_RSC_PARAM_FRAME_RATE:
		g.valid[F_RATE] = 1;
		break;
	case EIS_RSC_PARAM_IMU_NUM_PER_FRM:
		g.valid[F_IMU_NUM] = 1;
		break;
	case EIS_RSC_PARAM_ROTATE_TYPE:
		g.valid[F_ROTATE] = 1;
		break;
	case EIS_RSC_PARAM_UNDISTORT_OUTPUT:
		EIS_OUT("Undistort output is %s", on_off(v));
		break;
	case EIS_RSC_PARAM_HORIZON_CORRECTION:
		EIS_OUT("horizon correction is %s", on_off(v));
		break;
	// Works as a command: each call prints the ten stage times at once, whatever the value. With a
	// start mark of 4294967000 and an end mark of 200, the unsigned difference is 496 us.
	case EIS_RSC_PARAM_DBG_STAGE_TIME:
		for (int i = 0; i < 10; i++)
			// the 32-bit microsecond marks wrap every 71 minutes
			EIS_OUT("stage %d: %d us", i, (int32_t)((uint32_t)eis_tend[i] - (uint32_t)eis_tstart[i]));
		break;
	case EIS_RSC_PARAM_COMPEN_VERIFY:
		// Taken on each call, whether the value switches verification on or off.
		copy4(temp_stable_center_quat_buffer, stable_quaternion_buffer[0]);
		EIS_OUT("Compensation verification is %s", on_off(v));
		break;
	case EIS_RSC_PARAM_DIS_RSC:
		EIS_OUT("rolling shutter correction is %s", off_on(v));
		break;
	case EIS_RSC_PARAM_DIS_STABILIZATION:
		EIS_OUT("stabilization is %s", off_on(v));
		break;
	case EIS_RSC_PARAM_DIS_WARP_TABLE:
		EIS_OUT("warping table calculation is %s", off_on(v));
		break;
	case EIS_RSC_PARAM_DIS_UNDISTORTION:
		EIS_OUT("camera model undistortion is %s", off_on(v));
		break;
	case EIS_RSC_PARAM_DIS_STEREO_CALIB:
		EIS_OUT("stereo calibration is %s", off_on(v));
		break;
	case EIS_RSC_PARAM_DIS_GYRO_FILTER:
		EIS_OUT("gyro filter is %s", off_on(v));
		break;
	case EIS_RSC_PARAM_DIS_SENSOR_FUSION:
		EIS_OUT("sensor fusion is %s", off_on(v));
		break;
	case EIS_RSC_PARAM_GYRO_GAIN:
		// Given in hundredths: 105 becomes 1.05. The divisor must stay a double, or the fraction
		// would be lost.
		gyro_gain = v / 100.0;
		EIS_OUT("gyro_gain %f", gyro_gain);
		break;
	case EIS_RSC_PARAM_GRAV_STATE_NOISE:
		// Given in ten-millionths, so 1000 yields the default 0.0001. The message shows six
		// decimals, so a value of 1 takes effect as 0.0000001 but prints as zero.
		grav_state_noise = v / 10000000.0;
		EIS_OUT("grav_state_noise %f", grav_state_noise);
		break;
	case EIS_RSC_PARAM_GRAV_MEAS_NOISE:
		// Given in thousandths: 1000000 yields the default 1000.0.
		grav_measurement_noise = v / 1000.0;
		EIS_OUT("grav_measurement_noise %f", grav_measurement_noise);
		break;
	case EIS_RSC_PARAM_FIX_STABLE_QUAT:
		EIS_OUT("Fix stable frame quaternion is %s", on_off(v));
		break;
	case EIS_RSC_PARAM_LOCK_LINE_QUAT:
		EIS_OUT("lock current line quat. is %s", on_off(v));
		break;
	default:
		break;
	}
	return 1;
}

int32_t eis_rsc_get(uint32_t id, void *out)
{
	if (!out) {
		EIS_ERR("eis_rsc_get parameter is a NULL pointer!");
		return 0;
	}
	switch (id) {
	// The record is both input and output: the caller writes path_id before the call, and the
	// whole record is then overwritten. A path that was never set comes back as zeros, path_id
	// included.
	case EIS_RSC_PARAM_PATH_INFO: {
		EIS_RSC_PATH_INFO *p = static_cast<EIS_RSC_PATH_INFO *>(out);
		if ((uint32_t)p->path_id >= EIS_RSC_MAX_PATH) {
			EIS_ERR("Path ID %d is over maximum value!", p->path_id);
			return 0;
		}
		*p = g.path[p->path_id];
		return 1;
	}
	case EIS_RSC_PARAM_IMU_TIMESTAMP:
		*static_cast<EIS_RSC_IMU_SAMPLE_INFO *>(out) = g.imu_info;
		return 1;
	case EIS_RSC_PARAM_FRAME_LINE_TIMESTAMP:
		*static_cast<EIS_RSC_FRAME_STAMP *>(out) = g.frame_stamp;
		return 1;
	case EIS_RSC_PARAM_SPARE:
	case EIS_RSC_PARAM_FRAME_RATE:
	case EIS_RSC_PARAM_ROTATE_TYPE:
	case EIS_RSC_PARAM_UNDISTORT_OUTPUT:
		*static_cast<int32_t *>(out) = g.param[id];
		return 1;
	case EIS_RSC_PARAM_VERSION_DATE:
		*static_cast<uint32_t *>(out) = version_date;
		return 1;
	// Many ids that eis_rsc_set accepts end up here, the gains and noise levels among them, so
	// being settable does not make a parameter readable.
	default:
		EIS_ERR("Unsupported parameter ID %u!", id);
		return 0;
	}
}

// Depends on the argument alone, not on the open engine, so it can be called before an open to
// size the buffers. Any value other than 1 counts as a single camera.
int32_t eis_rsc_get_2dlut_num(int32_t cam_mode)
{
	return cam_mode == 1 ? 3 : 1;
}

// More than a query: it also stores the count in both global point counts. Asking about another
// table type therefore changes them for the code that reads them, such as the dump.
int32_t eis_rsc_get_2dlut_size(int32_t lut_type)
{
	int32_t n = lut_points(lut_type);
	hor_query_pt_num = ver_query_pt_num = n;
	return n;
}

// The table's own bytes; clients pass this on as the table length. The
// caller's buffer holds one guard word more.
int32_t eis_rsc_get_2dlut_buffer_size(int32_t lut_type)
{
	int32_t n = lut_points(lut_type);
	// Rows are lut_pitch(n) entries apart, not n, and each entry is one 32-bit word, hence the
	// factor 4. Unlike the size query, this leaves the global point counts alone.
	return n * lut_pitch(n) * 4;
}

// Prints one section per frame over three frames in a row: armed for frame 10, it prints at 10, 11
// and 12. The comparisons are exact, so a frame without a call loses its section, and missing the
// last one leaves the dump armed.
int32_t eis_rsc_show_configuration(void)
{
	if (g.dump_frame < 0)
		return 1;
	// Made signed so that it compares cleanly with the signed dump_frame. The counter restarts at
	// 0 on open.
	const int64_t c = (int64_t)g.frame_cnt;
	if (c == g.dump_frame) {
		dump_open();
	} else if (c == g.dump_frame + 1) {
		dump_set();
	} else if (c == g.dump_frame + 2) {
		dump_internal();
		// Disarms the dump, so the next one has to be requested again.
		g.dump_frame = no_dump;
	}
	return 1;
}

// Returns a pointer to static storage that lives as long as the program, so the caller must not
// free it.
const char *isp_lib_get_eis_rsc_ver(void)
{
	return eis_rsc_ver;
}

} // extern "C"
