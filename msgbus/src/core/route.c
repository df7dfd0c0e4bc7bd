// SPDX-License-Identifier: GPL-2.0
/*
 * Routing of sends (the local copy and one datagram per neighbour) and the
 * receive that checks one message and hands it to its callbacks.
 */
#include "bus_core.h"

int msgbus_frame_send(struct msgbus_handler *handler, unsigned char *frame, int fd, uint16_t mid,
		      const void *payload, uint32_t len, uint32_t dst, uint32_t port,
		      uint32_t groups)
{
	unsigned char *msg = MSGBUS_FRAME_MSG(frame);
	uint32_t msg_len;
	int ret;

	ret = msgbus_pack_msg(msg, handler->id, mid, payload, len, dst);
	if (ret)
		return ret;
	/*
	 * The datagram carries the message up to the next multiple of four:
	 * those bytes go out as zero, without clearing the whole frame.
	 */
	msg_len = MSGBUS_MSG_LEN((uint32_t)((struct msg_header *)msg)->msg_len);
	memset(msg + msg_len, 0, MSGBUS_FRAME_LEN(msg_len) - MSGBUS_FRAME_HEADROOM - msg_len);
	return handler->net->network_send(fd, msg, msg_len, port, groups, handler->id);
}

static int payload_too_long(uint32_t len)
{
	if (len <= MSGBUS_MAX_PAYLOAD)
		return 0;
	msgbus_core_log("mlen %d is longer than %d", (int)len, MSGBUS_MAX_PAYLOAD);
	return 1;
}

static int registry_has_mid(struct msgbus_handler *handler, uint16_t mid)
{
	struct list_head *pos;

	list_for_each(pos, &handler->handlers)
		if (list_entry(pos, struct msg_handler_entry, list)->mid == mid)
			return 1;
	return 0;
}

int msgbus_sendto(struct msgbus_handler *handler, int fd, uint16_t mid, const void *payload,
		  uint32_t len, uint32_t dst)
{
	int ret;

	if (!handler)
		return MSGBUS_ERR_ARG;
	if (payload_too_long(len))
		return MSGBUS_ERR_LEN;

	msgbus_lock(handler);
	msgbus_frame_reset(handler->send_frame);
	ret = msgbus_frame_send(handler, handler->send_frame, fd, mid, payload, len, dst, dst, 0);
	msgbus_unlock(handler);
	if (ret)
		msgbus_core_log("msg mid(%d) mlen(%d) send failed\n", mid, (int)len);
	return ret;
}

int msgbus_send(struct msgbus_handler *handler, uint16_t mid, const void *payload, uint32_t len)
{
	struct list_head *pos;
	int local, ret, first = MSGBUS_OK;

	if (!handler)
		return MSGBUS_ERR_ARG;
	if (payload_too_long(len))
		return MSGBUS_ERR_LEN;

	msgbus_lock(handler);
	local = registry_has_mid(handler, mid);
	msgbus_unlock(handler);
	/* One copy however many callbacks; they run at the next receive. */
	if (local && msgbus_sendto(handler, handler->ls_fd, mid, payload, len, handler->id)) {
		msgbus_core_log("send local failed.\n");
		first = -1;
	}
	if (mid > MSGBUS_REFUSED_MID_MAX)
		return first;

	/*
	 * Every neighbour is tried even after a failure: one peer that died
	 * without a leave message must not cut off the healthy ones behind it.
	 * The payload is copied at the first build only.
	 */
	msgbus_lock(handler);
	msgbus_frame_reset(handler->send_frame);
	list_for_each(pos, &handler->neighbors) {
		struct neighbor *n = list_entry(pos, struct neighbor, list);

		if (!msgbus_neighbor_find_mid(n, mid))
			continue;
		ret = msgbus_frame_send(handler, handler->send_frame, handler->fd, mid, payload, len,
					n->id, n->id, 0);
		if (ret) {
			msgbus_core_log("msg mid(%d) mlen(%d) send failed\n", mid, (int)len);
			if (!first)
				first = ret;
		}
	}
	msgbus_unlock(handler);
	return first;
}

int msgbus_log_sendto(struct msgbus_handler *handler, int fd, uint16_t mid, const void *payload,
		      uint32_t len, uint32_t dst)
{
	int listed, ret;

	if (!handler)
		return MSGBUS_ERR_ARG;
	if (payload_too_long(len))
		return MSGBUS_ERR_LEN;

	if (mid <= MSGBUS_REFUSED_MID_MAX) {
		msgbus_lock(handler);
		listed = msgbus_neighbor_has_mid(handler, mid);
		msgbus_unlock(handler);
		if (!listed)
			return MSGBUS_OK;
	}

	handler->net->send_mutex_lock(handler->log_mutex);
	msgbus_frame_reset(handler->log_frame);
	ret = msgbus_frame_send(handler, handler->log_frame, fd, mid, payload, len, dst, dst, 0);
	handler->net->send_mutex_unlock(handler->log_mutex);
	if (ret)
		msgbus_core_log("msg mid(%d) mlen(%d) send failed\n", mid, (int)len);
	return ret;
}

int msgbus_receive(struct msgbus_handler *handler)
{
	struct msg_header *msg;
	struct list_head *pos;
	uint32_t len = 0, src = 0, msg_len;
	uint16_t mid;
	int ret;

	if (!handler) {
		msgbus_core_log("params sanity check failed.\n");
		return MSGBUS_ERR_ARG;
	}
	msg = MSGBUS_FRAME_MSG(handler->recv_frame);
	ret = handler->net->network_receive(handler->fd, msg, MSGBUS_RECV_CAP, &len, &src);
	if (ret == MSGBUS_ERR_LEN)
		return MSGBUS_ERR_LEN;
	if (ret)
		return MSGBUS_ERR_RECV;
	if (len > MSGBUS_MAX_MSG_LEN) {
		msgbus_core_log("receive message len beyond maxlen.\n");
		return MSGBUS_ERR_LEN;
	}
	ret = msgbus_msg_sanity_check(msg, len);
	if (ret) {
		msgbus_core_log("msg sanity check fail.\n");
		return ret;
	}
	mid = msg->mid;
	msg_len = msg->msg_len;

	/*
	 * The busy count keeps the entry alive while its callback runs without
	 * the lock; its successor is read only after the lock is taken again,
	 * so entries detached meanwhile are never followed.
	 */
	msgbus_lock(handler);
	pos = handler->handlers.next;
	while (pos != &handler->handlers) {
		struct msg_handler_entry *e = list_entry(pos, struct msg_handler_entry, list);

		e->busy++;
		msgbus_unlock(handler);
		if (e->mid == mid)
			e->callback(handler, (unsigned char *)msg + MSGBUS_HEADER_LEN, msg_len, src);
		msgbus_lock(handler);
		e->busy--;
		pos = e->list.next;
	}
	msgbus_unlock(handler);
	return MSGBUS_OK;
}
