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

template <int S> void matrix_transpose3_or4(double *o, const double *a)
{
	S == 3 ? matrix_transpose3(o, a) : matrix_transpose4(o, a);
}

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

void mat_mul(double *o, const double *a, const double *b, int s)
{
	s == 3 ? matrix_multiply3(o, a, b) : matrix_multiply4(o, a, b);
}

// The exported work arrays of one filter.
struct filter {
	double *A, *A_trans, *H, *H_trans, *Q, *R, *Pp, *K, *t1, *t2, *t3;
	double *x_pred, *h_x, *diff, *weighted;
};

const filter grav_filter = {grav_mat_A, grav_mat_A_trans, grav_mat_H, grav_mat_H_trans, grav_mat_Q,
			    grav_mat_R, grav_mat_Pp, grav_mat_K, grav_temp_mat1, grav_temp_mat2,
			    grav_temp_mat3, pred_gravity, pred_to_measure, pred_and_measure_diff,
			    weighted_diff};
const filter quat_filter = {quat_mat_A, quat_mat_A_trans, quat_mat_H, quat_mat_H_trans, quat_mat_Q,
			    quat_mat_R, quat_mat_Pp, quat_mat_K, quat_temp_mat1, quat_temp_mat2,
			    quat_temp_mat3, quat_xp, temp_quat1, temp_quat2, temp_quat3};

// One predict-and-correct step with f.A already set and H = I:
// x = A x- + K (z - H A x-), P = P^ - K H P^, K = P^ H' (H P^ H' + R)^-1.
template <int S>
void kalman_step(const filter &f, double state_noise, double meas_noise, const double *prev_x,
		 const double *prev_P, const double *z, double *x, double *P)
{
	constexpr int n = S * S;
	matrix_transpose3_or4<S>(f.A_trans, f.A);
	scaled_identity<S>(f.H, 1);
	matrix_transpose3_or4<S>(f.H_trans, f.H);
	scaled_identity<S>(f.Q, state_noise);
	scaled_identity<S>(f.R, meas_noise);

	/* prediction */
	mat_vec<S>(f.x_pred, f.A, prev_x);
	mat_mul(f.t1, f.A, prev_P, S);
	mat_mul(f.Pp, f.t1, f.A_trans, S);
	for (int i = 0; i < n; i++)
		f.Pp[i] += f.Q[i];

	/* gain */
	mat_mul(f.t1, f.H, f.Pp, S);
	mat_mul(f.t2, f.t1, f.H_trans, S);
	for (int i = 0; i < n; i++)
		f.t2[i] += f.R[i];
	S == 3 ? cofactors3(f.t3, f.t2, 3) : cofactors4(f.t3, f.t2, 4);
	mat_mul(f.t1, f.Pp, f.H_trans, S);
	mat_mul(f.K, f.t1, f.t3, S);

	/* correction */
	mat_vec<S>(f.h_x, f.H, f.x_pred);
	for (int i = 0; i < S; i++)
		f.diff[i] = z[i] - f.h_x[i];
	mat_vec<S>(f.weighted, f.K, f.diff);
	for (int i = 0; i < S; i++)
		x[i] = f.x_pred[i] + f.weighted[i];

	mat_mul(f.t1, f.K, f.H, S);
	mat_mul(f.t2, f.t1, f.Pp, S);
	for (int i = 0; i < n; i++)
		P[i] = f.Pp[i] - f.t2[i];
	print_cnt = (int32_t)((uint32_t)print_cnt + 1); // two calls per sample: wraps after days, never overflows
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
	// the negated accelerometer reading measures gravity
	const double z[3] = {-accel[0], -accel[1], -accel[2]};
	kalman_step<3>(grav_filter, state_noise, meas_noise, prev_grav, prev_P, z, cur_grav, cur_P);
	vector3d_normalize(cur_grav);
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
	kalman_step<4>(quat_filter, state_noise, meas_noise, prev_quat, prev_P, qm, cur_quat, cur_P);
	if (!quaternion_normalize(cur_quat))
		EIS_ERR("curr. quat. %f %f %f %f", cur_quat[0], cur_quat[1], cur_quat[2], cur_quat[3]);
}

} // extern "C"
