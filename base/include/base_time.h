/*
 * Clock, system time and real-time clock of libbase.
 *
 * The microsecond clock is monotonic and unaffected by time changes; the
 * uptime is whole seconds since boot. Setting the time also writes the
 * real-time clock, which holds local time. A board without an RTC device
 * registers two callbacks that stand in for it. Both time-changing calls
 * hold date_mutex, which the host may take to serialise its own changes.
 */
#ifndef BASE_TIME_H
#define BASE_TIME_H

#include <pthread.h>
#include <stdint.h>
#include <time.h>
#include "base_export.h"

BASE_BEGIN_DECLS

/* Stand-in for an RTC device; both functions are required. */
typedef struct rtc_time_callback {
	/* Writes the broken-down local time; the result is ignored. */
	int (*set_time)(struct tm *tm);
	/* Fills the broken-down local time; 0 on success. */
	int (*get_time)(struct tm *tm);
} rtc_time_callback;

BASE_API extern pthread_mutex_t date_mutex;

/* CLOCK_MONOTONIC in microseconds. */
BASE_API uint64_t omra_get_us(void);
/* Seconds since boot. */
BASE_API long get_sys_uptime(void);

/* Sets the system time and the RTC to seconds since the epoch; 0 or -1. */
BASE_API int omra_set_time(uint32_t seconds);
/* Sets the system time from the RTC (or the registered get function); 0 or -1. */
BASE_API int omra_hwclock_s(void);
/* Copies both functions; -1 when cb or either function is NULL. */
BASE_API int omra_rtc_time_callback_init(const rtc_time_callback *cb);

BASE_END_DECLS

#endif
