// SPDX-License-Identifier: GPL-2.0
/*
 * kmsgbus: the kernel end of the message bus. It creates netlink protocol
 * 30, joins the bus as handler 0 on the shared bus core and exports the
 * msg_* calls to other kernel modules.
 */
#include <linux/module.h>
#include <linux/crc32.h>
#include <linux/delay.h>
#include <linux/preempt.h>
#include <linux/slab.h>

#include "kmsgbus_internal.h"

/*
 * Neighbours are never aged out, and each costs a record and its id list:
 * without a limit, sockets advertising under many ports could eat kernel
 * memory. Far more than the few processes of a camera.
 */
#define KMSGBUS_MAX_NEIGHBORS	256

struct msgbus_handler *kmsgbus_handler;

uint32_t msgbus_crc32_update(uint32_t crc, const void *bytes, uint32_t count)
{
	return crc32_be(crc, bytes, count);
}

/* Sends may come from timers: every allocation of the bus is atomic. */
static void *kmsgbus_zalloc(size_t size)
{
	return kzalloc(size, GFP_ATOMIC);
}

static void kmsgbus_free(void *ptr)
{
	kfree(ptr);
}

/*
 * Detach waits for a callback of the entry to return. In process context
 * it sleeps, so the input path can finish on this CPU; where that is not
 * allowed (a timer, a lock held) it can only spin.
 */
static void kmsgbus_busy_wait(void)
{
	if (preemptible())
		msleep(1);
	else
		cpu_relax();
}

static void kmsgbus_neighbor_refused(uint32_t src, uint32_t count)
{
	pr_warn_ratelimited("kmsgbus: neighbour list full (%u), advertise of handler %u refused\n",
			    count, src);
}

const struct msgbus_core_hooks kmsgbus_core_hooks = {
	.zalloc = kmsgbus_zalloc,
	.free = kmsgbus_free,
	.busy_wait = kmsgbus_busy_wait,
	.max_neighbors = KMSGBUS_MAX_NEIGHBORS,
	.neighbor_refused = kmsgbus_neighbor_refused,
};

static int __init kmsgbus_init(void)
{
	struct msgbus_handler *handler;

	handler = msgbus_core_create(KERNEL_UID, &kmsgbus_network_module, &kmsgbus_core_hooks);
	if (!handler) {
		kmsgbus_transport_release();
		return -1;
	}
	mutex_lock(&msgbus_input_lock);
	kmsgbus_handler = handler;
	mutex_unlock(&msgbus_input_lock);
	return 0;
}

static void __exit kmsgbus_exit(void)
{
	struct msgbus_handler *handler;

	/* Input from here on finds no handler and is dropped. */
	mutex_lock(&msgbus_input_lock);
	handler = kmsgbus_handler;
	kmsgbus_handler = NULL;
	mutex_unlock(&msgbus_input_lock);
	kmsgbus_transport_quiesce();
	/* Sends the leave message and releases the socket before freeing. */
	msgbus_destroy_handler(handler);
	kmsgbus_transport_release();
}

module_init(kmsgbus_init);
module_exit(kmsgbus_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Kernel end of the message bus (netlink protocol 30)");
