/*
 * The preempt-count model: per thread, how many spinlocks and
 * preempt_disable() regions are active, how deep bottom halves and
 * interrupts are disabled, and whether a softirq or hard interrupt is being
 * served. Anything non-zero makes the context atomic, where a sleeping call
 * is a fault, as it is a bug (or a hang) in the kernel.
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

/* Tracks the calling thread's context in five thread-local counters and turns misuse into faults.
   The kernel API at the end moves the counters through the inc and dec helpers, while the
   predicates and kstub_check_may_sleep() only read them. As the counters are per thread they need
   no lock, but a region must be left on the thread that entered it. The fault handler, count and
   last text are shared between threads and are written under fault_lock. */
static __thread int preempt_depth;
static __thread int bh_depth;
static __thread int irq_depth;
static __thread int softirq_serving;
static __thread int hardirq_serving;

static pthread_mutex_t fault_lock = PTHREAD_MUTEX_INITIALIZER;
static kstub_fault_fn fault_handler;
static unsigned int fault_count;
static char last_fault[512];

void kstub_set_fault_handler(kstub_fault_fn fn)
{
	pthread_mutex_lock(&fault_lock);
	fault_handler = fn;
	pthread_mutex_unlock(&fault_lock);
}

unsigned int kstub_fault_count(void)
{
	unsigned int n;

	pthread_mutex_lock(&fault_lock);
	n = fault_count;
	pthread_mutex_unlock(&fault_lock);
	return n;
}

const char *kstub_last_fault(void)
{
	return last_fault;
}

void kstub_clear_faults(void)
{
	pthread_mutex_lock(&fault_lock);
	fault_count = 0;
	last_fault[0] = 0;
	pthread_mutex_unlock(&fault_lock);
}

/* Formats into a local buffer first, so the lock is held only to publish the result. With a
   handler set, this returns once the handler does, so callers need a sensible path after a fault;
   without one the process aborts. */
void kstub_fault(const char *fmt, ...)
{
	kstub_fault_fn fn;
	char text[sizeof(last_fault)];
	va_list ap;

	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	pthread_mutex_lock(&fault_lock);
	fault_count++;
	memcpy(last_fault, text, sizeof(text));
	/* The handler is copied under the lock but called after unlocking: fault_lock is not
	   recursive, so a handler that calls kstub_fault_count() or kstub_clear_faults() would
	   otherwise deadlock. */
	fn = fault_handler;
	pthread_mutex_unlock(&fault_lock);
	if (fn) {
		fn(text);
		return;
	}
	fprintf(stderr, "kernel stand-in fault: %s\n", text);
	abort();
}

void kstub_warn(const char *file, int line, const char *cond)
{
	kstub_fault("WARNING at %s:%d: %s", file, line, cond);
}

unsigned long kstub_self(void)
{
	/* The low bit is forced on so that the id is nonzero, which leaves 0 free to mean no thread. */
	return (unsigned long)pthread_self() | 1;
}

int kstub_in_atomic(void)
{
	return preempt_depth || bh_depth || irq_depth || softirq_serving || hardirq_serving;
}

void kstub_check_may_sleep(const char *what)
{
	if (kstub_in_atomic())
		kstub_fault("sleeping call %s in atomic context (preempt %d, bh %d, irq %d%s%s)", what,
			    preempt_depth, bh_depth, irq_depth, softirq_serving ? ", softirq" : "",
			    hardirq_serving ? ", hardirq" : "");
}

void might_sleep(void)
{
	kstub_check_may_sleep("might_sleep()");
}

void kstub_preempt_inc(void) { preempt_depth++; }
void kstub_bh_inc(void) { bh_depth++; }
void kstub_irq_inc(void) { irq_depth++; }

void kstub_preempt_dec(void)
{
	/* A surplus enable leaves the depth at 0. Going to -1 would make kstub_in_atomic() report
	   atomic context, as it tests for nonzero. */
	if (preempt_depth <= 0)
		kstub_fault("preempt count underflow");
	else
		preempt_depth--;
}

void kstub_bh_dec(void)
{
	if (bh_depth <= 0)
		kstub_fault("bottom halves enabled more often than disabled");
	else
		bh_depth--;
}

void kstub_irq_dec(void)
{
	/* From depth 2, the first call only drops to 1; the second reaches 0 and delivers what is
	   pending, after the decrement, so delivery already sees irq_depth at 0. */
	if (irq_depth <= 0)
		kstub_fault("interrupts enabled more often than disabled");
	else if (--irq_depth == 0)
		kstub_irq_deliver_here();	/* what a model raised meanwhile */
}

int kstub_preempt_depth(void) { return preempt_depth; }
/* Serving counts as a further level: bh_depth 1 inside one softirq gives 2. */
int kstub_bh_depth(void) { return bh_depth + softirq_serving; }
int kstub_irq_depth(void) { return irq_depth + hardirq_serving; }

void kstub_softirq_enter(void) { softirq_serving++; }
void kstub_hardirq_enter(void) { hardirq_serving++; }

void kstub_softirq_exit(void)
{
	if (preempt_depth || bh_depth || irq_depth)
		kstub_fault("softirq returns with a lock held or a region still disabled");
	softirq_serving--;
}

void kstub_hardirq_exit(void)
{
	/* bh_depth is not tested: disabling bottom halves does not hold off hard interrupts, so a
	   nonzero value may belong to the interrupted code. */
	if (preempt_depth || irq_depth)
		kstub_fault("interrupt handler returns with a lock held or a region still disabled");
	hardirq_serving--;
}

/* The kernel API over the model. */
void preempt_disable(void) { kstub_preempt_inc(); }
void preempt_enable(void) { kstub_preempt_dec(); }
_Bool in_atomic(void) { return kstub_in_atomic(); }
_Bool in_interrupt(void) { return bh_depth || irq_depth || softirq_serving || hardirq_serving; }
_Bool in_softirq(void) { return bh_depth || softirq_serving; }
_Bool in_irq(void) { return hardirq_serving; }
/* Not the opposite of in_interrupt(): with only bottom halves disabled, both are true. */
_Bool in_task(void) { return !softirq_serving && !hardirq_serving; }
void local_bh_disable(void) { kstub_bh_inc(); }
void local_bh_enable(void) { kstub_bh_dec(); }
void local_irq_disable(void) { kstub_irq_inc(); }
void local_irq_enable(void) { kstub_irq_dec(); }
int irqs_disabled(void) { return irq_depth || hardirq_serving; }

unsigned long kstub_irq_save(void)
{
	kstub_irq_inc();
	/* A constant, since the state lives in irq_depth; restore ignores it, and nested pairs balance
	   by count alone. */
	return 1;
}

void kstub_irq_restore(unsigned long flags)
{
	(void)flags;
	kstub_irq_dec();
}
