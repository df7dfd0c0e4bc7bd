// Reading the supervisor's little-endian payloads, which may sit at any
// alignment in the bus receive buffer.
#ifndef MONITOR_PAYLOAD_H
#define MONITOR_PAYLOAD_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace mon {

// A copy of the wire record T at p (the caller has checked the length).
template <typename T>
inline T read_payload(const void *p)
{
	T v;
	memcpy(&v, p, sizeof(v));
	return v;
}

// The answer to a payload of the wrong size.
inline int invalid_msg()
{
	printf("Monitor: receive invalid msg.\n");
	return -1;
}

} // namespace mon

#endif
