#ifndef _LINUX_PREEMPT_H
#define _LINUX_PREEMPT_H
#include <linux/types.h>

/*
 * The stand-in's model of the preempt count, per thread: spinlocks held and
 * preempt_disable() regions, bottom halves disabled (or a softirq such as a
 * timer callback running) and interrupts disabled (or a hard interrupt
 * running). Any of them makes the context atomic.
 */
void preempt_disable(void);
void preempt_enable(void);
bool in_atomic(void);
bool in_interrupt(void);
bool in_softirq(void);
bool in_irq(void);
bool in_task(void);
/* Nothing atomic about the context: sleeping is allowed. */
#define preemptible() (!in_atomic())
#define in_hardirq() in_irq()
#endif
