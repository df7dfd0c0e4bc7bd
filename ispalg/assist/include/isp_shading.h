/*
 * Colour-shading and vignette calibration (shading module) from flat-field
 * RAW captures of a uniformly lit white target.
 *
 * RAW frames: unsigned 16-bit samples (12-bit values), width x height,
 * rows packed, Bayer pattern by start code: 0 R G / G B, 1 G R / B G,
 * 2 G B / R G, 3 B G / G R. Codes above 3 are refused with -10.
 *
 * ECS: shading_ecs_calibrate() averages R, G and B over a block around each
 * node of a 65 x 65 grid and derives per-node gains that give every node
 * the G/R and G/B ratios of the brightest point, the smallest gain of a
 * node being 1.0: colour shading evens colour, not brightness. Entry:
 * bits 29..20 R, 19..10 G, 9..0 B gain, 8 fraction bits (256 = 1.0, at
 * most 1023). shading_ecs_simulate() applies a table, interpolating the
 * gains bilinearly over 64 x 64 cells; raw_out may be raw_in.
 *
 * Vignette: shading_vig_calibrate() finds the optical centre from the
 * green fall-off (the centroid of a ring of equal brightness that lies
 * inside the frame), measures the radial gain curve, scales it by ratio
 * (percent of the measured edge gain, gains held to 1..9) and returns 17
 * nodes ((gain - 1) x 1024; node 0, the centre, is not written) with the
 * centre in thousandths of the frame; it also writes the corrected frame.
 * g_max, g_min, g_min2 and g_min3 hold the profile statistics of the last
 * run (the library writes the objects a program reads, copies included).
 *
 * No thread, no lock; static work tables: serialise every call.
 */
#ifndef ISP_SHADING_H
#define ISP_SHADING_H

#include <stdint.h>

#include "ispalg_export.h"

ISPALG_BEGIN_DECLS

#define ECS_NODE_NUM 65
#define ECS_TBL_SIZE (ECS_NODE_NUM * ECS_NODE_NUM)
#define ECS_GAIN_ONE 256
#define ECS_GAIN_MAX 1023
#define ECS_ENTRY(r, g, b) (((uint32_t)(r) << 20) | ((uint32_t)(g) << 10) | (uint32_t)(b))
#define ECS_ENTRY_R(e) (((e) >> 20) & 0x3FFu)
#define ECS_ENTRY_G(e) (((e) >> 10) & 0x3FFu)
#define ECS_ENTRY_B(e) ((e) & 0x3FFu)

#define VIG_NODE_NUM 17
#define SHADING_ERR (-10)
#define SHADING_DBG_VIG 0x2

typedef struct ecs_calib_param {
	const uint16_t *raw_in;
	uint16_t *raw_out; /* not used by the calibration */
	uint32_t width;
	uint32_t height;
	uint8_t bayer_start;
	uint32_t ecs_tbl[ECS_TBL_SIZE]; /* written, row-major node order */
} ecs_calib_param;

typedef struct ecs_sim_param {
	const uint16_t *raw_in;
	uint16_t *raw_out;
	uint32_t width;
	uint32_t height;
	uint8_t bayer_start;
	uint32_t ecs_tbl[ECS_TBL_SIZE]; /* read */
} ecs_sim_param;

typedef struct vig_calib_param {
	const uint16_t *raw_in;
	uint16_t *raw_out;     /* the corrected frame */
	uint32_t width;
	uint32_t height;
	uint32_t bayer_start;  /* low 8 bits used */
	int32_t iVigX;         /* optical centre in pixels; 0: find it */
	int32_t iVigY;
	int32_t ratio;         /* percent of the measured edge gain */
	uint32_t node_num;     /* out: 17 */
	uint32_t uiCenterX;    /* out: thousandths of the width */
	uint32_t uiCenterY;    /* out: thousandths of the height */
	uint32_t vig_tbl[VIG_NODE_NUM]; /* out: (gain - 1) x 1024, 0..8191; [0] not written */
} vig_calib_param;

ISPALG_API extern int32_t g_max;
ISPALG_API extern int32_t g_min;
ISPALG_API extern int32_t g_min2;
ISPALG_API extern int32_t g_min3;

ISPALG_API int32_t shading_set_dbg_out(int32_t flags);
ISPALG_API int32_t shading_ecs_calibrate(ecs_calib_param *param);
ISPALG_API int32_t shading_ecs_simulate(ecs_sim_param *param);
ISPALG_API int32_t shading_vig_calibrate(vig_calib_param *param);
ISPALG_API const char *isp_lib_get_shading_ver(void);

ISPALG_END_DECLS

#endif
