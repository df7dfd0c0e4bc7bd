// SPDX-License-Identifier: GPL-2.0
/*
 * Test participant of the bus suite in the kernel: attaches one id through
 * kmsgbus and answers what arrives on it twice, once back to the sender and
 * once routed to every neighbour that advertised the routed id. User space
 * sees from it that the kernel answered its probe (it knows the id), that
 * the kernel received its message, and that the kernel learned its
 * advertise (the routed copy reaches it).
 */
#include <linux/module.h>

#include "kmsgbus/include/kmsgbus.h"

#define BUSECHO_IN	4000
#define BUSECHO_ROUTED	4001
#define BUSECHO_BACK	4002

static int busecho_cb(struct msgbus_handler *handler, void *payload, uint32_t len, uint32_t src)
{
	msg_sendto(BUSECHO_BACK, payload, len, src);
	msg_send(BUSECHO_ROUTED, payload, len);
	return 0;
}

static int __init busecho_init(void)
{
	return msg_attach_handler(BUSECHO_IN, busecho_cb) ? -EINVAL : 0;
}

static void __exit busecho_exit(void)
{
	msg_detach_handler(BUSECHO_IN, busecho_cb);
}

module_init(busecho_init);
module_exit(busecho_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("bus suite: kernel echo participant");
