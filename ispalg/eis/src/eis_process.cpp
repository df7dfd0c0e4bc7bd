// The per-frame pipeline: IMU ingest and attitude, the orientation at the
// frame centre and at each table row (rolling shutter), the stable
// orientation, limiting to the captured frame, compensation rotations,
// query grid and the packed tables.
#include <math.h>
#include <string.h>

#include "eis_internal.h"

using namespace eis;

extern "C" {
uint32_t gyro_timestamp_buffer[EIS_IMU];
double gyro_time_step_buffer[EIS_IMU];
double gyro_buffer[EIS_IMU][3];
double accel_buffer[EIS_IMU][3];
double gravity_buffer[EIS_IMU][3];
double gyro_quaternion_buffer[EIS_IMU][4];
double quat_kf_P_matrix_buffer[EIS_IMU][16];
double grav_kf_P_matrix_buffer[EIS_IMU][9];
int32_t last_free_gyro_buff_idx;
int32_t last_imu_num_per_frm;
int32_t curr_imu_num_per_frm;
uint32_t frame_timestamp_buffer[EIS_FRM][2];
int32_t imu_num_per_frm_buffer[EIS_FRM];
double actual_center_quat_buffer[EIS_FRM][4];
double stable_quaternion_buffer[EIS_FRM][4];
double depth_stable_quaternion_buffer[EIS_FRM][4];
double horizon_corrected_actual_center_quat_buffer[EIS_FRM][4];
double horizon_corrected_stable_quat_buffer[EIS_FRM][4];
double actual_center_quat_by_func_buffer[EIS_FRM][4];
double body_frame_image_gravity_buffer[EIS_FRM][3];
int32_t out_of_bounds_flag[EIS_FRM];
int32_t frm_buf_idx[EIS_FRM];
double temp_stable_center_quat_buffer[4] = {1, 0, 0, 0};
double curr_line_quat[EIS_ROWS][4];
double stable_query_line_quat[EIS_ROWS][4];
double depth_stable_line_quat_buffer[EIS_ROWS][4];
double horizon_corrected_stable_query_line_quat[EIS_ROWS][4];
double line_compen_quaternions[EIS_ROWS][4];
double depth_line_compen_quaternions[EIS_ROWS][4];
double gyro_sample_time_step;
double gyro_sample_time_step_timestamp_unit;
int32_t adjusted_sie_crop_end_to_vd_time;
int32_t adjust_sie_crop_end_to_vd_time_backup;
int32_t adjust_roll_shut_time_backup;
}

namespace {

constexpr int64_t wrap32 = 1LL << 32;

// Adjustments accumulate caller values; they wrap rather than overflow.
inline int32_t wrap_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }

inline int ring(int64_t i) { return (int)(((i % imu_len) + imu_len) % imu_len); }
inline int slot(int64_t i) { return (int)(((i % frm_len) + frm_len) % frm_len); }

// Everything the line-time search needs about the frame being stabilised.
struct frame_ctx {
	int mode;              // timestamp mode
	int n;                 // samples of this batch
	int w;                 // ring position of this batch's first sample
	int latent_newest;     // mode 0: newest sample of the latent frame's batch
	int64_t first, last;   // latent frame's line stamps (last unwrapped)
	int rs;                // rolling-shutter time, us
	int exposure;
	double v;              // vertical crop ratio
	int lut_size;
	bool whole_ring;       // mode 1: the ring holds enough history to search all of it
};

struct pair {
	int a, b;
	double f; // fraction from a toward b
};

// Mode 0: count back in samples from the newest sample of the latent batch.
pair count_back(const frame_ctx &x, double rs_part)
{
	const double ts = gyro_sample_time_step;
	double d = (rs_part + adjusted_sie_crop_end_to_vd_time - ts * 1e6 + x.exposure * 0.5) / 1e6 / ts;
	// A line later than the newest sample would read samples not yet
	// written; one older than the ring would read another pass's samples.
	if (!(d >= 0))
		d = 0;
	if (d > imu_len - 2)
		d = imu_len - 2;
	pair p;
	p.a = ring(x.latent_newest - (int64_t)ceil(d));
	p.b = ring(x.latent_newest - (int64_t)floor(d));
	p.f = 1 - (d - floor(d));
	return p;
}

// A fraction from a stored time step: repeated stamps make that step 0 and
// the quotient 0/0 or infinite, which would turn the slerp and, through the
// smoothing, every later stable orientation into NaN.
inline double unit_fraction(double f) { return f > 0 ? (f < 1 ? f : 1) : 0; }

// Mode 1: the bracketing pair of an absolute stamp, modulo the 32-bit clock.
bool search_pair(const frame_ctx &x, int64_t t, pair *out)
{
	const uint32_t target = (uint32_t)(((t % wrap32) + wrap32) % wrap32);
	const double big = 10 * gyro_sample_time_step_timestamp_unit;
	int b = ring(x.w + x.n - 1), a = ring(b - 1);
	for (int step = 0; step < imu_len - 1; step++) {
		uint32_t delta = gyro_timestamp_buffer[b] - gyro_timestamp_buffer[a];
		uint32_t off = target - gyro_timestamp_buffer[a];
		if (delta < big && off < delta) {
			out->a = a;
			out->b = b;
			out->f = unit_fraction(off / (double)g.imu_info.ticks_per_second / gyro_time_step_buffer[b]);
			return true;
		}
		if (delta >= big && !x.whole_ring) {
			out->a = ring(x.w + 1);
			out->b = ring(x.w + 2);
			double off2 = (double)(int64_t)(target - (int64_t)gyro_timestamp_buffer[out->a]);
			out->f = unit_fraction(off2 / g.imu_info.ticks_per_second / gyro_time_step_buffer[out->b]);
			return true;
		}
		b = a;
		a = ring(a - 1);
	}
	return false;
}

// Mode 1 also gives the line's stamp, which a failed search reports.
bool centre_pair(const frame_ctx &x, pair *p, int64_t *t)
{
	if (x.mode == 0) {
		*p = count_back(x, x.rs / 2);
		return true;
	}
	*t = (x.last + x.first) / 2 - adjusted_sie_crop_end_to_vd_time - x.exposure / 2;
	return search_pair(x, *t, p);
}

bool row_pair(const frame_ctx &x, int j, pair *p, int64_t *t)
{
	const int n1 = x.lut_size - 1;
	if (g.param[EIS_RSC_PARAM_DIS_RSC])
		j = query_center_idx;
	if (x.mode == 0) {
		double phi = (double)(n1 - j) / n1;
		*p = count_back(x, x.rs * (x.v * 0.5 + phi * (1 - x.v)));
		return true;
	}
	*t = x.first + (int64_t)trunc(x.rs * x.v * 0.5) +
	     (int64_t)trunc((double)j / n1 * trunc((1 - x.v) * x.rs) - adjusted_sie_crop_end_to_vd_time -
			    x.exposure / 2.0);
	return search_pair(x, *t, p);
}

bool abnormal(const double q[4])
{
	return isnan(q[0]) || isnan(q[1]) || isnan(q[2]) || isnan(q[3]) ||
	       (q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] == 0);
}

bool finite3(const double v[3]) { return isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]); }

// A rejected orientation must not seed the next frame's integration: the
// rest of the batch restarts from the last good entry.
void restore_batch(const frame_ctx &x, int from)
{
	const int good = ring(x.w + from - 1);
	for (int i = from; i < x.n; i++) {
		int k = ring(x.w + i);
		copy4(gyro_quaternion_buffer[k], gyro_quaternion_buffer[good]);
		if (abnormal(gyro_quaternion_buffer[k]))
			set_identity(gyro_quaternion_buffer[k]);
		memcpy(quat_kf_P_matrix_buffer[k], eye_4, sizeof(eye_4));
		memcpy(grav_kf_P_matrix_buffer[k], eye_3, sizeof(eye_3));
		if (finite3(gravity_buffer[good]))
			copy3(gravity_buffer[k], gravity_buffer[good]);
		else
			copy3(gravity_buffer[k], world_frame_ideal_gravity_vector);
	}
}

void apply_one_shots()
{
	int32_t *p = g.param;
	if (p[EIS_RSC_PARAM_ADJ_CROP_END_TO_VD]) {
		adjust_sie_crop_end_to_vd_time_backup = wrap_add(adjust_sie_crop_end_to_vd_time_backup, p[EIS_RSC_PARAM_ADJ_CROP_END_TO_VD]);
		p[EIS_RSC_PARAM_ADJ_CROP_END_TO_VD] = 0;
		EIS_OUT("IMU timing shift %d", g.open.imu_cfg.imu_timing_shift);
		EIS_OUT("adjust_sie_crop_end_to_vd_time_backup %d", adjust_sie_crop_end_to_vd_time_backup);
		EIS_OUT("adjusted sie_crop_end_to_vd_time %d",
			wrap_add(g.open.imu_cfg.imu_timing_shift, adjust_sie_crop_end_to_vd_time_backup));
	}
	adjusted_sie_crop_end_to_vd_time = wrap_add(g.open.imu_cfg.imu_timing_shift, adjust_sie_crop_end_to_vd_time_backup);
	if (p[EIS_RSC_PARAM_ADJ_RS_TIME]) {
		adjust_roll_shut_time_backup = wrap_add(adjust_roll_shut_time_backup, p[EIS_RSC_PARAM_ADJ_RS_TIME]);
		p[EIS_RSC_PARAM_ADJ_RS_TIME] = 0;
		g.latent_last_stamp += adjust_roll_shut_time_backup;
		EIS_OUT("sie_crop_start_to_end_time %d", wrap_add(g.roll_shut_time, adjust_roll_shut_time_backup));
	}
	g.roll_shut_time = wrap_add(g.roll_shut_time, adjust_roll_shut_time_backup);
	if (p[EIS_RSC_PARAM_ADJ_FOCAL_LENGTH]) {
		frame_focal_length[0] += p[EIS_RSC_PARAM_ADJ_FOCAL_LENGTH];
		EIS_OUT("focal_length %f", frame_focal_length[0]);
	}
	if (p[EIS_RSC_PARAM_ADJ_MAX_RADIUS]) {
		frame_max_radius[0] += p[EIS_RSC_PARAM_ADJ_MAX_RADIUS];
		EIS_OUT("max_out_radius %f", frame_max_radius[0]);
	}
	if (p[EIS_RSC_PARAM_ADJ_CENTER_X]) {
		frame_lens_center[0][0] += p[EIS_RSC_PARAM_ADJ_CENTER_X];
		EIS_OUT("distor center x %f", frame_lens_center[0][0]);
	}
	if (p[EIS_RSC_PARAM_ADJ_CENTER_Y]) {
		frame_lens_center[0][1] += p[EIS_RSC_PARAM_ADJ_CENTER_Y];
		EIS_OUT("distor center y %f", frame_lens_center[0][1]);
	}
	EIS_RSC_IMU_CFG &c = g.open.imu_cfg;
	if (p[EIS_RSC_PARAM_ADJ_SYNC_THRESHOLD]) {
		c.imu_sync_shift_exposure_time_threshold = wrap_add(c.imu_sync_shift_exposure_time_threshold, p[EIS_RSC_PARAM_ADJ_SYNC_THRESHOLD]);
		EIS_OUT("imu_sync_shift_exposure_time_threshold %d", c.imu_sync_shift_exposure_time_threshold);
	}
	if (p[EIS_RSC_PARAM_ADJ_SYNC_PERCENT]) {
		c.imu_sync_shift_exposure_time_precent = wrap_add(c.imu_sync_shift_exposure_time_precent, p[EIS_RSC_PARAM_ADJ_SYNC_PERCENT]);
		EIS_OUT("imu_sync_shift_exposure_time_precent %d", c.imu_sync_shift_exposure_time_precent);
	}
	if (p[EIS_RSC_PARAM_ADJ_ACCEL_GAIN]) {
		c.accel_gain += p[EIS_RSC_PARAM_ADJ_ACCEL_GAIN] / 10000.0;
		EIS_OUT("accelerometer gain %f", c.accel_gain);
	}
	for (int id = EIS_RSC_PARAM_ADJ_FOCAL_LENGTH; id <= EIS_RSC_PARAM_ADJ_ACCEL_GAIN; id++)
		p[id] = 0;
}

bool parameters_valid()
{
	static const char *const msg[F_COUNT] = {
		"Open param is invalid!",           "Path info is invalid!",
		"Frame rate is invalid!",           "Frame sample number is invalid!",
		"IMU sample timestamp is invalid!", "Frame line timestamp is invalid!",
		"Rotate type is invalid!"};
	bool ok = true;
	for (int i = 0; i < F_COUNT; i++)
		if (!g.valid[i]) {
			EIS_ERR("%s", msg[i]);
			ok = false;
		}
	return ok;
}

void print_samples(const EIS_RSC_PROC_PARAM *pp, const frame_ctx &x, int m, bool mapped)
{
	if (m <= 0)
		return;
	int count = m < x.n ? m : x.n;
	int t = m > 1 ? x.n / (m - 1) : 0;
	for (int s = 0; s < count; s++) {
		int i = s * t;
		if (i >= x.n)
			i = x.n - 1;
		int k = ring(x.w + i);
		if (x.mode == 1 && g.imu_info.timestamps)
			printf("timestamp %u ", gyro_timestamp_buffer[k]);
		if (!mapped) {
			if (g.accel_available)
				EIS_OUT("[%2d] gyro %6d %6d %6d accel %6d %6d %6d", i, pp->gyro_x[i], pp->gyro_y[i],
					pp->gyro_z[i], pp->accel_x[i], pp->accel_y[i], pp->accel_z[i]);
			else
				EIS_OUT("[%2d] gyro %6d %6d %6d", i, pp->gyro_x[i], pp->gyro_y[i], pp->gyro_z[i]);
		} else if (g.accel_available) {
			EIS_OUT("[%2d] cam axis: buf idx %3d gyro %f %f %f accel %f %f %f", i, k, gyro_buffer[k][0],
				gyro_buffer[k][1], gyro_buffer[k][2], accel_buffer[k][0], accel_buffer[k][1],
				accel_buffer[k][2]);
		} else {
			EIS_OUT("[%2d] cam axis: buf idx %3d gyro %f %f %f", i, k, gyro_buffer[k][0],
				gyro_buffer[k][1], gyro_buffer[k][2]);
		}
	}
}

void ingest(const EIS_RSC_PROC_PARAM *pp, const frame_ctx &x)
{
	const EIS_RSC_IMU_CFG &c = g.open.imu_cfg;
	const int32_t *gy[3] = {pp->gyro_x, pp->gyro_y, pp->gyro_z};
	const int32_t *ac[3] = {pp->accel_x, pp->accel_y, pp->accel_z};
	for (int i = 0; i < x.n; i++) {
		int k = ring(x.w + i);
		if (x.mode == 1)
			gyro_timestamp_buffer[k] = g.imu_info.timestamps[i];
		for (int a = 0; a < 3; a++)
			gyro_buffer[k][c.gyro_map[a].axis] =
				gy[a][i] * (double)c.gyro_map[a].sign * c.gyro_unit * gyro_gain;
		if (g.accel_available)
			for (int a = 0; a < 3; a++)
				accel_buffer[k][c.accel_map[a].axis] =
					ac[a][i] * (double)c.accel_map[a].sign * c.accel_unit;
	}
	last_free_gyro_buff_idx = x.w;
	last_imu_num_per_frm = curr_imu_num_per_frm = x.n;
	if (c.imu_type == GYROSCOPE_ACCELEROMETER)
		for (int i = 0; i < x.n; i++) {
			int k = ring(x.w + i);
			for (int a = 0; a < 3; a++)
				gravity_buffer[k][a] = -accel_buffer[k][a];
		}
}

bool attitude(const frame_ctx &x)
{
	const bool fusion = g.open.imu_cfg.imu_type == GYROSCOPE_ACCELEROMETER &&
			    !g.param[EIS_RSC_PARAM_DIS_SENSOR_FUSION];
	const double ts = gyro_sample_time_step;
	for (int i = 0; i < x.n; i++) {
		const int k = ring(x.w + i), p = ring(k - 1);
		double *q = gyro_quaternion_buffer[k];
		if (g.attitude_pending && i == 0) {
			g.attitude_pending = 0;
			if (fusion) {
				copy3(gravity_buffer[p], gravity_buffer[k]);
				gyro_time_step_buffer[k] = ts;
				gravity_estimation(ts, grav_state_noise, grav_measurement_noise, q,
						   gyro_quaternion_buffer[p], gravity_buffer[k], gravity_buffer[p],
						   grav_kf_P_matrix_buffer[k], grav_kf_P_matrix_buffer[p],
						   gyro_buffer[k], accel_buffer[k]);
				imu_attitude_estimation(ts, quat_state_noise, quat_measurement_noise, q,
							gyro_quaternion_buffer[p], quat_kf_P_matrix_buffer[k],
							quat_kf_P_matrix_buffer[p], gyro_buffer[k], gravity_buffer[k]);
				copy3(world_frame_gravity_vector, gravity_buffer[k]);
				if (world_frame_gravity_vector[1] < 0) {
					static const double flipped[4] = {0, 0, 0, 1};
					copy4(gyro_quaternion_buffer[p], flipped);
					for (int s = 0; s < frm_len; s++)
						copy4(stable_quaternion_buffer[s], flipped);
				}
			} else {
				gyro_attitude_propagate(q, quaternion_identity, gyro_buffer[k],
							gyro_time_step_buffer[k]);
				quaternion_normalize(q);
			}
		} else {
			double dt = ts;
			if (x.mode == 1) // unsigned difference: one wrap of the 32-bit clock
				dt = (uint32_t)(gyro_timestamp_buffer[k] - gyro_timestamp_buffer[p]) /
				     (double)g.imu_info.ticks_per_second;
			gyro_time_step_buffer[k] = dt;
			if (fusion) {
				gravity_estimation(dt, grav_state_noise, grav_measurement_noise, q,
						   gyro_quaternion_buffer[p], gravity_buffer[k], gravity_buffer[p],
						   grav_kf_P_matrix_buffer[k], grav_kf_P_matrix_buffer[p],
						   gyro_buffer[k], accel_buffer[k]);
				imu_attitude_estimation(dt, quat_state_noise, quat_measurement_noise, q,
							gyro_quaternion_buffer[p], quat_kf_P_matrix_buffer[k],
							quat_kf_P_matrix_buffer[p], gyro_buffer[k], gravity_buffer[k]);
			} else {
				// kept unit length: the bare first-order step grows the norm
				// every sample until it overflows
				gyro_attitude_propagate(q, gyro_quaternion_buffer[p], gyro_buffer[k], dt);
				quaternion_normalize(q);
			}
		}
		if (abnormal(q)) {
			EIS_ERR("Quaternion abnormal! %f %f %f %f", q[0], q[1], q[2], q[3]);
			restore_batch(x, i);
			return false;
		}
	}
	return true;
}

void row_fill(double rows[][4], const double q[4], int n)
{
	for (int j = 0; j < n; j++)
		copy4(rows[j], q);
}

// The engine counter stays bounded: past this it folds back to its slot
// plus one ring length, keeping its residue modulo 8.
constexpr uint64_t counter_fold = 150;
// A run of zero-checksum frames is reported on its first frame and then
// every this many.
constexpr uint32_t checksum_report_every = 30;

// The stages below print as the call they make up.
constexpr const char *process_name = "eis_rsc_process";
#define PROCESS_ERR(fmt, ...) EIS_ERR_IN(process_name, fmt, ##__VA_ARGS__)
#define PROCESS_WRN(fmt, ...) EIS_WRN_IN(process_name, fmt, ##__VA_ARGS__)

// One frame on its way through the stages.
struct frame_run {
	EIS_RSC_PROC_PARAM *pp;
	const EIS_RSC_IMU_CFG &cfg;
	const EIS_RSC_PATH_INFO &path;
	frame_ctx x;
	uint64_t c;     // engine frame counter
	int s;          // the frame's slot
	int L;          // frame and IMU latency together
	int latent;     // slot of the frame being stabilised
	int n_lut, pitch, ci;
	int i0, i1, i2; // the latent slot and the two before it
};

// Frame start: sample count, counter and slot, the latent frame's stamps,
// the one-shot adjustments, the parameter checks, the counter fold and the
// timing of the frame. False ends the frame without tables.
bool frame_start(frame_run &f)
{
	EIS_RSC_PROC_PARAM *pp = f.pp;
	frame_ctx &x = f.x;
	x.mode = f.cfg.timestamp_mode;
	x.exposure = pp->exposure_us;
	x.n = x.mode == 0 ? g.param[EIS_RSC_PARAM_IMU_NUM_PER_FRM] : g.imu_info.sample_count;
	if (x.mode == 0)
		g.imu_info.sample_count = x.n;
	adjusted_sie_crop_end_to_vd_time = f.cfg.imu_timing_shift;
	if (x.n <= 0) {
		PROCESS_WRN("imu_num_per_frm = 0");
		return false;
	}
	f.c = ++g.frame_cnt;
	f.s = slot((int64_t)(f.c % frm_len));
	frame_timestamp_buffer[f.s][0] = g.frame_stamp.first_line_stamp;
	frame_timestamp_buffer[f.s][1] = g.frame_stamp.last_line_stamp;
	imu_num_per_frm_buffer[f.s] = x.n;
	f.n_lut = eis_rsc_get_2dlut_size(f.path.lut_type);
	lut2d_size = f.n_lut;
	x.lut_size = f.n_lut;
	// one continuous write position in both modes, so the ring stays
	// consistent whatever the counter does
	x.w = ring(last_free_gyro_buff_idx + last_imu_num_per_frm);

	f.L = f.path.frame_latency + g.imu_info.imu_latency;
	f.latent = slot(f.s - f.L);
	const uint32_t *st = (uint64_t)f.L < f.c ? frame_timestamp_buffer[f.latent] : frame_timestamp_buffer[f.s];
	x.first = st[0];
	g.latent_last_stamp = st[1];
	if (st[1] < st[0]) {
		g.latent_last_stamp += wrap32;
		printf("frm %llu: Latent current frame timestamp set overflow %u %u, do handling.\r\n",
		       (unsigned long long)pp->frame_count, st[0], st[1]);
	}
	g.roll_shut_time = (int)(g.latent_last_stamp - x.first);
	apply_one_shots();
	x.last = (int64_t)g.latent_last_stamp;
	x.rs = g.roll_shut_time;

	if (!parameters_valid())
		return false;
	// one flag covers both paths: a frame of a path never described is refused
	if (!g.path_set[pp->path_id]) {
		PROCESS_ERR("Path info is invalid!");
		return false;
	}
	if (f.L >= frm_len) {
		PROCESS_ERR("frame latency %d is over frame buffer number!", f.L);
		return false;
	}
	if (!pp->gyro_x || !pp->gyro_y || !pp->gyro_z ||
	    (g.accel_available && (!pp->accel_x || !pp->accel_y || !pp->accel_z)) ||
	    (x.mode == 1 && !g.imu_info.timestamps)) {
		PROCESS_ERR("IMU sample array is a NULL pointer!");
		return false;
	}
	if (x.mode == 1 && g.imu_info.ticks_per_second == 0) {
		PROCESS_ERR("IMU timestamp ticks per second is 0!");
		return false;
	}
	// The counter stays bounded and keeps its residue modulo 8; it never
	// falls back to a value the latency could reach.
	if (f.c > counter_fold) {
		const uint64_t folded = (uint64_t)f.s + frm_len;
		// an armed dump counts its frames on the folded counter too
		if (g.dump_frame >= 0)
			g.dump_frame -= (int64_t)(f.c - folded);
		f.c = folded;
		g.frame_cnt = f.c;
	}

	gyro_sample_time_step = 1.0 / f.cfg.gyro_rate;
	gyro_sample_time_step_timestamp_unit = round(g.imu_info.ticks_per_second * gyro_sample_time_step);
	f.pitch = lut_pitch(f.n_lut);
	query_center_idx = (f.n_lut - 1) / 2;
	f.ci = query_center_idx;
	if (g.param[EIS_RSC_PARAM_SHOW_CONFIG]) {
		g.param[EIS_RSC_PARAM_SHOW_CONFIG] = 0;
		g.dump_frame = (int64_t)f.c;
	}
	EIS_TRACE("%s() path_id %d", process_name, pp->path_id);
	EIS_TRACE("%s() lut2d_size %d", process_name, f.n_lut);
	EIS_TRACE("%s() frm_cnt %lld, curr_free_gyro_buff_idx %d", process_name, (long long)f.c, x.w);
	EIS_TRACE("%s() vpe_hor_align %d", process_name, f.pitch);
	return true;
}

// IMU ingest and attitude, then the debug prints of the batch.
bool ingest_and_attitude(frame_run &f)
{
	EIS_RSC_PROC_PARAM *pp = f.pp;
	ingest(pp, f.x);
	if (!attitude(f.x))
		return false;
	if (g.param[EIS_RSC_PARAM_DBG_FRAME_TIMESTAMP])
		EIS_OUT("frame first stamp %u, last stamp %u, crop start to end %u", g.frame_stamp.first_line_stamp,
			g.frame_stamp.last_line_stamp, (uint32_t)f.x.rs);
	print_samples(pp, f.x, g.param[EIS_RSC_PARAM_DBG_RAW_IMU], false);
	print_samples(pp, f.x, g.param[EIS_RSC_PARAM_DBG_CAM_AXIS_IMU], true);
	if (g.param[EIS_RSC_PARAM_DBG_EXPOSURE]) {
		EIS_OUT("expo time %d us", pp->exposure_us);
		g.param[EIS_RSC_PARAM_DBG_EXPOSURE] = 0;
	}
	return true;
}

// Crop geometry of the path, and the slots of the latent frame and the
// frames before it.
void frame_geometry(frame_run &f)
{
	frame_ctx &x = f.x;
	crop_geometry(&f.path);
	x.v = eis_crop_ratio[1];
	x.latent_newest = ring(x.w + x.n - 1 - (int64_t)f.L * x.n);
	x.whole_ring = f.c > (uint64_t)f.L + 1;
	for (int k = 0; k < frm_len; k++)
		frm_buf_idx[k] = slot(f.latent - k);
	f.i0 = frm_buf_idx[0];
	f.i1 = frm_buf_idx[1];
	f.i2 = frm_buf_idx[2];
}

// Stage 0: the orientation at the frame centre (levelled with id 9).
bool centre_orientation(frame_run &f)
{
	vos_perf_mark(&eis_tstart[0]);
	pair cp;
	int64_t line_t = 0;
	if (!centre_pair(f.x, &cp, &line_t)) {
		PROCESS_WRN("frm %llu: center_line_timestamp %lld can't find valid gyro_buffer_idx!",
			(unsigned long long)f.pp->frame_count, (long long)line_t);
		return false;
	}
	if (!quaternion_slerp(actual_center_quat_buffer[f.i0], gyro_quaternion_buffer[cp.a],
			      gyro_quaternion_buffer[cp.b], cp.f))
		PROCESS_ERR("center actual quat slerp fail!");
	if (g.param[EIS_RSC_PARAM_HORIZON_CORRECTION]) {
		if (f.cfg.imu_type == GYROSCOPE_ACCELEROMETER) {
			level_actual(f.i0, cp.a, cp.b, cp.f);
		} else {
			PROCESS_WRN("imu_type must be GYROSCOPE_ACCELEROMETER to support horizon correction!");
			PROCESS_WRN("Turn off horizon correction.");
			g.param[EIS_RSC_PARAM_HORIZON_CORRECTION] = 0;
		}
	}
	if (g.param[EIS_RSC_PARAM_DBG_CENTER_QUAT]) {
		const double *q = actual_center_quat_buffer[f.i0];
		EIS_OUT("center quat. %f, %f, %f, %f", q[0], q[1], q[2], q[3]);
	}
	vos_perf_mark(&eis_tend[0]);
	return true;
}

// The first frame after open: bounds, tuning and horizon state.
void first_frame(frame_run &f)
{
	if (!g.first_frame_pending)
		return;
	g.first_frame_pending = 0;
	bounds_check_size[0] = frame_size[0];
	bounds_check_size[1] = frame_size[1];
	first_frame_setup(f.cfg.tuning_mode, f.x.v * 100);
}

// Stage 1: the stable orientation of the latent slot.
void stable_orientation(frame_run &f)
{
	vos_perf_mark(&eis_tstart[1]);
	if (g.param[EIS_RSC_PARAM_DIS_STABILIZATION]) {
		copy4(stable_quaternion_buffer[f.i0], actual_center_quat_buffer[f.i0]);
	} else if (g.param[EIS_RSC_PARAM_FIX_STABLE_QUAT]) {
		copy4(stable_quaternion_buffer[f.i0], stable_quaternion_buffer[f.i1]);
	} else {
		calculate_stable_quaternion(&stable_quaternion_buffer[0][0], &actual_center_quat_buffer[0][0],
					    iir_coeff, f.i0, f.i1, f.i2, f.x.v * 100, f.L, 0, 0, 0,
					    out_of_bounds_flag[f.i1]);
		if (g.open.cam_mode == 1)
			copy4(depth_stable_quaternion_buffer[f.i0], stable_quaternion_buffer[f.i0]);
	}
	vos_perf_mark(&eis_tend[1]);
}

// Stage 2: the actual orientation of every table row (rolling shutter).
bool row_orientations(frame_run &f)
{
	vos_perf_mark(&eis_tstart[2]);
	int64_t line_t = 0;
	for (int j = 0; j < f.n_lut; j++) {
		pair rp;
		if (!row_pair(f.x, j, &rp, &line_t)) {
			PROCESS_WRN("frm %llu: curr_line_timestamp %lld can't find valid gyro_buffer_idx!",
				(unsigned long long)f.pp->frame_count, (long long)line_t);
			return false;
		}
		if (!quaternion_slerp(curr_line_quat[j], gyro_quaternion_buffer[rp.a],
				      gyro_quaternion_buffer[rp.b], rp.f))
			PROCESS_ERR("Line %d actual quat slerp fail!", j);
	}
	for (int j = 0; j < f.n_lut && j < g.param[EIS_RSC_PARAM_DBG_LINE_QUAT]; j++)
		EIS_OUT("current line quat. %f, %f, %f, %f", curr_line_quat[j][0], curr_line_quat[j][1],
			curr_line_quat[j][2], curr_line_quat[j][3]);
	vos_perf_mark(&eis_tend[2]);
	return true;
}

// Stage 3: the horizon-levelled stable orientation. Its rows are used only
// with levelling on, and with it off its stale horizon state would
// overwrite the smoothing state of stage 1.
void horizon_levelling(frame_run &f)
{
	vos_perf_mark(&eis_tstart[3]);
	if (f.cfg.imu_type == GYROSCOPE_ACCELEROMETER && g.param[EIS_RSC_PARAM_HORIZON_CORRECTION])
		level_stable(f.i0, f.i1, f.i2, f.n_lut);
	vos_perf_mark(&eis_tend[3]);
}

// Stage 4: the plain stable orientation limited to the captured frame (and
// the depth rows in two-camera mode).
void limit_to_frame(frame_run &f)
{
	vos_perf_mark(&eis_tstart[4]);
	const int i0 = f.i0, n_lut = f.n_lut;
	row_fill(stable_query_line_quat, stable_quaternion_buffer[i0], n_lut);
	row_fill(depth_stable_line_quat_buffer, depth_stable_quaternion_buffer[i0], n_lut);
	out_of_bounds_flag[i0] = limit_rows(stable_query_line_quat, g.open.cam_mode,
					    g.param[EIS_RSC_PARAM_DIS_UNDISTORTION],
					    g.param[EIS_RSC_PARAM_DIS_STEREO_CALIB], n_lut, i0);
	// the depth view: camera 0 without undistortion and rectification
	if (g.open.cam_mode == 1)
		limit_rows(depth_stable_line_quat_buffer, 0, 1, 1, n_lut, i0);
	copy4(stable_quaternion_buffer[i0], stable_query_line_quat[f.ci]);
	copy4(depth_stable_quaternion_buffer[i0], depth_stable_line_quat_buffer[f.ci]);
	if (g.param[EIS_RSC_PARAM_DBG_IIR_COEFF]) {
		const double *q = stable_query_line_quat[f.ci];
		EIS_OUT("After limit: iir_coeff %f, angle_diff %f, abs(filtered_diff) %f, stable quat. %f, %f, %f, %f",
			iir_coeff[i0], stable_actual_angle_diff[i0], fabs(filtered_angle_diff[i0]), q[0], q[1],
			q[2], q[3]);
	}
	vos_perf_mark(&eis_tend[4]);
}

// A grid turned by 180 degrees: each row's points reversed, then the rows.
void turn_grid(double (*gp)[EIS_ROWS][3], int n_lut)
{
	for (int j = 0; j < n_lut; j++)
		for (int i = 0, e = n_lut - 1; i < e; i++, e--)
			for (int a = 0; a < 3; a++) {
				double t = gp[j][i][a];
				gp[j][i][a] = gp[j][e][a];
				gp[j][e][a] = t;
			}
	for (int j = 0, e = n_lut - 1; j < e; j++, e--)
		for (int i = 0; i < n_lut; i++)
			for (int a = 0; a < 3; a++) {
				double t = gp[j][i][a];
				gp[j][i][a] = gp[e][i][a];
				gp[e][i][a] = t;
			}
}

// Stage 5: the compensation rotation of every row and the query points.
void compensation(frame_run &f)
{
	vos_perf_mark(&eis_tstart[5]);
	const int n_lut = f.n_lut;
	const int undist_out = g.param[EIS_RSC_PARAM_UNDISTORT_OUTPUT];
	const int no_undist = g.param[EIS_RSC_PARAM_DIS_UNDISTORTION];
	const int no_warp = g.param[EIS_RSC_PARAM_DIS_WARP_TABLE];
	const int no_rect = g.param[EIS_RSC_PARAM_DIS_STEREO_CALIB];
	const bool horizon = g.param[EIS_RSC_PARAM_HORIZON_CORRECTION] != 0;
	for (int j = 0; j < n_lut; j++) {
		if (g.param[EIS_RSC_PARAM_COMPEN_VERIFY])
			copy4(stable_query_line_quat[j], temp_stable_center_quat_buffer);
		double inv[4];
		quaternion_conjugate(inv, curr_line_quat[j]);
		quaternion_multiply(line_compen_quaternions[j], inv,
				    horizon ? horizon_corrected_stable_query_line_quat[j] : stable_query_line_quat[j]);
		if (g.open.cam_mode == 1)
			quaternion_multiply(depth_line_compen_quaternions[j], inv, depth_stable_line_quat_buffer[j]);
	}
	// each grid point is cal_eis_query_pt's; the depth grid is camera 0
	// without undistortion and rectification
	if (g.open.cam_mode == 1)
		query_grid(0, 0, &depth_comp_cam_query_pt[0][0][0], &depth_cam_model_query_pt[0][0][0],
			   depth_line_compen_quaternions, n_lut, undist_out, 1, no_warp, 1);
	for (int k = 0; k <= (g.open.cam_mode == 1 ? 1 : 0); k++)
		query_grid(1 + k, k, &comp_cam_query_pt[0][0][0][0], &cam_model_query_pt[0][0][0][0],
			   line_compen_quaternions, n_lut, undist_out, no_undist, no_warp, no_rect);
	if (g.param[EIS_RSC_PARAM_ROTATE_TYPE] == 2 && g.open.cam_mode == 0)
		turn_grid(comp_cam_query_pt[0], n_lut);
	for (int j = 0; j < n_lut && j < g.param[EIS_RSC_PARAM_DBG_COMPEN_QUAT]; j++)
		EIS_OUT("line %d compen quat %f %f %f %f", j, line_compen_quaternions[j][0],
			line_compen_quaternions[j][1], line_compen_quaternions[j][2], line_compen_quaternions[j][3]);
	vos_perf_mark(&eis_tend[5]);
}

// Stage 6: the packed tables, their checksums and the guard word, once the
// latent frame exists. False when a table buffer is missing.
bool tables(frame_run &f)
{
	vos_perf_mark(&eis_tstart[6]);
	EIS_RSC_PROC_PARAM *pp = f.pp;
	const int n_lut = f.n_lut, pitch = f.pitch, ci = f.ci;
	if (f.c > (uint64_t)f.L) {
		const int ntables = g.open.cam_mode == 1 ? 3 : 1;
		for (int t = 0; t < ntables; t++)
			if (!pp->lut[t].lut_buffer) {
				PROCESS_ERR("2DLUT buffer %d is a NULL pointer!", t);
				return false;
			}
		uint32_t *lut0 = pp->lut[0].lut_buffer;
		const uint32_t guard = lut0[n_lut * pitch];
		uint64_t sum[3] = {0, 0, 0};
		double coord = 0;
		bool finite = true;
		static const double w[2] = {0, 1};
		for (int j = 0; j < n_lut; j++)
			for (int i = 0; i < n_lut; i++) {
				if (ntables == 1) {
					finite &= interp_query_pt_and_pack_2dlut(lut0, &sum[0], &coord,
										 &comp_cam_query_pt[0][0][0][0], i, j,
										 i, i, j, j, w, w, pitch, "SINGLE") != 0;
				} else {
					finite &= interp_query_pt_and_pack_2dlut(lut0, &sum[0], &coord,
										 &depth_comp_cam_query_pt[0][0][0],
										 i, j, i, i, j, j, w, w, pitch, "DEPTH") != 0;
					finite &= interp_query_pt_and_pack_2dlut(pp->lut[1].lut_buffer, &sum[1], &coord,
										 &comp_cam_query_pt[0][0][0][0], i, j,
										 i, i, j, j, w, w, pitch, "LEFT") != 0;
					finite &= interp_query_pt_and_pack_2dlut(pp->lut[2].lut_buffer, &sum[2], &coord,
										 &comp_cam_query_pt[1][0][0][0], i, j,
										 i, i, j, j, w, w, pitch, "RIGHT") != 0;
				}
			}
		pp->lut[0].apply_timestamp = (uint32_t)f.x.first;
		if (lut0[n_lut * pitch] != guard)
			PROCESS_ERR("four cc check fail! 0x%08x", lut0[n_lut * pitch]);
		if (g.param[EIS_RSC_PARAM_DBG_CHECKSUM])
			EIS_OUT("lib 2dlut checksum %llu, coordinate checksum %f, frame timestamp to apply %u",
				(unsigned long long)sum[0], coord, pp->lut[0].apply_timestamp);
		bool ok = sum[0] != 0 && (ntables == 1 || (sum[1] != 0 && sum[2] != 0));
		if (!finite)
			PROCESS_ERR("lib 2dlut holds points that are not finite!");
		if (ok && finite) {
			pp->lut_valid = 1;
		} else {
			pp->lut_valid = 0;
			chk_sum_error_cnt++;
			if (chk_sum_error_cnt % checksum_report_every == 1) {
				if (!ok)
					PROCESS_ERR("lib 2dlut checksum = 0!");
				chk_sum_error_cnt = 1;
			}
		}
		if (g.param[EIS_RSC_PARAM_DBG_WARP_CENTER]) {
			printf("\r\nwarping table:\r\n");
			EIS_OUT("%f, %f", comp_cam_query_pt[0][ci][ci][0], comp_cam_query_pt[0][ci][ci][1]);
		}
	}
	vos_perf_mark(&eis_tend[6]);
	return true;
}

} // namespace

extern "C" int32_t eis_rsc_process(EIS_RSC_PROC_PARAM *pp)
{
	if (!pp) {
		EIS_ERR("eis_rsc_process parameter is a NULL pointer!");
		return 0;
	}
	pp->lut_valid = 0;
	if ((uint32_t)pp->path_id >= EIS_RSC_MAX_PATH) {
		EIS_ERR("Path ID %d is over maximum value!", pp->path_id);
		return 0;
	}
	frame_run f = {pp, g.open.imu_cfg, g.path[pp->path_id], {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
	if (!frame_start(f) || !ingest_and_attitude(f))
		return 0;
	frame_geometry(f);
	if (!centre_orientation(f))
		return 0;
	first_frame(f);
	stable_orientation(f);
	if (!row_orientations(f))
		return 0;
	horizon_levelling(f);
	limit_to_frame(f);
	compensation(f);
	if (!tables(f))
		return 0;
	eis_rsc_show_configuration();
	return 1;
}
