/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the parts of lldev_ai tell each other.
 *
 * The platform driver (ai_drv.c) maps the nine register windows, takes
 * the nine interrupt lines and seven clocks and publishes them. The
 * engine units (ai_eng.c for the seven engines of one register family,
 * ai_jobm.c, ai_jmisp.c) each keep a handle table of one handle (chip 0,
 * engine 0) from lldev_ai_init() to lldev_ai_uninit() (ai_api.c). The one
 * interrupt handler (ai_isr.c) runs a unit's interrupt service, whose
 * callback fans out to the clients' callbacks by engine id. The /proc
 * tree and the test-pattern runner live in ai_proc.c and ai_pattern.c.
 *
 * Locking: lldev_ai_init/uninit and remove serialise on one mutex; the
 * handle tables change only under it, and only while the units' interrupt
 * enables are off and the lines synchronised. Everything else runs
 * without a lock, as the hardware's registers allow: the interrupt
 * services write only status registers, which the other operations write
 * only at open and reset. Client callbacks are pointers written and read
 * once (WRITE_ONCE/READ_ONCE).
 */
#ifndef AI_INT_H
#define AI_INT_H

#include <linux/types.h>
#include <linux/cdev.h>
#include <linux/io.h>
#include <linux/interrupt.h>

#include "lldev_ai.h"

#define AI_DRV_NAME	"lldev_ai"
#define AI_COMPATIBLE	"crv,lldev_ai"
#define AI_CDEV_NAME	"crv_ai_module"

/* Engine blocks, in device-tree order: windows, lines and units alike. */
enum ai_blk {
	AI_BLK_CONV,
	AI_BLK_NUE2,
	AI_BLK_PPU,
	AI_BLK_LSU,
	AI_BLK_JOBM,
	AI_BLK_JMISP,
	AI_BLK_UTIL,
	AI_BLK_ROU,
	AI_BLK_CAL,
	AI_BLK_NUM
};
#define AI_CLK_NUM	7

/* Engine-level failure, as the units report it. */
#define AI_E_FAIL	(-1)

struct proc_dir_entry;
struct class;
struct device;
struct resource;
struct clk;

/* The module record: driver data, file private data and line device id. */
typedef struct AI_MODULE_INFO {
	void __iomem *io_addr[AI_BLK_NUM];
	u32 irq[AI_BLK_NUM];
	struct class *pclass;
	struct device *pdevice;
	struct resource *res[AI_BLK_NUM];
	struct cdev cdev;
	dev_t dev_id;
	struct proc_dir_entry *proc_root;
	struct proc_dir_entry *proc_help;
	struct proc_dir_entry *proc_cmd;
	struct proc_dir_entry *proc_gating;
	u32 io_size[AI_BLK_NUM];	/* window sizes: the bound of user offsets */
} AI_MODULE_INFO;

/*
 * A unit's callback, installed by lldev_ai_init: (handle, status, 0, link
 * list); the units with one link list pass 0.
 */
struct AI_ENG_HANDLE;
typedef void (*AI_UNIT_CB)(struct AI_ENG_HANDLE *h, u32 status, u32 reserved, u32 ll);

typedef struct AI_ENG_HANDLE {
	u32 chip_id;
	u32 eng_id;
	char name[8];
	u32 clock_rate;		/* MHz */
	struct clk *pclk;
	void __iomem *base;
	AI_UNIT_CB isr_cb;
	u32 flg_id;		/* JOBM: job list k done is bit k */
	bool clk_prepared;	/* by init_resource, undone by uninit */
	bool clk_enabled;	/* by open, undone by close */
	bool opened;		/* open succeeded: close is due */
} AI_ENG_HANDLE;

/* A unit's handle table. */
struct ai_eng_ctl {
	AI_ENG_HANDLE *p_eng;
	u32 chip_num;
	u32 eng_num;
	u32 total;
};

/* Handle tables (ai_ctl.c). */
int ai_ctl_alloc(struct ai_eng_ctl *c, const char *name, u32 chip_num, u32 eng_num);
void ai_ctl_free(struct ai_eng_ctl *c);
AI_ENG_HANDLE *ai_ctl_get(struct ai_eng_ctl *c, const char *name, const char *tag, u32 chip,
			  u32 eng);
int ai_ctl_init_resource(struct ai_eng_ctl *c, const char *name, const AI_ENG_HANDLE *tmpl);

/* One 32-bit access per register, with the accessors' barriers. */
static inline u32 ai_rd(void __iomem *base, u32 off)
{
	return readl(base + off);
}

static inline void ai_wr(void __iomem *base, u32 off, u32 v)
{
	writel(v, base + off);
}

static inline void ai_set_bits(void __iomem *base, u32 off, u32 bits)
{
	ai_wr(base, off, ai_rd(base, off) | bits);
}

static inline void ai_clr_bits(void __iomem *base, u32 off, u32 bits)
{
	ai_wr(base, off, ai_rd(base, off) & ~bits);
}

/* Busy-wait for a DMA state: 0, or -1 after 3 s on the monotonic clock. */
int ai_poll_dma_idle(void __iomem *reg, u32 mask);

/* Platform driver (ai_drv.c): what probe publishes for the units. */
extern AI_MODULE_INFO *pmodule_info;
extern struct clk *ai_clk[AI_CLK_NUM];
extern bool ai_clk_got[AI_CLK_NUM];
extern void __iomem *ai_io_addr[AI_BLK_NUM];
int ai_drv_init(AI_MODULE_INFO *m);
void ai_drv_remove(AI_MODULE_INFO *m);

/*
 * The unit interface shared by the engine family, JOBM and JMISP, so that
 * init, uninit and the interrupt fan-out walk the nine blocks alike.
 */
struct ai_unit_ops {
	int (*init)(enum ai_blk b, u32 chip_num, u32 eng_num);
	void (*uninit)(enum ai_blk b);
	AI_ENG_HANDLE *(*get_handle)(enum ai_blk b, u32 chip, u32 eng);
	AI_ENG_HANDLE *(*peek_handle)(enum ai_blk b);	/* quietly: handle (0, 0) or NULL */
	int (*init_resource)(enum ai_blk b, const AI_ENG_HANDLE *tmpl);
	int (*reg_isr_callback)(enum ai_blk b, AI_ENG_HANDLE *h, AI_UNIT_CB cb);
	int (*open)(enum ai_blk b, AI_ENG_HANDLE *h);
	int (*close)(enum ai_blk b, AI_ENG_HANDLE *h);
	int (*reset)(enum ai_blk b, AI_ENG_HANDLE *h);
	bool (*isr)(enum ai_blk b, AI_ENG_HANDLE *h);	/* true: it served an enabled cause */
};
extern const struct ai_unit_ops *const ai_unit_ops[AI_BLK_NUM];

/* The engine family (ai_eng.c): CONV, NUE2, PPU, LSU, UTIL, ROU, CAL by block. */
extern const struct ai_unit_ops ai_eng_ops;
int ai_eng_trig_ll_hw_reg(enum ai_blk b, AI_ENG_HANDLE *h, u32 hi, u32 lo, u32 ll);
int ai_eng_set_intrpt_en(enum ai_blk b, AI_ENG_HANDLE *h, u32 value);
u32 ai_eng_get_cycle(enum ai_blk b, AI_ENG_HANDLE *h);
u32 ai_eng_get_ll_cycle(enum ai_blk b, AI_ENG_HANDLE *h, u32 ll);
u32 ai_eng_get_counter(enum ai_blk b, AI_ENG_HANDLE *h);
int ai_eng_set_ll_setting(enum ai_blk b, AI_ENG_HANDLE *h, const u32 *w);
bool ai_eng_get_ll_sta_en(enum ai_blk b, AI_ENG_HANDLE *h);
u32 ai_eng_get_ll_sta_acc_cycle(enum ai_blk b, AI_ENG_HANDLE *h, u32 ll);
int ai_eng_set_dma_base_addr(enum ai_blk b, AI_ENG_HANDLE *h, u32 hi, u32 lo, u32 idx, u32 ll);
u32 conv_eng_get_out_chksum(AI_ENG_HANDLE *h);
bool ai_eng_has_ll_stats(enum ai_blk b);

/* The job manager (ai_jobm.c). */
#define JOBM_LIST_NUM	5
extern const struct ai_unit_ops jobm_eng_ops;
int jobm_eng_trig_ll_hw_reg(AI_ENG_HANDLE *h, u32 hi, u32 lo, u32 k);
int jobm_eng_set_intrpt_en(AI_ENG_HANDLE *h, u32 bits);
int jobm_eng_set_intrpt_dis(AI_ENG_HANDLE *h, u32 bits);
void jobm_eng_wait_framend(AI_ENG_HANDLE *h, u32 k);
int jobm_eng_set_priority(AI_ENG_HANDLE *h, u32 k, u32 a, u32 b);
int jobm_eng_set_net_id(AI_ENG_HANDLE *h, u32 k, u32 id);
int jobm_eng_set_dma_base_addr(AI_ENG_HANDLE *h, u32 hi, u32 lo, u32 idx, u32 k);
int jobm_eng_set_single_dbg_en(AI_ENG_HANDLE *h, bool on, u32 k);
int jobm_eng_run_single_dbg(AI_ENG_HANDLE *h, u32 k);
int jobm_eng_set_arb_dbg_en(AI_ENG_HANDLE *h, u32 v);
int jobm_eng_run_arb_dbg(AI_ENG_HANDLE *h, u32 v);
u32 jobm_eng_get_joblist_cycle(AI_ENG_HANDLE *h, u32 k);
u32 jobm_eng_get_wait_dma_cycle(AI_ENG_HANDLE *h, u32 k);
int jobm_eng_set_cnt_clr(AI_ENG_HANDLE *h, u32 mask);
u32 jobm_eng_get_conv0_busy_cnt(AI_ENG_HANDLE *h, u32 bank);
u32 jobm_eng_get_conv1_busy_cnt(AI_ENG_HANDLE *h);
u32 jobm_eng_get_conv2_busy_cnt(AI_ENG_HANDLE *h);
u32 jobm_eng_get_conv3_busy_cnt(AI_ENG_HANDLE *h);
u32 jobm_eng_get_lsu_busy_cnt(AI_ENG_HANDLE *h);
u32 jobm_eng_get_util_rou_cal_busy_cnt(AI_ENG_HANDLE *h, u32 bank);
u32 jobm_eng_get_arb_status(AI_ENG_HANDLE *h);
int jobm_eng_get_eng_arb_info(AI_ENG_HANDLE *h, u32 e, u32 out[3]);

/* The image-path job manager (ai_jmisp.c). */
extern const struct ai_unit_ops jmisp_eng_ops;
int jmisp_eng_trig_ll_hw_reg(AI_ENG_HANDLE *h, u32 hi, u32 lo, u32 p);
int jmisp_eng_set_intrpt_en(AI_ENG_HANDLE *h, u32 value, u32 p);
int jmisp_eng_set_path_info(AI_ENG_HANDLE *h, const JMISP_PATH_INFO *info);
int jmisp_eng_get_path_info(AI_ENG_HANDLE *h, JMISP_PATH_INFO *info);
int jmisp_eng_set_frm_upd_path_info(AI_ENG_HANDLE *h, const JMISP_FRM_UPD_PATH_INFO *info);
int jmisp_eng_get_frm_upd_path_info(AI_ENG_HANDLE *h, JMISP_FRM_UPD_PATH_INFO *info);
int jmisp_eng_set_frame_addr(AI_ENG_HANDLE *h, const JMISP_FRAME_ADDR *fa);
int jmisp_eng_set_path_ctrl(AI_ENG_HANDLE *h, u32 p);
int jmisp_eng_set_dma_base_addr(AI_ENG_HANDLE *h, u32 hi, u32 lo, u32 idx, u32 p);
int jmisp_eng_set_single_dbg_en(AI_ENG_HANDLE *h, bool on, u32 p);
int jmisp_eng_run_single_dbg(AI_ENG_HANDLE *h, u32 p);
int jmisp_eng_set_arb_dbg_en(AI_ENG_HANDLE *h, u32 v);
int jmisp_eng_run_arb_dbg(AI_ENG_HANDLE *h, u32 v);
u32 jmisp_eng_get_joblist_cycle(AI_ENG_HANDLE *h, u32 p);
u32 jmisp_eng_get_wait_dma_cycle(AI_ENG_HANDLE *h, u32 p);

/* Interrupt fan-out (ai_isr.c). */
irqreturn_t ai_drv_isr(int irq, void *dev_id);
extern const AI_UNIT_CB ai_trampoline[AI_BLK_NUM];
AI_ISR_CB ai_client_cb(u32 eng_id);
void ai_client_cb_set(u32 eng_id, AI_ISR_CB cb);

/* Engine API (ai_api.c). */
AI_ENG_HANDLE *ai_handle(enum ai_blk b);
bool ai_engines_up(void);
void ai_engines_force_down(void);
u32 ai_chip_id(void);		/* crv_get_chip_id(0), read at load */
void ai_chip_id_load(void);
void ai_api_load(void);		/* the module-wide state of a fresh load */
void ai_proc_load(void);

/* /proc (ai_proc.c) and the pattern runner (ai_pattern.c). */
int lldev_ai_set_gating(int on, u32 clk_idx);	/* the /proc switch, with its own states */
int ai_proc_init(AI_MODULE_INFO *m);
int ai_proc_exit(AI_MODULE_INFO *m);
int crv_ai_api_write_pattern(const char *path);
int load_data(const char *path, void *buf, u32 cap);

#endif
