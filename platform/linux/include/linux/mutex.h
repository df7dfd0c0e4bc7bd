#ifndef _LINUX_MUTEX_H
#define _LINUX_MUTEX_H
#include <linux/types.h>
#include "kstub_abi.h"

#define __MUTEX_INITIALIZER(n) { { { 0 }, 0, #n } }
#define DEFINE_MUTEX(n) struct mutex n = __MUTEX_INITIALIZER(n)

/* Sleeps: taking it in atomic context, or twice in one thread, fails the test. */
void kstub_mutex_init(struct mutex *lock, const char *name);
void mutex_lock(struct mutex *lock);
int mutex_lock_interruptible(struct mutex *lock);
int mutex_trylock(struct mutex *lock);
void mutex_unlock(struct mutex *lock);
bool mutex_is_locked(struct mutex *lock);
void mutex_destroy(struct mutex *lock);
#define mutex_init(lock) kstub_mutex_init(lock, #lock)
#endif
