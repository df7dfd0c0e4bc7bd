// SPDX-License-Identifier: GPL-2.0
/*
 * The stand-in OS-wrapper module: load and unload. It also owns the media
 * framework's /proc directory "medial/vendor", under which the plug-ins
 * (crv_eis, crv_af) put their entries: every one of them loads after
 * oshim.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/proc_fs.h>

#include "oshim.h"
#include "oshim_int.h"

static struct proc_dir_entry *medial_dir;

static int __init oshim_init(void)
{
	medial_dir = proc_mkdir("medial", NULL);
	if (!medial_dir)
		return -ENOMEM;
	if (!proc_mkdir("vendor", medial_dir)) {
		proc_remove(medial_dir);
		return -ENOMEM;
	}
	return 0;
}

/* Whatever a client left behind shows in the log of the run that leaked it. */
static void __exit oshim_exit(void)
{
	int files = oshim_files_close_all();
	int ids = oshim_flags_in_use();

	proc_remove(medial_dir);	/* takes "vendor" with it */

	if (files || ids)
		pr_warn("WRN:%s() %d files and %d flag/semaphore ids left\n",
			__func__, files, ids);
}

module_init(oshim_init);
module_exit(oshim_exit);

MODULE_DESCRIPTION("OS-wrapper services (stand-in)");
MODULE_LICENSE("GPL");
