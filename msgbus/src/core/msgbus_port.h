/*
 * What the bus core needs of the end it is built into: string functions and
 * the message printer. The kernel end applies the core's checks without
 * messages; user space prints them behind "[function()]:[line]: ".
 */
#ifndef MSGBUS_PORT_H
#define MSGBUS_PORT_H

#ifdef __KERNEL__
#include <linux/kernel.h>
#include <linux/string.h>
#define msgbus_core_log(fmt, ...) no_printk(fmt, ##__VA_ARGS__)
#else
#include <stdio.h>
#include <string.h>
#define msgbus_core_log(fmt, ...) \
	printf("[%s()]:[%d]: " fmt, __func__, __LINE__, ##__VA_ARGS__)
#endif

#endif
