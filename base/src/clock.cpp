// Monotonic microseconds and seconds since boot.
#include <sys/sysinfo.h>
#include <time.h>

#include "base_time.h"

uint64_t omra_get_us(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

long get_sys_uptime(void)
{
	struct sysinfo info = {};

	// sysinfo cannot fail with a valid pointer; a zeroed record keeps the
	// answer defined all the same.
	sysinfo(&info);
	return info.uptime;
}
