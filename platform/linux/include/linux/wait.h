/*
 * Reduces the wait_event family to one loop that tests a condition, sleeps in the shared scheduler
 * and tests again. The wait macros evaluate their queue argument but do not pass it to the loop,
 * so a waiter is not tied to a queue there. Whoever changes the condition has to call one of the
 * wake_up names afterwards, and these all lead to __wake_up().
 */
#ifndef _LINUX_WAIT_H
#define _LINUX_WAIT_H
#include <linux/types.h>
#include <linux/sched.h>
#include "kstub_abi.h"

/*
 * Wait queues over the stand-in's one scheduler: a waiter sleeps until a
 * wake-up or until the virtual clock passes its deadline (tests move it),
 * then evaluates its condition again. Waiting in atomic context fails.
 */
#define DECLARE_WAIT_QUEUE_HEAD(n) wait_queue_head_t n = { 0 }
static inline void init_waitqueue_head(wait_queue_head_t *wq) { wq->unused = 0; }
void __wake_up(wait_queue_head_t *wq);
#define wake_up(wq) __wake_up(wq)
#define wake_up_all(wq) __wake_up(wq)
#define wake_up_interruptible(wq) __wake_up(wq)
#define wake_up_interruptible_all(wq) __wake_up(wq)

unsigned long kstub_wait_gen(void);
long long kstub_wait_deadline(long timeout);	/* -1: none */
long kstub_wait_left(long long deadline);	/* jiffies left, at least 1 */
int kstub_wait_expired(long long deadline);
/* 0 woken or deadline reached, -ERESTARTSYS for a signalled interruptible wait. */
int kstub_wait_sleep(unsigned long gen, long long deadline, int interruptible);

/* The generation is read before the condition is tested and then handed to the sleep, so a wake-up
   arriving between the two need not be lost. The condition is tested before the deadline, so one
   that is true at expiry still counts as met. It may be evaluated many times and has to tolerate
   that. */
#define __kstub_wait(cond, timeout, intr)                                      \
	({                                                                     \
		long long __dl = kstub_wait_deadline(timeout);                 \
		long __ret;                                                    \
		might_sleep();                                                 \
		for (;;) {                                                     \
			unsigned long __g = kstub_wait_gen();                  \
			int __s;                                               \
			if (cond) {                                            \
				__ret = kstub_wait_left(__dl);                 \
				break;                                         \
			}                                                      \
			if (kstub_wait_expired(__dl)) {                        \
				__ret = 0;                                     \
				break;                                         \
			}                                                      \
			__s = kstub_wait_sleep(__g, __dl, intr);               \
			if (__s < 0) {                                         \
				__ret = __s;                                   \
				break;                                         \
			}                                                      \
		}                                                              \
		__ret;                                                         \
	})

#define wait_event(wq, cond) ((void)(wq), (void)__kstub_wait(cond, MAX_SCHEDULE_TIMEOUT, 0))
#define wait_event_timeout(wq, cond, t) ((void)(wq), __kstub_wait(cond, t, 0))
/* Folds the positive count of jiffies left into 0, so callers see only 0 or a negative error. */
#define wait_event_interruptible(wq, cond) \
	((void)(wq), (int)({ long __r = __kstub_wait(cond, MAX_SCHEDULE_TIMEOUT, 1); __r < 0 ? __r : 0; }))
/* Three outcomes: negative for a signal, 0 for a timeout, positive when the condition held. */
#define wait_event_interruptible_timeout(wq, cond, t) ((void)(wq), __kstub_wait(cond, t, 1))
#endif
