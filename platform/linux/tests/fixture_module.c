// SPDX-License-Identifier: GPL-2.0
/*
 * A module that does, on request, what the stand-in must notice: sleeping
 * under a BH spinlock, taking a mutex twice, allocating with GFP_KERNEL in
 * a timer callback, and plain netlink traffic on a protocol of its own.
 */
#include <linux/module.h>
#include <linux/slab.h>
#include <linux/mutex.h>
#include <linux/spinlock.h>
#include <linux/delay.h>
#include <linux/netlink.h>
#include <linux/time.h>
#include <linux/ktime.h>
#include <net/netlink.h>
#include <net/sock.h>

#include "fixture_module.h"

// Opens a kernel netlink socket at load and releases it at unload; in between, plain functions
// called from outside trigger one kernel call or one misuse each. Both senders build their message
// with fixture_frame and pass it to fixture_sock, so they need a load that succeeded. Incoming
// messages reach fixture_input, which stores the sender's port and, if an echo port is set,
// answers through fixture_unicast.
static DEFINE_MUTEX(fixture_mutex);
static DEFINE_SPINLOCK(fixture_lock);
static struct sock *fixture_sock;
// Zero means no echo; the value is static and stays until fixture_set_echo changes it.
static int fixture_echo_port;
static int fixture_last_input_port;
int fixture_param = 7;
module_param(fixture_param, int, 0444);

void fixture_sleep_under_bh_lock(void)
{
	spin_lock_bh(&fixture_lock);
	// msleep() schedules, which is illegal while spin_lock_bh() keeps bottom halves and preemption
	// off.
	msleep(1);
	spin_unlock_bh(&fixture_lock);
}

void fixture_mutex_twice(void)
{
	mutex_lock(&fixture_mutex);
	// A mutex is not recursive and keeps no hold count: on a real kernel the task would wait here
	// for itself. Hence two locks but one unlock.
	mutex_lock(&fixture_mutex);
	mutex_unlock(&fixture_mutex);
}

// GFP_KERNEL may sleep and GFP_ATOMIC may not, so the flag decides whether the call is legal in
// the caller's context. The caller owns the 32 bytes and returns them with fixture_free.
void *fixture_alloc(int atomic)
{
	return kmalloc(32, atomic ? GFP_ATOMIC : GFP_KERNEL);
}

void fixture_free(void *p)
{
	kfree(p);
}

/* A netlink message of len zero payload bytes, or NULL. */
static struct sk_buff *fixture_frame(int len)
{
	struct sk_buff *skb = nlmsg_new(len, GFP_ATOMIC);

	// nlmsg_put() returns NULL when the buffer lacks room; the buffer still belongs to this
	// function then and would leak without the free.
	if (skb && !nlmsg_put(skb, 0, 0, 0, len, 0)) {
		kfree_skb(skb);
		return NULL;
	}
	return skb;
}

int fixture_unicast(unsigned int port, int len)
{
	struct sk_buff *skb = fixture_frame(len);

	// netlink_unicast() consumes the buffer on success and failure alike, so it must not be freed
	// here. The nonzero last argument makes a full receiver yield -EAGAIN instead of a wait.
	return skb ? netlink_unicast(fixture_sock, skb, port, MSG_DONTWAIT_FIXTURE) : -ENOMEM;
}

int fixture_broadcast(unsigned int group, int len)
{
	struct sk_buff *skb = fixture_frame(len);

	// The group is a number counted from 1, not a bit mask. This call consumes the buffer too.
	return skb ? netlink_broadcast(fixture_sock, skb, 0, group, GFP_ATOMIC) : -ENOMEM;
}

int fixture_input_port(void)
{
	return fixture_last_input_port;
}

void fixture_set_echo(int port)
{
	fixture_echo_port = port;
}

void fixture_localtime(long long t, struct fixture_tm *out)
{
	struct tm tm;

	// Offset 0 gives UTC. Months count from 0 and years from 1900: t = 0 yields year 70, mon 0,
	// mday 1, wday 4.
	time64_to_tm(t, 0, &tm);
	out->sec = tm.tm_sec;
	out->min = tm.tm_min;
	out->hour = tm.tm_hour;
	out->mday = tm.tm_mday;
	out->mon = tm.tm_mon;
	out->year = tm.tm_year;
	out->wday = tm.tm_wday;
	out->yday = tm.tm_yday;
}

long long fixture_now(void)
{
	return ktime_get_real_seconds();
}

static void fixture_input(struct sk_buff *skb)
{
	fixture_last_input_port = NETLINK_CB(skb).portid;
	// The whole received length, header included, becomes the echo's payload: 20 bytes in give 16
	// + 20 = 36 bytes out.
	if (fixture_echo_port)
		fixture_unicast(fixture_echo_port, skb->len);
}

static int __init fixture_init(void)
{
	// Unprivileged sockets may join groups; sending to a group stays privileged because the
	// matching send flag is not set.
	struct netlink_kernel_cfg cfg = {
		.input = fixture_input,
		.flags = NL_CFG_F_NONROOT_RECV,
	};

	fixture_sock = netlink_kernel_create(&init_net, FIXTURE_PROTO, &cfg);
	// A failed load never reaches fixture_exit, so the release there always has a real socket.
	if (!fixture_sock)
		return -ENOMEM;
	pr_info("fixture loaded with %d\n", fixture_param);
	return 0;
}

static void __exit fixture_exit(void)
{
	netlink_kernel_release(fixture_sock);
}

module_init(fixture_init);
module_exit(fixture_exit);
MODULE_LICENSE("GPL");
