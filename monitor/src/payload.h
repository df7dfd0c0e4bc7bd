// Reading the supervisor's little-endian payloads, which may sit at any
// alignment in the bus receive buffer.
#ifndef MONITOR_PAYLOAD_H
#define MONITOR_PAYLOAD_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace mon {

inline int32_t read_i32(const void *p, size_t off)
{
	int32_t v;
	memcpy(&v, static_cast<const uint8_t *>(p) + off, sizeof(v));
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
