// SPDX-License-Identifier: GPL-2.0
/*
 * Test module of the kmsgbus VM suite: a kernel bus participant that
 * answers from the input path, through a local copy and from a timer, and
 * a netlink socket of its own through which the suite observes the errnos
 * of the real kernel's netlink (the host stand-in returns the same ones).
 */
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/netlink.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/timer.h>
#include <net/netlink.h>
#include <net/sock.h>

#include "kmsgbus.h"
#include "compat.h"

#define ECHO_MID	12000	/* answered from the input path */
#define LOCAL_MID	12001	/* answered through a kernel-local id */
#define INNER_MID	12002	/* the kernel-local id */
#define LOCAL_ANSWER	12003
#define TIMER_MID	12004	/* answered from a timer */
#define PROBE_PROTO	31	/* netlink protocol of the errno probe */

static struct sock *probe_sock;
static int last_result;
module_param(last_result, int, 0444);

static DEFINE_SPINLOCK(echo_lock);
static u32 local_src, timer_src;
static unsigned char timer_payload[64];
static u32 timer_len;
static struct timer_list echo_timer;

static int echo_cb(struct msgbus_handler *h, void *payload, uint32_t len, uint32_t src)
{
	return msg_sendto(ECHO_MID, payload, len, src);
}

static int local_cb(struct msgbus_handler *h, void *payload, uint32_t len, uint32_t src)
{
	spin_lock_bh(&echo_lock);
	local_src = src;
	spin_unlock_bh(&echo_lock);
	/* Attached here: the local copy comes back through the input path. */
	return msg_send(INNER_MID, payload, len);
}

static int inner_cb(struct msgbus_handler *h, void *payload, uint32_t len, uint32_t src)
{
	u32 dst;

	spin_lock_bh(&echo_lock);
	dst = local_src;
	spin_unlock_bh(&echo_lock);
	return msg_sendto(LOCAL_ANSWER, payload, len, dst);
}

static void echo_timer_fn(struct timer_list *t)
{
	unsigned char payload[sizeof(timer_payload)];
	u32 len, dst;

	spin_lock_bh(&echo_lock);
	len = timer_len;
	dst = timer_src;
	memcpy(payload, timer_payload, len);
	spin_unlock_bh(&echo_lock);
	msg_sendto(TIMER_MID, payload, len, dst);
}

static int timer_cb(struct msgbus_handler *h, void *payload, uint32_t len, uint32_t src)
{
	spin_lock_bh(&echo_lock);
	timer_len = min_t(u32, len, sizeof(timer_payload));
	memcpy(timer_payload, payload, timer_len);
	timer_src = src;
	spin_unlock_bh(&echo_lock);
	mod_timer(&echo_timer, jiffies + 1);
	return 0;
}

static struct sk_buff *probe_frame(void)
{
	struct sk_buff *skb = nlmsg_new(4, GFP_KERNEL);

	if (skb && !nlmsg_put(skb, 0, 0, 0, 4, 0)) {
		kfree_skb(skb);
		return NULL;
	}
	return skb;
}

/* Writing a port makes one non-blocking unicast there; the result is kept. */
static int set_unicast(const char *val, const struct kernel_param *kp)
{
	struct sk_buff *skb;
	unsigned int port;
	int ret = kstrtouint(val, 0, &port);

	if (ret)
		return ret;
	skb = probe_frame();
	if (!skb)
		return -ENOMEM;
	last_result = netlink_unicast(probe_sock, skb, port, 1);
	return 0;
}

/* Writing a group number makes one broadcast to it. */
static int set_broadcast(const char *val, const struct kernel_param *kp)
{
	struct sk_buff *skb;
	unsigned int group;
	int ret = kstrtouint(val, 0, &group);

	if (ret)
		return ret;
	skb = probe_frame();
	if (!skb)
		return -ENOMEM;
	last_result = netlink_broadcast(probe_sock, skb, 0, group, GFP_KERNEL);
	return 0;
}

static const struct kernel_param_ops unicast_ops = { .set = set_unicast };
static const struct kernel_param_ops broadcast_ops = { .set = set_broadcast };
module_param_cb(unicast_to, &unicast_ops, NULL, 0200);
module_param_cb(broadcast_to, &broadcast_ops, NULL, 0200);

static const struct {
	u16 mid;
	msg_handler_fn fn;
} echo_ids[] = {
	{ ECHO_MID, echo_cb },
	{ LOCAL_MID, local_cb },
	{ INNER_MID, inner_cb },
	{ TIMER_MID, timer_cb },
};

static int __init echo_init(void)
{
	struct netlink_kernel_cfg cfg = { .groups = 32 };	/* root only, no input */
	int i, ret;

	timer_setup(&echo_timer, echo_timer_fn, 0);
	probe_sock = netlink_kernel_create(&init_net, PROBE_PROTO, &cfg);
	if (!probe_sock)
		return -ENOMEM;
	for (i = 0; i < ARRAY_SIZE(echo_ids); i++) {
		ret = msg_attach_handler(echo_ids[i].mid, echo_ids[i].fn);
		if (ret) {
			pr_err("kmsgbus_echo: attach %u: %d\n", echo_ids[i].mid, ret);
			goto unwind;
		}
	}
	return 0;

unwind:
	while (--i >= 0)
		msg_detach_handler(echo_ids[i].mid, echo_ids[i].fn);
	netlink_kernel_release(probe_sock);
	return -EINVAL;
}

static void __exit echo_exit(void)
{
	int i;

	for (i = 0; i < ARRAY_SIZE(echo_ids); i++)
		msg_detach_handler(echo_ids[i].mid, echo_ids[i].fn);
	timer_delete_sync(&echo_timer);
	netlink_kernel_release(probe_sock);
}

module_init(echo_init);
module_exit(echo_exit);
MODULE_LICENSE("GPL");
