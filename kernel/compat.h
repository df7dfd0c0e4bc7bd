/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The few kernel API differences between the target's Linux 5.10 and the
 * 6.1 of the build and test machines, kept in one place so that module code
 * is written once against the 6.1 names.
 */
#ifndef CAMERA_KERNEL_COMPAT_H
#define CAMERA_KERNEL_COMPAT_H

#include <linux/version.h>

/* 5.17 renamed PDE_DATA() to pde_data(). */
#if LINUX_VERSION_CODE < KERNEL_VERSION(5, 17, 0)
#define pde_data(inode) PDE_DATA(inode)
#endif

/* 5.17 renamed complete_and_exit() for kernel threads. */
#if LINUX_VERSION_CODE < KERNEL_VERSION(5, 17, 0)
#define kthread_complete_and_exit(comp, code) complete_and_exit(comp, code)
#endif

#endif
