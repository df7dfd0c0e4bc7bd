/*
 * Stamps time from the monotonic clock, unrelated to calendar time.
 */
#include <time.h>

#include "vos_perf.h"

/* The stored value wraps about every 71.6 minutes (2^32 microseconds). */
__attribute__((visibility("default"))) void vos_perf_mark(int32_t *slot)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	*slot = (int32_t)((int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000);
}
