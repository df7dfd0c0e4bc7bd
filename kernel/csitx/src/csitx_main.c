// SPDX-License-Identifier: GPL-2.0
/*
 * crv_vstrm_csitx: module load and unload, the platform driver
 * "vstrm_csi_tx" and the /proc entry "crv_csi_tx" whose ioctl carries the
 * commands. The entry is root's alone: its commands make the transmitter
 * read whatever physical addresses they name.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/platform_device.h>
#include <linux/proc_fs.h>

#include "csitx_int.h"

#define CSI_TX_PROC_NAME	"crv_csi_tx"
#define CSI_TX_PROC_MODE	0600

static struct proc_dir_entry *csi_tx_proc;

static int crv_csi_tx_proc_open(struct inode *inode, struct file *file)
{
	return 0;
}

static int crv_csi_tx_proc_release(struct inode *inode, struct file *file)
{
	return 0;
}

/* The command number is not looked at: the record says what to do. */
static long crv_csi_tx_proc_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	return crv_csi_tx_ioctl((void __user *)arg);
}

static const struct proc_ops crv_csi_tx_proc_ops = {
	.proc_open = crv_csi_tx_proc_open,
	.proc_release = crv_csi_tx_proc_release,
	.proc_ioctl = crv_csi_tx_proc_ioctl,
};

static int vstrm_csi_tx_probe(struct platform_device *pdev)
{
	return 0;
}

static int vstrm_csi_tx_remove(struct platform_device *pdev)
{
	return 0;
}

static int vstrm_csi_tx_suspend(struct platform_device *pdev, pm_message_t state)
{
	return 0;
}

static int vstrm_csi_tx_resume(struct platform_device *pdev)
{
	return 0;
}

static struct platform_driver vstrm_csi_tx_driver = {
	.probe = vstrm_csi_tx_probe,
	.remove = vstrm_csi_tx_remove,
	.suspend = vstrm_csi_tx_suspend,
	.resume = vstrm_csi_tx_resume,
	.driver = {
		.name = "vstrm_csi_tx",
	},
};

static int __init crv_csi_tx_module_init(void)
{
	int ret;

	ret = csitx_flow_init();
	if (ret)
		return ret;
	ret = platform_driver_register(&vstrm_csi_tx_driver);
	if (ret)
		goto err_flow;
	csi_tx_proc = proc_create(CSI_TX_PROC_NAME, CSI_TX_PROC_MODE, NULL, &crv_csi_tx_proc_ops);
	if (!csi_tx_proc) {
		pr_warn("ERR:crv_csi_tx_module_init() fail to create /proc/crv_csi_tx\n");
		ret = -ENOMEM;
		goto err_driver;
	}
	return 0;

err_driver:
	platform_driver_unregister(&vstrm_csi_tx_driver);
err_flow:
	csitx_flow_exit();
	return ret;
}

/*
 * The entry goes first (proc_remove waits for commands still running),
 * then the transmitter stops and forgets the callback, and only then the
 * semaphore those commands used goes away.
 */
static void __exit crv_csi_tx_module_exit(void)
{
	proc_remove(csi_tx_proc);
	csi_tx_proc = NULL;
	platform_driver_unregister(&vstrm_csi_tx_driver);
	csitx_flow_exit();
}

module_init(crv_csi_tx_module_init);
module_exit(crv_csi_tx_module_exit);

MODULE_DESCRIPTION("CSI-TX output flow");
MODULE_VERSION(CSI_TX_VERSION_TEXT);
MODULE_LICENSE("GPL");
