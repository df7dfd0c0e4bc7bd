/*
 * Numerical toolkit of the stabilisation engine: quaternions (w, x, y, z,
 * Hamilton product), 3-vectors, rotation matrices and Euler angles, small
 * row-major matrices (stride 3 or 4), the radial lens model, the warp grid
 * and crop-bounds limiting, the two IMU Kalman filters and the stable
 * orientation smoother. Functions that can fail return 1 or 0 and print
 * their error under eis_rsc_lib_debug_level.
 *
 * Per-camera arrays are passed whole and indexed with the camera index:
 * lens centres (cam x 2), focal lengths (cam), maximum radii (cam),
 * undistortion curves (cam x 65), distortion curves (cam x 257),
 * rectification matrices (cam x 9). Grids are cam x 65 x 65 x 3 (row, then
 * column); border points cam x 256 x 3; per-row orientations 65 x 4.
 */
#ifndef EIS_RSC_MATH_H
#define EIS_RSC_MATH_H

#include <stdint.h>

#include "ispalg_export.h"

ISPALG_BEGIN_DECLS

/* quaternions and vectors */
ISPALG_API int32_t quaternion_normalize(double q[4]);
ISPALG_API int32_t quaternion_multiply(double out[4], const double a[4], const double b[4]);
ISPALG_API void quaternion_conjugate(double out[4], const double q[4]);
ISPALG_API int32_t quaternion_slerp(double out[4], const double a[4], const double b[4], double t);
ISPALG_API int32_t quaternion_rotate_point(double out[3], const double q[4], const double p[3]);
ISPALG_API void gyro_attitude_propagate(double out[4], const double q[4], const double w[3], double dt);
ISPALG_API double get_quaternion_rotation_angle(const double q[4]);
ISPALG_API void adjust_quaternion_rotation_angle(double q[4], double angle);
ISPALG_API void check_negative_equivalent_quaternion(double q[4], const double ref[4]);
ISPALG_API int32_t get_rotation_from_vectors(double out[4], const double v1[3], const double v2[3]);
ISPALG_API void get_ecompass_rotation(double out[4], const double v1[3], const double v2[3]);
ISPALG_API void vector_cross_product(double out[3], const double a[3], const double b[3]);
ISPALG_API void vector_dot_product(double *out, const double a[3], const double b[3]);
ISPALG_API double get_vector3d_norm(const double v[3]);
ISPALG_API void vector3d_normalize(double v[3]);
ISPALG_API double get_angle_from_vectors(const double a[3], const double b[3]);

/* conversions */
ISPALG_API void quaternion_to_rotation_mat(double out[9], const double q[4]);
ISPALG_API void rotation_mat_to_quaternion(double out[4], const double m[9]);
ISPALG_API void euler_angle_to_quat(double out[4], const double angles[3]);
ISPALG_API void quat_to_euler_angle(double out[3], const double q[4]);
ISPALG_API void rotate_axis_euler_321_to_quat(double out[4], const double angles[3]);
ISPALG_API void rotate_axis_euler_213_to_quat(double out[4], const double angles[3]);
ISPALG_API void rotate_axis_quat_to_euler_321(double out[3], const double q[4]);
ISPALG_API void rotate_axis_quat_to_euler_213(double out[3], const double q[4]);

/* matrices: the order n (a double) selects the top-left n x n block */
ISPALG_API double determinant3(const double m[9], double n);
ISPALG_API void cofactors3(double out[9], const double m[9], double n);
ISPALG_API void trans3(double out[9], const double m[9], const double cof[9], double n);
ISPALG_API void matrix_multiply3(double out[9], const double a[9], const double b[9]);
ISPALG_API void matrix_transpose3(double out[9], const double a[9]);
ISPALG_API double determinant4(const double m[16], double n);
ISPALG_API void cofactors4(double out[16], const double m[16], double n);
ISPALG_API void trans4(double out[16], const double m[16], const double cof[16], double n);
ISPALG_API void matrix_multiply4(double out[16], const double a[16], const double b[16]);
ISPALG_API void matrix_transpose4(double out[16], const double a[16]);

/* IMU Kalman filters */
ISPALG_API void gravity_estimation(double dt, double state_noise, double meas_noise,
				   const double cur_quat[4], const double prev_quat[4],
				   double cur_grav[3], const double prev_grav[3],
				   double cur_P[9], const double prev_P[9],
				   const double gyro[3], const double accel[3]);
ISPALG_API void imu_attitude_estimation(double dt, double state_noise, double meas_noise,
					double cur_quat[4], const double prev_quat[4],
					double cur_P[16], const double prev_P[16],
					const double gyro[3], const double gravity[3]);

/* lens model */
ISPALG_API void undistort_point(double max_radius, double out[3], const double in[3],
				const double curve[65]);
ISPALG_API void distort_point(double domain, double out[3], const double in[3],
			      const double curve[257]);
ISPALG_API void undistort_point_3d(double domain, double out[3], const double in[3],
				   const double center[3], const double curve[65]);
ISPALG_API void distort_point_3d(double domain, double out[3], const double in[3],
				 const double center[3], const double curve[257]);

/* warp grid and crop bounds */
ISPALG_API void init_camera_coord_check_point(double *chk_pts, const double *lens_center,
					      const double hor_bound[2], const double ver_bound[2],
					      const double *focal, int32_t cam);
ISPALG_API int32_t check_out_of_bounds(double width, double height, const double stable_quat[4],
				       const double *actual_rows, double *img_pts,
				       const double *chk_pts, const double *focal,
				       const double *lens_center, const double *max_radius,
				       const double *undistor_curve, const double *distor_curve,
				       const double *rect_mat, int32_t cam, int32_t undist_out,
				       int32_t no_undist, int32_t no_rect, int32_t lut_size,
				       int32_t rotate_type);
ISPALG_API int32_t limit_quat_if_out_of_bounds(double width, double height, double *stable_rows,
					       const double *actual_rows, int32_t cam_mode,
					       const double *lens_center, const double hor_bound[2],
					       const double ver_bound[2], const double *focal,
					       const double *undistor_curve, const double *distor_curve,
					       const double *rect_mat, const double *max_radius,
					       int32_t rotate_type, int32_t lut_size, int32_t undist_out,
					       int32_t no_undist, int32_t no_rect, int32_t horizon_lock,
					       const double gravity[3], const double hc_actual_quat[4]);
ISPALG_API void cal_eis_query_pt(double *src_grid, double *model_grid, const double *lens_center,
				 const double *focal, const double *distor_curve,
				 const double *undistor_curve, const double *max_radius,
				 const double *rect_mat, const double comp_quat[4], int32_t cam,
				 int32_t col, int32_t row, int32_t undist_out, int32_t no_undist,
				 int32_t no_warp_rot, int32_t no_rect);
/* Packs one entry; returns 0 (entry left unwritten) for a non-finite position. */
ISPALG_API int32_t interp_query_pt_and_pack_2dlut(uint32_t *lut, uint64_t *checksum,
						  double *coord_sum, const double *src_grid,
						  int32_t col, int32_t row, int32_t col0, int32_t col1,
						  int32_t row0, int32_t row1, const double col_w[2],
						  const double row_w[2], int32_t pitch, const char *name);

/* stable orientation */
ISPALG_API void calculate_stable_quaternion(double *stable, const double *actual, double *iir,
					    int32_t i0, int32_t i1, int32_t i2, double crop_percent,
					    int32_t latency, double r0, double r1, double r2,
					    int32_t prev_out_of_bounds);

ISPALG_END_DECLS

#endif
