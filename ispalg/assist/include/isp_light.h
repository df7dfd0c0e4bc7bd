/*
 * Software day/night decision (light module, prefix sw_cds_).
 *
 * Judges from the image pipeline's exposure (ISO gain, exposure time,
 * aperture) and its 32 x 32 colour statistics whether a camera with an
 * IR-cut filter and an infrared lamp should switch to night or back to day.
 * The caller registers a callback that fills a light_info record for the
 * current frame; every EV reading calls it.
 *
 * EV = floor(M * F / 2800), M the mean luminance (r + 2g + b) / 4 of the
 * windows inside a two-window border, F = aperture * 10^10 / ISO / exposure
 * (102400 when ISO or exposure is 0). The result saturates at INT32_MAX
 * instead of wrapping.
 *
 * Day mode: call sw_cds_check_env_night() at intervals; on 1 call
 * sw_cds_night_pre_cb(), switch to night with the lamp on, then
 * sw_cds_night_post_cb(), which learns how much the lamp raises the EV
 * (g_ev_delta, clipped to 0..max_ir_ev). Night mode: call
 * sw_cds_check_env_day() at intervals until it returns 1: it needs the
 * predicted EV without the lamp (EV - g_ev_delta) at or above day_ev_th and
 * an infrared ratio below 50 on three verdicts in a row.
 *
 * The checks block: 100 ms for the stability test, and the day check and
 * both lamp brackets also wait in 200 ms steps, without an upper bound,
 * until two readings agree within 1/32 (the exposure settles).
 *
 * One instance per process; no thread, no lock: serialise every call.
 * Results: 0 or the verdicts 1 (switch) and 0 (stay); -1 not set up (or
 * the callback failed), -2 no callback / no statistics / a failing read,
 * -3 exposure still moving.
 *
 * Debug output (sw_cds_set_dbg_out): 0 silent, 2 console and the file
 * "/mnt/sd/CDS.txt" (appended), any other value console only.
 */
#ifndef ISP_LIGHT_H
#define ISP_LIGHT_H

#include <stdint.h>

#include "ispalg_export.h"

ISPALG_BEGIN_DECLS

#define SW_CDS_WIN_MAX 32

/* Colour statistics: rows of 32 entries whatever win_x is. */
typedef struct ca_info {
	uint32_t win_x; /* windows across, at most 32 (more count as 32) */
	uint32_t win_y; /* windows down, at most 32 */
	uint16_t r[SW_CDS_WIN_MAX * SW_CDS_WIN_MAX];
	uint16_t g[SW_CDS_WIN_MAX * SW_CDS_WIN_MAX];
	uint16_t b[SW_CDS_WIN_MAX * SW_CDS_WIN_MAX];
} ca_info;

typedef struct light_info {
	ca_info *ca;             /* the caller's statistics block */
	uint32_t iso_expt_fn[3]; /* [0] ISO gain, [1] exposure time, [2] aperture factor */
	uint32_t r_gain;
	uint32_t g_gain;
	uint32_t b_gain;
	uint32_t use_ca;         /* day check: colour ratios from ca (non-zero) or the gains */
} light_info;

/* Fills *info for the current frame; negative on failure. */
typedef int32_t (*sw_cds_light_info_cb)(light_info *info);

typedef struct sw_cds_cfg {
	int32_t night_ev_th; /* EV below which night is chosen */
	int32_t day_ev_th;   /* predicted EV from which day may be chosen */
	int32_t sensitive;   /* offset of the infrared-ratio thresholds */
	int32_t isp_id;      /* negative: not set up */
	sw_cds_light_info_cb light_info_cb;
} sw_cds_cfg;

ISPALG_API int32_t sw_cds_init(int32_t reserved, const sw_cds_cfg *cfg);
ISPALG_API int32_t sw_cds_exit(void);
ISPALG_API void sw_cds_set_dbg_out(int32_t level);
ISPALG_API int32_t sw_cds_set_max_ir_ev(int32_t ev);
ISPALG_API void set_night_ev_th(int32_t ev);
ISPALG_API int32_t sw_cds_get_parameter(int32_t *night_ev_th, int32_t *day_ev_th, int32_t *sensitive);
ISPALG_API int32_t sw_cds_set_parameter(int32_t night_ev_th, int32_t day_ev_th, int32_t sensitive);
ISPALG_API int32_t sw_cds_get_curr_ev(void);
ISPALG_API void sw_cds_night_pre_cb(void);
ISPALG_API void sw_cds_night_post_cb(void);
ISPALG_API int32_t sw_cds_check_env_night(void);
ISPALG_API int32_t sw_cds_check_env_day(void);
ISPALG_API const char *isp_lib_get_light_ver(void);

ISPALG_END_DECLS

#endif
