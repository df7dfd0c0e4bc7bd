// SPDX-License-Identifier: GPL-2.0
/*
 * crv_eis platform driver and character device. The user-space EIS client
 * drives the task through five ioctls; each one copies exactly its own
 * record, chosen by the full command value before anything is copied.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/platform_device.h>
#include <linux/property.h>
#include <linux/mod_devicetable.h>
#include <linux/fs.h>
#include <linux/cdev.h>
#include <linux/device.h>
#include <linux/slab.h>
#include <linux/uaccess.h>
#include <linux/err.h>

#include "oshim.h"
#include "eis_int.h"

// Binds a platform device to the EIS task and exposes that task to one kind of client through a
// character device. Probe builds a chain of device number, cdev, class, device node, plug-in and
// proc entries, and undoes the finished part in reverse when a step fails. At run time eis_ioctl
// moves fixed-size records between user space and the _eis_tsk functions, which own the queues,
// locking and waiting. No task state is kept per open file, so file descriptors share the same
// task.
#define EIS_COMPATIBLE	"crv,crv_eis"

static int crv_eis_debug_level = 2;
module_param(crv_eis_debug_level, int, 0644);
MODULE_PARM_DESC(crv_eis_debug_level, "debug level (default 2)");

// Opening the node does not open the task: its open count changes only through EIS_IOC_TSK_CTRL,
// and release leaves it alone too.
static int eis_open(struct inode *inode, struct file *filp)
{
	return 0;
}

static int eis_release(struct inode *inode, struct file *filp)
{
	return 0;
}

// Handed to _eis_tsk_put_out, which calls it after checking the length and taking a node. A
// partial copy counts as failure, so the node goes back to the free list unqueued.
static int copy_cb(void *dst, const void __user *src, u32 len)
{
	/* copy_from_user() zeroes whatever it could not copy. */
	if (copy_from_user(dst, src, len)) {
		pr_warn("ERR:%s() os copy error\n", __func__);
		return -EFAULT;
	}
	return 0;
}

static long eis_tsk_ctrl(u32 __user *uarg)
{
	u32 v;
	int ret;

	if (copy_from_user(&v, uarg, sizeof(v)))
		return -EFAULT;
	switch (v) {
	case EIS_TSK_CLOSE:
		ret = _eis_tsk_close();
		break;
	case EIS_TSK_OPEN:
		ret = _eis_tsk_open();
		break;
	case EIS_TSK_IDLE:
		ret = _eis_tsk_idle();
		break;
	default:
		ret = -1;
		break;
	}
	// Task codes are folded into one errno: closing a task that is not open gives EIS_E_SYS inside
	// and -EFAULT to the client, the same as an unknown control value.
	return ret ? -EFAULT : 0;
}

/* The fetch may sleep; it works on a copy that belongs to this call alone. */
static long eis_get_msg(EIS_MSG_RECORD __user *uarg)
{
	EIS_MSG_RECORD *rec;
	long ret = 0;

	// The record is 1800 bytes (1792 of message plus two 32-bit words), too much to put on a
	// kernel stack lightly.
	rec = kmalloc(sizeof(*rec), GFP_KERNEL);
	if (!rec)
		return -ENOMEM;
	// The whole record is read, not just timeout_ms: a fetch without a message leaves most of msg
	// untouched, and those bytes then go back as the client's own rather than as stale heap
	// contents.
	if (copy_from_user(rec, uarg, sizeof(*rec))) {
		ret = -EFAULT;
		goto out;
	}
	// The outcome travels in rec->result, so a time-out or a closed task still makes the ioctl
	// return 0.
	_eis_tsk_get_msg(rec);
	if (copy_to_user(uarg, rec, sizeof(*rec)))
		ret = -EFAULT;
out:
	kfree(rec);
	return ret;
}

static long eis_ioctl(struct file *filp, unsigned int cmd, unsigned long arg)
{
	void __user *uarg = (void __user *)arg;

	// The command value encodes the record size, so a client built with a different record layout
	// falls through to the default case before any copy.
	switch (cmd) {
	case EIS_IOC_TSK_CTRL:
		return eis_tsk_ctrl(uarg);
	case EIS_IOC_GET_MSG:
		return eis_get_msg(uarg);
	case EIS_IOC_PUT_OUT: {
		EIS_OUT_RECORD rec;

		if (copy_from_user(&rec, uarg, sizeof(rec)))
			return -EFAULT;
		// Only the record header is copied here; the table body goes straight from lut_buffer into
		// a pool node. A closed task, a bad path or an oversized table still returns 0.
		return _eis_tsk_put_out(&rec, copy_cb) ? -EFAULT : 0;
	}
	case EIS_IOC_SET_PATH_INFO: {
		EIS_PATH_INFO info;

		if (copy_from_user(&info, uarg, sizeof(info)))
			return -EFAULT;
		// Returns nothing, so the client sees 0 even if the task is closed or path_id is not 0 and
		// the values are dropped.
		_eis_tsk_set_path_info(&info);
		return 0;
	}
	case EIS_IOC_SET_OFFSET: {
		s32 offset;

		if (copy_from_user(&offset, uarg, sizeof(offset)))
			return -EFAULT;
		// Stored whether or not the task is open, and applied when the flow reads the path info:
		// value0 of 1000 with offset -20 reads as 980, while value0 of 0 stays 0.
		_eis_tsk_set_offset(offset);
		return 0;
	}
	default:
		pr_warn("ERR:%s() unknown cmd 0x%x\n", __func__, cmd);
		return -EINVAL;
	}
}

static const struct file_operations eis_fops = {
	.owner = THIS_MODULE,
	.open = eis_open,
	.release = eis_release,
	.unlocked_ioctl = eis_ioctl,
	.llseek = no_llseek,
};

/*
 * The compatible string is read through the device's properties: from the
 * device tree on the camera, from a software node where there is none.
 */
static int eis_probe(struct platform_device *pdev)
{
	struct eis_dev *ed;
	int ret;

	// The platform bus can also match by driver name alone, so the compatible string is checked
	// here as well.
	if (device_property_match_string(&pdev->dev, "compatible", EIS_COMPATIBLE) < 0) {
		pr_warn("ERR:%s() [%s] OF not found \n", __func__, EIS_NAME);
		return -EINVAL;
	}
	ed = kzalloc(sizeof(*ed), GFP_KERNEL);
	if (!ed) {
		pr_warn("ERR:%s() [%s]failed to allocate memory\n", __func__, EIS_NAME);
		return -ENOMEM;
	}
	// Shared result of the steps up to the plug-in registration; it also selects the closing log
	// line at the end of the error path.
	ret = -ENODEV;
	if (vos_alloc_chrdev_region(&ed->devt, 1, EIS_NAME)) {
		pr_err("Can't get device ID\n");
		goto err_free;
	}
	cdev_init(&ed->cdev, &eis_fops);
	ed->cdev.owner = THIS_MODULE;
	if (cdev_add(&ed->cdev, ed->devt, 1)) {
		pr_err("Can't add cdev\n");
		goto err_region;
	}
	ed->cls = class_create(THIS_MODULE, EIS_NAME);
	if (IS_ERR(ed->cls)) {
		pr_err("failed in creating class.\n");
		goto err_cdev;
	}
	ed->dev = device_create(ed->cls, NULL, ed->devt, NULL, EIS_NAME);
	if (IS_ERR(ed->dev)) {
		pr_err("failed in creating device%d.\n", 0);
		goto err_class;
	}
	// From here on eis_remove can find the record; the error path clears the pointer before ed is
	// freed.
	platform_set_drvdata(pdev, ed);
	if (eis_plugin_register())
		goto err_device;
	if (eis_proc_init(ed)) {
		pr_warn("failed in creating proc.\n");
		ret = -EINVAL;
		goto err_plugin;
	}
	return 0;

err_plugin:
	eis_plugin_unregister();
err_device:
	platform_set_drvdata(pdev, NULL);
	device_destroy(ed->cls, ed->devt);
err_class:
	class_destroy(ed->cls);
err_cdev:
	cdev_del(&ed->cdev);
err_region:
	vos_unregister_chrdev_region(ed->devt, 1);
err_free:
	kfree(ed);
	if (ret == -ENODEV)
		pr_warn("ERR:%s() probe fail\n", __func__);
	return ret;
}

static int eis_remove(struct platform_device *pdev)
{
	struct eis_dev *ed = platform_get_drvdata(pdev);

	// The flow is detached first, so it makes no new calls into the task while the rest goes. ed
	// comes last because it holds the cdev and the device number the earlier steps use.
	eis_plugin_unregister();
	eis_proc_exit(ed);
	device_destroy(ed->cls, ed->devt);
	class_destroy(ed->cls);
	cdev_del(&ed->cdev);
	vos_unregister_chrdev_region(ed->devt, 1);
	kfree(ed);
	platform_set_drvdata(pdev, NULL);
	return 0;
}

static const struct of_device_id eis_of_match[] = {
	{ .compatible = EIS_COMPATIBLE },
	{ }
};
MODULE_DEVICE_TABLE(of, eis_of_match);

static struct platform_driver eis_driver = {
	.probe = eis_probe,
	.remove = eis_remove,
	.driver = {
		.name = EIS_NAME,
		.of_match_table = eis_of_match,
	},
};

static int __init eis_module_init(void)
{
	int ret = platform_driver_register(&eis_driver);

	if (ret)
		pr_warn("ERR:%s() failed to register eis device \n", __func__);
	return ret;
}

static void __exit eis_module_exit(void)
{
	platform_driver_unregister(&eis_driver);
}

module_init(eis_module_init);
module_exit(eis_module_exit);

MODULE_DESCRIPTION("EIS plug-in of the video-process flow");
MODULE_VERSION("1.00.011");
MODULE_ALIAS("platform:" EIS_NAME);
MODULE_LICENSE("GPL");
