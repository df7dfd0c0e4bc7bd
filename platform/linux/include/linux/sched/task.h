/*
 * Takes and drops references on a task; pair each get with one put.
 */
#ifndef _LINUX_SCHED_TASK_H
#define _LINUX_SCHED_TASK_H
#include <linux/sched.h>
void get_task_struct(struct task_struct *t);
void put_task_struct(struct task_struct *t);
#endif
