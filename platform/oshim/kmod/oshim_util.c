// SPDX-License-Identifier: GPL-2.0
/* Delays, tick conversion, performance marks and character device regions. */
#include <linux/kernel.h>
#include <linux/delay.h>
#include <linux/jiffies.h>
#include <linux/ktime.h>
#include <linux/math64.h>
#include <linux/fs.h>
#include <linux/cdev.h>
#include <linux/export.h>

#include "oshim.h"

// Thin wrappers give clients the kernel's tick conversion, sleeping and spinning delays,
// microsecond marks and device number regions, and keep no state between calls.
unsigned long vos_util_msec_to_tick(u32 msec)
{
	return msecs_to_jiffies(msec);
}
EXPORT_SYMBOL(vos_util_msec_to_tick);

void vos_util_delay_us(u32 us)
{
	// The upper bound adds an eighth plus one: 250 sleeps for 250 to 282 us, and below 8 the one
	// still leaves a range.
	if (us)
		usleep_range(us, us + us / 8 + 1);
}
EXPORT_SYMBOL(vos_util_delay_us);

void vos_util_delay_ms(u32 ms)
{
	if (ms)
		msleep(ms);
}
EXPORT_SYMBOL(vos_util_delay_ms);

void vos_util_delay_us_polling(u32 us)
{
	// Long spins are split because udelay is meant for short ones: 1500 becomes mdelay(1) and
	// udelay(500).
	if (us >= 1000)
		mdelay(us / 1000);
	udelay(us % 1000);
}
EXPORT_SYMBOL(vos_util_delay_us_polling);

void vos_perf_mark(u32 *mark)
{
	if (mark)
		*mark = (u32)div_u64(ktime_get_ns(), NSEC_PER_USEC);
}
EXPORT_SYMBOL(vos_perf_mark);

u32 vos_perf_duration(u32 t0, u32 t1)
{
	// Unsigned subtraction stays correct across one wrap of the 32-bit mark.
	return t1 - t0;
}
EXPORT_SYMBOL(vos_perf_duration);

int vos_alloc_chrdev_region(dev_t *dev, u32 count, const char *name)
{
	if (!dev || !count || !name)
		return VOS_E_SYS;
	return alloc_chrdev_region(dev, 0, count, name);
}
EXPORT_SYMBOL(vos_alloc_chrdev_region);

void vos_unregister_chrdev_region(dev_t dev, u32 count)
{
	unregister_chrdev_region(dev, count);
}
EXPORT_SYMBOL(vos_unregister_chrdev_region);

struct cdev *vos_icdev(const struct inode *inode)
{
	return inode ? inode->i_cdev : NULL;
}
EXPORT_SYMBOL(vos_icdev);

u32 vos_irdev(const struct inode *inode)
{
	return inode ? iminor(inode) : 0;
}
EXPORT_SYMBOL(vos_irdev);
