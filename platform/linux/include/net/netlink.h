/*
 * Builds and reads netlink messages inside an sk_buff. nlmsg_new() allocates room for one padded
 * message, and nlmsg_put() then appends the header and reserves the payload, which the caller
 * fills through nlmsg_data().
 */
#ifndef __NET_NETLINK_H
#define __NET_NETLINK_H
#include <linux/types.h>
#include <linux/string.h>
#include <linux/netlink.h>

static inline int nlmsg_msg_size(int payload)
{
	return NLMSG_HDRLEN + payload;
}
static inline int nlmsg_total_size(int payload)
{
	return NLMSG_ALIGN(nlmsg_msg_size(payload));
}
static inline struct nlmsghdr *nlmsg_hdr(const struct sk_buff *skb)
{
	/* Holds only while data still points at the header of the message. */
	return (struct nlmsghdr *)skb->data;
}
static inline void *nlmsg_data(const struct nlmsghdr *nlh)
{
	return (unsigned char *)nlh + NLMSG_HDRLEN;
}
static inline struct sk_buff *nlmsg_new(size_t payload, gfp_t flags)
{
	return alloc_skb(nlmsg_total_size((int)payload), flags);
}
/* As the kernel's: NULL when the buffer lacks the room; pads with zeros. */
static inline struct nlmsghdr *nlmsg_put(struct sk_buff *skb, u32 portid, u32 seq,
					 int type, int payload, int flags)
{
	struct nlmsghdr *nlh;
	/* The unpadded size goes into nlmsg_len, while the buffer grows by the aligned one: a 5-byte
	   payload gives 21 and 24, leaving 3 bytes to zero. */
	int size = nlmsg_msg_size(payload);

	if (skb_tailroom(skb) < nlmsg_total_size(payload))
		return NULL;
	nlh = (struct nlmsghdr *)skb_put(skb, NLMSG_ALIGN(size));
	nlh->nlmsg_type = (u16)type;
	nlh->nlmsg_len = (u32)size;
	nlh->nlmsg_flags = (u16)flags;
	nlh->nlmsg_pid = portid;
	nlh->nlmsg_seq = seq;
	if (NLMSG_ALIGN(size) - size)
		memset((unsigned char *)nlmsg_data(nlh) + payload, 0, NLMSG_ALIGN(size) - size);
	return nlh;
}
static inline void nlmsg_free(struct sk_buff *skb)
{
	kfree_skb(skb);
}
#endif
