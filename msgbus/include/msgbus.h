/*
 * Bus handler API of libmsgbus.
 *
 * A handler is one participant's end of the bus: a main netlink socket bound
 * to the handler id and the discovery groups, an unbound local-copy socket,
 * an unbound log socket, the registry of attached message ids with their
 * callbacks, and the neighbour list (every other handler heard from, with
 * the ids it advertised). Nothing here starts a thread: every call runs in
 * its caller's thread, and callbacks run in the thread that calls
 * msgbus_receive, without the handler's lock held.
 *
 * Neighbours are learned only by receiving: the answers to the probe sent at
 * creation, and every later advertise, wait on the main socket until the
 * owner calls msgbus_receive. A process that only sends must still service
 * its main socket (wake on msgbus_get_sockfd and receive), or msgbus_send
 * finds no neighbour and reaches nobody but itself.
 *
 * Plain C; compiles unchanged in a kernel module, which builds the same
 * handler on the shared bus core.
 */
#ifndef MSGBUS_H
#define MSGBUS_H

#include "msgbus_wire.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct msgbus_handler msgbus_handler;

/*
 * Callback of an attached message id: the payload points into the handler's
 * receive buffer and is valid only during the call; src is the sender's
 * handler id (the source port of the datagram). The result is ignored.
 */
typedef int (*msg_handler_fn)(struct msgbus_handler *handler, void *payload, uint32_t len,
			      uint32_t src);

#ifndef __KERNEL__
/* The user-space transport: netlink sockets of protocol 30 and pthread mutexes. */
MSGBUS_API extern struct network_module g_network_module;

/* New handler bound to id, advertised and probing; NULL on any failure. */
MSGBUS_API struct msgbus_handler *msgbus_create_handler(uint32_t id);
#endif

/* Sends the leave message, closes the sockets and frees everything; NULL is ignored. */
MSGBUS_API void msgbus_destroy_handler(struct msgbus_handler *handler);

/* 0; -2 NULL argument; -12 reserved id once created; -3 attached already; -4 no memory. */
MSGBUS_API int msgbus_attach_event(struct msgbus_handler *handler, uint16_t mid,
				   msg_handler_fn callback);
/* 0 (also when not attached); -2; -12. Waits while that entry's callback runs. */
MSGBUS_API int msgbus_detach_event(struct msgbus_handler *handler, uint16_t mid,
				   msg_handler_fn callback);

/*
 * One local copy when the id is attached here, then (ids up to 20480) one
 * datagram to every neighbour that advertised it. 0; -2; -7 payload above
 * 8192 bytes; -1 when the local copy or any neighbour send failed (every
 * neighbour is still tried; the first failure is returned).
 */
MSGBUS_API int msgbus_send(struct msgbus_handler *handler, uint16_t mid, const void *payload,
			   uint32_t len);
/* One datagram on socket fd to handler dst. 0; -2; -7; -1; a building code. */
MSGBUS_API int msgbus_sendto(struct msgbus_handler *handler, int fd, uint16_t mid,
			     const void *payload, uint32_t len, uint32_t dst);
/*
 * As msgbus_sendto through the log buffer and lock; for ids up to 20480
 * nothing is sent (result 0) while no neighbour advertises the id.
 */
MSGBUS_API int msgbus_log_sendto(struct msgbus_handler *handler, int fd, uint16_t mid,
				 const void *payload, uint32_t len, uint32_t dst);

/* Receives, checks and dispatches one message. 0; -2; -6 nothing or failed; -7; -8; -9. */
MSGBUS_API int msgbus_receive(struct msgbus_handler *handler);

/* Handler id, main socket, log socket; -2 for NULL. */
MSGBUS_API int msgbus_get_uid(struct msgbus_handler *handler);
MSGBUS_API int msgbus_get_sockfd(struct msgbus_handler *handler);
MSGBUS_API int msgbus_get_log_sockfd(struct msgbus_handler *handler);

#ifdef __cplusplus
}
#endif

#endif
