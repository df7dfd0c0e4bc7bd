/* Internal surface shared by the engine's source files. */
#ifndef EIS_INTERNAL_H
#define EIS_INTERNAL_H

#include <stdint.h>
#include <stdio.h>

#include "eis_rsc.h"
#include "eis_rsc_math.h"
#include "eis_rsc_state.h"
#include "vos_perf.h" /* provided by the loading process */

/* Error and warning lines name the call they come from: EIS_ERR_IN and
 * EIS_WRN_IN name it explicitly (the stages of eis_rsc_process speak as
 * eis_rsc_process), EIS_ERR and EIS_WRN the function they are in. */
#define EIS_ERR_IN(fn, fmt, ...)                                                           \
	do {                                                                               \
		if (eis_rsc_lib_debug_level)                                               \
			printf("\033[1;31mERR:%s() " fmt "\r\n\033[0m", fn, ##__VA_ARGS__);     \
	} while (0)
#define EIS_WRN_IN(fn, fmt, ...)                                                           \
	do {                                                                               \
		if (eis_rsc_lib_debug_level > 1)                                           \
			printf("\033[1;33mWRN:%s() " fmt "\r\n\033[0m", fn, ##__VA_ARGS__);     \
	} while (0)
#define EIS_ERR(fmt, ...) EIS_ERR_IN(__func__, fmt, ##__VA_ARGS__)
#define EIS_WRN(fmt, ...) EIS_WRN_IN(__func__, fmt, ##__VA_ARGS__)
#define EIS_TRACE(fmt, ...)                                                                \
	do {                                                                               \
		if (eis_rsc_lib_debug_level > 4)                                           \
			printf(fmt "\r\n", ##__VA_ARGS__);                                 \
	} while (0)
/* Ungated marker of a failing pipeline step. */
#define EIS_CHK_TRACE() printf("\033[0;37mCHK: %d, %s\r\n\033[0m", __LINE__, __func__)
/* Plain console line of the parameter switches and the dump. */
#define EIS_OUT(fmt, ...) printf(fmt "\r\n", ##__VA_ARGS__)

namespace eis {

constexpr int imu_len = EIS_RSC_IMU_BUF_LEN;
constexpr int frm_len = EIS_RSC_FRM_BUF_LEN;
constexpr int param_num = 46;
constexpr double pi = 3.14159265358979323846;

enum flag { F_OPEN, F_PATH, F_RATE, F_IMU_NUM, F_IMU_STAMP, F_FRAME_STAMP, F_ROTATE, F_COUNT };

struct engine {
	EIS_RSC_OPEN_PARAM open;
	int32_t valid[F_COUNT];
	int32_t accel_available;
	int32_t param[param_num];          /* integer-valued ids */
	EIS_RSC_PATH_INFO path[EIS_RSC_MAX_PATH];
	int32_t path_set[EIS_RSC_MAX_PATH]; /* a valid record was stored for the path */
	EIS_RSC_IMU_SAMPLE_INFO imu_info;
	EIS_RSC_FRAME_STAMP frame_stamp;
	uint64_t frame_cnt;                /* engine frame counter */
	int64_t dump_frame;                /* negative when no dump is armed */
	int32_t first_frame_pending;       /* geometry/tuning set-up not yet run since open */
	int32_t attitude_pending;          /* first sample's attitude not yet initialised */
	int32_t roll_shut_time;            /* rolling-shutter time of the frame, us */
	uint64_t latent_last_stamp;
};

extern engine g;

void crop_geometry(const EIS_RSC_PATH_INFO *path);
/* The pipeline's form of cal_eis_query_pt over a whole grid: one unit
 * compensation per row; grid 0 is the depth grid, 1 + cam the main ones. */
void query_grid(int grid, int cam, double *src_grid, double *model_grid, const double (*comp)[4], int n,
		int undist_out, int no_undist, int no_warp, int no_rect);
/* Bumped whenever the lens curves may have changed. */
extern uint32_t lens_generation;
void first_frame_setup(int tuning_mode, double crop_percent);
void level_actual(int i0, int a, int b, double f);
void level_stable(int i0, int i1, int i2, int lut_size);
/* limit_quat_if_out_of_bounds over the engine's frame, lens, bounds and
 * calibration state for the n stable rows given (against the actual rows
 * curr_line_quat, the levelled centre of slot i0): its out-of-bounds
 * verdict. */
int32_t limit_rows(double (*rows)[4], int cam_mode, int no_undist, int no_rect, int n, int i0);
/* Rotation angle of q taken the short way (q and -q alike), radians. */
double short_angle(const double q[4]);

/* Points per side of a table type, and the row pitch the tables are packed
 * with: the buffer size a caller is told and the packing must agree. */
inline int32_t lut_points(int32_t lut_type) { return lut_type == 0 ? 9 : 65; }
inline int32_t lut_pitch(int32_t n) { return (n + 3) & ~3; }

inline void copy4(double d[4], const double s[4]) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = s[3]; }
inline void copy3(double d[3], const double s[3]) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; }
inline void set_identity(double q[4]) { q[0] = 1; q[1] = 0; q[2] = 0; q[3] = 0; }

} // namespace eis

#endif
