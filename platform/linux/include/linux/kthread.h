/*
 * Creates, wakes and stops kernel threads. kthread_run() yields either the new task or the error
 * pointer from kthread_create(), and wakes the thread only in the first case, so callers test the
 * result with IS_ERR().
 */
#ifndef _LINUX_KTHREAD_H
#define _LINUX_KTHREAD_H
#include <linux/sched.h>
#include <linux/err.h>
/* Kernel threads are C library threads that start asleep until woken. */
struct task_struct *kthread_create(int (*fn)(void *), void *data, const char *fmt, ...)
	__printf(3, 4);
int kthread_stop(struct task_struct *t);
bool kthread_should_stop(void);
#define kthread_run(fn, data, ...)                                          \
	({                                                                  \
		struct task_struct *__t = kthread_create(fn, data, __VA_ARGS__); \
		if (!IS_ERR(__t))                                           \
			wake_up_process(__t);                               \
		__t;                                                        \
	})
#endif
