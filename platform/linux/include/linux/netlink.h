#ifndef _LINUX_NETLINK_H
#define _LINUX_NETLINK_H
#include <linux/types.h>
#include <linux/skbuff.h>
#include <uapi/linux/netlink.h>
#include "kstub_abi.h"

struct net;
struct sock;

#define NETLINK_CB(skb) ((skb)->nl)

#define NL_CFG_F_NONROOT_RECV (1 << 0)
#define NL_CFG_F_NONROOT_SEND (1 << 1)

/* NULL when the protocol is taken (or creation fails by injection). */
struct sock *netlink_kernel_create(struct net *net, int unit, struct netlink_kernel_cfg *cfg);
void netlink_kernel_release(struct sock *sk);
/*
 * Both consume the buffer. Unicast: length sent, -ECONNREFUSED without such
 * a port, -EAGAIN on a full queue when nonblock. Broadcast: 0 once somebody
 * got it, -ESRCH with no listener. The values are those of the real kernel,
 * checked by the kmsgbus VM suite.
 */
int netlink_unicast(struct sock *ssk, struct sk_buff *skb, u32 portid, int nonblock);
int netlink_broadcast(struct sock *ssk, struct sk_buff *skb, u32 portid, u32 group, gfp_t allocation);
#endif
