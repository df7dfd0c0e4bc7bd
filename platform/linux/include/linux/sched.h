#ifndef _LINUX_SCHED_H
#define _LINUX_SCHED_H
#include <linux/kernel.h>
#include <linux/preempt.h>

#define MAX_SCHEDULE_TIMEOUT LONG_MAX
#define MIN_NICE -20
#define MAX_NICE 19

/* Kernel threads (linux/kthread.h); opaque to module code. */
struct task_struct;
/* The calling thread's task: a kernel thread's own, else one per thread. */
struct task_struct *get_current(void);
#define current get_current()
int wake_up_process(struct task_struct *t);
void set_user_nice(struct task_struct *t, long nice);

/* May sleep: from atomic context they fail the test. */
void schedule(void);
int cond_resched(void);
void yield(void);
long schedule_timeout(long timeout);
long schedule_timeout_uninterruptible(long timeout);
#endif
