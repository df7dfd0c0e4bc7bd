/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What kmsgbus exports to other kernel modules: the msg_* calls of the bus
 * facade (msg_box.h), working on the kernel's handler (id KERNEL_UID), and
 * two time helpers. Callbacks run in the sending process's context with
 * the bus input mutex held; sends may come from any context, timers
 * included, and never sleep.
 */
#ifndef KMSGBUS_H
#define KMSGBUS_H

#include <linux/types.h>
#include <linux/time.h>

#include "msg_box.h"

/* The kernel socket, as msg_get_fd reports it. */
#define KMSGBUS_SOCKET 1

/* Wall-clock seconds since the epoch, also stored through t; 0 when t is NULL. */
time64_t k_time(time64_t *t);
/*
 * Fills seconds to years of tm from *t in a fixed UTC+8 (day of week and
 * of year are left alone); tm, or NULL when either pointer is NULL.
 */
struct tm *k_localtime(const time64_t *t, struct tm *tm);

#endif
