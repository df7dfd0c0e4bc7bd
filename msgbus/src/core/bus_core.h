/*
 * The bus handler core shared by the user-space library and the kernel
 * module: registry, neighbour list, discovery, routing of sends and receive
 * dispatch. It reaches sockets and locks only through the transport table
 * (struct network_module) and takes the few things that differ per end
 * through struct msgbus_core_hooks. Messages print through msgbus_core_log
 * (msgbus_port.h): user space prints them, the kernel end drops them.
 *
 * Locking: the handler lock (table's send_mutex_lock on handler->mutex)
 * guards the registry, the neighbour list and the send frame; the log lock
 * guards the log frame; no path holds both, and no core call calls another
 * while holding one. Sends happen with the lock held, so the table's send
 * operation must not sleep where the lock forbids it (the kernel end's lock
 * is a BH-disabling spinlock). Callbacks run with no lock held.
 */
#ifndef MSGBUS_BUS_CORE_H
#define MSGBUS_BUS_CORE_H

#include "msgbus.h"
#include "msgbus_core.h"
#include "msgbus_port.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Value of a socket slot that holds no socket. */
#define MSGBUS_NO_SOCKET	(-1)

/* Receive buffer capacity handed to network_receive. */
#define MSGBUS_RECV_CAP		MSGBUS_MAX_MSG_LEN

/* A frame area: netlink header room, then the largest message. */
#define MSGBUS_FRAME_AREA	(MSGBUS_FRAME_HEADROOM + MSGBUS_MAX_MSG_LEN)

/*
 * What differs per end besides the transport table.
 * zalloc:    zeroed memory (the kernel end allocates atomically), NULL on failure.
 * free:      releases what zalloc gave; NULL is ignored.
 * busy_wait: called with no lock held while detach waits for an entry whose
 *            callback is running: user space sleeps 10 ms, the kernel end
 *            yields or relaxes as its context allows. May be NULL (spin).
 * max_neighbors: 0 for no limit; otherwise advertises from new sources are
 *            refused (-4) once the list holds that many neighbours.
 * neighbor_refused: optional, told the source id when the limit refused one.
 */
struct msgbus_core_hooks {
	void *(*zalloc)(size_t size);
	void (*free)(void *ptr);
	void (*busy_wait)(void);
	uint32_t max_neighbors;
	void (*neighbor_refused)(uint32_t src, uint32_t count);
};

/* One attached callback. New entries go to the head of the registry. */
struct msg_handler_entry {
	struct list_head list;
	uint32_t mid;
	uint32_t busy;		/* receives currently inside the callback */
	msg_handler_fn callback;
};

/* One other handler heard from, with the ids of its last advertise. */
struct neighbor {
	struct list_head list;
	uint32_t id;
	uint32_t *mids;
	uint32_t mid_count;
};

/*
 * The handler. The fields up to log_frame keep their order and sizes at both
 * ends; the core's own bookkeeping follows.
 */
struct msgbus_handler {
	int fd;				/* main socket: bound to id and groups */
	int ls_fd;			/* local-copy socket */
	uint32_t id;
	uint32_t groups;		/* bit m-1 per reserved id m attached at creation */
	unsigned char recv_frame[MSGBUS_FRAME_AREA];
	struct list_head handlers;	/* registry of msg_handler_entry, newest first */
	uint32_t handler_count;
	struct list_head neighbors;	/* neighbor records, newest first */
	void *mutex;			/* handler lock */
	unsigned char send_frame[MSGBUS_FRAME_AREA];
	int log_fd;			/* log socket */
	void *log_mutex;		/* guards log_frame */
	unsigned char log_frame[MSGBUS_FRAME_AREA];

	const struct network_module *net;
	const struct msgbus_core_hooks *hooks;
	uint32_t neighbor_count;
	int joined;			/* main socket bound: leaving is announced */
};

/* The message area of a frame: behind the netlink header room. */
#define MSGBUS_FRAME_MSG(frame)	((void *)((frame) + MSGBUS_FRAME_HEADROOM))

/*
 * Creates a handler with id on the given transport and hooks, both of which
 * must outlive it: attaches the discovery ids 3, 1, 2, opens the main,
 * local-copy and log sockets through net->network_init, sets their options,
 * binds the main socket to (id, groups) and the other two to port 0 (which
 * the transport turns into a port of its own choosing), then advertises and
 * probes. NULL on any failure, with everything undone.
 *
 * network_receive may return MSGBUS_ERR_LEN (-7) to refuse a frame whose
 * length it found wrong before copying; any other failure counts as -6.
 */
struct msgbus_handler *msgbus_core_create(uint32_t id, const struct network_module *net,
					  const struct msgbus_core_hooks *hooks);

/*
 * The rest of the core API is the handler API of msgbus.h:
 * msgbus_destroy_handler, msgbus_attach_event, msgbus_detach_event,
 * msgbus_send, msgbus_sendto, msgbus_log_sendto, msgbus_receive and the
 * getters, implemented here for both ends.
 */

/* Discovery callbacks (ids 1, 2, 3), of the msg_handler_fn form. */
int msgbus_advertise_cb(struct msgbus_handler *handler, void *payload, uint32_t len,
			uint32_t src);
int msgbus_delete_neighbor(struct msgbus_handler *handler, void *payload, uint32_t len,
			   uint32_t src);
int msgbus_probe_cb(struct msgbus_handler *handler, void *payload, uint32_t len, uint32_t src);

/* Multicasts every attached id as NEIGHBOR_ADVERTISE_MSG (nothing when none). */
void msgbus_advertise(struct msgbus_handler *handler);
/* Multicasts a reserved id m to group m from the main socket. */
void msgbus_send_reserved(struct msgbus_handler *handler, uint16_t mid, const void *payload,
			  uint32_t len);

/* True when the neighbour advertised mid; mid 0 is refused with a message. */
int msgbus_neighbor_find_mid(const struct neighbor *n, uint16_t mid);
/* True when some neighbour advertised mid. Handler lock held by the caller. */
int msgbus_neighbor_has_mid(const struct msgbus_handler *handler, uint16_t mid);

struct msg_log_record;
/*
 * Fills a log record (msg_box.h) from zero: level, line, time, the function
 * name cut to 31 characters, the level's tag and the formatted text, 158
 * characters in all.
 */
void msgbus_log_record_fill(struct msg_log_record *rec, int level, const char *func, int line,
			    int64_t when, const char *fmt, va_list ap);

/*
 * Builds a message into a frame area (reusing the payload already there for
 * another destination of the same message) and sends it on fd to port with
 * the group mask. The lock guarding the frame is held by the caller. 0, a
 * building code, or the transport's failure.
 */
int msgbus_frame_send(struct msgbus_handler *handler, unsigned char *frame, int fd, uint16_t mid,
		      const void *payload, uint32_t len, uint32_t dst, uint32_t port,
		      uint32_t groups);

/* Starts a frame afresh: the next build copies the payload again. */
static inline void msgbus_frame_reset(unsigned char *frame)
{
	memset(frame + MSGBUS_FRAME_HEADROOM, 0, MSGBUS_HEADER_LEN);
}

static inline void msgbus_lock(struct msgbus_handler *handler)
{
	handler->net->send_mutex_lock(handler->mutex);
}

static inline void msgbus_unlock(struct msgbus_handler *handler)
{
	handler->net->send_mutex_unlock(handler->mutex);
}

#ifdef __cplusplus
}
#endif

#endif
