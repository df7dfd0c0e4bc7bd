/* SPDX-License-Identifier: GPL-2.0 */
/*
 * OS-wrapper services that the camera's kernel modules call: event flags,
 * semaphores, spinlocks, tasks, read-only files, contiguous memory, cache
 * maintenance, delays, tick conversion, performance marks and character
 * device regions. Ids are 32-bit; negative results are errors.
 *
 * This is the stand-in of the platform's module: the same source builds the
 * "oshim" module loaded in the VM and, over platform/linux, the host tests.
 */
#ifndef OSHIM_H
#define OSHIM_H

#include <linux/types.h>
#include <linux/spinlock.h>

struct inode;
struct cdev;
struct task_struct;

#define VOS_E_OK	0
#define VOS_E_SYS	(-5)	/* bad id, bad argument or kernel failure */
#define VOS_E_TMOUT	(-85)	/* a flag wait ran out of time */

/*
 * Event flags: 32 bits per group. A wait ends when any of the awaited bits
 * is set and reports the bits that ended it; VOS_FLAG_WAIT_CLR clears those
 * bits on return, VOS_FLAG_WAIT_OR alone leaves them set.
 */
#define VOS_FLAG_WAIT_OR	2
#define VOS_FLAG_WAIT_CLR	3

int vos_flag_create(u32 *flag_id, void *attr, const char *name);
int vos_flag_destroy(u32 flag_id);
int vos_flag_set(u32 flag_id, u32 bits);	/* also in hard interrupts */
int vos_flag_clr(u32 flag_id, u32 bits);
int vos_flag_wait(u32 *seen, u32 flag_id, u32 bits, u32 mode);
/* 0 ticks polls once; 0 with *seen == 0 then means nothing was set. */
int vos_flag_wait_timeout(u32 *seen, u32 flag_id, u32 bits, u32 mode,
			  unsigned long ticks);
unsigned long vos_util_msec_to_tick(u32 msec);

/* Sleeping counting semaphores. */
int vos_sem_create(u32 *sem_id, int count, const char *name);
int vos_sem_destroy(u32 sem_id);
int vos_sem_wait(u32 sem_id);
int vos_sem_sig(u32 sem_id);

/* Spinlocks usable in interrupts and timers. */
typedef spinlock_t vk_spinlock_t;
void vk_spin_lock_init(vk_spinlock_t *lock);
unsigned long _vk_spin_lock_irqsave(vk_spinlock_t *lock);
void vk_spin_unlock_irqrestore(vk_spinlock_t *lock, unsigned long flags);

/*
 * Tasks are created suspended and run only after vos_task_resume(). The
 * body calls vos_task_enter() first and returns when its owner tells it to
 * stop (through the owner's own flag or variable); vos_task_destroy() then
 * waits for it to end.
 */
typedef struct task_struct *vk_task_t;
typedef int (*vos_task_fn)(void *arg);

vk_task_t vos_task_create(vos_task_fn entry, void *arg, const char *name,
			  int priority, int stack_size);
int vos_task_resume(vk_task_t task);
int vos_task_set_priority(vk_task_t task, int priority);
void vos_task_enter(void);
int vos_task_destroy(vk_task_t task);

/* Read-only files. */
struct vos_stat {
	u64 st_mode;
	u64 st_size;
};
int vos_file_open(const char *path, int flags, int mode);	/* handle or -1 */
int vos_file_fstat(int handle, struct vos_stat *st);
int vos_file_read(int handle, void *buf, u32 count);
int vos_file_close(int handle);

/* Physically contiguous memory. */
struct vos_mem_info {
	u64 type;	/* VOS_MEM_CONTIGUOUS */
	u64 size;	/* bytes */
	u64 attr;
	u64 pa;		/* physical address, filled by the allocation */
	u64 reserved;
	u64 va;		/* kernel address, filled by the allocation */
};
#define VOS_MEM_CONTIGUOUS	1

int vos_mem_init_info(struct vos_mem_info *info, u32 type, u64 size, u32 attr);
void *vos_mem_alloc_contiguous(struct vos_mem_info *info);
int vos_mem_release_contiguous(void *handle);

/* Physical address of a kernel address (36 bits significant on the SoC). */
u64 vos_cpu_get_phy_addr(const void *addr);

/* Cache maintenance around hardware access. */
#define VOS_DCACHE_CLEAN	0	/* CPU wrote what hardware reads */
#define VOS_DCACHE_CLEAN_TO_DEV	5	/* the same */
#define VOS_DCACHE_INVALIDATE	6	/* CPU reads what hardware wrote */
int vos_cpu_dcache_sync(void *addr, u32 size, u32 direction);

/* Delays: the first two sleep, the polling one spins. */
void vos_util_delay_us(u32 us);
void vos_util_delay_ms(u32 ms);
void vos_util_delay_us_polling(u32 us);

/* Performance marks: microseconds in 32 bits, differences wrap. */
void vos_perf_mark(u32 *mark);
u32 vos_perf_duration(u32 t0, u32 t1);

/* Character device regions. */
int vos_alloc_chrdev_region(dev_t *dev, u32 count, const char *name);
void vos_unregister_chrdev_region(dev_t dev, u32 count);
struct cdev *vos_icdev(const struct inode *inode);
u32 vos_irdev(const struct inode *inode);

#endif
