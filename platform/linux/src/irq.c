/*
 * Interrupt lines, of two kinds.
 *
 * Edge lines exist while a stand-in GPIO chip provides them
 * (kstub_irq_line_set, from gpio.c); an edge runs the requested handlers
 * at once on the firing thread: the primary handler in hardirq context,
 * then the thread function in process context, as the line's interrupt
 * thread would.
 *
 * Level lines belong to device models (kstub_irq_line_alloc): the model
 * sets the line's level (asserted while its status AND enable is not 0)
 * and the handler runs at the next delivery point of a thread that could
 * take an interrupt there: the end of a register access, interrupts
 * enabled again, the end of another handler, request_irq()/enable_irq(),
 * or kstub_irq_deliver(). A line requested level-triggered (or with no
 * trigger type, the line's own being level-high) is served again as long
 * as it stays asserted after the handler returns, as the hardware would
 * raise it again; each such re-raise counts as a storm, and 64 in a row
 * mask the line and fault, where a kernel would hang or report the line
 * as nobody's. A line requested rising-edge is served once per 0 -> 1.
 * A thread function runs where the thread may sleep and holds no mutex;
 * the line stays masked until it has run.
 *
 * A line's mutex is held while its handlers run, so free_irq() and
 * synchronize_irq() wait for them, as in the kernel.
 */
#include <pthread.h>
#include <stddef.h>

#include "internal.h"

#define KSTUB_IRQS 1024
#define KSTUB_LEVEL_IRQ_BASE 800
#define STORM_LIMIT 64
#define EINVAL_NR 22
#define EBUSY_NR 16
#define ENOMEM_NR 12
#define IRQ_F_RISING 0x1
#define IRQ_F_FALLING 0x2
#define IRQ_F_HIGH 0x4
#define IRQ_F_LOW 0x8
#define IRQ_F_TRIGGER_MASK 0xf
#define IRQ_F_ONESHOT 0x2000
#define IRQ_RET_NONE 0
#define IRQ_RET_WAKE_THREAD 2

typedef int (*handler_fn)(int irq, void *dev);

enum line_kind { LINE_NONE, LINE_EDGE, LINE_LEVEL };

static struct irq_line {
	pthread_mutex_t run;	/* held while handlers run */
	enum line_kind kind;
	int requested;
	handler_fn handler, thread_fn;
	unsigned long flags;
	void *dev;
	unsigned long fired, unhandled, storms, syncs;
	int level;		/* level lines: the model's output */
	int edge_due;		/* rising-edge request on a level line: an edge waits */
	int thread_due;		/* the thread function waits to run */
	int disabled;		/* disable_irq() depth */
	int masked;		/* stopped after a storm */
	int work;		/* counted in pending_lines */
} lines[KSTUB_IRQS];
static pthread_mutex_t irq_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_once_t irq_once = PTHREAD_ONCE_INIT;
static int pending_lines;	/* lines with work for a delivery point */
static __thread int delivering;

static void irq_init(void)
{
	for (int i = 0; i < KSTUB_IRQS; i++)
		pthread_mutex_init(&lines[i].run, NULL);
}

static int level_triggered(const struct irq_line *l)
{
	unsigned long t = l->flags & IRQ_F_TRIGGER_MASK;

	return t == 0 || (t & IRQ_F_HIGH);
}

/* Whether the line has something for a delivery point; under irq_lock. */
static void update_work(struct irq_line *l)
{
	int w = 0;

	if (l->kind == LINE_LEVEL && l->requested && !l->disabled && !l->masked) {
		if (l->thread_due)
			w = 1;
		else if (level_triggered(l))
			w = l->level;
		else
			w = l->edge_due;
	}
	if (w != l->work) {
		/* Delivery points look at it without the lock. */
		__atomic_store_n(&l->work, w, __ATOMIC_RELAXED);
		__atomic_add_fetch(&pending_lines, w ? 1 : -1, __ATOMIC_RELAXED);
	}
}

void kstub_irq_line_set(unsigned int irq, int exists)
{
	pthread_once(&irq_once, irq_init);
	if (irq >= KSTUB_IRQS)
		return;
	pthread_mutex_lock(&irq_lock);
	if (!exists && lines[irq].requested)
		kstub_fault("interrupt %u removed while still requested", irq);
	lines[irq].kind = exists ? LINE_EDGE : LINE_NONE;
	pthread_mutex_unlock(&irq_lock);
}

unsigned int kstub_irq_line_alloc(void)
{
	unsigned int irq;

	pthread_once(&irq_once, irq_init);
	pthread_mutex_lock(&irq_lock);
	for (irq = KSTUB_LEVEL_IRQ_BASE; irq < KSTUB_IRQS; irq++) {
		struct irq_line *l = &lines[irq];

		if (l->kind == LINE_NONE) {
			l->kind = LINE_LEVEL;
			l->level = l->edge_due = l->thread_due = l->disabled = l->masked = 0;
			l->fired = l->unhandled = l->storms = l->syncs = 0;
			pthread_mutex_unlock(&irq_lock);
			return irq;
		}
	}
	pthread_mutex_unlock(&irq_lock);
	return 0;
}

void kstub_irq_line_free(unsigned int irq)
{
	struct irq_line *l;

	if (irq < KSTUB_LEVEL_IRQ_BASE || irq >= KSTUB_IRQS)
		return;
	l = &lines[irq];
	pthread_mutex_lock(&irq_lock);
	if (l->requested)
		kstub_fault("interrupt %u removed while still requested", irq);
	l->level = l->edge_due = l->thread_due = 0;
	update_work(l);
	l->kind = LINE_NONE;
	pthread_mutex_unlock(&irq_lock);
}

void kstub_irq_set_level(unsigned int irq, int asserted)
{
	struct irq_line *l;

	if (irq < KSTUB_LEVEL_IRQ_BASE || irq >= KSTUB_IRQS)
		return;
	l = &lines[irq];
	pthread_mutex_lock(&irq_lock);
	if (l->kind == LINE_LEVEL) {
		asserted = !!asserted;
		if (asserted && !l->level && l->requested && !level_triggered(l))
			l->edge_due = 1;
		l->level = asserted;
		update_work(l);
	}
	pthread_mutex_unlock(&irq_lock);
}

int kstub_irq_level(unsigned int irq)
{
	int v;

	if (irq >= KSTUB_IRQS)
		return 0;
	pthread_mutex_lock(&irq_lock);
	v = lines[irq].level;
	pthread_mutex_unlock(&irq_lock);
	return v;
}

/* Whether this thread could take an interrupt now, and run a thread function. */
static int can_take_irq(void) { return !kstub_irq_depth(); }
static int can_run_thread(void) { return !kstub_in_atomic() && !kstub_mutexes_held(); }

/* Serves one level line while it has work this thread may do; how many runs. */
static int serve_line(unsigned int irq)
{
	struct irq_line *l = &lines[irq];
	handler_fn handler, thread_fn;
	int runs = 0, row = 0, ret;
	void *dev;

	pthread_mutex_lock(&l->run);
	for (;;) {
		pthread_mutex_lock(&irq_lock);
		if (!l->work || (l->thread_due && !can_run_thread())) {
			pthread_mutex_unlock(&irq_lock);
			break;
		}
		handler = l->handler;
		thread_fn = l->thread_fn;
		dev = l->dev;
		if (l->thread_due) {
			l->thread_due = 0;
			update_work(l);
			pthread_mutex_unlock(&irq_lock);
			thread_fn((int)irq, dev);
			if (kstub_in_atomic())
				kstub_fault("interrupt thread of %u returned in atomic context", irq);
			runs++;
			continue;
		}
		l->edge_due = 0;
		l->fired++;
		pthread_mutex_unlock(&irq_lock);

		ret = IRQ_RET_WAKE_THREAD;
		if (handler) {
			kstub_hardirq_enter();
			ret = handler((int)irq, dev);
			kstub_hardirq_exit();
		}
		runs++;
		pthread_mutex_lock(&irq_lock);
		if (ret == IRQ_RET_NONE)
			l->unhandled++;
		if (ret == IRQ_RET_WAKE_THREAD && thread_fn)
			l->thread_due = 1;
		if (l->level && level_triggered(l) && !l->thread_due) {
			l->storms++;
			if (++row >= STORM_LIMIT) {
				l->masked = 1;
				update_work(l);
				pthread_mutex_unlock(&irq_lock);
				kstub_fault("interrupt %u storms: still asserted after %d runs of its handler",
					    irq, row);
				break;
			}
		} else {
			row = 0;
		}
		update_work(l);
		pthread_mutex_unlock(&irq_lock);
	}
	pthread_mutex_unlock(&l->run);
	return runs;
}

static int deliver(void)
{
	unsigned int irq;
	int runs = 0, again = 1;

	if (delivering || !can_take_irq())
		return 0;
	delivering = 1;
	while (again && __atomic_load_n(&pending_lines, __ATOMIC_RELAXED)) {
		again = 0;
		for (irq = KSTUB_LEVEL_IRQ_BASE; irq < KSTUB_IRQS; irq++) {
			int n;

			if (!__atomic_load_n(&lines[irq].work, __ATOMIC_RELAXED))
				continue;
			n = serve_line(irq);
			runs += n;
			again |= n > 0;
		}
	}
	delivering = 0;
	return runs;
}

void kstub_irq_deliver_here(void)
{
	if (__atomic_load_n(&pending_lines, __ATOMIC_RELAXED))
		deliver();
}

int kstub_irq_deliver(void) { return deliver(); }

int request_threaded_irq(unsigned int irq, handler_fn handler, handler_fn thread_fn,
			 unsigned long flags, const char *name, void *dev)
{
	struct irq_line *l;

	pthread_once(&irq_once, irq_init);
	kstub_check_may_sleep("request_threaded_irq()");
	if (irq == 0 || irq >= KSTUB_IRQS)
		return -EINVAL_NR;
	if (!handler && !thread_fn)
		return -EINVAL_NR;
	/* The kernel refuses a threaded line that would stay unmasked. */
	if (!handler && !(flags & IRQ_F_ONESHOT))
		return -EINVAL_NR;
	if (kstub_failpoint("request_threaded_irq"))
		return -ENOMEM_NR;
	l = &lines[irq];
	pthread_mutex_lock(&irq_lock);
	if (l->kind == LINE_NONE) {
		pthread_mutex_unlock(&irq_lock);
		return -EINVAL_NR;
	}
	if (l->requested) {
		pthread_mutex_unlock(&irq_lock);
		return -EBUSY_NR;
	}
	l->requested = 1;
	l->handler = handler;
	l->thread_fn = thread_fn;
	l->flags = flags;
	l->dev = dev;
	l->disabled = l->masked = l->thread_due = 0;
	l->edge_due = l->kind == LINE_LEVEL && l->level && !level_triggered(l);
	update_work(l);
	pthread_mutex_unlock(&irq_lock);
	kstub_ledger_add("irq", irq, "%u %s", irq, name ? name : "");
	/* An asserted line fires as soon as it is enabled. */
	kstub_irq_deliver_here();
	return 0;
}

const void *free_irq(unsigned int irq, void *dev)
{
	struct irq_line *l;
	int ok = 0;

	kstub_check_may_sleep("free_irq()");
	if (irq >= KSTUB_IRQS) {
		kstub_fault("free_irq() of interrupt %u that does not exist", irq);
		return NULL;
	}
	l = &lines[irq];
	pthread_mutex_lock(&l->run);
	pthread_mutex_lock(&irq_lock);
	if (!l->requested || l->dev != dev) {
		kstub_fault("free_irq() of interrupt %u that was not requested with this device", irq);
	} else {
		l->requested = 0;
		l->thread_due = l->edge_due = 0;
		update_work(l);
		ok = 1;
	}
	pthread_mutex_unlock(&irq_lock);
	pthread_mutex_unlock(&l->run);
	if (ok)
		kstub_ledger_del("irq", irq);
	return NULL;
}

void synchronize_irq(unsigned int irq)
{
	kstub_check_may_sleep("synchronize_irq()");
	if (irq >= KSTUB_IRQS)
		return;
	pthread_mutex_lock(&irq_lock);
	lines[irq].syncs++;
	pthread_mutex_unlock(&irq_lock);
	pthread_mutex_lock(&lines[irq].run);
	pthread_mutex_unlock(&lines[irq].run);
}

void disable_irq_nosync(unsigned int irq)
{
	if (irq >= KSTUB_IRQS)
		return;
	pthread_mutex_lock(&irq_lock);
	lines[irq].disabled++;
	update_work(&lines[irq]);
	pthread_mutex_unlock(&irq_lock);
}

void disable_irq(unsigned int irq)
{
	disable_irq_nosync(irq);
	synchronize_irq(irq);
}

void enable_irq(unsigned int irq)
{
	if (irq >= KSTUB_IRQS)
		return;
	pthread_mutex_lock(&irq_lock);
	if (lines[irq].disabled == 0)
		kstub_fault("enable_irq(%u) of a line that is not disabled", irq);
	else
		lines[irq].disabled--;
	update_work(&lines[irq]);
	pthread_mutex_unlock(&irq_lock);
	kstub_irq_deliver_here();
}

int kstub_irq_fire_edge(unsigned int irq, int rising)
{
	struct irq_line *l;
	handler_fn handler, thread_fn;
	void *dev;
	int ret = 0, trigger;

	pthread_once(&irq_once, irq_init);
	if (irq == 0 || irq >= KSTUB_IRQS)
		return 0;
	l = &lines[irq];
	pthread_mutex_lock(&l->run);
	pthread_mutex_lock(&irq_lock);
	trigger = l->requested && !l->disabled &&
		  (l->flags & (rising ? IRQ_F_RISING : IRQ_F_FALLING));
	handler = l->handler;
	thread_fn = l->thread_fn;
	dev = l->dev;
	if (trigger)
		l->fired++;
	pthread_mutex_unlock(&irq_lock);
	if (trigger) {
		ret = IRQ_RET_WAKE_THREAD;
		if (handler) {
			kstub_hardirq_enter();
			ret = handler((int)irq, dev);
			kstub_hardirq_exit();
		}
		if (ret == IRQ_RET_WAKE_THREAD && thread_fn) {
			ret = thread_fn((int)irq, dev);
			if (kstub_in_atomic())
				kstub_fault("interrupt thread of %u returned in atomic context", irq);
		}
	}
	pthread_mutex_unlock(&l->run);
	return trigger ? ret : -1;
}

int kstub_irq_requested(unsigned int irq)
{
	int r;

	if (irq >= KSTUB_IRQS)
		return 0;
	pthread_mutex_lock(&irq_lock);
	r = lines[irq].requested;
	pthread_mutex_unlock(&irq_lock);
	return r;
}

static unsigned long counter(unsigned int irq, size_t off)
{
	unsigned long n;

	if (irq >= KSTUB_IRQS)
		return 0;
	pthread_mutex_lock(&irq_lock);
	n = *(unsigned long *)((char *)&lines[irq] + off);
	pthread_mutex_unlock(&irq_lock);
	return n;
}

unsigned long kstub_irq_fired(unsigned int irq) { return counter(irq, offsetof(struct irq_line, fired)); }
unsigned long kstub_irq_unhandled(unsigned int irq)
{
	return counter(irq, offsetof(struct irq_line, unhandled));
}
unsigned long kstub_irq_storms(unsigned int irq) { return counter(irq, offsetof(struct irq_line, storms)); }
unsigned long kstub_irq_syncs(unsigned int irq) { return counter(irq, offsetof(struct irq_line, syncs)); }
