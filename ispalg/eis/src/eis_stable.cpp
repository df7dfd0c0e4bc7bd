// Where the stabilised view looks: the smoothed ("stable") orientation with
// an adaptive weight, and horizon levelling with hysteresis for six-axis
// sensors.
//
// The stable orientation follows the actual one through a slerp whose
// weight rises along an S-curve with the lag between the two (so the view
// catches up with slow pans) and falls when the lag changes fast (shake).
// Levelling turns the view about the optical axis so that the camera's X
// axis lies in the horizontal plane; it switches on and off with two
// threshold pairs and stays off for ten frames after a levelled view would
// have left the frame.
#include <math.h>

#include "eis_internal.h"

using namespace eis;

extern "C" {
// Only slot 0 starts at 0.01 and the rest at zero; a slerp weight of zero would leave the view at
// its previous orientation.
double iir_coeff[EIS_FRM] = {0.01};
double stable_actual_angle_diff[EIS_FRM];
double angle_diff_diff_equ[EIS_FRM];
double filtered_angle_diff[EIS_FRM];
double s_curve_slope_adj, s_curve_shift, max_iir_coeff, hpf_corr_gain;
double world_frame_gravity_vector[3];
double world_actual_cam_X_axis[3], world_actual_cam_Y_axis[3], world_actual_cam_Z_axis[3];
double world_stable_cam_X_axis[3], world_stable_cam_Y_axis[3], world_stable_cam_Z_axis[3];
double horizon_actual_X_axis[3], horizon_stable_X_axis[3];
double horizon_correct_quat[4];
double cam_Z_to_gravity_angle, cam_X_to_horizon_angle;
double cam_Z_to_gravity_angle_threshold = 20.0, cam_X_to_horizon_angle_threshold = 45.0;
double maintain_status_frm_cnt;
const double default_cam_X_axis[3] = {1, 0, 0};
const double default_cam_Y_axis[3] = {0, 1, 0};
const double default_cam_Z_axis[3] = {0, 0, 1};
}

namespace {

// A levelled view stays levelled while Z is at least 20 degrees from the gravity line and X at
// most 45 from the horizon; an unlevelled one has to reach 25 and 40. At 22 and 42 the view
// therefore keeps its present state.
constexpr double levelled_z = 20, levelled_x = 45, unlevelled_z = 25, unlevelled_x = 40;
constexpr int hold_frames = 10;
// The lag's second-order recursive filter: e[i0] = a + diff_equ_a1 e[i1] -
// diff_equ_a2 e[i2].
constexpr double diff_equ_a1 = 1.14298, diff_equ_a2 = 0.4128;
// Unlevelled, the view keeps within this share of the frame.
constexpr double unlevelled_bounds_share = 0.95;

void rotate_or_chk(double out[3], const double q[4], const double p[3])
{
	if (!quaternion_rotate_point(out, q, p))
		EIS_CHK_TRACE();
}

void world_axes(const double q[4], double x[3], double y[3], double z[3])
{
	rotate_or_chk(x, q, default_cam_X_axis);
	rotate_or_chk(y, q, default_cam_Y_axis);
	rotate_or_chk(z, q, default_cam_Z_axis);
}

// Angle between a vector and a line, folded into [0, pi/2].
double line_angle(const double a[3], const double b[3])
{
	// Both directions along the line count alike: 170 degrees becomes 10.
	double t = get_angle_from_vectors(a, b);
	return t > pi / 2 ? pi - t : t;
}

} // namespace

// Writes slot i0 from the two earlier slots i1 and i2. The lag is measured on a trial step taken
// with the old weight; the real step then starts again from s1 with the new weight, so the trial
// never adds to the motion. The weight and angle arrays are history and must keep the same slots
// from frame to frame.
extern "C" void calculate_stable_quaternion(double *stable, const double *actual, double *iir,
					    int32_t i0, int32_t i1, int32_t i2, double, int32_t,
					    double, double, double, int32_t)
{
	double *s0 = stable + i0 * 4;
	const double *s1 = stable + i1 * 4, *a0 = actual + i0 * 4;
	double pred[4], inv[4], lag[4];
	if (!quaternion_slerp(pred, s1, a0, iir[i1])) {
		EIS_ERR("Initial stable slerp fail!");
		copy4(pred, s1);
	}
	quaternion_conjugate(inv, a0);
	quaternion_multiply(lag, inv, pred);
	const double a = short_angle(lag) / pi * 180;
	stable_actual_angle_diff[i0] = a;

	double *e = angle_diff_diff_equ;
	// For a steady lag a, e settles near 3.7 a and its second difference goes to zero, so a
	// constant lag costs no weight; only a changing lag is penalised below.
	e[i0] = a + diff_equ_a1 * e[i1] - diff_equ_a2 * e[i2];
	filtered_angle_diff[i0] = e[i0] - 2 * e[i1] + e[i2];

	double gl = a - hpf_corr_gain * fabs(filtered_angle_diff[i0]);
	if (gl < 0)
		gl = 0;
	gl -= s_curve_shift;
	// The target lies between 0 and max_iir_coeff and is half of it at gl = 0. With slope 8, shift
	// 1.5 and maximum 0.1, a steady lag of 2.5 degrees gives gl = 1, 1 / sqrt(9) = 0.333 and a
	// target of 0.0667.
	const double target = max_iir_coeff * (gl / sqrt(s_curve_slope_adj + gl * gl) + 1) / 2;
	// One sixth of the way to the target per frame: from 0.01 towards 0.0667 the weight becomes
	// 0.0194.
	iir[i0] = (5 * iir[i1] + target) / 6;

	if (!quaternion_slerp(s0, s1, a0, iir[i0])) {
		EIS_ERR("Initial stable slerp fail!");
		copy4(s0, s1);
	}
	check_negative_equivalent_quaternion(s0, s1);
}

namespace eis {

// Result in [0, pi]. The absolute value of q[0] makes q and -q give the same angle, so (-1, 0, 0,
// 0) is 0 and not a full turn. A common scale cancels, so q need not have unit length.
double short_angle(const double q[4])
{
	return 2 * atan2(sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]), fabs(q[0]));
}

void first_frame_setup(int tuning_mode, double crop_percent)
{
	maintain_status_frm_cnt = 0;
	cam_X_to_horizon_angle_threshold = levelled_x;
	cam_Z_to_gravity_angle_threshold = levelled_z;
	struct tuning {
		double slope, shift, max, hpf;
	};
	static const tuning table[4] = {
		{8.0, 1.5, 0.1, 0.5}, {8.0, 2.5, 0.1, 0.5}, {4.0, 6.0, 0.15, 1.0}, {4.0, 1.5, 1.0, 1.0}};
	// Tuning mode 1 overrides the crop. Otherwise the limits are inclusive: 10 percent takes the
	// first row, 15 the second, more than 15 the third.
	const tuning *t;
	if (tuning_mode == 1)
		t = &table[3];
	else if (crop_percent <= 10)
		t = &table[0];
	else if (crop_percent <= 15)
		t = &table[1];
	else
		t = &table[2];
	s_curve_slope_adj = t->slope;
	s_curve_shift = t->shift;
	max_iir_coeff = t->max;
	hpf_corr_gain = t->hpf;
}

// Blends gravity from sample a (f = 0) to sample b (f = 1) and turns it into the world frame. It
// has to run before level_stable, which reads the gravity vector and the actual axes left here in
// globals.
void level_actual(int i0, int a, int b, double f)
{
	double *bg = body_frame_image_gravity_buffer[i0];
	for (int k = 0; k < 3; k++)
		bg[k] = gravity_buffer[b][k] * f + gravity_buffer[a][k] * (1 - f);
	const double *act = actual_center_quat_buffer[i0];
	rotate_or_chk(world_frame_gravity_vector, act, bg);
	world_axes(act, world_actual_cam_X_axis, world_actual_cam_Y_axis, world_actual_cam_Z_axis);
	// The sign of gravity decides which way the cross product below points. It is reversed for an
	// upside-down camera so that levelling does not turn the view by about half a circle.
	if (world_actual_cam_Y_axis[1] < 0)
		for (double &v : world_frame_gravity_vector)
			v = -v;
	// The product is perpendicular to gravity and to the optical axis, so turning X onto it is a
	// roll about Z. It vanishes when the camera looks along gravity; X itself is then used and
	// nothing is corrected.
	vector_cross_product(horizon_actual_X_axis, world_frame_gravity_vector, world_actual_cam_Z_axis);
	if (get_vector3d_norm(horizon_actual_X_axis) == 0)
		copy3(horizon_actual_X_axis, world_actual_cam_X_axis);
	vector3d_normalize(horizon_actual_X_axis);
	if (!get_rotation_from_vectors(horizon_correct_quat, world_actual_cam_X_axis, horizon_actual_X_axis))
		EIS_CHK_TRACE();
	quaternion_multiply(horizon_corrected_actual_center_quat_buffer[i0], horizon_correct_quat, act);
}

void level_stable(int i0, int i1, int i2, int n)
{
	double *hs = horizon_corrected_stable_quat_buffer[i0];
	const double *st = stable_quaternion_buffer[i0];
	const int c = (n - 1) / 2;
	const int undist_out = g.param[EIS_RSC_PARAM_UNDISTORT_OUTPUT];
	const int no_undist = g.param[EIS_RSC_PARAM_DIS_UNDISTORTION];
	const int no_rect = g.param[EIS_RSC_PARAM_DIS_STEREO_CALIB];

	world_axes(st, world_stable_cam_X_axis, world_stable_cam_Y_axis, world_stable_cam_Z_axis);
	vector_cross_product(horizon_stable_X_axis, world_frame_gravity_vector, world_stable_cam_Z_axis);
	if (!get_rotation_from_vectors(horizon_correct_quat, world_stable_cam_X_axis, horizon_stable_X_axis))
		EIS_CHK_TRACE();
	quaternion_multiply(hs, horizon_correct_quat, st);
	check_negative_equivalent_quaternion(hs, horizon_corrected_stable_quat_buffer[i1]);
	for (int j = 0; j < n; j++)
		copy4(horizon_corrected_stable_query_line_quat[j], hs);

	// The levelled candidate is tested against the window size that the previous frame chose at
	// its end.
	init_camera_coord_check_point(&cam_chk_pts[0][0][0], &frame_lens_center[0][0], hor_mov_bound,
				      ver_mov_bound, frame_focal_length, 0);
	out_of_bounds_flag[i0] = check_out_of_bounds(
		bounds_check_size[0], bounds_check_size[1], hs, &curr_line_quat[0][0],
		&img_chk_pts[0][0][0], &cam_chk_pts[0][0][0], frame_focal_length,
		&frame_lens_center[0][0], frame_max_radius, &frame_undistor_curve[0][0],
		&frame_distor_curve[0][0], stereo_rectification_mat[0], 0, undist_out, no_undist,
		no_rect, n, g.param[EIS_RSC_PARAM_ROTATE_TYPE]);

	cam_Z_to_gravity_angle = line_angle(world_actual_cam_Z_axis, world_frame_gravity_vector);
	cam_X_to_horizon_angle = line_angle(world_actual_cam_X_axis, horizon_actual_X_axis);
	const double z_deg = cam_Z_to_gravity_angle / pi * 180, x_deg = cam_X_to_horizon_angle / pi * 180;

	// A view out of the frame restarts the hold; levelling waits it out.
	const bool holding = maintain_status_frm_cnt > 0;
	// The same frame also takes one off the count below, so the hold covers ten frames including
	// this one: it ends at 9, and nine more frames bring it to 0.
	if (out_of_bounds_flag[i0])
		maintain_status_frm_cnt = hold_frames;
	const bool levelled = !holding && !out_of_bounds_flag[i0] &&
			      z_deg >= cam_Z_to_gravity_angle_threshold && x_deg <= cam_X_to_horizon_angle_threshold;
	if (levelled) {
		cam_Z_to_gravity_angle_threshold = levelled_z;
		cam_X_to_horizon_angle_threshold = levelled_x;
		bounds_check_size[0] = frame_size[0];
		bounds_check_size[1] = frame_size[1];
		copy4(actual_center_quat_by_func_buffer[i0], horizon_corrected_actual_center_quat_buffer[i0]);
	} else {
		cam_Z_to_gravity_angle_threshold = unlevelled_z;
		cam_X_to_horizon_angle_threshold = unlevelled_x;
		// The smaller window for the next check means a view has to fit with room to spare before
		// levelling resumes.
		bounds_check_size[0] = unlevelled_bounds_share * frame_size[0];
		bounds_check_size[1] = unlevelled_bounds_share * frame_size[1];
		copy4(actual_center_quat_by_func_buffer[i0], actual_center_quat_buffer[i0]);
		if (maintain_status_frm_cnt > 0)
			maintain_status_frm_cnt -= 1;
	}

	// Overwrites the levelled candidate in hs, which served only for the border test. The new
	// orientation starts from the previous slot of the same buffer, so switching levelling on or
	// off changes the target and not the view at once.
	calculate_stable_quaternion(&horizon_corrected_stable_quat_buffer[0][0],
				    &actual_center_quat_by_func_buffer[0][0], iir_coeff, i0, i1, i2,
				    eis_crop_ratio[1] * 100, 0, 0, 0, 0, out_of_bounds_flag[i1]);
	for (int j = 0; j < n; j++)
		copy4(horizon_corrected_stable_query_line_quat[j], hs);
	out_of_bounds_flag[i0] = limit_rows(horizon_corrected_stable_query_line_quat, g.open.cam_mode,
					    no_undist, no_rect, n, i0);
	// The limited middle row is stored back, so the next frame's filter starts from the view
	// actually shown.
	copy4(hs, horizon_corrected_stable_query_line_quat[c]);
	check_negative_equivalent_quaternion(hs, horizon_corrected_stable_quat_buffer[i1]);
}

} // namespace eis
