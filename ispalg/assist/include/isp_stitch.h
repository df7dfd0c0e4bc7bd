/*
 * Stitch calibration and luma ratios (stitch module) for panoramas of up
 * to eight sensors.
 *
 * stitch_ecs_calibrate() takes one flat-field RAW frame per sensor (16-bit
 * samples, 12-bit values, Bayer start code 0..3 as in isp_shading.h),
 * blurs it per Bayer phase, averages R, G and B around each node of a
 * 65 x 65 grid and derives per-sensor gain tables (the ECS entry format)
 * that make each sensor's fall-off follow the target col_weight (in
 * thousandths of its peak, mirrored about node column 32), then match the
 * sensors' brightness and white balance over a common reference area.
 * stitch_ecs_simulate() applies the tables (the same routine as
 * shading_ecs_simulate()).
 *
 * stitch_auto_luma_ratio_proces() compares, at each seam between sensor i
 * and i + 1, the brightness of the 32 x 32 statistics cells that the
 * sensors' 2D warp tables map into the overlap, and raises the darker side
 * (one seam's correction at most max_ratio, 256 = 1.0): the later sensor
 * when the left side is brighter, all earlier sensors together when the
 * right side is. Seams chain: each compares the sides as already corrected.
 * The seam between the last and the first sensor is not matched.
 *
 * Results: 0, -1 for a null record, a bad sensor count or table size, or
 * an allocation failure. No thread, no lock; static node tables.
 */
#ifndef ISP_STITCH_H
#define ISP_STITCH_H

#include <stdint.h>

#include "ispalg_export.h"
#include "isp_shading.h"

ISPALG_BEGIN_DECLS

#define STITCH_MAX_SENSOR 8
#define STITCH_LUT_PITCH 260
#define STITCH_LA_W 32
#define STITCH_LA_H 32
#define STITCH_COL_WEIGHT_NUM 33

typedef struct stitch_ecs_param {
	uint32_t frame_num;                         /* sensors, 1..8 */
	const uint16_t *raw_in[STITCH_MAX_SENSOR];
	uint16_t *raw_out[STITCH_MAX_SENSOR];       /* simulation only */
	uint32_t width;                             /* the same for all sensors */
	uint32_t height;
	uint32_t bayer_start;                       /* 0..3 */
	uint32_t ecs_tbl[STITCH_MAX_SENSOR][ECS_TBL_SIZE];
	uint32_t blur_level;                        /* 0..4; other values act as 1 */
	uint32_t lum_min;                           /* expected peak range (reported only) */
	uint32_t lum_max;
} stitch_ecs_param;

typedef struct stitch_ecs_ctrl {
	uint32_t ref_row0;  /* reference area, node indices 0..64 inclusive */
	uint32_t ref_row1;
	uint32_t ref_col0;
	uint32_t ref_col1;
	uint32_t col_weight[STITCH_COL_WEIGHT_NUM]; /* target, thousandths; column c > 32 uses [64 - c] */
} stitch_ecs_ctrl;

typedef struct stitch_luma_param {
	uint32_t frame_num;
	uint32_t src_w;                        /* sensor frame in warp-table coordinates */
	uint32_t src_h;
	uint32_t frm_w[STITCH_MAX_SENSOR];
	uint32_t frm_h[STITCH_MAX_SENSOR];
	uint32_t ovl_w[STITCH_MAX_SENSOR];     /* overlap with the next sensor */
	uint32_t ovl_h[STITCH_MAX_SENSOR];
	uint32_t lut_size;                     /* grid points per row and column, at most 260 */
	const uint32_t *lut[STITCH_MAX_SENSOR]; /* rows of 260 entries: x * 4 low, y * 4 high half */
	uint16_t la[STITCH_MAX_SENSOR][STITCH_LA_W * STITCH_LA_H];
	uint16_t max_ratio;                    /* cap of one seam's correction, 256 = 1.0 */
	uint32_t luma_ratio[STITCH_MAX_SENSOR]; /* out, 256 = 1.0 */
} stitch_luma_param;

ISPALG_API int32_t stitch_ecs_calibrate(stitch_ecs_param *param, const stitch_ecs_ctrl *ctrl);
ISPALG_API int32_t stitch_ecs_simulate(stitch_ecs_param *param);
ISPALG_API int32_t calc_overlap_luma(uint32_t id, const stitch_luma_param *param, uint32_t left_num,
				     uint32_t right_start, uint32_t luma[2]);
ISPALG_API int32_t stitch_auto_luma_ratio_proces(stitch_luma_param *param);
ISPALG_API void stitch_set_dbg_out(int32_t flag);
ISPALG_API const char *isp_lib_get_stitch_ver(void);

ISPALG_END_DECLS

#endif
