#ifndef _LINUX_SCHED_H
#define _LINUX_SCHED_H
#include <linux/kernel.h>
#include <linux/preempt.h>

/* May sleep: from atomic context they fail the test. */
void schedule(void);
int cond_resched(void);
void yield(void);
long schedule_timeout(long timeout);
long schedule_timeout_uninterruptible(long timeout);
#endif
