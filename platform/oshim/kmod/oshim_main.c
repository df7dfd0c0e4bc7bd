// SPDX-License-Identifier: GPL-2.0
/* The stand-in OS-wrapper module: load and unload. */
#include <linux/kernel.h>
#include <linux/module.h>

#include "oshim.h"
#include "oshim_int.h"

static int __init oshim_init(void)
{
	return 0;
}

/* Whatever a client left behind shows in the log of the run that leaked it. */
static void __exit oshim_exit(void)
{
	int files = oshim_files_close_all();
	int ids = oshim_flags_in_use();

	if (files || ids)
		pr_warn("WRN:%s() %d files and %d flag/semaphore ids left\n",
			__func__, files, ids);
}

module_init(oshim_init);
module_exit(oshim_exit);

MODULE_DESCRIPTION("OS-wrapper services (stand-in)");
MODULE_LICENSE("GPL");
