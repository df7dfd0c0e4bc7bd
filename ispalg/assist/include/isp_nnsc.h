/*
 * Scene-classifier adjustment (nnsc module): turns the eight scores of an
 * outside scene classifier into adjustments of auto exposure, white
 * balance and image-quality tuning.
 *
 * Per frame the caller stores the scores (nnsc_set_score) and, for the
 * scene-change detector, 32 x 32 colour statistics (nnsc_set_scd_statistic),
 * then calls nnsc_adj_cal(). The calculation groups the scores into five
 * scene types, boosts the two strongest when two scenes are present at
 * once, smooths each type over time (1/8 steps, 1/4 for jumps above 30),
 * switches a type on above its threshold (100 - 6 s for sensitivity s <= 5,
 * 90 - 4 s above) with a hysteresis of 10, and derives the outputs from the
 * types that are on. While the detector finds the scene stable and a type
 * is on, the adjustments already applied stay (result -14). Each score set
 * serves one calculation. A test mode forces one type on.
 *
 * Results: 0, -14 nothing to do (no new scores, or scene unchanged),
 * -32 scores or statistics unusable, -34 a setter's value out of range.
 * No thread, no lock: serialise every call.
 */
#ifndef ISP_NNSC_H
#define ISP_NNSC_H

#include <stdint.h>

#include "ispalg_export.h"

ISPALG_BEGIN_DECLS

#define NNSC_TYPE_BACKLIGHT 0
#define NNSC_TYPE_FOGGY 1
#define NNSC_TYPE_GRASS 2
#define NNSC_TYPE_SKIN_COLOR 3
#define NNSC_TYPE_SNOWFIELD 4
#define NNSC_TYPE_NUM 5

#define NNSC_SCORE_NUM 8
#define NNSC_STAT_W 32
#define NNSC_STAT_H 32
#define NNSC_STAT_MAX 4095

#define NNSC_ERR_NO_UPDATE (-14)
#define NNSC_ERR_SCORE (-32)
#define NNSC_ERR_RANGE (-34)

/* Slots: backlight, backlight, foggy, grass, grass, skin colour, other,
 * snowfield. A valid set sums to 91..109. */
typedef struct nnsc_score {
	uint32_t score[NNSC_SCORE_NUM];
} nnsc_score;

typedef struct nnsc_type_param {
	uint32_t sensitive;    /* 0..10 */
	uint32_t adj_strength; /* 0..200 */
} nnsc_type_param;

/* One pair per scene type, in type order. */
typedef struct nnsc_param {
	nnsc_type_param type[NNSC_TYPE_NUM];
} nnsc_param;

typedef struct test_mode {
	int32_t enable;     /* 1: force mode_type on */
	uint32_t mode_type; /* scene type; above 4 forces none */
} test_mode;

typedef struct scd_control {
	int32_t enable;        /* 1: scene-change detection runs */
	int32_t auto_enable;   /* 1 automatic, 0 manual_stable is the verdict */
	int32_t manual_stable;
} scd_control;

typedef struct scd_param {
	uint32_t stable_sensitive; /* 0..10: stable after 10 - this stable frames */
	uint32_t change_sensitive; /* 0..10: changed after 10 - this changed frames */
	uint32_t g_diff_num_th;    /* 0..1024 cells whose structure may change */
} scd_param;

typedef struct nnsc_scd_statistic {
	uint16_t r[NNSC_STAT_W * NNSC_STAT_H]; /* each at most 4095 */
	uint16_t g[NNSC_STAT_W * NNSC_STAT_H];
	uint16_t b[NNSC_STAT_W * NNSC_STAT_H];
} nnsc_scd_statistic;

typedef struct nnsc_adj_result {
	uint32_t exp_ratio;          /* AE */
	uint32_t green_remove;       /* AWB, 0 or 1 */
	uint32_t skin_remove;        /* AWB, 0 or 1 */
	uint32_t dark_enh_ratio;     /* IQ */
	uint32_t contrast_enh_ratio;
	uint32_t green_enh_ratio;
	uint32_t skin_enh_ratio;
} nnsc_adj_result;

/* Debug mask bits of nnsc_set_dbg_out(); the value NNSC_DBG_DUMP prints
 * every parameter once. */
#define NNSC_DBG_GENERAL 0x01
#define NNSC_DBG_SCD 0x02
#define NNSC_DBG_AE 0x10
#define NNSC_DBG_AWB 0x20
#define NNSC_DBG_IQ 0x40
#define NNSC_DBG_DUMP 256

ISPALG_API int32_t nnsc_set_score(const nnsc_score *score);
ISPALG_API int32_t nnsc_set_param(const nnsc_param *param);
ISPALG_API int32_t nnsc_set_test_mode(const test_mode *mode);
ISPALG_API int32_t nnsc_set_scd_control(const scd_control *ctrl);
ISPALG_API int32_t nnsc_set_scd_param(const scd_param *param);
ISPALG_API int32_t nnsc_set_scd_statistic(const nnsc_scd_statistic *stat);
ISPALG_API int32_t nnsc_set_dbg_out(int32_t mask);
ISPALG_API int32_t nnsc_get_version(void);
ISPALG_API int32_t nnsc_adj_cal(nnsc_adj_result *result);
ISPALG_API const char *isp_lib_get_nnsc_ver(void);

ISPALG_END_DECLS

#endif
