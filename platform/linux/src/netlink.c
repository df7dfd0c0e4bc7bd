/*
 * Netlink between kernel sockets of module code and user-space ends that a
 * test drives. What the kernel does and what our modules rely on:
 * - a user send to port 0 runs the kernel socket's input synchronously in
 *   the sender's call, with NETLINK_CB(skb).portid = the sender's port;
 * - a user send to groups reaches every joined user end but the sender,
 *   and the kernel socket too when the port is 0; non-root senders need
 *   NL_CFG_F_NONROOT_SEND, non-root members NL_CFG_F_NONROOT_RECV (-EPERM);
 * - kernel unicast to port 0 runs the kernel socket's own input in the call;
 * - kernel unicast: -ECONNREFUSED without such a port, -EAGAIN on a full
 *   queue when non-blocking; broadcast: 0 when anybody got it, else -ESRCH.
 * The errnos are those the kmsgbus VM suite observes on the real kernel.
 */
#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

#define GFP_DIRECT_RECLAIM 0x400u
#define DEFAULT_RCVBUF 212992u
#define MAX_PEERS 64

struct sock {
	int protocol;
	struct netlink_kernel_cfg cfg;
};

struct queued {
	struct queued *next;
	uint32_t src_port;
	uint32_t group;
	size_t len;
	unsigned char data[];
};

struct kstub_nl_peer {
	int protocol;
	uint32_t portid;
	uint32_t groups;
	int nonroot;
	size_t rcvbuf;
	size_t queued_bytes;
	struct queued *head, *tail;
};

struct net {
	int unused;
};
struct net init_net;

static pthread_mutex_t nl_lock = PTHREAD_MUTEX_INITIALIZER;
static struct sock *kernel_socks[32];
static struct kstub_nl_peer *peers[MAX_PEERS];
static uint32_t next_autobind = 0x80000000u;
static long skb_live;

long kstub_skb_live(void) { return __atomic_load_n(&skb_live, __ATOMIC_RELAXED); }

int kstub_alloc_should_fail(void);

struct sk_buff *alloc_skb(unsigned int size, unsigned int flags)
{
	struct sk_buff *skb;

	if (flags & GFP_DIRECT_RECLAIM)
		kstub_check_may_sleep("alloc_skb(GFP_KERNEL)");
	if (kstub_alloc_should_fail())
		return NULL;
	skb = calloc(1, sizeof(*skb));
	if (!skb)
		return NULL;
	skb->head = calloc(1, size ? size : 1);
	if (!skb->head) {
		free(skb);
		return NULL;
	}
	skb->data = skb->head;
	skb->size = size;
	__atomic_add_fetch(&skb_live, 1, __ATOMIC_RELAXED);
	return skb;
}

void kfree_skb(struct sk_buff *skb)
{
	if (!skb)
		return;
	free(skb->head);
	free(skb);
	__atomic_sub_fetch(&skb_live, 1, __ATOMIC_RELAXED);
}

void *skb_put(struct sk_buff *skb, unsigned int len)
{
	unsigned char *tail = skb->data + skb->len;

	if ((size_t)(tail - skb->head) + len > skb->size) {
		kstub_fault("skb_put over the end of the buffer (skb_over_panic)");
		return tail;
	}
	skb->len += len;
	return tail;
}

struct sock *netlink_kernel_create(struct net *net, int unit, struct netlink_kernel_cfg *cfg)
{
	struct sock *sk;

	(void)net;
	kstub_check_may_sleep("netlink_kernel_create()");
	if (unit < 0 || unit >= 32)
		return NULL;
	if (kstub_alloc_should_fail())
		return NULL;
	pthread_mutex_lock(&nl_lock);
	if (kernel_socks[unit]) {
		pthread_mutex_unlock(&nl_lock);
		return NULL;
	}
	sk = calloc(1, sizeof(*sk));
	if (sk) {
		sk->protocol = unit;
		if (cfg)
			sk->cfg = *cfg;
		if (!sk->cfg.groups || sk->cfg.groups < 32)
			sk->cfg.groups = 32;
		kernel_socks[unit] = sk;
	}
	pthread_mutex_unlock(&nl_lock);
	return sk;
}

void netlink_kernel_release(struct sock *sk)
{
	if (!sk)
		return;
	kstub_check_may_sleep("netlink_kernel_release()");
	pthread_mutex_lock(&nl_lock);
	if (kernel_socks[sk->protocol] == sk)
		kernel_socks[sk->protocol] = NULL;
	pthread_mutex_unlock(&nl_lock);
	free(sk);
}

int kstub_nl_protocol_exists(int protocol)
{
	int yes;

	pthread_mutex_lock(&nl_lock);
	yes = protocol >= 0 && protocol < 32 && kernel_socks[protocol];
	pthread_mutex_unlock(&nl_lock);
	return yes;
}

static struct kstub_nl_peer *peer_find(int protocol, uint32_t portid)
{
	int i;

	for (i = 0; i < MAX_PEERS; i++)
		if (peers[i] && peers[i]->protocol == protocol && peers[i]->portid == portid)
			return peers[i];
	return NULL;
}

/* Queues one datagram on a peer, nl_lock held: 0 or -EAGAIN when its queue is full. */
static int enqueue(struct kstub_nl_peer *p, const void *data, size_t len, uint32_t src,
		   uint32_t group)
{
	struct queued *q;

	/* As the kernel: a queue is full once it holds more than rcvbuf. */
	if (p->queued_bytes > p->rcvbuf)
		return -EAGAIN;
	q = malloc(sizeof(*q) + len);
	if (!q)
		return -ENOBUFS;
	q->next = NULL;
	q->src_port = src;
	q->group = group;
	q->len = len;
	memcpy(q->data, data, len);
	if (p->tail)
		p->tail->next = q;
	else
		p->head = q;
	p->tail = q;
	p->queued_bytes += len;
	return 0;
}

int netlink_unicast(struct sock *ssk, struct sk_buff *skb, uint32_t portid, int nonblock)
{
	struct kstub_nl_peer *p;
	int ret, len = (int)skb->len;

	if (!portid && ssk->cfg.input) {
		/* Port 0 is the kernel socket itself: its input runs in this call. */
		skb->nl.sk = ssk;
		ssk->cfg.input(skb);
		kfree_skb(skb);
		return len;
	}
	pthread_mutex_lock(&nl_lock);
	p = peer_find(ssk->protocol, portid);
	if (!p)
		ret = -ECONNREFUSED;
	else if (p->queued_bytes > p->rcvbuf && !nonblock)
		ret = -EBUSY;	/* marker: the kernel would sleep here */
	else
		ret = enqueue(p, skb->data, skb->len, 0, 0);
	pthread_mutex_unlock(&nl_lock);
	kfree_skb(skb);
	if (ret == -EBUSY) {
		kstub_check_may_sleep("blocking netlink_unicast() to a full queue");
		kstub_fault("blocking netlink_unicast() to a full queue would wait for the reader");
		return -EAGAIN;
	}
	return ret ? ret : len;
}

int netlink_broadcast(struct sock *ssk, struct sk_buff *skb, uint32_t portid, uint32_t group,
		      unsigned int allocation)
{
	int i, delivered = 0;

	if (allocation & GFP_DIRECT_RECLAIM)
		kstub_check_may_sleep("netlink_broadcast(GFP_KERNEL)");
	pthread_mutex_lock(&nl_lock);
	for (i = 0; i < MAX_PEERS; i++) {
		struct kstub_nl_peer *p = peers[i];

		if (!p || p->protocol != ssk->protocol || p->portid == portid || !group ||
		    group > 32 || !(p->groups & (1u << (group - 1))))
			continue;
		if (!enqueue(p, skb->data, skb->len, 0, group))
			delivered++;
	}
	pthread_mutex_unlock(&nl_lock);
	kfree_skb(skb);
	return delivered ? 0 : -ESRCH;
}

struct kstub_nl_peer *kstub_nl_open(int protocol, uint32_t portid, uint32_t groups, int nonroot,
				    int *error)
{
	struct kstub_nl_peer *p = NULL;
	struct sock *ks;
	int i, err = 0;

	pthread_mutex_lock(&nl_lock);
	ks = protocol >= 0 && protocol < 32 ? kernel_socks[protocol] : NULL;
	if (!ks)
		err = -EPROTONOSUPPORT;
	else if (groups && nonroot && !(ks->cfg.flags & 1 /* NL_CFG_F_NONROOT_RECV */))
		err = -EPERM;
	else if (portid && peer_find(protocol, portid))
		err = -EADDRINUSE;
	if (!err) {
		for (i = 0; i < MAX_PEERS && peers[i]; i++)
			;
		p = i < MAX_PEERS ? calloc(1, sizeof(*p)) : NULL;
		if (!p) {
			err = -ENOMEM;
		} else {
			p->protocol = protocol;
			while (!portid && peer_find(protocol, next_autobind))
				next_autobind++;
			p->portid = portid ? portid : next_autobind++;
			p->groups = groups;
			p->nonroot = nonroot;
			p->rcvbuf = DEFAULT_RCVBUF;
			peers[i] = p;
		}
	}
	pthread_mutex_unlock(&nl_lock);
	if (error)
		*error = err;
	return p;
}

void kstub_nl_close(struct kstub_nl_peer *p)
{
	int i;

	if (!p)
		return;
	pthread_mutex_lock(&nl_lock);
	for (i = 0; i < MAX_PEERS; i++)
		if (peers[i] == p)
			peers[i] = NULL;
	pthread_mutex_unlock(&nl_lock);
	while (p->head) {
		struct queued *q = p->head;

		p->head = q->next;
		free(q);
	}
	free(p);
}

uint32_t kstub_nl_portid(const struct kstub_nl_peer *p) { return p->portid; }
void kstub_nl_set_rcvbuf(struct kstub_nl_peer *p, size_t bytes) { p->rcvbuf = bytes; }
size_t kstub_nl_queued(const struct kstub_nl_peer *p) { return p->queued_bytes; }

int kstub_nl_send(struct kstub_nl_peer *peer, uint32_t dst_port, uint32_t dst_groups,
		  const void *datagram, size_t len)
{
	void (*input)(struct sk_buff *) = NULL;
	struct sock *ks;
	struct sk_buff *skb;
	int i, ret = 0;

	if (kstub_in_atomic())
		kstub_fault("a user-space send from atomic context");
	pthread_mutex_lock(&nl_lock);
	ks = kernel_socks[peer->protocol];
	if (!ks) {
		pthread_mutex_unlock(&nl_lock);
		return -ECONNREFUSED;
	}
	if (dst_groups && peer->nonroot && !(ks->cfg.flags & 2 /* NL_CFG_F_NONROOT_SEND */)) {
		pthread_mutex_unlock(&nl_lock);
		return -EPERM;
	}
	for (i = 0; dst_groups && i < MAX_PEERS; i++) {
		struct kstub_nl_peer *p = peers[i];
		uint32_t g;

		if (!p || p == peer || p->protocol != peer->protocol || p->portid == dst_port)
			continue;
		for (g = 0; g < 32; g++)
			if ((dst_groups & p->groups) & (1u << g)) {
				enqueue(p, datagram, len, peer->portid, g + 1);
				break;
			}
	}
	if (dst_port) {
		struct kstub_nl_peer *p = peer_find(peer->protocol, dst_port);

		ret = p ? enqueue(p, datagram, len, peer->portid, 0) :
			  (dst_groups ? 0 : -ECONNREFUSED);
		pthread_mutex_unlock(&nl_lock);
		return ret ? ret : (int)len;
	}
	input = ks->cfg.input;
	pthread_mutex_unlock(&nl_lock);
	if (!input)
		return (int)len;

	/* The kernel socket's input runs in this call, in process context. */
	skb = alloc_skb((unsigned int)len, 0);
	if (!skb)
		return -ENOBUFS;
	memcpy(skb_put(skb, (unsigned int)len), datagram, len);
	skb->nl.portid = peer->portid;
	skb->nl.dst_group = dst_groups;
	skb->nl.sk = ks;
	input(skb);
	kfree_skb(skb);
	if (kstub_in_atomic())
		kstub_fault("netlink input returned in atomic context");
	return (int)len;
}

int kstub_nl_recv(struct kstub_nl_peer *p, void *buf, size_t cap, uint32_t *src_port,
		  uint32_t *group)
{
	struct queued *q;
	int len;

	pthread_mutex_lock(&nl_lock);
	q = p->head;
	if (q) {
		p->head = q->next;
		if (!p->head)
			p->tail = NULL;
		p->queued_bytes -= q->len;
	}
	pthread_mutex_unlock(&nl_lock);
	if (!q)
		return -EAGAIN;
	memcpy(buf, q->data, q->len < cap ? q->len : cap);
	if (src_port)
		*src_port = q->src_port;
	if (group)
		*group = q->group;
	len = (int)q->len;
	free(q);
	return len;
}
