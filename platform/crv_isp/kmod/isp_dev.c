// SPDX-License-Identifier: GPL-2.0
/*
 * The device node "/dev/crv_isp". The AF family (type letter 'f') goes to
 * the registered AF module's ioctl entry with a kernel buffer of its own
 * per call; the other families' items are not modelled: they are accepted
 * and leave the record as it came.
 */
#include <linux/kernel.h>
#include <linux/fs.h>
#include <linux/cdev.h>
#include <linux/device.h>
#include <linux/err.h>
#include <linux/ioctl.h>
#include <linux/module.h>
#include <linux/slab.h>

#include "isp_int.h"

#define ISP_DEV_NAME	"crv_isp"

static struct class *isp_class;
static struct device *isp_device;
static struct cdev isp_cdev;
static dev_t isp_devt;

static long isp_af_ioctl(unsigned int cmd, unsigned long arg)
{
	ISP_AF_MODULE *desc = isp_af_get();
	void *kbuf;
	long ret;

	if (!desc)
		return -ENODEV;
	kbuf = kzalloc(ISP_AF_IOC_BUF_SIZE, GFP_KERNEL);
	if (!kbuf) {
		isp_af_put();
		return -ENOMEM;
	}
	ret = desc->ioctl((__s32)cmd, (void __user *)arg, kbuf);
	kfree(kbuf);
	isp_af_put();
	return ret;
}

static long isp_ioctl(struct file *filp, unsigned int cmd, unsigned long arg)
{
	switch (_IOC_TYPE(cmd)) {
	case AF_IOC_MAGIC:
		return isp_af_ioctl(cmd, arg);
	case ISP_IOC_MAGIC:
	case IQ_IOC_MAGIC:
	case AE_IOC_MAGIC:
	case AWB_IOC_MAGIC:
		return 0;
	default:
		return -ENOTTY;
	}
}

static int isp_open(struct inode *inode, struct file *filp)
{
	return 0;
}

static int isp_release(struct inode *inode, struct file *filp)
{
	return 0;
}

static const struct file_operations isp_fops = {
	.owner = THIS_MODULE,
	.open = isp_open,
	.release = isp_release,
	.unlocked_ioctl = isp_ioctl,
};

int isp_dev_init(void)
{
	int ret;

	ret = alloc_chrdev_region(&isp_devt, 0, 1, ISP_DEV_NAME);
	if (ret)
		return ret;
	cdev_init(&isp_cdev, &isp_fops);
	isp_cdev.owner = THIS_MODULE;
	ret = cdev_add(&isp_cdev, isp_devt, 1);
	if (ret)
		goto err_region;
	isp_class = class_create(THIS_MODULE, ISP_DEV_NAME);
	if (IS_ERR(isp_class)) {
		ret = PTR_ERR(isp_class);
		goto err_cdev;
	}
	isp_device = device_create(isp_class, NULL, isp_devt, NULL, ISP_DEV_NAME);
	if (IS_ERR(isp_device)) {
		ret = PTR_ERR(isp_device);
		goto err_class;
	}
	return 0;

err_class:
	class_destroy(isp_class);
err_cdev:
	cdev_del(&isp_cdev);
err_region:
	unregister_chrdev_region(isp_devt, 1);
	return ret;
}

void isp_dev_exit(void)
{
	device_destroy(isp_class, isp_devt);
	class_destroy(isp_class);
	cdev_del(&isp_cdev);
	unregister_chrdev_region(isp_devt, 1);
}
