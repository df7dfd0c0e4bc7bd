/*
 * Interrupt lines. A line exists while a stand-in chip provides it
 * (kstub_irq_line_set, from gpio.c); an edge runs the requested handlers
 * on the firing thread: the primary handler in hardirq context, then the
 * thread function in process context, as the line's interrupt thread would.
 * A line's mutex is held while its handlers run, so free_irq() waits for
 * them the way the kernel's synchronize_irq() does.
 */
#include <pthread.h>
#include <stddef.h>

#include "internal.h"

#define KSTUB_IRQS 1024
#define EINVAL_NR 22
#define EBUSY_NR 16
#define ENOMEM_NR 12
#define IRQ_F_RISING 0x1
#define IRQ_F_FALLING 0x2
#define IRQ_F_ONESHOT 0x2000
#define IRQ_RET_WAKE_THREAD 2

typedef int (*handler_fn)(int irq, void *dev);

static struct irq_line {
	pthread_mutex_t run;	/* held while handlers run */
	int exists;
	int requested;
	handler_fn handler, thread_fn;
	unsigned long flags;
	void *dev;
	unsigned long fired;
} lines[KSTUB_IRQS];
static pthread_mutex_t irq_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_once_t irq_once = PTHREAD_ONCE_INIT;

static void irq_init(void)
{
	for (int i = 0; i < KSTUB_IRQS; i++)
		pthread_mutex_init(&lines[i].run, NULL);
}

void kstub_irq_line_set(unsigned int irq, int exists)
{
	pthread_once(&irq_once, irq_init);
	if (irq >= KSTUB_IRQS)
		return;
	pthread_mutex_lock(&irq_lock);
	if (!exists && lines[irq].requested)
		kstub_fault("interrupt %u removed while still requested", irq);
	lines[irq].exists = exists;
	pthread_mutex_unlock(&irq_lock);
}

int request_threaded_irq(unsigned int irq, handler_fn handler, handler_fn thread_fn,
			 unsigned long flags, const char *name, void *dev)
{
	struct irq_line *l;

	(void)name;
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
	if (!l->exists) {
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
	pthread_mutex_unlock(&irq_lock);
	return 0;
}

const void *free_irq(unsigned int irq, void *dev)
{
	struct irq_line *l;

	kstub_check_may_sleep("free_irq()");
	if (irq >= KSTUB_IRQS) {
		kstub_fault("free_irq() of interrupt %u that does not exist", irq);
		return NULL;
	}
	l = &lines[irq];
	pthread_mutex_lock(&l->run);
	pthread_mutex_lock(&irq_lock);
	if (!l->requested || l->dev != dev)
		kstub_fault("free_irq() of interrupt %u that was not requested with this device", irq);
	else
		l->requested = 0;
	pthread_mutex_unlock(&irq_lock);
	pthread_mutex_unlock(&l->run);
	return NULL;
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
	trigger = l->requested && (l->flags & (rising ? IRQ_F_RISING : IRQ_F_FALLING));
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

unsigned long kstub_irq_fired(unsigned int irq)
{
	unsigned long n;

	if (irq >= KSTUB_IRQS)
		return 0;
	pthread_mutex_lock(&irq_lock);
	n = lines[irq].fired;
	pthread_mutex_unlock(&irq_lock);
	return n;
}
