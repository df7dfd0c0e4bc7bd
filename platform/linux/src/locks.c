/*
 * Mutexes and spinlocks over pthread mutexes. Both catch the self-deadlock
 * of a thread taking a lock it holds (the kernel would hang there); a mutex
 * also faults in atomic context, and a spinlock raises the preempt count
 * while held (the _bh and _irq forms also disable bottom halves or
 * interrupts), so that sleeping under it is caught.
 */
#include <pthread.h>
#include <string.h>

#include "internal.h"

_Static_assert(sizeof(pthread_mutex_t) <= sizeof(((struct kstub_lock *)0)->storage),
	       "lock storage too small for a pthread mutex");

static pthread_mutex_t *pm(struct kstub_lock *l)
{
	return (pthread_mutex_t *)(void *)l->storage;
}

static void lock_init(struct kstub_lock *l, const char *name)
{
	memset(l, 0, sizeof(*l));
	pthread_mutex_init(pm(l), NULL);
	l->name = name;
}

static void lock_take(struct kstub_lock *l, const char *kind)
{
	unsigned long self = kstub_self();

	if (__atomic_load_n(&l->owner, __ATOMIC_RELAXED) == self) {
		kstub_fault("%s %s taken again by the thread that holds it (self-deadlock)", kind,
			    l->name ? l->name : "?");
		return;
	}
	pthread_mutex_lock(pm(l));
	__atomic_store_n(&l->owner, self, __ATOMIC_RELAXED);
}

static int lock_try(struct kstub_lock *l)
{
	if (__atomic_load_n(&l->owner, __ATOMIC_RELAXED) == kstub_self())
		return 0;
	if (pthread_mutex_trylock(pm(l)))
		return 0;
	__atomic_store_n(&l->owner, kstub_self(), __ATOMIC_RELAXED);
	return 1;
}

static void lock_release(struct kstub_lock *l, const char *kind)
{
	if (__atomic_load_n(&l->owner, __ATOMIC_RELAXED) != kstub_self()) {
		kstub_fault("%s %s released by a thread that does not hold it", kind,
			    l->name ? l->name : "?");
		return;
	}
	__atomic_store_n(&l->owner, 0, __ATOMIC_RELAXED);
	pthread_mutex_unlock(pm(l));
}

/* Mutexes this thread holds: an interrupt thread function waits for none. */
static __thread int mutexes_held;

int kstub_mutexes_held(void) { return mutexes_held; }

void kstub_mutex_init(struct mutex *m, const char *name) { lock_init(&m->l, name); }

void mutex_lock(struct mutex *m)
{
	kstub_check_may_sleep("mutex_lock()");
	lock_take(&m->l, "mutex");
	mutexes_held++;
}

int mutex_lock_interruptible(struct mutex *m)
{
	mutex_lock(m);
	return 0;
}

int mutex_trylock(struct mutex *m)
{
	if (!lock_try(&m->l))
		return 0;
	mutexes_held++;
	return 1;
}

void mutex_unlock(struct mutex *m)
{
	if (__atomic_load_n(&m->l.owner, __ATOMIC_RELAXED) == kstub_self())
		mutexes_held--;
	lock_release(&m->l, "mutex");
	if (!mutexes_held)
		kstub_irq_deliver_here();
}
_Bool mutex_is_locked(struct mutex *m) { return __atomic_load_n(&m->l.owner, __ATOMIC_RELAXED) != 0; }

void mutex_destroy(struct mutex *m)
{
	if (mutex_is_locked(m))
		kstub_fault("mutex %s destroyed while held", m->l.name ? m->l.name : "?");
}

void kstub_spin_init(spinlock_t *s, const char *name) { lock_init(&s->l, name); }

void spin_lock(spinlock_t *s)
{
	kstub_preempt_inc();
	lock_take(&s->l, "spinlock");
}

void spin_unlock(spinlock_t *s)
{
	lock_release(&s->l, "spinlock");
	kstub_preempt_dec();
}

int spin_trylock(spinlock_t *s)
{
	kstub_preempt_inc();
	if (lock_try(&s->l))
		return 1;
	kstub_preempt_dec();
	return 0;
}

void spin_lock_bh(spinlock_t *s)
{
	kstub_bh_inc();
	spin_lock(s);
}

void spin_unlock_bh(spinlock_t *s)
{
	spin_unlock(s);
	kstub_bh_dec();
}

void spin_lock_irq(spinlock_t *s)
{
	kstub_irq_inc();
	spin_lock(s);
}

void spin_unlock_irq(spinlock_t *s)
{
	spin_unlock(s);
	kstub_irq_dec();
}

unsigned long kstub_spin_lock_irqsave(spinlock_t *s)
{
	kstub_irq_inc();
	spin_lock(s);
	return 1;
}

void spin_unlock_irqrestore(spinlock_t *s, unsigned long flags)
{
	(void)flags;
	spin_unlock(s);
	kstub_irq_dec();
}
