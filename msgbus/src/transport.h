// User-space framing of bus messages into netlink datagrams.
#ifndef MSGBUS_TRANSPORT_H
#define MSGBUS_TRANSPORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Sends the message of len bytes at msg as one datagram to (dst_port,
 * groups), writing the netlink header into the 16 bytes in front of msg.
 * 0, or -1.
 */
int msgbus_network_send(int fd, void *msg, uint32_t len, uint32_t dst_port, uint32_t groups,
			uint32_t src_uid);

/*
 * Receives one datagram into buf (capacity cap, 16 writable bytes in front
 * of it). On 0, *len holds the bus message length from the netlink header
 * and *src_uid the sending socket's port id. -1 on failure, silently when
 * nothing is waiting on a non-blocking socket.
 */
int msgbus_network_receive(int fd, void *buf, uint32_t cap, uint32_t *len, uint32_t *src_uid);

#ifdef __cplusplus
}
#endif

#endif
