// SPDX-License-Identifier: GPL-2.0
/*
 * Event-flag groups and semaphores in fixed tables. An id is its slot index
 * plus one, so 0 is never valid. A slot's lock and wait queue are set up the
 * first time the slot is used and never again: a caller still holding an
 * old id of a destroyed group then finds the slot unused, not a lock being
 * reinitialised under it.
 */
#include <linux/kernel.h>
#include <linux/semaphore.h>
#include <linux/sched.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/wait.h>
#include <linux/export.h>

#include "oshim.h"
#include "oshim_int.h"

#define OSHIM_FLAGS	64
#define OSHIM_SEMS	64
#define OSHIM_NAME_LEN	24

struct vos_flag {
	spinlock_t lock;
	wait_queue_head_t wq;
	u32 bits;
	bool used;
	bool ready;
	char name[OSHIM_NAME_LEN];
};

struct vos_sem {
	struct semaphore sem;
	bool used;
	char name[OSHIM_NAME_LEN];
};

static DEFINE_SPINLOCK(table_lock);
static struct vos_flag flags[OSHIM_FLAGS];
static struct vos_sem sems[OSHIM_SEMS];

static struct vos_flag *flag_of(u32 id)
{
	if (id == 0 || id > OSHIM_FLAGS)
		return NULL;
	return &flags[id - 1];
}

int vos_flag_create(u32 *flag_id, void *attr, const char *name)
{
	unsigned long irq;
	int i;

	if (!flag_id)
		return VOS_E_SYS;
	spin_lock(&table_lock);
	for (i = 0; i < OSHIM_FLAGS; i++) {
		struct vos_flag *f = &flags[i];

		if (f->used)
			continue;
		if (!f->ready) {
			spin_lock_init(&f->lock);
			init_waitqueue_head(&f->wq);
			f->ready = true;
		}
		spin_lock_irqsave(&f->lock, irq);
		f->used = true;
		f->bits = 0;
		strscpy(f->name, name ? name : "", sizeof(f->name));
		spin_unlock_irqrestore(&f->lock, irq);
		spin_unlock(&table_lock);
		*flag_id = i + 1;
		return VOS_E_OK;
	}
	spin_unlock(&table_lock);
	pr_warn("WRN:%s() no free flag group for %s\n", __func__, name ? name : "");
	return VOS_E_SYS;
}
EXPORT_SYMBOL(vos_flag_create);

int vos_flag_destroy(u32 flag_id)
{
	struct vos_flag *f = flag_of(flag_id);
	unsigned long irq;

	if (!f)
		return VOS_E_SYS;
	spin_lock(&table_lock);
	if (!f->used) {
		spin_unlock(&table_lock);
		return VOS_E_SYS;
	}
	spin_lock_irqsave(&f->lock, irq);
	f->used = false;
	f->bits = 0;
	spin_unlock_irqrestore(&f->lock, irq);
	spin_unlock(&table_lock);
	/* Waiters find the group gone and return an error. */
	wake_up_all(&f->wq);
	return VOS_E_OK;
}
EXPORT_SYMBOL(vos_flag_destroy);

static int flag_update(u32 flag_id, u32 set, u32 clr)
{
	struct vos_flag *f = flag_of(flag_id);
	unsigned long irq;

	if (!f || !READ_ONCE(f->ready))
		return VOS_E_SYS;
	spin_lock_irqsave(&f->lock, irq);
	if (!f->used) {
		spin_unlock_irqrestore(&f->lock, irq);
		return VOS_E_SYS;
	}
	f->bits = (f->bits & ~clr) | set;
	spin_unlock_irqrestore(&f->lock, irq);
	if (set)
		wake_up_all(&f->wq);
	return VOS_E_OK;
}

int vos_flag_set(u32 flag_id, u32 bits)
{
	return flag_update(flag_id, bits, 0);
}
EXPORT_SYMBOL(vos_flag_set);

int vos_flag_clr(u32 flag_id, u32 bits)
{
	return flag_update(flag_id, 0, bits);
}
EXPORT_SYMBOL(vos_flag_clr);

/*
 * Takes the awaited bits that are set, clearing them in the clearing mode,
 * in one step under the group's lock so that two waiters cannot both
 * consume the same bit. True when the wait is over (bits seen or group gone).
 */
static bool flag_take(struct vos_flag *f, u32 want, u32 mode, u32 *seen,
		      bool *gone)
{
	unsigned long irq;
	u32 got;

	spin_lock_irqsave(&f->lock, irq);
	*gone = !f->used;
	got = *gone ? 0 : f->bits & want;
	if (got && mode == VOS_FLAG_WAIT_CLR)
		f->bits &= ~got;
	spin_unlock_irqrestore(&f->lock, irq);
	*seen = got;
	return got || *gone;
}

static int flag_wait(u32 *seen, u32 flag_id, u32 bits, u32 mode,
		     unsigned long ticks, bool forever)
{
	struct vos_flag *f = flag_of(flag_id);
	u32 got = 0;
	bool gone = false;
	long ret;

	if (seen)
		*seen = 0;
	if (!f || !seen || !bits || !READ_ONCE(f->ready) ||
	    (mode != VOS_FLAG_WAIT_OR && mode != VOS_FLAG_WAIT_CLR))
		return VOS_E_SYS;

	if (forever) {
		ret = wait_event_interruptible(f->wq,
				flag_take(f, bits, mode, &got, &gone));
		if (ret)
			return (int)ret;
	} else if (ticks == 0) {
		flag_take(f, bits, mode, &got, &gone);
	} else {
		ret = wait_event_interruptible_timeout(f->wq,
				flag_take(f, bits, mode, &got, &gone),
				(long)min_t(unsigned long, ticks, MAX_SCHEDULE_TIMEOUT - 1));
		if (ret < 0)
			return (int)ret;
		if (ret == 0)
			return VOS_E_TMOUT;
	}
	if (gone)
		return VOS_E_SYS;
	*seen = got;
	return VOS_E_OK;
}

int vos_flag_wait(u32 *seen, u32 flag_id, u32 bits, u32 mode)
{
	return flag_wait(seen, flag_id, bits, mode, 0, true);
}
EXPORT_SYMBOL(vos_flag_wait);

int vos_flag_wait_timeout(u32 *seen, u32 flag_id, u32 bits, u32 mode,
			  unsigned long ticks)
{
	return flag_wait(seen, flag_id, bits, mode, ticks, false);
}
EXPORT_SYMBOL(vos_flag_wait_timeout);

static struct vos_sem *sem_of(u32 id)
{
	if (id == 0 || id > OSHIM_SEMS || !READ_ONCE(sems[id - 1].used))
		return NULL;
	return &sems[id - 1];
}

int vos_sem_create(u32 *sem_id, int count, const char *name)
{
	int i;

	if (!sem_id || count < 0)
		return VOS_E_SYS;
	spin_lock(&table_lock);
	for (i = 0; i < OSHIM_SEMS; i++) {
		struct vos_sem *s = &sems[i];

		if (s->used)
			continue;
		sema_init(&s->sem, count);
		strscpy(s->name, name ? name : "", sizeof(s->name));
		WRITE_ONCE(s->used, true);
		spin_unlock(&table_lock);
		*sem_id = i + 1;
		return VOS_E_OK;
	}
	spin_unlock(&table_lock);
	pr_warn("WRN:%s() no free semaphore for %s\n", __func__, name ? name : "");
	return VOS_E_SYS;
}
EXPORT_SYMBOL(vos_sem_create);

int vos_sem_destroy(u32 sem_id)
{
	struct vos_sem *s;

	spin_lock(&table_lock);
	s = sem_of(sem_id);
	if (s)
		WRITE_ONCE(s->used, false);
	spin_unlock(&table_lock);
	return s ? VOS_E_OK : VOS_E_SYS;
}
EXPORT_SYMBOL(vos_sem_destroy);

/*
 * Callers ignore the result and go on as owners, so the wait cannot be
 * cut short by a signal.
 */
int vos_sem_wait(u32 sem_id)
{
	struct vos_sem *s = sem_of(sem_id);

	if (!s)
		return VOS_E_SYS;
	down(&s->sem);
	return VOS_E_OK;
}
EXPORT_SYMBOL(vos_sem_wait);

int vos_sem_sig(u32 sem_id)
{
	struct vos_sem *s = sem_of(sem_id);

	if (!s)
		return VOS_E_SYS;
	up(&s->sem);
	return VOS_E_OK;
}
EXPORT_SYMBOL(vos_sem_sig);

void vk_spin_lock_init(vk_spinlock_t *lock)
{
	spin_lock_init(lock);
}
EXPORT_SYMBOL(vk_spin_lock_init);

unsigned long _vk_spin_lock_irqsave(vk_spinlock_t *lock)
{
	unsigned long irq;

	spin_lock_irqsave(lock, irq);
	return irq;
}
EXPORT_SYMBOL(_vk_spin_lock_irqsave);

void vk_spin_unlock_irqrestore(vk_spinlock_t *lock, unsigned long flags)
{
	spin_unlock_irqrestore(lock, flags);
}
EXPORT_SYMBOL(vk_spin_unlock_irqrestore);

int oshim_flags_in_use(void)
{
	int i, n = 0;

	spin_lock(&table_lock);
	for (i = 0; i < OSHIM_FLAGS; i++)
		n += flags[i].used;
	for (i = 0; i < OSHIM_SEMS; i++)
		n += sems[i].used;
	spin_unlock(&table_lock);
	return n;
}
