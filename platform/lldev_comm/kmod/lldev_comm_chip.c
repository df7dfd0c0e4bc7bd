// SPDX-License-Identifier: GPL-2.0
/* Chip identification: the id is a module parameter of the stand-in. */
#include <linux/kernel.h>
#include <linux/export.h>
#include <linux/module.h>
#include <linux/moduleparam.h>

#include "lldev_comm.h"

static unsigned int chip_id = CRV_CHIP_ID_5A21;
module_param(chip_id, uint, 0444);
MODULE_PARM_DESC(chip_id, "the chip id crv_get_chip_id(0) gives (default 0x5A21)");

__u32 crv_get_chip_id(__u32 index)
{
	return index == 0 ? chip_id : 0;
}
EXPORT_SYMBOL(crv_get_chip_id);
