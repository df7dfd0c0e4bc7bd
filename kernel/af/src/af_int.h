/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the parts of crv_af tell each other.
 *
 * One AF_INFO working record per active AF id, one kernel thread per id
 * that runs the id's flow and search, one parameter block per id (the
 * built-in values, written by items, /proc commands and the file loaders
 * and copied into the record when a search starts). Items and /proc
 * commands write parameter blocks and record words from the calling
 * process without a lock; a word changes between two frames of the
 * thread. The loaders' module-wide state is theirs alone under
 * aft_load_lock.
 */
#ifndef AF_INT_H
#define AF_INT_H

#include <linux/types.h>

#include "crv_af.h"
#include "crv_isp.h"

#define AF_NAME			"CRV_AF"
#define AF_WIN_NUM		64	/* 8 x 8 weights */
#define AF_VA_WINS		5	/* independent windows */
#define AF_VA_PREV_NONE		0x7FFFFFFFu
#define AF_BRIGHT_MIN		24	/* E above it: bright enough */

/* Module-wide debug level: errors above 0, warnings above 1, notices above 2. */
extern int af_debug_level;

#define AF_ERR(fmt, ...) do { if (af_debug_level > 0) printk(fmt, ##__VA_ARGS__); } while (0)
#define AF_WRN(fmt, ...) do { if (af_debug_level > 1) printk(fmt, ##__VA_ARGS__); } while (0)
#define AF_MSG(fmt, ...) do { if (af_debug_level > 2) printk(fmt, ##__VA_ARGS__); } while (0)
/* Search trace lines, by the id's dbg_msg bits. */
#define AF_DBG(info, bit, fmt, ...) \
	do { if ((info)->dbg_msg & (bit)) printk(fmt, ##__VA_ARGS__); } while (0)

/* Search variables of an id. */
typedef struct {
	s32 pos;
	u32 va;
	s32 dir;			/* +1 or -1 */
	s32 rough_dir, fine_dir, final_dir;
	s32 rough_max_pos, fine_max_pos, final_max_pos;
	u32 va_prev;			/* AF_VA_PREV_NONE: none */
	u32 va_max0, va_max1, va_max2;	/* rough, fine, final maxima */
	s32 reverse_cnt;
	u32 flat_cnt;
	u32 miss_cnt;
} crv_af_var_t;

/* The working record of one active id: 3,040 bytes. */
typedef struct {
	u32 id;
	u32 proc_mode;
	u32 enable;
	u32 alg_method;
	u32 shot_mode;
	u32 search_dir;
	u32 skip_frame;
	u32 skip_cnt;
	u32 thres_rough, thres_fine, thres_final, thres_restart;	/* percent */
	s32 step_rough, step_fine, step_final;				/* motor steps */
	u32 max_search_cnt;
	u8 win_weight[AF_WIN_NUM];
	u32 dbg_msg;
	u32 alg_cmd;
	u32 trig_cnt;
	u32 resolution;			/* class 2 to 12 */
	u32 blk_pixel_num;
	u32 gain_weight;
	u32 night_mode;
	u32 win_mode;			/* 1: the focus value from the windows */
	u32 win_cnt;
	char cfg_name[256];
	ISP_MTR_DRV_TAB *mtr_tab;
	u32 mtr_handle;
	char mtr_name[16];
	u32 state;
	u32 exec_sts;
	u32 mtr_ready;
	u32 bl;				/* backlash compensation */
	u32 bright_total;
	u32 va_stat[ISP_VA_PLANES][ISP_VA_CELLS + ISP_VA_INDEP_WINS];
	crv_af_var_t crv_af_var;
	u32 va_tab[AF_WIN_NUM];		/* cell focus values of the last frame */
	u32 win_va[AF_VA_WINS];
	u32 div;
	u32 div_factor;
	u32 ae_wait_cnt;
	u32 va_print_req;
	u32 va_opt;
} AF_INFO;

/* Parameter block of an id: pointers to its values. */
typedef struct {
	u32 *enable;
	u32 *alg_method;
	u32 *shot_mode;
	u32 *search_dir;
	u32 *skip_frame;
	u32 *thres;			/* rough, fine, final, restart */
	s32 *step_size;			/* rough, fine, final */
	u32 *max_search_cnt;
	u8 *win_weight;			/* 64 */
	u32 *re_trigger;
	u32 *dbg_msg;
} AF_PARAM;

/* UI information */
#define AF_UI_INDEX0		0
#define AF_UI_OPERATION		1
#define AF_UI_NUM		2

/* af_main.c */
AF_INFO *af_get_info(u32 id);		/* NULL while there are no records */
AF_INFO *af_get_first_info(void);
ISP_AF_MODULE *af_get_desc(void);
AF_PARAM *af_get_param(u32 id);		/* NULL before the id's flow init */
AF_PARAM *af_get_param_block(u32 id);	/* the block, set or not */
bool af_get_valid(u32 id);
u32 af_get_version(void);
int af_ui_set_info(u32 id, u32 index, u32 value);
u32 af_ui_get_info(u32 id, u32 index);
int af_bind_info(u32 id);		/* 0, or -5 without records */
void af_set_param(u32 id);
void af_set_inited(u32 id);
int af_init_module(int mask);
void af_uninit_module(void);

/* af_task.c */
typedef int (*af_flow_fn)(u32 id);
typedef int (*af_proc_fn)(u32 id, af_trig_info *info);

typedef struct {
	af_flow_fn init;
	af_flow_fn uninit;
	af_proc_fn process;
	af_flow_fn pause;
	af_flow_fn resume;
} AF_TASK_CB;

typedef struct {
	u32 state;			/* AF_CTRL_* */
	bool new_thread;
	u32 id;
	AF_TASK_CB cb;
	af_trig_info trig;
	struct {
		void *thread;
		u32 flag_id;
	} task;
} AF_CTRL_OBJ;

enum { AF_CTRL_CLOSED, AF_CTRL_OPENED, AF_CTRL_RUNNING, AF_CTRL_PAUSED };

#define AF_EVT_INIT		0x01
#define AF_EVT_UNINIT		0x02
#define AF_EVT_PROCESS		0x04
#define AF_EVT_PAUSE		0x08
#define AF_EVT_RESUME		0x10
#define AF_EVT_STOP		0x20
#define AF_EVT_ALL		0x3F
#define AF_EVT_IDLE		0x80000000u

int af_task_create_objs(void);
void af_task_destroy_objs(void);
AF_CTRL_OBJ *af_task_get_ctrl_obj(u32 id);
int af_task_open(u32 id, const AF_TASK_CB *cb);
int af_task_close(u32 id);
s32 af_task_init(u32 id);
s32 af_task_uninit(u32 id);
s32 af_task_pause(u32 id);
s32 af_task_resume(u32 id);
void af_task_trig(u32 id, af_trig_info *info);
bool af_task_opened(u32 id);

/* af_flow.c */
int af_flow_init(u32 id);
int af_flow_uninit(u32 id);
int af_flow_process(u32 id, af_trig_info *info);

/* af_alg.c: the per-frame framework */
void crv_afalg_init(u32 id);
void crv_afalg_reset(u32 id);
void crv_afalg_process(u32 id);
void crv_afalg_load_param(u32 id);
u32 af_get_va(u32 id);
u32 af_get_scene_lv(u32 id);

/* Search memory of an id, beside its record. */
#define AF_HIST_LEN		128

struct afalg_hist {
	s32 pos[AF_HIST_LEN];
	u32 va[AF_HIST_LEN];
	u32 cnt;
};

struct afalg_mem {
	u32 step_cnt;			/* frames stepped since the search began */
	bool bright_ok;
	bool done;
	bool bl_started;
	u32 t_start;
	u32 scene_ref, chg_cnt, stable_cnt, last_lv;
	/* hybrid */
	struct afalg_hist hist[2];	/* [0] direction +1, [1] direction -1 */
	s32 final_dir;			/* F: the side of the last approach */
	u32 fine_cnt;
	bool approach, final_move;
	/* ratio-step */
	u32 chg_ratio;			/* percent, kept for the next search */
	u32 best;
	u32 frame_cnt;
	u32 conv_frames;		/* frames in the converge state */
	u32 va_ref;
	u32 t_end;
};

/* Frame context handed to the methods. */
struct afalg_frame {
	AF_INFO *info;
	struct afalg_mem *mem;
	u32 id;
	u32 va;
};

struct afalg_mem *crv_afalg_mem(u32 id);
void crv_afalg_mem_reset(void);
s32 crv_afalg_target(s32 pos, s32 dir, s64 step);
/* Motor access through the driver's table (0 and refused without a motor). */
int crv_afalg_set_focus(u32 id, s32 pos);
void crv_afalg_get_focus_range(u32 id, s32 *min, s32 *max);
bool crv_afalg_motor_busy(u32 id);
u32 crv_afalg_gain(u32 id);
u64 crv_afalg_brightness(const AF_INFO *info, u32 q);
/* The steps a search may take before it ends at its best position. */
u32 crv_afalg_range_bound(s32 min, s32 max);
void crv_afalg_hold(struct afalg_frame *f);
void crv_afalg_scene_watch(struct afalg_frame *f);

/* af_alg_step.c, af_alg_hybrid.c, af_alg_ratio.c */
void crv_afalg_step_search(struct afalg_frame *f);
void crv_afalg_sweep_search(struct afalg_frame *f);
void crv_afalg_hybrid_search(struct afalg_frame *f);
void crv_afalg_ratio_search(struct afalg_frame *f);
void crv_afalg_push_sample(struct afalg_hist *h, s32 pos, u32 va);

/* The cubic fit of the hybrid search: five points and their peak. */
struct afalg_fit {
	s64 base;
	s64 x[5];
	s64 y[5];
	s64 r;
	s64 a, b, c, d;			/* after the scaling */
	s64 s1, s2;			/* the two candidates, base included */
	bool usable;
	s64 peak;			/* base + the chosen offset */
};
bool crv_afalg_polyfit_pick(const struct afalg_hist *h, struct afalg_fit *fit);
void crv_afalg_polyfit(struct afalg_fit *fit);

/* af_item.c */
s32 af_ioctl(s32 cmd, void __user *arg, void *kbuf);
int aft_api_get_cmd(u32 item, void *buf);
int aft_api_set_cmd(u32 item, void *buf);
extern const struct af_item_size_table aft_item_size_tab;

/* af_load.c */
ISP_CFG_FILE *aft_cfg_open(const char *path);
void aft_cfg_close(ISP_CFG_FILE *file);
void aft_cfg_load(ISP_CFG_FILE *file, AF_PARAM *param);
int aft_dtsi_load(const char *node, const char *file, u64 spare, AF_PARAM *param);
void aft_load_lock(void);
void aft_load_unlock(void);

/* af_proc.c */
int af_proc_create(void);
void af_proc_remove(void);

#endif
