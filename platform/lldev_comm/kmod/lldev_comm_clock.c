// SPDX-License-Identifier: GPL-2.0
/* The microsecond counter: the kernel's monotonic clock (the virtual one on the host). */
#include <linux/kernel.h>
#include <linux/export.h>
#include <linux/ktime.h>
#include <linux/math64.h>

#include "lldev_comm.h"

__u64 hwclock_get_longcounter(void)
{
	return div_u64(ktime_get_ns(), 1000);
}
EXPORT_SYMBOL(hwclock_get_longcounter);
