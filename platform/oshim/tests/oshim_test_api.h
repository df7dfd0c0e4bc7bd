/*
 * The oshim interface as the C++ tests call it: builtin types only, since
 * oshim.h needs the kernel tree. oshim_api_check.c compiles these
 * declarations after oshim.h on that tree, so a prototype that drifts from
 * the module's fails the build instead of going unnoticed.
 */
#ifndef OSHIM_TEST_API_H
#define OSHIM_TEST_API_H

#ifdef __cplusplus
#include <cstdint>
extern "C" {
#endif

#ifndef OSHIM_H
typedef void vk_spinlock_t;	/* the tests only pass its address on */
struct vos_stat {
	uint64_t st_mode;
	uint64_t st_size;
};
struct vos_mem_info {
	uint64_t type, size, attr, pa, reserved, va;
};
#endif

int vos_flag_create(uint32_t *flag_id, void *attr, const char *name);
int vos_flag_destroy(uint32_t flag_id);
int vos_flag_set(uint32_t flag_id, uint32_t bits);
int vos_flag_clr(uint32_t flag_id, uint32_t bits);
int vos_flag_wait(uint32_t *seen, uint32_t flag_id, uint32_t bits, uint32_t mode);
int vos_flag_wait_timeout(uint32_t *seen, uint32_t flag_id, uint32_t bits, uint32_t mode,
			  unsigned long ticks);
unsigned long vos_util_msec_to_tick(uint32_t msec);
int vos_sem_create(uint32_t *sem_id, int count, const char *name);
int vos_sem_destroy(uint32_t sem_id);
int vos_sem_wait(uint32_t sem_id);
int vos_sem_sig(uint32_t sem_id);
void vk_spin_lock_init(vk_spinlock_t *lock);
unsigned long _vk_spin_lock_irqsave(vk_spinlock_t *lock);
void vk_spin_unlock_irqrestore(vk_spinlock_t *lock, unsigned long flags);
struct task_struct *vos_task_create(int (*entry)(void *), void *arg, const char *name,
				    int priority, int stack_size);
int vos_task_resume(struct task_struct *task);
int vos_task_set_priority(struct task_struct *task, int priority);
void vos_task_enter(void);
int vos_task_destroy(struct task_struct *task);
int vos_file_open(const char *path, int flags, int mode);
int vos_file_fstat(int handle, struct vos_stat *st);
int vos_file_read(int handle, void *buf, uint32_t count);
int vos_file_close(int handle);
int vos_mem_init_info(struct vos_mem_info *info, uint32_t type, uint64_t size, uint32_t attr);
void *vos_mem_alloc_contiguous(struct vos_mem_info *info);
int vos_mem_release_contiguous(void *handle);
uint64_t vos_cpu_get_phy_addr(const void *addr);
int vos_cpu_dcache_sync(void *addr, uint32_t size, uint32_t direction);
void vos_util_delay_us(uint32_t us);
void vos_util_delay_ms(uint32_t ms);
void vos_util_delay_us_polling(uint32_t us);
void vos_perf_mark(uint32_t *mark);
uint32_t vos_perf_duration(uint32_t t0, uint32_t t1);
int vos_alloc_chrdev_region(uint32_t *dev, uint32_t count, const char *name);
void vos_unregister_chrdev_region(uint32_t dev, uint32_t count);

#ifdef __cplusplus
}
#endif
#endif
