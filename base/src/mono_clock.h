// Monotonic time for the loop, the ARP probe and the resolver's cache ages.
// The resolver reads its seconds through a pointer that tests replace.
#ifndef BASE_MONO_CLOCK_H
#define BASE_MONO_CLOCK_H

#include <stdint.h>
#include <time.h>

inline uint64_t base_mono_us()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

extern "C" {
extern int64_t (*base_uptime_seconds)(void);
}

#endif
