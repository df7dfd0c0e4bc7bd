/*
 * Motion detection (md module) on the image pipeline's 32 x 32 luminance
 * statistics.
 *
 * Two independent channels (0 and 1), each with its parameters, a mask of
 * 64 enabled regions (region k = 4 x 4 cells at region row k / 8, column
 * k % 8; bit k of mask_lo for k < 32, bit k - 32 of mask_hi otherwise), a
 * frame accumulator, a reference frame and a result. md_trig_flow() takes
 * one frame: it masks the cells in place (value >> 4, 0 in a disabled
 * region), adds them up over acc_frames frames, and on the next frame
 * compares the average with the previous average: a cell has changed when
 * the difference exceeds cell_th; motion when more than cnt_th cells
 * changed and the sum of all differences exceeds sum_th. The first two
 * evaluations of a channel only set up its reference (no motion).
 *
 * The md_alg_ functions are the steps md_trig_flow() runs; they refuse a
 * channel above 1 and grids beyond the 32 x 32 tables with -10.
 * No thread, no lock: serialise every call, for both channels.
 */
#ifndef ISP_MD_H
#define ISP_MD_H

#include <stdint.h>

#include "ispalg_export.h"

ISPALG_BEGIN_DECLS

#define MD_CHANNEL_NUM 2
#define MD_CELL_W 32
#define MD_CELL_H 32
#define MD_CELL_NUM (MD_CELL_W * MD_CELL_H)
#define MD_ERR_CHANNEL (-10)

typedef struct md_param {
	uint8_t acc_frames; /* frames averaged per evaluation (0 and 1: one) */
	uint32_t mask_lo;   /* enable bits of regions 0..31 */
	uint32_t mask_hi;   /* enable bits of regions 32..63 */
	uint32_t cell_th;   /* a cell changed when its difference exceeds this */
	uint32_t sum_th;    /* motion needs the total difference above this */
	uint16_t cnt_th;    /* motion needs more changed cells than this */
} md_param;

typedef struct md_rslt {
	uint8_t cell_flag[MD_CELL_NUM]; /* 1 changed, row-major */
	uint16_t change_cnt;
	uint32_t change_sum;            /* over all cells, changed or not */
	uint32_t motion;                /* 1 motion, 0 none, 2 before the first frame */
} md_rslt;

typedef struct md_alg_input {
	uint32_t width;      /* 32 */
	uint32_t height;     /* 32 */
	const uint16_t *avg; /* 1024 averaged cell values */
	uint32_t cell_th;
	uint32_t cnt_th;
	uint32_t sum_th;
} md_alg_input;

ISPALG_API int32_t md_set_param(uint32_t ch, const md_param *param);
ISPALG_API int32_t md_get_param(uint32_t ch, md_param *param);
ISPALG_API int32_t md_trig_flow(uint32_t ch, uint16_t *la);
ISPALG_API int32_t md_get_rslt(uint32_t ch, md_rslt *rslt);
ISPALG_API int32_t md_alg_set_mask(uint32_t ch, uint32_t mask_lo, uint32_t mask_hi, uint32_t width,
				   uint32_t height);
ISPALG_API int32_t md_alg_la_process(uint32_t ch, uint16_t *la, uint32_t count);
/* Writes cell_flag, change_cnt and change_sum of *out only. */
ISPALG_API int32_t md_alg_start(uint32_t ch, const md_alg_input *in, md_rslt *out);
ISPALG_API const char *isp_lib_get_md_ver(void);

ISPALG_END_DECLS

#endif
