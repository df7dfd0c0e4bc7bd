// User-space side of the transport: the ports of the unbound sockets and the
// hooks the core runs with in a process.
#ifndef MSGBUS_NETWORK_H
#define MSGBUS_NETWORK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The local-copy and log sockets bind to ports from 0x80000000 up: the range
 * the kernel itself hands out when it autobinds past a taken pid, and which
 * no handler id of the system uses. The port carries the pid, so processes
 * never meet; seq walks past the ones a process's own handlers hold.
 */
#define MSGBUS_PRIVATE_PORT_BASE	0x80000000u
#define MSGBUS_PRIVATE_PORT_TRIES	256u

static inline uint32_t msgbus_private_port(uint32_t pid, uint32_t seq)
{
	return MSGBUS_PRIVATE_PORT_BASE | ((pid & 0x3fffffu) << 8) | (seq & 0xffu);
}

/* calloc, free and a 10 ms sleep for detach. */
extern const struct msgbus_core_hooks msgbus_user_hooks;

#ifdef __cplusplus
}
#endif

#endif
