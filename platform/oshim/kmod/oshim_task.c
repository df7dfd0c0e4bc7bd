// SPDX-License-Identifier: GPL-2.0
/*
 * Tasks as kernel threads. kthread_create() leaves the thread asleep until
 * it is woken, which is exactly "created suspended until resumed". The
 * handle holds a reference on the thread so that destroying a task whose
 * body has already returned is still safe.
 */
#include <linux/kernel.h>
#include <linux/kthread.h>
#include <linux/sched.h>
#include <linux/sched/task.h>
#include <linux/err.h>
#include <linux/export.h>

#include "oshim.h"

vk_task_t vos_task_create(vos_task_fn entry, void *arg, const char *name,
			  int priority, int stack_size)
{
	struct task_struct *t;

	(void)priority;
	(void)stack_size;	/* kernel threads have the kernel's stack size */
	if (!entry)
		return NULL;
	t = kthread_create(entry, arg, "%s", name ? name : "vos_task");
	if (IS_ERR(t)) {
		pr_warn("WRN:%s() %s: %ld\n", __func__, name ? name : "", PTR_ERR(t));
		return NULL;
	}
	get_task_struct(t);
	return t;
}
EXPORT_SYMBOL(vos_task_create);

int vos_task_resume(vk_task_t task)
{
	if (!task)
		return VOS_E_SYS;
	wake_up_process(task);
	return VOS_E_OK;
}
EXPORT_SYMBOL(vos_task_resume);

/* Priorities 0..39 map onto nice values -20..19; smaller runs first. */
int vos_task_set_priority(vk_task_t task, int priority)
{
	if (!task)
		return VOS_E_SYS;
	set_user_nice(task, clamp(priority - 20, MIN_NICE, MAX_NICE));
	return VOS_E_OK;
}
EXPORT_SYMBOL(vos_task_set_priority);

void vos_task_enter(void)
{
}
EXPORT_SYMBOL(vos_task_enter);

/*
 * The body must already have been told to stop by its owner; this waits
 * for it to return. A task never resumed is ended without running.
 */
int vos_task_destroy(vk_task_t task)
{
	if (!task)
		return VOS_E_SYS;
	kthread_stop(task);
	put_task_struct(task);
	return VOS_E_OK;
}
EXPORT_SYMBOL(vos_task_destroy);
