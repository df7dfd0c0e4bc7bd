/*
 * Allocates message buffers and appends to them; len counts the used bytes from data on.
 */
#ifndef _LINUX_SKBUFF_H
#define _LINUX_SKBUFF_H
#include <linux/types.h>
#include <linux/gfp.h>
#include "kstub_abi.h"

struct sk_buff *alloc_skb(unsigned int size, gfp_t flags);
void kfree_skb(struct sk_buff *skb);
#define consume_skb(skb) kfree_skb(skb)
void *skb_put(struct sk_buff *skb, unsigned int len);
static inline int skb_tailroom(const struct sk_buff *skb)
{
	/* Takes headroom and used bytes off the size: 100 - 16 - 20 leaves 64. */
	return (int)(skb->size - (unsigned int)(skb->data - skb->head) - skb->len);
}
static inline unsigned char *skb_tail_pointer(const struct sk_buff *skb)
{
	return skb->data + skb->len;
}
#endif
