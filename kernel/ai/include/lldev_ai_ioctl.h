/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The AI accelerator's character device "/dev/crv_ai_module0": register
 * access to one engine block's window (the node's minor number names the
 * block; minor 0 is CONV), the version and the self-test. Offsets are
 * bytes into the window; one that is not 4-aligned or not inside the
 * window is refused with -EINVAL. For kernel and user space alike.
 *
 * The command numbers are fixed: read-write with a size field of 8,
 * whatever the record a command copies.
 */
#ifndef LLDEV_AI_IOCTL_H
#define LLDEV_AI_IOCTL_H

#include <linux/types.h>

#define AI_VERSION		"01.06.240514.00"
#define AI_VERSION_LEN		16
#define AI_REG_LIST_MAX		10

typedef struct {
	__u64 offset;
	__u32 value;
	__u32 reserved;
} AI_REG_ACCESS;

typedef struct {
	__u32 count;		/* at most AI_REG_LIST_MAX */
	__u32 reserved;
	AI_REG_ACCESS reg[AI_REG_LIST_MAX];
} AI_REG_LIST;

typedef struct {
	__u32 golden;		/* expected CONV output checksum */
	__u32 reserved;
	__u64 ll_addr;		/* physical address of the job list */
	__u32 runs;		/* 0: run until a mismatch */
	__u32 print_interval;	/* 0: no pass lines */
} AI_TEST_PARAM;

#define AI_IOC_NOP		0x4D01U
#define AI_IOC_NOP2		0x4D02U
#define AI_IOC_REG_READ		0xC0084D03U	/* AI_REG_ACCESS in and out */
#define AI_IOC_REG_WRITE	0xC0084D04U	/* AI_REG_ACCESS in */
#define AI_IOC_REG_LIST_READ	0xC0084D05U	/* AI_REG_LIST in and out */
#define AI_IOC_REG_LIST_WRITE	0xC0084D06U	/* AI_REG_LIST in */
#define AI_IOC_GET_VERSION	0xC0084D07U	/* AI_VERSION_LEN bytes out */
#define AI_IOC_SELF_TEST	0xC0084D08U	/* AI_TEST_PARAM in */

#endif
