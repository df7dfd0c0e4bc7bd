#ifndef _LINUX_WORKQUEUE_H
#define _LINUX_WORKQUEUE_H
#include <linux/types.h>
#include "kstub_abi.h"

typedef void (*work_func_t)(struct work_struct *work);
#define INIT_WORK(w, f) \
	do { (w)->func = (f); (w)->next = NULL; (w)->pending = 0; } while (0)
#define DECLARE_WORK(n, f) struct work_struct n = { (f), NULL, 0 }

/*
 * Queued work runs in process context when a test calls kstub_run_work()
 * (the kernel's worker threads run it on their own). Queuing is allowed
 * from any context; cancel and flush may sleep.
 */
bool schedule_work(struct work_struct *work);
bool cancel_work_sync(struct work_struct *work);
bool flush_work(struct work_struct *work);
#endif
