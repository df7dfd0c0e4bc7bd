#ifndef _LINUX_TIMEKEEPING_H
#define _LINUX_TIMEKEEPING_H
#include <linux/time64.h>
/* The stand-in's clocks, which only tests move (kstub_set_real_time, the poll-clock step). */
time64_t ktime_get_real_seconds(void);
time64_t ktime_get_seconds(void);
void ktime_get_real_ts64(struct timespec64 *ts);
ktime_t ktime_get(void);
u64 ktime_get_ns(void);
ktime_t ktime_get_raw(void);
u64 ktime_get_raw_ns(void);
#endif
