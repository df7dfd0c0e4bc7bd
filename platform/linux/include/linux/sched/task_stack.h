#ifndef _LINUX_SCHED_TASK_STACK_H
#define _LINUX_SCHED_TASK_STACK_H
#include <linux/sched.h>
/* True for an address on the calling thread's stack. */
bool object_is_on_stack(const void *obj);
#endif
