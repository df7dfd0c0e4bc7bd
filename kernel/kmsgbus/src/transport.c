// SPDX-License-Identifier: GPL-2.0
/*
 * The kernel end's transport: one netlink kernel socket of the bus protocol
 * stands for all three sockets of the handler (value KMSGBUS_SOCKET).
 *
 * Input runs synchronously in the sending process's system call, one
 * datagram at a time under msgbus_input_lock, and hands the datagram to the
 * receive operation through current_frame. Sends never sleep: gpio sends
 * from timer context, and the core sends with the handler's BH spinlock
 * held. A send to port 0 is a local copy to the kernel's own handler; it
 * cannot enter the input path from the send (that would take msgbus_input_lock
 * under the spinlock, or again inside a callback), so it is queued and
 * delivered by a work item through the same path, as a user-space local
 * copy arrives at the next receive.
 */
#include <linux/kernel.h>
#include <linux/bitops.h>
#include <linux/list.h>
#include <linux/mutex.h>
#include <linux/netlink.h>
#include <linux/skbuff.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/workqueue.h>
#include <net/netlink.h>
#include <net/sock.h>

#include "kmsgbus_internal.h"

/* Local copies waiting at most; a sender outrunning delivery gets -1. */
#define KMSGBUS_LOCAL_QUEUE_MAX	64

DEFINE_MUTEX(msgbus_input_lock);

static struct sock *msgbus_sock;

/* A datagram for the receive operation: netlink header, then the message. */
struct kmsgbus_frame {
	const unsigned char *data;
	unsigned int len;
	u32 src;	/* port of the sending socket */
};

/* Set only inside the input path, under msgbus_input_lock. */
static const struct kmsgbus_frame *current_frame;

struct local_copy {
	struct list_head list;
	unsigned int len;
	unsigned char data[];	/* netlink header, then the message */
};

static LIST_HEAD(local_copies);
static unsigned int local_count;
static bool local_closed;
static DEFINE_SPINLOCK(local_lock);
static void local_deliver(struct work_struct *work);
static DECLARE_WORK(local_work, local_deliver);

/* Hands one datagram to the handler's receive; msgbus_input_lock held. */
static void dispatch(const struct kmsgbus_frame *f)
{
	current_frame = f;
	msg_recv_handler(KMSGBUS_SOCKET);
	current_frame = NULL;
}

static void kmsgbus_input(struct sk_buff *skb)
{
	struct kmsgbus_frame f;

	if (skb->len < NLMSG_HDRLEN)
		return;
	/*
	 * The source is the netlink layer's port of the sending socket, not
	 * the header's port-id field, which any sender writes as it likes.
	 * Every sender to port 0 sends from its main socket, bound to its
	 * handler id, so the two agree for all honest senders.
	 */
	f.data = skb->data;
	f.len = skb->len;
	f.src = NETLINK_CB(skb).portid;
	mutex_lock(&msgbus_input_lock);
	dispatch(&f);
	mutex_unlock(&msgbus_input_lock);
}

static void local_deliver(struct work_struct *work)
{
	struct local_copy *c;
	struct kmsgbus_frame f;

	for (;;) {
		spin_lock_bh(&local_lock);
		c = NULL;
		if (!list_empty(&local_copies)) {
			c = list_first_entry(&local_copies, struct local_copy, list);
			list_del(&c->list);
			local_count--;
		}
		spin_unlock_bh(&local_lock);
		if (!c)
			return;
		f.data = c->data;
		f.len = c->len;
		f.src = KERNEL_UID;
		mutex_lock(&msgbus_input_lock);
		dispatch(&f);
		mutex_unlock(&msgbus_input_lock);
		kfree(c);
	}
}

static int local_queue(const void *msg, u32 len)
{
	struct nlmsghdr nlh = {
		.nlmsg_len = len,
		.nlmsg_type = MSGBUS_KERNEL_NLTYPE,
	};
	struct local_copy *c;
	int ret = 0;

	c = kmalloc(sizeof(*c) + NLMSG_HDRLEN + len, GFP_ATOMIC);
	if (!c) {
		kmsgbus_err("nlmsg_new() failed");
		return -1;
	}
	c->len = NLMSG_HDRLEN + len;
	memcpy(c->data, &nlh, sizeof(nlh));
	memcpy(c->data + NLMSG_HDRLEN, msg, len);

	/*
	 * Queued under the lock that unload takes to close the queue, so no
	 * work can be scheduled once unload has cancelled it.
	 */
	spin_lock_bh(&local_lock);
	if (local_closed || local_count >= KMSGBUS_LOCAL_QUEUE_MAX) {
		ret = -1;
	} else {
		list_add_tail(&c->list, &local_copies);
		local_count++;
		schedule_work(&local_work);
	}
	spin_unlock_bh(&local_lock);
	if (ret) {
		kfree(c);
		kmsgbus_err("error:sock_send_netlink return < 0");
	}
	return ret;
}

static int kmsgbus_network_init(void)
{
	struct netlink_kernel_cfg cfg = {
		.groups = MSGBUS_NETLINK_GROUPS,
		.flags = NL_CFG_F_NONROOT_RECV | NL_CFG_F_NONROOT_SEND,
		.input = kmsgbus_input,
	};

	if (!msgbus_sock) {
		msgbus_sock = netlink_kernel_create(&init_net, MSGBUS_NETLINK_PROTO, &cfg);
		if (!msgbus_sock) {
			kmsgbus_err("netlink_kernel_create failed");
			return -1;
		}
		spin_lock_bh(&local_lock);
		local_closed = false;
		spin_unlock_bh(&local_lock);
	}
	return KMSGBUS_SOCKET;
}

/* Socket options and binding mean nothing for the kernel socket. */
static int kmsgbus_network_set_nonblocking(int fd)
{
	return 0;
}

static int kmsgbus_network_set_rcvbuf(int fd, int bytes)
{
	return 0;
}

static int kmsgbus_network_set_sndtimeo(int fd, int msec)
{
	return 0;
}

static int kmsgbus_network_bind(int fd, uint32_t uid, uint32_t groups)
{
	return 0;
}

static int kmsgbus_network_send(int fd, void *msg, uint32_t len, uint32_t dst_port,
				uint32_t groups, uint32_t src_uid)
{
	struct sk_buff *skb;
	struct nlmsghdr *nlh;
	int ret;

	if (!msg || fd != KMSGBUS_SOCKET || !msgbus_sock) {
		kmsgbus_err("network_send():invalid parameter");
		return -1;
	}
	if (!groups && dst_port == KERNEL_UID)
		return local_queue(msg, len);

	skb = nlmsg_new(len, GFP_ATOMIC);
	if (!skb) {
		kmsgbus_err("nlmsg_new() failed");
		return -1;
	}
	nlh = nlmsg_put(skb, 0, 0, MSGBUS_KERNEL_NLTYPE, len, 0);
	if (!nlh) {
		kfree_skb(skb);
		kmsgbus_err("nlmsg_put() failed");
		return -1;
	}
	/* The bus counts the message alone, not the netlink header as nlmsg_put did. */
	nlh->nlmsg_len = len;
	memcpy(nlmsg_data(nlh), msg, len);

	/* The core passes a group mask; the kernel broadcasts to a group number. */
	if (groups)
		ret = netlink_broadcast(msgbus_sock, skb, 0, ffs(groups), GFP_ATOMIC);
	else
		ret = netlink_unicast(msgbus_sock, skb, dst_port, 1 /* non-blocking */);
	if (ret < 0) {
		kmsgbus_err("error:sock_send_netlink return < 0");
		return -1;
	}
	return 0;
}

static int kmsgbus_network_receive(int fd, void *buf, uint32_t cap, uint32_t *len,
				   uint32_t *src_uid)
{
	const struct kmsgbus_frame *f = current_frame;
	struct nlmsghdr nlh;

	if (fd != KMSGBUS_SOCKET || !buf || !len || !src_uid || !f)
		return -1;
	/* Each datagram is received once: the next receive ends the loop. */
	current_frame = NULL;

	/*
	 * The length field holds the bus message length (not the netlink
	 * convention), so the frame is parsed against what the buffer really
	 * carries and nothing is copied from a frame that claims more.
	 */
	memcpy(&nlh, f->data, sizeof(nlh));
	if (nlh.nlmsg_len > cap || nlh.nlmsg_len > f->len - NLMSG_HDRLEN)
		return MSGBUS_ERR_LEN;
	memcpy(buf, f->data + NLMSG_HDRLEN, nlh.nlmsg_len);
	*len = nlh.nlmsg_len;
	*src_uid = f->src;
	return 0;
}

void kmsgbus_transport_release(void)
{
	if (msgbus_sock) {
		netlink_kernel_release(msgbus_sock);
		msgbus_sock = NULL;
	}
}

static int kmsgbus_network_release(int fd)
{
	kmsgbus_transport_release();
	return 0;
}

void kmsgbus_transport_quiesce(void)
{
	struct local_copy *c, *n;
	LIST_HEAD(dropped);

	spin_lock_bh(&local_lock);
	local_closed = true;
	spin_unlock_bh(&local_lock);
	cancel_work_sync(&local_work);

	spin_lock_bh(&local_lock);
	list_for_each_entry_safe(c, n, &local_copies, list) {
		list_del(&c->list);
		list_add(&c->list, &dropped);
	}
	local_count = 0;
	spin_unlock_bh(&local_lock);
	list_for_each_entry_safe(c, n, &dropped, list) {
		list_del(&c->list);
		kfree(c);
	}
}

/* The handler and log locks: spinlocks taken with bottom halves disabled. */
static int kmsgbus_init_lock(void **slot)
{
	spinlock_t *lock;

	if (!slot)
		return -1;
	lock = kzalloc(sizeof(*lock), GFP_ATOMIC);
	if (!lock)
		return -1;
	spin_lock_init(lock);
	*slot = lock;
	return 0;
}

static int kmsgbus_destroy_lock(void **slot)
{
	if (!slot || !*slot)
		return -1;
	kfree(*slot);
	*slot = NULL;
	return 0;
}

static void kmsgbus_lock_bh(void *lock)
{
	spin_lock_bh(lock);
}

static void kmsgbus_unlock_bh(void *lock)
{
	spin_unlock_bh(lock);
}

const struct network_module kmsgbus_network_module = {
	.network_init = kmsgbus_network_init,
	.network_set_nonblocking = kmsgbus_network_set_nonblocking,
	.network_set_rcvbuf = kmsgbus_network_set_rcvbuf,
	.network_set_sndtimeo = kmsgbus_network_set_sndtimeo,
	.network_bind = kmsgbus_network_bind,
	.network_send = kmsgbus_network_send,
	.network_receive = kmsgbus_network_receive,
	.network_release = kmsgbus_network_release,
	.init_mutex = kmsgbus_init_lock,
	.destroy_mutex = kmsgbus_destroy_lock,
	.send_mutex_lock = kmsgbus_lock_bh,
	.send_mutex_unlock = kmsgbus_unlock_bh,
};
