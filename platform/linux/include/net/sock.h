/*
 * Brings in socket buffers and namespaces, leaving struct sock opaque.
 */
#ifndef _SOCK_H
#define _SOCK_H
#include <linux/types.h>
#include <linux/skbuff.h>
#include <net/net_namespace.h>
struct sock;
#endif
