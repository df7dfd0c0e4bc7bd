/* Task ring and per-type dispatch of libnnrun. The worker thread drives
 * these; clients go through nnrun_proc_task. */
#ifndef NNRUN_TASK_H
#define NNRUN_TASK_H

#include <stdint.h>

#include "nnrun.h"

NNRUN_BEGIN_DECLS

#define NNRUN_TASK_SLOTS 4

NNRUN_API int task_ctx_init(uint32_t task_mask);
NNRUN_API int task_ctx_deinit(void);
/* A slot that task_add hands out stays taken until task_wait on it has
 * returned, and stopping the ring waits for that: every slot task_add
 * returns must be waited for. */
NNRUN_API int task_add(uint32_t type, int32_t *result, void *param);
NNRUN_API int task_wait(int slot);
NNRUN_API int task_is_empty(void);
NNRUN_API int task_process_one(void);

NNRUN_API int task_load_check(void *param);
NNRUN_API int task_load_proc(void *param);
NNRUN_API int task_unload_check(void *param);
NNRUN_API int task_unload_proc(void *param);
NNRUN_API int task_network_init(void);
NNRUN_API void task_network_deinit(void);

/* Per-type set-up, checks and runs of the task types the service serves
 * (records in nnrun.h). A check reads only the record; a run touches the
 * networks and must not run beside the worker. */
NNRUN_API int task_od_init(void);
NNRUN_API void task_od_deinit(void);
NNRUN_API int task_od_check(void *param);
NNRUN_API int task_od_proc(void *param);

NNRUN_API int task_pr_init(void);
NNRUN_API void task_pr_deinit(void);
NNRUN_API int task_pr_check(void *param);
NNRUN_API int task_pr_proc(void *param);
/* One attribute recognition on network 29: len bytes of thumb (at most the
 * network's input size) in, result->size bytes at most out. */
NNRUN_API int task_one_person_attr(const uint8_t *thumb, uint32_t len, NNRUN_ATTR_RESULT *result);
/* The box widened by a fifth of its width on each side and a fifth of its
 * height at the top and the bottom, clamped to 0..1. */
NNRUN_API void expand_bbox(const NNRUN_BOX *in, NNRUN_BOX *out);

NNRUN_API int task_pc_init(void);
NNRUN_API void task_pc_deinit(void);
NNRUN_API int task_pc_check(void *param);
NNRUN_API int task_pc_proc(void *param);

NNRUN_API int task_pkp_init(void);
NNRUN_API void task_pkp_deinit(void);
NNRUN_API int task_pkp_check(void *param);
NNRUN_API int task_pkp_proc(void *param);

/* The vehicle task needs no set-up: the service calls neither of the
 * first two. */
NNRUN_API int task_vtc_init(void);
NNRUN_API void task_vtc_deinit(void);
NNRUN_API int task_vtc_check(void *param);
NNRUN_API int task_vtc_proc(void *param);

/* Head detection: no task type runs it; callers call it directly, never
 * while the worker runs. The frame must have the network's input size. */
#define NNRUN_HEAD_MAX 100
typedef struct NNRUN_HEAD_PARAM {
	uint32_t net_id;
	float score_threshold;		/* boxes not above it end the list */
	OD_RESULT *result;		/* room for NNRUN_HEAD_MAX heads; only the
					 * corners and the score are written */
	uint16_t head_num;		/* out */
	uint8_t rsv0[6];
	NNRUN_BUF frame;
	uint32_t line_offset;
	uint32_t width;
	uint32_t height;
	uint8_t rsv1[4];
} NNRUN_HEAD_PARAM;

NNRUN_API int task_head_init(void);
NNRUN_API void task_head_deinit(void);
NNRUN_API int task_head_check(void *param);
NNRUN_API int task_head_proc(void *param);

NNRUN_END_DECLS

#endif
