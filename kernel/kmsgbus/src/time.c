// SPDX-License-Identifier: GPL-2.0
/* Time helpers for kernel modules of the bus. */
#include <linux/export.h>
#include <linux/time.h>
#include <linux/ktime.h>

#include "kmsgbus.h"

/* The device's local time: a fixed UTC+8. */
#define KMSGBUS_TZ_OFFSET	(8 * 3600)

time64_t k_time(time64_t *t)
{
	if (!t)
		return 0;
	*t = ktime_get_real_seconds();
	return *t;
}
EXPORT_SYMBOL(k_time);

struct tm *k_localtime(const time64_t *t, struct tm *tm)
{
	struct tm now;

	if (!t || !tm)
		return NULL;
	time64_to_tm(*t, KMSGBUS_TZ_OFFSET, &now);
	tm->tm_sec = now.tm_sec;
	tm->tm_min = now.tm_min;
	tm->tm_hour = now.tm_hour;
	tm->tm_mday = now.tm_mday;
	tm->tm_mon = now.tm_mon;
	tm->tm_year = now.tm_year;
	return tm;
}
EXPORT_SYMBOL(k_localtime);
