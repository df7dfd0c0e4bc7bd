/* SPDX-License-Identifier: GPL-2.0 */
/* Shared by the files of kmsgbus. */
#ifndef KMSGBUS_INTERNAL_H
#define KMSGBUS_INTERNAL_H

#include <linux/mutex.h>

#include "bus_core.h"
#include "kmsgbus.h"

/* Kernel log lines of the bus end: "<text> | error". */
#define kmsgbus_err(text) printk("%s | error\n", text)

/* Serialises the input path: one datagram at a time for the whole system. */
extern struct mutex msgbus_input_lock;

/* The kernel's handler; NULL before load and once unload began. */
extern struct msgbus_handler *kmsgbus_handler;

/* The transport table of the kernel end, and the hooks of the bus core. */
extern const struct network_module kmsgbus_network_module;
extern const struct msgbus_core_hooks kmsgbus_core_hooks;

/* Stops input and local delivery, and drops local copies not yet delivered. */
void kmsgbus_transport_quiesce(void);
/* Releases the kernel socket if it exists. */
void kmsgbus_transport_release(void);

#endif
