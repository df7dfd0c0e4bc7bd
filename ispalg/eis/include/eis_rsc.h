/*
 * Gyro stabilisation engine (EIS/RSC): turns each video frame's gyroscope
 * (and, with a six-axis sensor, accelerometer) samples into 2D warp tables
 * that stabilise the picture and correct the rolling-shutter skew.
 *
 * One engine per process, all state static, no locks: the caller makes
 * every call from one thread. Calls return 1 for success and 0 for failure.
 *
 * Order: eis_rsc_open(); eis_rsc_set() with ids 0 (each path), 2, 3, 4, 5
 * and 6; per frame id 5 (and id 4 in timestamp mode 1) then
 * eis_rsc_process(); finally eis_rsc_close().
 *
 * 2D warp table: n x n points (n = 9 for lut_type 0, else 65), rows padded
 * to a pitch of 12 or 68 entries; entry = X + 65536 * Y with X, Y the source
 * position in video pixels times 4, rounded. eis_rsc_get_2dlut_buffer_size
 * gives the table's bytes (432 or 17,680), the length clients hand on with
 * the table; the buffer a caller provides holds one more 32-bit word, the
 * guard word after the table, which the engine checks but never writes.
 */
#ifndef EIS_RSC_H
#define EIS_RSC_H

#include <stdint.h>

#include "ispalg_export.h"

ISPALG_BEGIN_DECLS

#define EIS_RSC_MAX_CAM 2
#define EIS_RSC_MAX_PATH 2
#define EIS_RSC_DISTOR_CURVE_LEN 257
#define EIS_RSC_UNDISTOR_CURVE_LEN 65
#define EIS_RSC_IMU_BUF_LEN 512
#define EIS_RSC_FRM_BUF_LEN 8
#define EIS_RSC_MAX_LUT_SIZE 65
#define EIS_RSC_CHK_PT_NUM 256

/* imu_type */
#define GYROSCOPE 0
#define GYROSCOPE_ACCELEROMETER 1

typedef struct {
	int32_t axis; /* camera axis receiving the sample: 0 X, 1 Y, 2 Z */
	int32_t sign; /* +1 or -1 */
} EIS_RSC_AXIS_MAP;

typedef struct {
	double lens_center[2];                          /* calibration pixels */
	double distor_curve[EIS_RSC_DISTOR_CURVE_LEN];  /* undistorted -> distorted radius over [0, 4R] */
	double undistor_curve[EIS_RSC_UNDISTOR_CURVE_LEN]; /* radius over [0, R] -> undistorted */
	int32_t focal_length;                           /* pixels */
	int32_t calib_width;
	int32_t calib_height;
	double max_out_radius;                          /* R */
} EIS_RSC_CAM_CALIB;

typedef struct {
	int32_t imu_type;       /* GYROSCOPE or GYROSCOPE_ACCELEROMETER */
	int32_t reserved;
	int32_t timestamp_mode; /* 0 fixed count per frame, 1 per-sample stamps */
	EIS_RSC_AXIS_MAP gyro_map[3];
	int32_t gyro_rate;      /* Hz */
	double gyro_unit;       /* raw -> rad/s */
	EIS_RSC_AXIS_MAP accel_map[3];
	int32_t accel_rate;     /* Hz */
	double accel_unit;
	double accel_gain;
	int32_t imu_sync_shift_exposure_time_threshold;
	int32_t imu_sync_shift_exposure_time_precent;
	int32_t imu_timing_shift; /* us between frame and IMU stamps */
	int32_t tuning_mode;      /* 0 or 1 */
} EIS_RSC_IMU_CFG;

typedef struct {
	int32_t cam_mode; /* 0 one camera, 1 two cameras (depth mode) */
	EIS_RSC_CAM_CALIB cam0_calib;
	EIS_RSC_IMU_CFG imu_cfg;
	EIS_RSC_CAM_CALIB cam1_calib;
	double rect_mat[2][3][3]; /* row-major rectification of camera 0, then 1 */
} EIS_RSC_OPEN_PARAM;

typedef struct {
	int32_t path_id;       /* 0 or 1 */
	int32_t frame_latency; /* frames */
	int32_t video_width;
	int32_t video_height;
	int32_t lut_type;      /* 0: 9 x 9, else 65 x 65 */
	int32_t out_width;
	int32_t out_height;
} EIS_RSC_PATH_INFO;

typedef struct {
	int32_t sample_count;
	const uint32_t *timestamps; /* sample_count stamps, timestamp mode 1 */
	uint32_t ticks_per_second;
	int32_t imu_latency;        /* frames */
} EIS_RSC_IMU_SAMPLE_INFO;

typedef struct {
	uint32_t first_line_stamp;
	uint32_t last_line_stamp;
	int32_t reserved;
} EIS_RSC_FRAME_STAMP;

typedef struct {
	uint32_t *lut_buffer;
	uint32_t reserved0;
	uint32_t apply_timestamp; /* descriptor 0 only */
	uint32_t reserved1[2];
} EIS_RSC_LUT_DESC;

typedef struct {
	int32_t path_id;
	uint64_t frame_count;
	int32_t exposure_us;
	const int32_t *gyro_x;
	const int32_t *gyro_y;
	const int32_t *gyro_z;
	const int32_t *accel_x;
	const int32_t *accel_y;
	const int32_t *accel_z;
	int32_t lut_valid; /* out */
	EIS_RSC_LUT_DESC lut[3]; /* SINGLE or DEPTH, LEFT, RIGHT */
} EIS_RSC_PROC_PARAM;

typedef enum {
	EIS_RSC_PARAM_PATH_INFO = 0,
	EIS_RSC_PARAM_SPARE = 1,
	EIS_RSC_PARAM_FRAME_RATE = 2,
	EIS_RSC_PARAM_IMU_NUM_PER_FRM = 3,
	EIS_RSC_PARAM_IMU_TIMESTAMP = 4,
	EIS_RSC_PARAM_FRAME_LINE_TIMESTAMP = 5,
	EIS_RSC_PARAM_ROTATE_TYPE = 6,
	EIS_RSC_PARAM_UNDISTORT_OUTPUT = 7,
	EIS_RSC_PARAM_CAM_CALIB = 8,
	EIS_RSC_PARAM_HORIZON_CORRECTION = 9,
	EIS_RSC_PARAM_HORIZON_LOCK = 10,
	EIS_RSC_PARAM_SHOW_CONFIG = 11,
	EIS_RSC_PARAM_DBG_FRAME_TIMESTAMP = 12,
	EIS_RSC_PARAM_DBG_RAW_IMU = 13,
	EIS_RSC_PARAM_DBG_CAM_AXIS_IMU = 14,
	EIS_RSC_PARAM_DBG_CENTER_QUAT = 15,
	EIS_RSC_PARAM_DBG_LINE_QUAT = 16,
	EIS_RSC_PARAM_DBG_IIR_COEFF = 17,
	EIS_RSC_PARAM_DBG_COMPEN_QUAT = 18,
	EIS_RSC_PARAM_DBG_WARP_CENTER = 19,
	EIS_RSC_PARAM_DBG_CHECKSUM = 20,
	EIS_RSC_PARAM_DBG_EXPOSURE = 21,
	EIS_RSC_PARAM_DBG_STAGE_TIME = 22,
	EIS_RSC_PARAM_COMPEN_VERIFY = 23,
	EIS_RSC_PARAM_DIS_RSC = 24,
	EIS_RSC_PARAM_DIS_STABILIZATION = 25,
	EIS_RSC_PARAM_DIS_WARP_TABLE = 26,
	EIS_RSC_PARAM_DIS_UNDISTORTION = 27,
	EIS_RSC_PARAM_DIS_STEREO_CALIB = 28,
	EIS_RSC_PARAM_DIS_GYRO_FILTER = 29,
	EIS_RSC_PARAM_DIS_SENSOR_FUSION = 30,
	EIS_RSC_PARAM_ADJ_CROP_END_TO_VD = 31,
	EIS_RSC_PARAM_ADJ_RS_TIME = 32,
	EIS_RSC_PARAM_ADJ_FOCAL_LENGTH = 33,
	EIS_RSC_PARAM_ADJ_MAX_RADIUS = 34,
	EIS_RSC_PARAM_ADJ_CENTER_X = 35,
	EIS_RSC_PARAM_ADJ_CENTER_Y = 36,
	EIS_RSC_PARAM_ADJ_SYNC_THRESHOLD = 37,
	EIS_RSC_PARAM_ADJ_SYNC_PERCENT = 38,
	EIS_RSC_PARAM_ADJ_ACCEL_GAIN = 39,
	EIS_RSC_PARAM_GYRO_GAIN = 40,
	EIS_RSC_PARAM_GRAV_STATE_NOISE = 41,
	EIS_RSC_PARAM_GRAV_MEAS_NOISE = 42,
	EIS_RSC_PARAM_FIX_STABLE_QUAT = 43,
	EIS_RSC_PARAM_LOCK_LINE_QUAT = 44,
	EIS_RSC_PARAM_VERSION_DATE = 45,
} EIS_RSC_PARAM_ID;

ISPALG_API extern int32_t eis_rsc_lib_debug_level;

ISPALG_API int32_t eis_rsc_open(const EIS_RSC_OPEN_PARAM *param);
ISPALG_API int32_t eis_rsc_close(void);
ISPALG_API int32_t eis_rsc_set(uint32_t id, const void *value);
ISPALG_API int32_t eis_rsc_get(uint32_t id, void *out);
ISPALG_API int32_t eis_rsc_get_2dlut_num(int32_t cam_mode);
ISPALG_API int32_t eis_rsc_get_2dlut_size(int32_t lut_type);
/* Bytes of the table alone: allocate this plus 4 for the guard word. */
ISPALG_API int32_t eis_rsc_get_2dlut_buffer_size(int32_t lut_type);
ISPALG_API int32_t eis_rsc_show_configuration(void);
ISPALG_API int32_t eis_rsc_process(EIS_RSC_PROC_PARAM *param);
ISPALG_API const char *isp_lib_get_eis_rsc_ver(void);

ISPALG_END_DECLS

#endif
