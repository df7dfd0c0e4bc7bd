// SPDX-License-Identifier: GPL-2.0
/*
 * Discovery: advertising the own ids, answering probes, and the neighbour
 * list that the advertise and leave messages of other handlers maintain.
 */
#include "bus_core.h"

// Keeps the neighbour list in step with what other handlers announce and tells them which ids are
// attached here. Advertise and leave messages update the list under the handler lock, and the id
// lookups that sends are routed by read it. Outgoing lists are snapshots of the registry: a
// multicast goes to the advertise group, while a probe is answered to its sender alone. Memory is
// released only once nothing in the list points to it.
static struct neighbor *neighbor_find(const struct msgbus_handler *handler, uint32_t id)
{
	struct list_head *pos;

	list_for_each(pos, &handler->neighbors) {
		struct neighbor *n = list_entry(pos, struct neighbor, list);

		if (n->id == id)
			return n;
	}
	return NULL;
}

int msgbus_neighbor_find_mid(const struct neighbor *n, uint16_t mid)
{
	uint32_t i;

	// An advertise holding a zero id is rejected, so 0 could never match an entry.
	if (!mid) {
		msgbus_core_log("msgbus_neighbor_find_mid: params sanity check failed\n");
		return 0;
	}
	for (i = 0; i < n->mid_count; i++)
		if (n->mids[i] == mid)
			return 1;
	return 0;
}

int msgbus_neighbor_has_mid(const struct msgbus_handler *handler, uint16_t mid)
{
	struct list_head *pos;

	list_for_each(pos, &handler->neighbors)
		if (msgbus_neighbor_find_mid(list_entry(pos, struct neighbor, list), mid))
			return 1;
	return 0;
}

/*
 * Ids of the registry in registry order, those in [lo, hi] only. Handler
 * lock held. NULL with *count 0 when none; NULL with *count non-zero when
 * out of memory.
 */
static uint32_t *collect_mids(struct msgbus_handler *handler, uint32_t lo, uint32_t hi,
			      uint32_t *count)
{
	struct list_head *pos;
	uint32_t *mids;
	uint32_t n = 0;

	*count = handler->handler_count;
	if (!*count)
		return NULL;
	// Sized for the whole registry before filtering, so the array may be partly filled. With ids
	// 1, 2, 3 and 34 attached and the range 33 to 20480, four slots are allocated and the count
	// becomes 1. A non-NULL result can therefore carry count 0, and the caller must still free it.
	mids = handler->hooks->zalloc(sizeof(*mids) * *count);
	if (!mids)
		return NULL;
	list_for_each(pos, &handler->handlers) {
		struct msg_handler_entry *e = list_entry(pos, struct msg_handler_entry, list);

		if (e->mid >= lo && e->mid <= hi && n < *count)
			mids[n++] = e->mid;
	}
	*count = n;
	return mids;
}

// Takes the handler lock itself, so the caller must not hold it. The mid must be 1 to 32 for the
// shift to be valid: mid 3 gives mask 0x4, which is group 3.
void msgbus_send_reserved(struct msgbus_handler *handler, uint16_t mid, const void *payload,
			  uint32_t len)
{
	int ret;

	msgbus_lock(handler);
	msgbus_frame_reset(handler->send_frame);
	ret = msgbus_frame_send(handler, handler->send_frame, handler->fd, mid, payload, len, 0, 0,
				1u << (mid - 1));
	msgbus_unlock(handler);
	if (ret)
		msgbus_core_log("msg mid(%d) mlen(%d) send failed\n", mid, (int)len);
}

void msgbus_advertise(struct msgbus_handler *handler)
{
	uint32_t *mids;
	uint32_t count;

	msgbus_lock(handler);
	mids = collect_mids(handler, 0, 0xffff, &count);
	// Released before sending because msgbus_send_reserved takes the same lock; the ids are a
	// private copy by now.
	msgbus_unlock(handler);
	if (!mids) {
		if (count)
			msgbus_core_log("msgbus_advertise():Send failed, no memory.\n");
		return;
	}
	if (count)
		msgbus_send_reserved(handler, NEIGHBOR_ADVERTISE_MSG, mids,
				     count * (uint32_t)sizeof(*mids));
	handler->hooks->free(mids);
}

int msgbus_advertise_cb(struct msgbus_handler *handler, void *payload, uint32_t len,
			uint32_t src)
{
	const struct msgbus_core_hooks *hooks = handler->hooks;
	struct neighbor *n;
	uint32_t *mids, *old;
	// Rounds down, so trailing bytes are ignored: a length of 10 gives two ids.
	uint32_t count = len / 4, i;

	if (!payload || len < 4) {
		msgbus_core_log("params sanity check failed.");
		return MSGBUS_ERR_ARG;
	}
	mids = hooks->zalloc(sizeof(*mids) * count);
	if (!mids)
		return MSGBUS_ERR_NOMEM;
	/* Copied first: the payload need not be aligned for u32 reads. */
	memcpy(mids, payload, sizeof(*mids) * count);
	// Checked before the list is touched, so a malformed advertise leaves the sender's previous
	// ids in place.
	for (i = 0; i < count; i++) {
		if (!mids[i]) {
			msgbus_core_log("msgbus_advertise_cb():Add neighbor failed, invalid format.\n");
			hooks->free(mids);
			return MSGBUS_ERR_MAGIC;
		}
	}

	msgbus_lock(handler);
	n = neighbor_find(handler, src);
	if (n) {
		// An advertise replaces the whole id list rather than adding to it, so ids the sender no
		// longer names stop matching. The old array is freed after the unlock, when no reader
		// holding the lock can reach it.
		old = n->mids;
		n->mids = mids;
		n->mid_count = count;
		msgbus_unlock(handler);
		hooks->free(old);
		return MSGBUS_OK;
	}
	// Only new sources meet the limit; known neighbours returned above and can still update their
	// ids.
	if (hooks->max_neighbors && handler->neighbor_count >= hooks->max_neighbors) {
		msgbus_unlock(handler);
		hooks->free(mids);
		if (hooks->neighbor_refused)
			hooks->neighbor_refused(src, hooks->max_neighbors);
		return MSGBUS_ERR_NOMEM;
	}
	msgbus_unlock(handler);

	n = hooks->zalloc(sizeof(*n));
	if (!n) {
		hooks->free(mids);
		return MSGBUS_ERR_NOMEM;
	}
	n->id = src;
	n->mids = mids;
	n->mid_count = count;
	msgbus_lock(handler);
	list_add(&n->list, &handler->neighbors);
	handler->neighbor_count++;
	msgbus_unlock(handler);
	return MSGBUS_OK;
}

int msgbus_delete_neighbor(struct msgbus_handler *handler, void *payload, uint32_t len,
			   uint32_t src)
{
	struct neighbor *n;

	(void)payload;
	(void)len;
	// The sender is identified by src alone. Unlinking under the lock makes the record private, so
	// it can be freed afterwards.
	msgbus_lock(handler);
	n = neighbor_find(handler, src);
	if (n) {
		list_del(&n->list);
		handler->neighbor_count--;
	}
	msgbus_unlock(handler);
	if (!n)
		return -1;
	handler->hooks->free(n->mids);
	handler->hooks->free(n);
	return MSGBUS_OK;
}

int msgbus_probe_cb(struct msgbus_handler *handler, void *payload, uint32_t len, uint32_t src)
{
	uint32_t *mids;
	uint32_t count;
	int ret = MSGBUS_OK;

	(void)payload;
	(void)len;
	// Held from the snapshot through the send, because the send frame is guarded by the same lock.
	msgbus_lock(handler);
	mids = collect_mids(handler, MSGBUS_RESERVED_MID_MAX + 1, MSGBUS_REFUSED_MID_MAX, &count);
	if (!mids) {
		msgbus_unlock(handler);
		if (!count)
			return MSGBUS_OK;
		msgbus_core_log("msgbus_probe_cb():Send failed, no memory.\n");
		return MSGBUS_ERR_NOMEM;
	}
	// With only the discovery ids attached the count is 0, so the probe goes unanswered and the
	// result is 0.
	if (count) {
		msgbus_frame_reset(handler->send_frame);
		ret = msgbus_frame_send(handler, handler->send_frame, handler->fd,
					NEIGHBOR_ADVERTISE_MSG, mids,
					count * (uint32_t)sizeof(*mids), src, src, 0);
	}
	msgbus_unlock(handler);
	if (ret)
		msgbus_core_log("msg mid(%d) mlen(%d) send failed\n", NEIGHBOR_ADVERTISE_MSG,
				(int)(count * sizeof(*mids)));
	handler->hooks->free(mids);
	return ret;
}
