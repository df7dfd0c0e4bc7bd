// SPDX-License-Identifier: GPL-2.0
/* Power management: the suspend mode is a module parameter of the stand-in. */
#include <linux/kernel.h>
#include <linux/export.h>
#include <linux/module.h>
#include <linux/moduleparam.h>

#include "lldev_comm.h"

static int suspend_mode;
module_param(suspend_mode, int, 0644);
MODULE_PARM_DESC(suspend_mode, "nonzero: a suspend removes the clocks (default 0)");

int crv_get_suspend_mode(void)
{
	return READ_ONCE(suspend_mode);
}
EXPORT_SYMBOL(crv_get_suspend_mode);
