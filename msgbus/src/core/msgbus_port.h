/*
 * What the bus core needs of the end it is built into: string functions,
 * the list primitives and the message printer. The kernel end applies the
 * core's checks without messages; user space prints them behind
 * "[function()]:[line]: ". Both list implementations share the operations
 * the core uses (INIT_LIST_HEAD, list_add, list_del, list_for_each*,
 * list_entry); nothing else may be used, since their poison values differ.
 */
#ifndef MSGBUS_PORT_H
#define MSGBUS_PORT_H

#ifdef __KERNEL__
#include <linux/kernel.h>
#include <linux/list.h>
#include <linux/string.h>
#include <linux/types.h>
#define msgbus_core_log(fmt, ...) no_printk(fmt, ##__VA_ARGS__)
#else
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include "base_list.h"
#define msgbus_core_log(fmt, ...) \
	printf("[%s()]:[%d]: " fmt, __func__, __LINE__, ##__VA_ARGS__)
#endif

#endif
