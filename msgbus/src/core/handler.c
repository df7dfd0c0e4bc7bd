// SPDX-License-Identifier: GPL-2.0
/*
 * Handler life cycle and the registry of attached message ids.
 */
#include "bus_core.h"

#define MSGBUS_RCVBUF		131072
#define MSGBUS_SNDTIMEO_MS	10

static struct msg_handler_entry *registry_find(struct msgbus_handler *handler, uint16_t mid,
					       msg_handler_fn callback)
{
	struct list_head *pos;

	list_for_each(pos, &handler->handlers) {
		struct msg_handler_entry *e = list_entry(pos, struct msg_handler_entry, list);

		if (e->mid == mid && e->callback == callback)
			return e;
	}
	return NULL;
}

/* The checks attach and detach share: 0, or the result to return. */
static int event_args(const struct msgbus_handler *handler, uint16_t mid, msg_handler_fn callback)
{
	if (!handler || !callback) {
		msgbus_core_log("params sanity check failed.\n");
		return MSGBUS_ERR_ARG;
	}
	/* The discovery ids are the bus's own once the socket exists. */
	if (mid <= MSGBUS_RESERVED_MID_MAX && handler->fd != MSGBUS_NO_SOCKET) {
		msgbus_core_log("mid %d is reserved.\n", mid);
		return MSGBUS_ERR_RESERVED;
	}
	return MSGBUS_OK;
}

int msgbus_attach_event(struct msgbus_handler *handler, uint16_t mid, msg_handler_fn callback)
{
	struct msg_handler_entry *e;
	int ret = event_args(handler, mid, callback);

	if (ret)
		return ret;

	msgbus_lock(handler);
	if (registry_find(handler, mid, callback)) {
		msgbus_unlock(handler);
		msgbus_core_log("callback for mid(%d) exists.\n", mid);
		return MSGBUS_ERR_ATTACHED;
	}
	e = handler->hooks->zalloc(sizeof(*e));
	if (!e) {
		msgbus_unlock(handler);
		msgbus_core_log("msg handlers is full.\n");
		return MSGBUS_ERR_NOMEM;
	}
	e->mid = mid;
	e->callback = callback;
	list_add(&e->list, &handler->handlers);
	handler->handler_count++;
	if (mid >= 1 && mid <= MSGBUS_RESERVED_MID_MAX)
		handler->groups |= 1u << (mid - 1);
	msgbus_unlock(handler);

	if (handler->fd != MSGBUS_NO_SOCKET)
		msgbus_advertise(handler);
	return MSGBUS_OK;
}

int msgbus_detach_event(struct msgbus_handler *handler, uint16_t mid, msg_handler_fn callback)
{
	struct msg_handler_entry *e;
	int ret = event_args(handler, mid, callback);

	if (ret)
		return ret;

	msgbus_lock(handler);
	/*
	 * The entry is looked up again after every wait: another detach of the
	 * same pair may have freed it meanwhile.
	 */
	for (;;) {
		e = registry_find(handler, mid, callback);
		if (!e || !e->busy)
			break;
		msgbus_unlock(handler);
		if (handler->hooks->busy_wait)
			handler->hooks->busy_wait();
		msgbus_lock(handler);
	}
	if (!e) {
		msgbus_core_log("handler->id[%u] msg[%u] handler[%p] not found!\n",
				(unsigned int)handler->id, (unsigned int)mid, (void *)callback);
	} else {
		msgbus_core_log("detach msg[%u] handler[%p]\n", (unsigned int)mid, (void *)callback);
		list_del(&e->list);
		handler->handler_count--;
		handler->hooks->free(e);
	}
	msgbus_unlock(handler);

	if (handler->fd != MSGBUS_NO_SOCKET)
		msgbus_advertise(handler);
	return MSGBUS_OK;
}

/* Opens one socket and applies its options; the slot stays empty on failure. */
static int open_socket(const struct network_module *net, int *slot)
{
	int fd = net->network_init();

	if (fd < 0)
		return -1;
	*slot = fd;
	return 0;
}

/* Non-blocking with the send time-out; name says which socket failed. */
static int set_send_options(const struct network_module *net, int fd, const char *name)
{
	if (net->network_set_nonblocking(fd)) {
		msgbus_core_log("%s sock set_non_blocking fail.\n", name);
		return -1;
	}
	if (net->network_set_sndtimeo(fd, MSGBUS_SNDTIMEO_MS)) {
		msgbus_core_log("%s sock_set_sndtimeo fail.\n", name);
		return -1;
	}
	return 0;
}

static int set_options(struct msgbus_handler *handler)
{
	const struct network_module *net = handler->net;

	if (net->network_set_rcvbuf(handler->fd, MSGBUS_RCVBUF)) {
		msgbus_core_log("fd sock_set_rcvbuf fail.\n");
		return -1;
	}
	if (set_send_options(net, handler->fd, "fd") ||
	    set_send_options(net, handler->ls_fd, "ls_fd") ||
	    set_send_options(net, handler->log_fd, "log_fd"))
		return -1;
	return 0;
}

static int bind_sockets(struct msgbus_handler *handler)
{
	const struct network_module *net = handler->net;

	if (net->network_bind(handler->fd, handler->id, handler->groups))
		return -1;
	handler->joined = 1;
	/*
	 * Left unbound, these two would be autobound at their first send, and
	 * the kernel tries the process id first: a handler whose id equals
	 * that pid could then no longer bind. Port 0 asks the transport for a
	 * port outside the handler-id space.
	 */
	if (net->network_bind(handler->ls_fd, 0, 0)) {
		msgbus_core_log("ls_fd bind fail.\n");
		return -1;
	}
	if (net->network_bind(handler->log_fd, 0, 0)) {
		msgbus_core_log("log_fd bind fail.\n");
		return -1;
	}
	return 0;
}

struct msgbus_handler *msgbus_core_create(uint32_t id, const struct network_module *net,
					  const struct msgbus_core_hooks *hooks)
{
	struct msgbus_handler *handler;

	if (!net || !hooks)
		return NULL;
	handler = hooks->zalloc(sizeof(*handler));
	if (!handler) {
		msgbus_core_log("msgbus_handler malloc fail.\n");
		return NULL;
	}
	handler->net = net;
	handler->hooks = hooks;
	handler->fd = MSGBUS_NO_SOCKET;
	handler->ls_fd = MSGBUS_NO_SOCKET;
	handler->log_fd = MSGBUS_NO_SOCKET;
	INIT_LIST_HEAD(&handler->handlers);
	INIT_LIST_HEAD(&handler->neighbors);

	if (net->init_mutex(&handler->mutex)) {
		msgbus_core_log("msgbus init mutex fail.\n");
		goto fail;
	}
	if (net->init_mutex(&handler->log_mutex)) {
		msgbus_core_log("msgbus init log_mutex fail.\n");
		goto fail;
	}

	/*
	 * No socket yet, so the reserved ids are accepted and set the groups.
	 * A handler that could not attach them would never learn a neighbour.
	 */
	if (msgbus_attach_event(handler, NEIGHBOR_PROBE_MSG, msgbus_probe_cb) ||
	    msgbus_attach_event(handler, NEIGHBOR_ADVERTISE_MSG, msgbus_advertise_cb) ||
	    msgbus_attach_event(handler, NEIGHBOR_LEAVE_MSG, msgbus_delete_neighbor))
		goto fail;

	if (open_socket(net, &handler->fd)) {
		msgbus_core_log("sock_create_netlink fail.\n");
		goto fail;
	}
	if (open_socket(net, &handler->ls_fd)) {
		msgbus_core_log("create local send sock fail.\n");
		goto fail;
	}
	if (open_socket(net, &handler->log_fd)) {
		msgbus_core_log("create log send sock fail.\n");
		goto fail;
	}
	handler->id = id;
	if (set_options(handler) || bind_sockets(handler))
		goto fail;

	msgbus_advertise(handler);
	msgbus_send_reserved(handler, NEIGHBOR_PROBE_MSG, NULL, 0);
	return handler;

fail:
	msgbus_destroy_handler(handler);
	return NULL;
}

void msgbus_destroy_handler(struct msgbus_handler *handler)
{
	const struct network_module *net;
	const struct msgbus_core_hooks *hooks;
	struct list_head *pos, *n;

	if (!handler)
		return;
	net = handler->net;
	hooks = handler->hooks;

	if (handler->fd != MSGBUS_NO_SOCKET) {
		/* Only a handler that joined its id announces that it leaves. */
		if (handler->joined)
			msgbus_send_reserved(handler, NEIGHBOR_LEAVE_MSG, NULL, 0);
		net->network_release(handler->fd);
		handler->fd = MSGBUS_NO_SOCKET;
	}
	if (handler->ls_fd != MSGBUS_NO_SOCKET)
		net->network_release(handler->ls_fd);
	if (handler->log_fd != MSGBUS_NO_SOCKET)
		net->network_release(handler->log_fd);
	if (handler->mutex)
		net->destroy_mutex(&handler->mutex);
	if (handler->log_mutex)
		net->destroy_mutex(&handler->log_mutex);

	list_for_each_safe(pos, n, &handler->handlers) {
		struct msg_handler_entry *e = list_entry(pos, struct msg_handler_entry, list);

		list_del(&e->list);
		hooks->free(e);
	}
	list_for_each_safe(pos, n, &handler->neighbors) {
		struct neighbor *nb = list_entry(pos, struct neighbor, list);

		list_del(&nb->list);
		hooks->free(nb->mids);
		hooks->free(nb);
	}
	hooks->free(handler);
}

static int handler_ok(const struct msgbus_handler *handler)
{
	if (handler)
		return 1;
	msgbus_core_log("params sanity check failed.\n");
	return 0;
}

int msgbus_get_uid(struct msgbus_handler *handler)
{
	return handler_ok(handler) ? (int)handler->id : MSGBUS_ERR_ARG;
}

int msgbus_get_sockfd(struct msgbus_handler *handler)
{
	return handler_ok(handler) ? handler->fd : MSGBUS_ERR_ARG;
}

int msgbus_get_log_sockfd(struct msgbus_handler *handler)
{
	return handler_ok(handler) ? handler->log_fd : MSGBUS_ERR_ARG;
}
