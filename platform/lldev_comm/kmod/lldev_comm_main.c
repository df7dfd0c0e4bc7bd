// SPDX-License-Identifier: GPL-2.0
/*
 * The lldev_comm stand-in module: SoC support calls for the camera's
 * kernel modules, one source file per concern (lldev_comm_<concern>.c).
 * At unload it reports SRAMs that a driver left powered.
 */
#include <linux/kernel.h>
#include <linux/module.h>

#include "lldev_comm.h"
#include "lldev_comm_standin.h"

static int __init lldev_comm_init(void)
{
	return 0;
}

static void __exit lldev_comm_exit(void)
{
	int n = lldev_comm_srams_powered();

	if (n)
		pr_warn("lldev_comm: %d SRAM(s) left powered\n", n);
}

module_init(lldev_comm_init);
module_exit(lldev_comm_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("SoC support calls (stand-in)");
