/*
 * Declares the initial network namespace while keeping its type opaque.
 */
#ifndef __NET_NET_NAMESPACE_H
#define __NET_NET_NAMESPACE_H
struct net;
extern struct net init_net;
#endif
