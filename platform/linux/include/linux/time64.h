/*
 * Defines the seconds-and-nanoseconds time record and the factors for converting between units.
 */
#ifndef _LINUX_TIME64_H
#define _LINUX_TIME64_H
#include <linux/types.h>
struct timespec64 {
	time64_t tv_sec;
	long tv_nsec;
};
#define NSEC_PER_SEC 1000000000L
#define NSEC_PER_MSEC 1000000L
#define NSEC_PER_USEC 1000L
#define MSEC_PER_SEC 1000L
#endif
