// Monotonic microseconds and seconds since boot.
#include <sys/sysinfo.h>

#include "base_time.h"
#include "mono_clock.h"

uint64_t omra_get_us(void)
{
	return base_mono_us();
}

long get_sys_uptime(void)
{
	struct sysinfo info = {};

	// sysinfo cannot fail with a valid pointer; a zeroed record keeps the
	// answer defined all the same.
	sysinfo(&info);
	return info.uptime;
}
