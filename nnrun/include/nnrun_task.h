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

NNRUN_END_DECLS

#endif
