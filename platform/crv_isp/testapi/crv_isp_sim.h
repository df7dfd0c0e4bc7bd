/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Controls of the ISP driver stand-in, for host tests and VM test modules:
 * the simulated lens of each AF id (motor range, busy frames, backlash,
 * refused moves, a sharpness curve over the lens position), the sync items
 * and frame rate it reports, and the frames that trigger the AF module.
 * Never seen by product code.
 *
 * The motor drives the lens through a play of `backlash` steps: moving
 * up, the lens trails the motor by that play once it is taken up; moving
 * down, it follows the motor exactly. The sharpness of a frame follows the
 * lens position, so a search that stops after a reversal sees the play.
 */
#ifndef CRV_ISP_SIM_H
#define CRV_ISP_SIM_H

#include <linux/types.h>

#include "crv_isp.h"

/* Sharpness curves over the lens position x. */
enum crv_isp_curve {
	CRV_ISP_GAUSS,		/* base + height * exp(-(x - peak)^2 / (2 width^2)) */
	CRV_ISP_TWO_PEAKS,	/* the Gaussian plus one of height2 at peak2 */
	CRV_ISP_PLATEAU,	/* flat within plateau of peak, Gaussian flanks */
	CRV_ISP_NOISE,		/* the Gaussian, each frame off by up to noise_pct */
};

/* Motor-driver table of an id. */
enum crv_isp_motor {
	CRV_ISP_MOTOR_OK,
	CRV_ISP_MOTOR_NONE,	/* no table */
	CRV_ISP_MOTOR_NO_SET,	/* a table without its set entry */
};

struct crv_isp_lens {
	__s32 min, max;		/* motor range; moves outside it are refused */
	__s32 start;		/* motor and lens position at set-up */
	__u32 busy_frames;	/* frames the motor reports busy after a move */
	__u32 backlash;		/* play between motor and lens, in steps */
	__u32 refuse_next;	/* the next n moves are refused wherever they go */
	__u32 motor;		/* enum crv_isp_motor */
	__u32 curve;		/* enum crv_isp_curve */
	__s32 peak;		/* lens position of the peak */
	__u32 width;		/* of a peak, in steps (at least 1) */
	__u32 height;		/* sharpness of a cell at the peak, above base */
	__u32 base;		/* sharpness of a cell far from the peaks */
	__s32 peak2;
	__u32 height2;
	__u32 plateau;		/* half width of the flat top */
	__u32 noise_pct;
	__u32 seed;
	__u32 brightness;	/* per cell of planes 4 to 7 */
	__u32 fps;		/* 1/100 fps; 0 makes the read fail */
	__u32 gain[2];		/* query items 2 and 3 */
};

/* What the motor saw since set-up. */
struct crv_isp_motor_log {
	__u32 moves;		/* accepted */
	__u32 refused;
	__u32 refused_outside;	/* refused because they left the range */
	__s32 lowest, highest;	/* accepted targets */
	__s32 last_target;
	__s32 reversals;	/* accepted moves that changed direction */
};

#ifdef __cplusplus
extern "C" {
#endif

/* Sets up id's lens and motor (and clears its log); 0 or -EINVAL. */
int crv_isp_sim_set_lens(__u32 id, const struct crv_isp_lens *lens);
/* Defaults: range 0..1000 at 0, Gaussian at 500 (width 60), bright, 30 fps. */
void crv_isp_sim_default_lens(struct crv_isp_lens *lens);
__s32 crv_isp_sim_motor_position(__u32 id);
__s32 crv_isp_sim_lens_position(__u32 id);
void crv_isp_sim_motor_log(__u32 id, struct crv_isp_motor_log *log);
/* The sharpness a cell shows with the lens at x. */
__u32 crv_isp_sim_sharpness(__u32 id, __s32 x);

/*
 * Statistics given as they are instead of from the curve (NULL returns to
 * the curve); indep may be NULL for zero windows.
 */
void crv_isp_sim_set_stats(__u32 id, const ISP_VA_RSLT *va, const ISP_VA_INDEP_RSLT *indep);

/* Sync items: AE busy for the next n frames, the scene light, failing reads. */
void crv_isp_sim_set_ae_busy(__u32 id, __u32 frames);
void crv_isp_sim_set_scene_lv(__u32 id, __u32 lv);
void crv_isp_sim_fail_sync(__u32 id, int fail);

/*
 * One frame of id: the motor settles by a frame, the statistics are taken
 * at the lens position, and the registered AF module gets its trigger.
 * 0, or -ENODEV when no AF module is registered.
 */
int crv_isp_sim_frame(__u32 id);
/*
 * The same frame of id without the trigger: the record the AF module
 * would get is left in *info instead, for a caller that runs the module's
 * frame flow in its own thread (a fuzz target, which must not wait for
 * the id's thread). 0 or -EINVAL.
 */
int crv_isp_sim_frame_record(__u32 id, af_trig_info *info);
/* A trigger telling the AF module that the operation mode changed. */
int crv_isp_sim_operation_change(__u32 id);
/* Frames triggered for id since set-up. */
__u32 crv_isp_sim_frames(__u32 id);

/* The descriptor's other callbacks, as the driver calls them. */
enum crv_isp_call { CRV_ISP_INIT, CRV_ISP_UNINIT, CRV_ISP_PAUSE, CRV_ISP_RESUME };
int crv_isp_sim_call(__u32 id, enum crv_isp_call call);
/* The registered descriptor, or NULL. */
ISP_AF_MODULE *crv_isp_sim_af_module(void);

/* The nth next isp_uti_vmem_alloc (0 = next) fails; -1 turns it off. */
void crv_isp_sim_fail_vmem(long nth);
long crv_isp_sim_vmem_live(void);

/*
 * A gate in the configuration parser: while closed, a key lookup blocks
 * until it is opened again, so a test can hold one load half-way.
 * Returns the number of lookups waiting at the gate.
 */
void crv_isp_sim_cfg_gate(int closed);
int crv_isp_sim_cfg_waiting(void);

#ifdef __cplusplus
}
#endif

#endif
