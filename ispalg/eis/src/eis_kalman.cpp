// The two IMU Kalman filters: gravity direction in the body frame (three
// states, gyro-driven, accelerometer-corrected) and the orientation
// quaternion (four states, gyro-driven, corrected by the orientation that
// levels the filtered gravity onto the world's gravity axis).
#include <math.h>

#include "eis_internal.h"

using namespace eis;

extern "C" {

double grav_mat_A[9], grav_mat_A_trans[9], grav_mat_H[9], grav_mat_H_trans[9];
double grav_mat_Q[9], grav_mat_R[9], grav_mat_Pp[9], grav_mat_K[9];
double grav_temp_mat1[9], grav_temp_mat2[9], grav_temp_mat3[9];
double pred_gravity[3], pred_to_measure[3], pred_and_measure_diff[3], weighted_diff[3];
double quat_mat_A[16], quat_mat_A_trans[16], quat_mat_H[16], quat_mat_H_trans[16];
double quat_mat_Q[16], quat_mat_R[16], quat_mat_Pp[16], quat_mat_K[16];
double quat_temp_mat1[16], quat_temp_mat2[16], quat_temp_mat3[16];
double quat_xp[4], temp_quat1[4], temp_quat2[4], temp_quat3[4];
const double eye_3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double eye_4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const double quaternion_identity[4] = {1, 0, 0, 0};
const double world_frame_ideal_gravity_vector[3] = {0, 1, 0};
int32_t print_cnt;

} // extern "C"

namespace {

template <int S> void scaled_identity(double *m, double v)
{
	for (int i = 0; i < S * S; i++)
		m[i] = (i % (S + 1)) ? 0 : v;
}

template <int S> void mat_vec(double *out, const double *m, const double *v)
{
	double r[S];
	for (int i = 0; i < S; i++) {
		double s = 0;
		for (int k = 0; k < S; k++)
			s += m[i * S + k] * v[k];
		r[i] = s;
	}
	for (int i = 0; i < S; i++)
		out[i] = r[i];
}

} // namespace

extern "C" {

void gravity_estimation(double dt, double state_noise, double meas_noise, const double *,
			const double *, double cur_grav[3], const double prev_grav[3], double cur_P[9],
			const double prev_P[9], const double gyro[3], const double accel[3])
{
	double dq[4], inv[4];
	gyro_attitude_propagate(dq, quaternion_identity, gyro, dt);
	quaternion_conjugate(inv, dq);
	quaternion_to_rotation_mat(grav_mat_A, inv);
	matrix_transpose3(grav_mat_A_trans, grav_mat_A);
	scaled_identity<3>(grav_mat_H, 1);
	matrix_transpose3(grav_mat_H_trans, grav_mat_H);
	scaled_identity<3>(grav_mat_Q, state_noise);
	scaled_identity<3>(grav_mat_R, meas_noise);

	/* prediction */
	mat_vec<3>(pred_gravity, grav_mat_A, prev_grav);
	matrix_multiply3(grav_temp_mat1, grav_mat_A, prev_P);
	matrix_multiply3(grav_mat_Pp, grav_temp_mat1, grav_mat_A_trans);
	for (int i = 0; i < 9; i++)
		grav_mat_Pp[i] += grav_mat_Q[i];

	/* gain */
	matrix_multiply3(grav_temp_mat1, grav_mat_H, grav_mat_Pp);
	matrix_multiply3(grav_temp_mat2, grav_temp_mat1, grav_mat_H_trans);
	for (int i = 0; i < 9; i++)
		grav_temp_mat2[i] += grav_mat_R[i];
	cofactors3(grav_temp_mat3, grav_temp_mat2, 3);
	matrix_multiply3(grav_temp_mat1, grav_mat_Pp, grav_mat_H_trans);
	matrix_multiply3(grav_mat_K, grav_temp_mat1, grav_temp_mat3);

	/* correction: the negated accelerometer reading measures gravity */
	mat_vec<3>(pred_to_measure, grav_mat_H, pred_gravity);
	for (int i = 0; i < 3; i++)
		pred_and_measure_diff[i] = -accel[i] - pred_to_measure[i];
	mat_vec<3>(weighted_diff, grav_mat_K, pred_and_measure_diff);
	for (int i = 0; i < 3; i++)
		cur_grav[i] = pred_gravity[i] + weighted_diff[i];
	vector3d_normalize(cur_grav);

	matrix_multiply3(grav_temp_mat1, grav_mat_K, grav_mat_H);
	matrix_multiply3(grav_temp_mat2, grav_temp_mat1, grav_mat_Pp);
	for (int i = 0; i < 9; i++)
		cur_P[i] = grav_mat_Pp[i] - grav_temp_mat2[i];
	print_cnt++;
}

void imu_attitude_estimation(double dt, double state_noise, double meas_noise, double cur_quat[4],
			     const double prev_quat[4], double cur_P[16], const double prev_P[16],
			     const double gyro[3], const double gravity[3])
{
	const double wx = gyro[0], wy = gyro[1], wz = gyro[2];

	/* measurement: the gyro prediction turned so that gravity points along world Y */
	double qg[4], world_grav[3], corr[4], qm[4];
	gyro_attitude_propagate(qg, prev_quat, gyro, dt);
	if (!quaternion_rotate_point(world_grav, qg, gravity)) {
		EIS_CHK_TRACE();
		copy3(world_grav, world_frame_ideal_gravity_vector);
	}
	get_rotation_from_vectors(corr, world_grav, world_frame_ideal_gravity_vector);
	quaternion_multiply(qm, corr, qg);
	check_negative_equivalent_quaternion(qm, prev_quat);

	const double h = dt / 2;
	const double omega[16] = {0, -wx, -wy, -wz, wx, 0, wz, -wy, wy, -wz, 0, wx, wz, wy, -wx, 0};
	for (int i = 0; i < 16; i++)
		quat_mat_A[i] = eye_4[i] + h * omega[i];
	matrix_transpose4(quat_mat_A_trans, quat_mat_A);
	scaled_identity<4>(quat_mat_H, 1);
	matrix_transpose4(quat_mat_H_trans, quat_mat_H);
	scaled_identity<4>(quat_mat_Q, state_noise);
	scaled_identity<4>(quat_mat_R, meas_noise);

	/* prediction */
	mat_vec<4>(quat_xp, quat_mat_A, prev_quat);
	matrix_multiply4(quat_temp_mat1, quat_mat_A, prev_P);
	matrix_multiply4(quat_mat_Pp, quat_temp_mat1, quat_mat_A_trans);
	for (int i = 0; i < 16; i++)
		quat_mat_Pp[i] += quat_mat_Q[i];

	/* gain */
	matrix_multiply4(quat_temp_mat1, quat_mat_H, quat_mat_Pp);
	matrix_multiply4(quat_temp_mat2, quat_temp_mat1, quat_mat_H_trans);
	for (int i = 0; i < 16; i++)
		quat_temp_mat2[i] += quat_mat_R[i];
	cofactors4(quat_temp_mat3, quat_temp_mat2, 4);
	matrix_multiply4(quat_temp_mat1, quat_mat_Pp, quat_mat_H_trans);
	matrix_multiply4(quat_mat_K, quat_temp_mat1, quat_temp_mat3);

	/* correction */
	mat_vec<4>(temp_quat1, quat_mat_H, quat_xp);
	for (int i = 0; i < 4; i++)
		temp_quat2[i] = qm[i] - temp_quat1[i];
	mat_vec<4>(temp_quat3, quat_mat_K, temp_quat2);
	for (int i = 0; i < 4; i++)
		cur_quat[i] = quat_xp[i] + temp_quat3[i];
	if (!quaternion_normalize(cur_quat))
		EIS_ERR("curr. quat. %f %f %f %f", cur_quat[0], cur_quat[1], cur_quat[2], cur_quat[3]);

	matrix_multiply4(quat_temp_mat1, quat_mat_K, quat_mat_H);
	matrix_multiply4(quat_temp_mat2, quat_temp_mat1, quat_mat_Pp);
	for (int i = 0; i < 16; i++)
		cur_P[i] = quat_mat_Pp[i] - quat_temp_mat2[i];
	print_cnt++;
}

} // extern "C"
