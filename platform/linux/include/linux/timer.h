#ifndef _LINUX_TIMER_H
#define _LINUX_TIMER_H
#include <linux/types.h>
#include <linux/kernel.h>
#include <linux/jiffies.h>
#include "kstub_abi.h"

/*
 * Timers on the virtual jiffies: callbacks run in softirq context when a
 * test moves the clock with kstub_timers_advance(). del_timer_sync() waits
 * for a callback running on another thread and faults when a timer
 * callback calls it on its own timer.
 */
void timer_setup(struct timer_list *timer, void (*fn)(struct timer_list *), unsigned int flags);
int mod_timer(struct timer_list *timer, unsigned long expires);
void add_timer(struct timer_list *timer);
int del_timer(struct timer_list *timer);
int del_timer_sync(struct timer_list *timer);
int timer_pending(const struct timer_list *timer);
#define timer_delete_sync(t) del_timer_sync(t)
#define timer_delete(t) del_timer(t)
#define from_timer(var, callback_timer, timer_fieldname) \
	container_of(callback_timer, __typeof__(*var), timer_fieldname)
#endif
