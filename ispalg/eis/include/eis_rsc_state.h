/*
 * The engine's static state, exported so that tools and tests can inspect
 * every stage of a frame: the IMU ring (512 samples), the frame ring
 * (8 slots), per-row orientations, query grids, crop geometry, filter
 * matrices and the smoothing and horizon state. Read-only for callers.
 */
#ifndef EIS_RSC_STATE_H
#define EIS_RSC_STATE_H

#include <stdint.h>

#include "eis_rsc.h"

/* Declares the process-wide storage through which the engine's stages hand results to each other
   and to tools that watch them. The large arrays are rings indexed by IMU sample or frame slot,
   and tables indexed by camera, grid row and grid column. In the engine interface, eis_rsc_open
   loads the lens values and puts the orientation and filter rings into a neutral start state,
   eis_rsc_set changes gains and noise levels, and the configuration dump reads many of these
   values back. There is one set per process, not one per client, so two clients would share the
   same history. */
ISPALG_BEGIN_DECLS

#define EIS_IMU EIS_RSC_IMU_BUF_LEN
#define EIS_FRM EIS_RSC_FRM_BUF_LEN
#define EIS_ROWS EIS_RSC_MAX_LUT_SIZE
#define EIS_CAMS EIS_RSC_MAX_CAM
#define EIS_CHK EIS_RSC_CHK_PT_NUM

/* engine settings */
ISPALG_API extern double calib_img_size[2];
/* The first index is the camera. eis_rsc_open fills row 1 of the lens arrays in camera mode 1
   alone, so after an open in mode 0 that row still holds what it held before. */
ISPALG_API extern double frame_lens_center[EIS_CAMS][2];
ISPALG_API extern double frame_distor_curve[EIS_CAMS][EIS_RSC_DISTOR_CURVE_LEN];
ISPALG_API extern double frame_undistor_curve[EIS_CAMS][EIS_RSC_UNDISTOR_CURVE_LEN];
ISPALG_API extern double frame_focal_length[EIS_CAMS];
ISPALG_API extern double frame_max_radius[EIS_CAMS];
/* Row-major: element (r, c) is at r * 3 + c. Matrix and quaternion describe the same rotation, the
   quaternion being derived from the matrix during open, so they must change together. */
ISPALG_API extern double stereo_rectification_mat[EIS_CAMS][9];
ISPALG_API extern double stereo_rectification_quat[EIS_CAMS][4];
ISPALG_API extern int32_t chk_sum_error_cnt;
ISPALG_API extern int32_t lut2d_size;
/* eis_rsc_get_2dlut_size writes both point counts with the same value, because the table is
   square. */
ISPALG_API extern int32_t hor_query_pt_num;
ISPALG_API extern int32_t ver_query_pt_num;
ISPALG_API extern double gyro_gain;
ISPALG_API extern double grav_state_noise;
ISPALG_API extern double grav_measurement_noise;
ISPALG_API extern double quat_state_noise;
ISPALG_API extern double quat_measurement_noise;
/* Microsecond marks that wrap in 32 bits. Subtract them as unsigned values to get a correct stage
   time across a wrap. */
ISPALG_API extern int32_t eis_tstart[10];
ISPALG_API extern int32_t eis_tend[10];
/* The digits are stored in hexadecimal, so both version words read correctly with %x and not with
   %d. */
ISPALG_API extern uint32_t version_date;
ISPALG_API extern uint32_t sub_version_date;

/* IMU ring */
ISPALG_API extern uint32_t gyro_timestamp_buffer[EIS_IMU];
ISPALG_API extern double gyro_time_step_buffer[EIS_IMU];
/* The second index is the axis, 0 to 2. Open zeroes the samples, stamps and time steps of the
   whole ring, so values from an earlier session do not mix with new ones. */
ISPALG_API extern double gyro_buffer[EIS_IMU][3];
ISPALG_API extern double accel_buffer[EIS_IMU][3];
ISPALG_API extern double gravity_buffer[EIS_IMU][3];
/* Starts as the identity in each slot, since four zeros have no length and describe no rotation. */
ISPALG_API extern double gyro_quaternion_buffer[EIS_IMU][4];
/* A 4 x 4 covariance for each sample, matching the four quaternion components, where the gravity
   filter below needs 3 x 3. Both start as the identity matrix. */
ISPALG_API extern double quat_kf_P_matrix_buffer[EIS_IMU][16];
ISPALG_API extern double grav_kf_P_matrix_buffer[EIS_IMU][9];
ISPALG_API extern int32_t last_free_gyro_buff_idx;
ISPALG_API extern int32_t last_imu_num_per_frm;
ISPALG_API extern int32_t curr_imu_num_per_frm;

/* frame ring */
ISPALG_API extern uint32_t frame_timestamp_buffer[EIS_FRM][2];
ISPALG_API extern int32_t imu_num_per_frm_buffer[EIS_FRM];
ISPALG_API extern double actual_center_quat_buffer[EIS_FRM][4];
ISPALG_API extern double stable_quaternion_buffer[EIS_FRM][4];
ISPALG_API extern double depth_stable_quaternion_buffer[EIS_FRM][4];
ISPALG_API extern double horizon_corrected_actual_center_quat_buffer[EIS_FRM][4];
ISPALG_API extern double horizon_corrected_stable_quat_buffer[EIS_FRM][4];
ISPALG_API extern double actual_center_quat_by_func_buffer[EIS_FRM][4];
ISPALG_API extern double body_frame_image_gravity_buffer[EIS_FRM][3];
ISPALG_API extern int32_t out_of_bounds_flag[EIS_FRM];
ISPALG_API extern int32_t frm_buf_idx[EIS_FRM];
/* A single quaternion, not a ring. Setting the compensation verification parameter refills it from
   slot 0 of stable_quaternion_buffer. */
ISPALG_API extern double temp_stable_center_quat_buffer[4];

/* per table row */
ISPALG_API extern double curr_line_quat[EIS_ROWS][4];
ISPALG_API extern double stable_query_line_quat[EIS_ROWS][4];
ISPALG_API extern double depth_stable_line_quat_buffer[EIS_ROWS][4];
ISPALG_API extern double horizon_corrected_stable_query_line_quat[EIS_ROWS][4];
ISPALG_API extern double line_compen_quaternions[EIS_ROWS][4];
ISPALG_API extern double depth_line_compen_quaternions[EIS_ROWS][4];

/* timing */
ISPALG_API extern double gyro_sample_time_step;
ISPALG_API extern double gyro_sample_time_step_timestamp_unit;
ISPALG_API extern int32_t adjusted_sie_crop_end_to_vd_time;
ISPALG_API extern int32_t adjust_sie_crop_end_to_vd_time_backup;
ISPALG_API extern int32_t adjust_roll_shut_time_backup;

/* query grids and crop geometry */
ISPALG_API extern double cam_model_query_pt[EIS_CAMS][EIS_ROWS][EIS_ROWS][3];
ISPALG_API extern double comp_cam_query_pt[EIS_CAMS][EIS_ROWS][EIS_ROWS][3];
/* The depth grids have no camera index, unlike the two grids above, so code that walks those
   cannot be reused here without dropping the first dimension. */
ISPALG_API extern double depth_cam_model_query_pt[EIS_ROWS][EIS_ROWS][3];
ISPALG_API extern double depth_comp_cam_query_pt[EIS_ROWS][EIS_ROWS][3];
ISPALG_API extern double vdo_frm_scale_rate[2];
ISPALG_API extern double frame_size[2];
ISPALG_API extern double init_crop_win[2];
ISPALG_API extern double frame_center[2];
ISPALG_API extern double crop_frame_center[2];
ISPALG_API extern double hor_mov_bound[2];
ISPALG_API extern double ver_mov_bound[2];
/* Fractions, horizontal first and then vertical. The dump multiplies them by 100, so 0.1 is shown
   as 10.0%. */
ISPALG_API extern double eis_crop_ratio[2];
ISPALG_API extern double bounds_check_size[2];
ISPALG_API extern int32_t query_center_idx;
ISPALG_API extern double cam_chk_pts[EIS_CAMS][EIS_CHK][3];
ISPALG_API extern double tmp_def_cam_corners[EIS_CAMS][EIS_CHK][3];
ISPALG_API extern double rot_cam_corners[EIS_CAMS][EIS_CHK][3];
ISPALG_API extern double img_chk_pts[EIS_CAMS][EIS_CHK][2];

/* Kalman filters */
ISPALG_API extern double grav_mat_A[9], grav_mat_A_trans[9], grav_mat_H[9], grav_mat_H_trans[9];
ISPALG_API extern double grav_mat_Q[9], grav_mat_R[9], grav_mat_Pp[9], grav_mat_K[9];
ISPALG_API extern double grav_temp_mat1[9], grav_temp_mat2[9], grav_temp_mat3[9];
ISPALG_API extern double pred_gravity[3], pred_to_measure[3], pred_and_measure_diff[3], weighted_diff[3];
ISPALG_API extern double quat_mat_A[16], quat_mat_A_trans[16], quat_mat_H[16], quat_mat_H_trans[16];
ISPALG_API extern double quat_mat_Q[16], quat_mat_R[16], quat_mat_Pp[16], quat_mat_K[16];
ISPALG_API extern double quat_temp_mat1[16], quat_temp_mat2[16], quat_temp_mat3[16];
ISPALG_API extern double quat_xp[4], temp_quat1[4], temp_quat2[4], temp_quat3[4];
/* The dimension is part of the type, so sizeof gives the full 72 bytes here and 128 for eye_4. The
   ring reset relies on this when it copies them. */
ISPALG_API extern const double eye_3[9];
ISPALG_API extern const double eye_4[16];
ISPALG_API extern const double quaternion_identity[4];
ISPALG_API extern const double world_frame_ideal_gravity_vector[3];
ISPALG_API extern int32_t print_cnt;
ISPALG_API extern const double gravity_f_coeff[257];

/* smoothing and horizon */
ISPALG_API extern double iir_coeff[EIS_FRM];
ISPALG_API extern double stable_actual_angle_diff[EIS_FRM];
/* Cleared for each slot on open, together with filtered_angle_diff, so the smoothing starts
   without a remembered difference. */
ISPALG_API extern double angle_diff_diff_equ[EIS_FRM];
ISPALG_API extern double filtered_angle_diff[EIS_FRM];
ISPALG_API extern double s_curve_slope_adj, s_curve_shift, max_iir_coeff, hpf_corr_gain;
ISPALG_API extern double world_frame_gravity_vector[3];
ISPALG_API extern double world_actual_cam_X_axis[3], world_actual_cam_Y_axis[3], world_actual_cam_Z_axis[3];
ISPALG_API extern double world_stable_cam_X_axis[3], world_stable_cam_Y_axis[3], world_stable_cam_Z_axis[3];
ISPALG_API extern double horizon_actual_X_axis[3], horizon_stable_X_axis[3];
ISPALG_API extern double horizon_correct_quat[4];
ISPALG_API extern double cam_Z_to_gravity_angle, cam_X_to_horizon_angle;
ISPALG_API extern double cam_Z_to_gravity_angle_threshold, cam_X_to_horizon_angle_threshold;
ISPALG_API extern double maintain_status_frm_cnt;
ISPALG_API extern const double default_cam_X_axis[3], default_cam_Y_axis[3], default_cam_Z_axis[3];

ISPALG_END_DECLS

#endif
