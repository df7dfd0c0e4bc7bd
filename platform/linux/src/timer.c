/*
 * Timers on the virtual jiffies (kstub_hz() per second). Pending timers sit on one list; a test
 * moves the clock a jiffy at a time with kstub_timers_advance(), and after
 * each jiffy every timer that is due runs in softirq context on the test's
 * thread, earliest first, as the kernel's timer softirq would run it.
 */
#include <pthread.h>
#include <sched.h>
#include <stddef.h>

#include "internal.h"

#define KSTUB_TIMER_MAGIC 0x71e5u

unsigned long kstub_jiffies(void);
int timer_pending(const struct timer_list *t);

static pthread_mutex_t timer_lock = PTHREAD_MUTEX_INITIALIZER;
static struct timer_list *pending_head;
static struct timer_list *running;	/* the callback being run, or NULL */
static unsigned long running_thread;

static int unlink_locked(struct timer_list *t)
{
	struct timer_list **p;

	for (p = &pending_head; *p; p = &(*p)->kstub_next) {
		if (*p == t) {
			*p = t->kstub_next;
			t->kstub_next = NULL;
			t->kstub_pending = 0;
			return 1;
		}
	}
	return 0;
}

void timer_setup(struct timer_list *t, void (*fn)(struct timer_list *), unsigned int flags)
{
	pthread_mutex_lock(&timer_lock);
	if (t->kstub_magic == KSTUB_TIMER_MAGIC && t->kstub_pending)
		kstub_fault("timer_setup() on a pending timer");
	t->function = fn;
	t->flags = flags;
	t->kstub_next = NULL;
	t->kstub_pending = 0;
	t->kstub_magic = KSTUB_TIMER_MAGIC;
	pthread_mutex_unlock(&timer_lock);
}

int mod_timer(struct timer_list *t, unsigned long expires)
{
	int was;

	pthread_mutex_lock(&timer_lock);
	if (t->kstub_magic != KSTUB_TIMER_MAGIC) {
		pthread_mutex_unlock(&timer_lock);
		kstub_fault("mod_timer() on a timer that timer_setup() never prepared");
		return 0;
	}
	was = unlink_locked(t);
	t->expires = expires;
	t->kstub_pending = 1;
	t->kstub_next = pending_head;
	pending_head = t;
	pthread_mutex_unlock(&timer_lock);
	return was;
}

void add_timer(struct timer_list *t)
{
	if (timer_pending(t))
		kstub_fault("add_timer() on a pending timer");
	mod_timer(t, t->expires);
}

int timer_pending(const struct timer_list *t)
{
	int p;

	pthread_mutex_lock(&timer_lock);
	p = t->kstub_magic == KSTUB_TIMER_MAGIC && t->kstub_pending;
	pthread_mutex_unlock(&timer_lock);
	return p;
}

int del_timer(struct timer_list *t)
{
	int was;

	pthread_mutex_lock(&timer_lock);
	was = unlink_locked(t);
	pthread_mutex_unlock(&timer_lock);
	return was;
}

int del_timer_sync(struct timer_list *t)
{
	int was;

	if (kstub_irq_depth() > 0)
		kstub_fault("del_timer_sync() with interrupts disabled");
	for (;;) {
		pthread_mutex_lock(&timer_lock);
		was = unlink_locked(t);
		if (running != t) {
			pthread_mutex_unlock(&timer_lock);
			return was;
		}
		if (running_thread == kstub_self()) {
			pthread_mutex_unlock(&timer_lock);
			kstub_fault("del_timer_sync() from the timer's own callback");
			return was;
		}
		pthread_mutex_unlock(&timer_lock);
		sched_yield();	/* the callback re-arming itself is taken off again */
	}
}

/* The due timer that expires first, taken off the list; NULL when none is due. */
static struct timer_list *take_due_locked(unsigned long now)
{
	struct timer_list *t, *best = NULL;

	/* The list is newest first: on a tie the older timer wins. */
	for (t = pending_head; t; t = t->kstub_next)
		if ((long)(now - t->expires) >= 0 && (!best || (long)(t->expires - best->expires) <= 0))
			best = t;
	if (best)
		unlink_locked(best);
	return best;
}

int kstub_timers_run(void)
{
	struct timer_list *t;
	int n = 0;

	if (kstub_in_atomic())
		kstub_fault("timers run from atomic context");
	for (;;) {
		pthread_mutex_lock(&timer_lock);
		t = take_due_locked(kstub_jiffies());
		if (t) {
			running = t;
			running_thread = kstub_self();
		}
		pthread_mutex_unlock(&timer_lock);
		if (!t)
			return n;
		kstub_softirq_enter();
		t->function(t);
		kstub_softirq_exit();	/* faults on a lock or region left behind */
		pthread_mutex_lock(&timer_lock);
		running = NULL;
		running_thread = 0;
		pthread_mutex_unlock(&timer_lock);
		n++;
	}
}

int kstub_timers_advance(unsigned long ticks)
{
	int n = kstub_timers_run();

	while (ticks--) {
		kstub_advance_ns(1000000000LL / kstub_hz());
		n += kstub_timers_run();
	}
	return n;
}

int kstub_timers_pending(void)
{
	struct timer_list *t;
	int n = 0;

	pthread_mutex_lock(&timer_lock);
	for (t = pending_head; t; t = t->kstub_next)
		n++;
	pthread_mutex_unlock(&timer_lock);
	return n;
}
