/*
 * Declares spinlocks whose lock forms differ in what else they shut out: bottom halves (_bh),
 * interrupts (_irq), or interrupts with the earlier state saved (_irqsave). Release each with its
 * matching unlock.
 */
#ifndef _LINUX_SPINLOCK_H
#define _LINUX_SPINLOCK_H
#include <linux/types.h>
#include <linux/preempt.h>
#include <linux/bottom_half.h>
#include <linux/irqflags.h>
#include "kstub_abi.h"

#define __SPIN_LOCK_UNLOCKED(n) { { { 0 }, 0, #n } }
#define DEFINE_SPINLOCK(n) spinlock_t n = __SPIN_LOCK_UNLOCKED(n)

void kstub_spin_init(spinlock_t *lock, const char *name);
void spin_lock(spinlock_t *lock);
void spin_unlock(spinlock_t *lock);
int spin_trylock(spinlock_t *lock);
void spin_lock_bh(spinlock_t *lock);
void spin_unlock_bh(spinlock_t *lock);
void spin_lock_irq(spinlock_t *lock);
void spin_unlock_irq(spinlock_t *lock);
unsigned long kstub_spin_lock_irqsave(spinlock_t *lock);
void spin_unlock_irqrestore(spinlock_t *lock, unsigned long flags);
#define spin_lock_init(lock) kstub_spin_init(lock, #lock)
/* A macro because it assigns to flags; pass the variable itself, not its address. */
#define spin_lock_irqsave(lock, flags) ((flags) = kstub_spin_lock_irqsave(lock))
#endif
