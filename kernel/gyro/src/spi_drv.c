// SPDX-License-Identifier: GPL-2.0
/*
 * crv_gyro_spi platform driver: probe and remove of the gyro's SPI
 * controller, its character device, power management and the module.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/platform_device.h>
#include <linux/mod_devicetable.h>
#include <linux/of_device.h>
#include <linux/property.h>
#include <linux/clk.h>
#include <linux/io.h>
#include <linux/ioport.h>
#include <linux/interrupt.h>
#include <linux/fs.h>
#include <linux/cdev.h>
#include <linux/device.h>
#include <linux/slab.h>
#include <linux/wait.h>
#include <linux/list.h>
#include <linux/err.h>

#include "lldev_comm.h"
#include "spi_int.h"

#define GYRO_SPI_NAME		"crv_gyro_spi"
#define GYRO_SPI_COMPATIBLE	"crv,crv_gyro_spi"
#define GYRO_SPI_DEFAULT_RATE	12000000

int gyro_spi_debug_level = 5;
// Mode 0644 lets root change the level through sysfs while the module is loaded.
module_param(gyro_spi_debug_level, int, 0644);
MODULE_PARM_DESC(gyro_spi_debug_level, "message level (default 5)");

/* Capability words of controllers 0 to 4: DMA, gyro engine, multi-line. */
static const u32 spi_caps_table[SPI_ID_COUNT] = { 0x101, 0x101, 0x103, 0x101, 0x101 };

// State of one probed device. Probe allocates it, drvdata carries it to remove, suspend and
// resume, and crv_gyro_spi_drv_init() copies its base, clock and interrupt number into the shared
// spi_st that the SPI operations work from. The structure must therefore outlive the interrupt
// handler and the character device.
struct crv_gyro_drv {
	struct clk *clk;
	void __iomem *base;
	int irq;
	wait_queue_head_t wq;
	struct list_head list;
	u32 rate;		/* Hz */
	struct class *class;
	struct device *dev;
	struct resource *res;
	// Embedded rather than pointed to, so that open can get from the inode's cdev back to this
	// structure.
	struct cdev cdev;
	dev_t devt;
	// True only while this driver holds its own prepare and enable on clk; it keeps the clock
	// calls balanced.
	bool clk_on;
};

static int crv_gyro_spi_open(struct inode *inode, struct file *filp)
{
	filp->private_data = container_of(inode->i_cdev, struct crv_gyro_drv, cdev);
	return 0;
}

static int crv_gyro_spi_release(struct inode *inode, struct file *filp)
{
	return 0;
}

static long crv_gyro_spi_ioctl(struct file *filp, unsigned int cmd, unsigned long arg)
{
	return 0;
}

static const struct file_operations crv_gyro_spi_fops = {
	.owner = THIS_MODULE,
	.open = crv_gyro_spi_open,
	.release = crv_gyro_spi_release,
	.unlocked_ioctl = crv_gyro_spi_ioctl,
	.llseek = no_llseek,
};

static const struct of_device_id crv_gyro_spi_of_match[] = {
	{ .compatible = GYRO_SPI_COMPATIBLE },
	{ }
};
// Puts the compatible string in the module's alias data, so user space can load the module when
// the device tree has a matching node.
MODULE_DEVICE_TABLE(of, crv_gyro_spi_of_match);

// The cookie is the driver structure, but spi_isr() does not use it: it finds the controller
// through spi_st.
static irqreturn_t crv_gyro_spi_irq(int irq, void *cookie)
{
	spi_isr(irq, cookie);
	return IRQ_HANDLED;
}

// Prepares and then enables the clock, undoing the prepare if the enable fails. A failure is not
// reported to the caller; clk_on just stays false. clk_prepare() may sleep, so this must not be
// called from interrupt context.
static void crv_gyro_clk_on(struct crv_gyro_drv *drv)
{
	if (clk_prepare(drv->clk))
		return;
	if (clk_enable(drv->clk)) {
		clk_unprepare(drv->clk);
		return;
	}
	drv->clk_on = true;
}

// Does nothing when the clock is already off, so a remove that follows a suspend does not disable
// it a second time.
static void crv_gyro_clk_off(struct crv_gyro_drv *drv)
{
	if (!drv->clk_on)
		return;
	clk_disable(drv->clk);
	clk_unprepare(drv->clk);
	drv->clk_on = false;
}

/* The OS objects and the interrupt; the operations work once it ran. */
static int crv_gyro_spi_drv_init(struct crv_gyro_drv *drv)
{
	static const char op[] = "crv_gyro_spi_drv_init";
	struct spi_ctrl *c = &spi_st.ctrl[SPI_GYRO_CTRL];
	u32 sem;
	int ret;

	/* The rate is a request the clock may round; the result is not needed. */
	ret = clk_set_rate(drv->clk, drv->rate);
	crv_gyro_clk_on(drv);
	// Zeroes every controller entry, sem_id and base included, so it has to run before those two
	// are filled in below.
	spi_ctrl_reset();
	spi_gyro_reset();
	if (vos_flag_create(&spi_st.flag_id, NULL, "FLG_ID_SPI")) {
		spi_err("%s: failed to create FLG_ID_SPI\r\n", op);
		goto fail_clk;
	}
	vk_spin_lock_init(&spi_st.lock);
	// The count of 1 admits one opener at a time: spi_open() takes the semaphore and spi_close()
	// gives it back.
	if (vos_sem_create(&sem, 1, "vSpiSemaphore[2]")) {
		spi_err("%s: failed to create vSpiSemaphore[2]\r\n", op);
		goto fail_flag;
	}
	c->sem_id = sem;
	// Only the gyro's controller gets a register window. The other entries keep the null base from
	// the reset, which makes spi_check_ctrl() refuse them.
	c->base = drv->base;
	spi_st.clk = drv->clk;
	spi_st.irq = drv->irq;
	// A non-null capability table is what spi_check_id() takes as proof of initialisation, so it
	// is set after the flag, lock, semaphore, base and clock the operations rely on.
	WRITE_ONCE(spi_st.caps, spi_caps_table);
	// Requested last because the handler can run at once, and it uses the base, the lock and the
	// flag.
	ret = request_irq(drv->irq, crv_gyro_spi_irq, IRQF_TRIGGER_HIGH, SPI_GYRO_IRQ_NAME, drv);
	if (ret) {
		spi_err("%s: failed to register an IRQ Int:%d\n", op, drv->irq);
		goto fail_sem;
	}
	return 0;

fail_sem:
	// With the table gone, new operations fail with SPI_E_SYS before the objects they would wait
	// on are destroyed.
	WRITE_ONCE(spi_st.caps, NULL);
	c->base = NULL;
	c->sem_id = 0;
	spi_st.clk = NULL;
	spi_st.irq = 0;
	vos_sem_destroy(sem);
fail_flag:
	vos_flag_destroy(spi_st.flag_id);
	spi_st.flag_id = 0;
fail_clk:
	crv_gyro_clk_off(drv);
	return -ENODEV;
}

/* Undoes the platform initialisation, the interrupt first. */
static void crv_gyro_spi_drv_uninit(struct crv_gyro_drv *drv)
{
	struct spi_ctrl *c = &spi_st.ctrl[SPI_GYRO_CTRL];

	// free_irq() also waits for a running handler to finish, so the flag and base can go
	// afterwards. The cookie must be the same pointer that request_irq() was given.
	free_irq(drv->irq, drv);
	WRITE_ONCE(spi_st.caps, NULL);
	vos_flag_destroy(spi_st.flag_id);
	spi_st.flag_id = 0;
	vos_sem_destroy(c->sem_id);
	c->sem_id = 0;
	c->base = NULL;
	spi_st.clk = NULL;
	spi_st.irq = 0;
	crv_gyro_clk_off(drv);
}

// Registers one device number, the cdev, a class and the device node, in that order. On failure
// the labels fall through and undo only what was done: if device_create() fails, the class, the
// cdev and the number go, in that order. Every failure returns -ENODEV.
static int crv_gyro_spi_chrdev(struct crv_gyro_drv *drv, const char *op)
{
	if (vos_alloc_chrdev_region(&drv->devt, 1, GYRO_SPI_NAME)) {
		spi_err("%s: Can't get device ID\n", op);
		return -ENODEV;
	}
	spi_ind("%s: DevID Major:%d minor:%d\n", op, MAJOR(drv->devt), MINOR(drv->devt));
	cdev_init(&drv->cdev, &crv_gyro_spi_fops);
	drv->cdev.owner = THIS_MODULE;
	if (cdev_add(&drv->cdev, drv->devt, 1)) {
		spi_err("%s: Can't add cdev\n", op);
		goto fail_region;
	}
	drv->class = class_create(THIS_MODULE, GYRO_SPI_NAME);
	// class_create() and device_create() report failure as an error pointer, not as NULL.
	if (IS_ERR(drv->class)) {
		spi_err("%s: failed in creating class.\n", op);
		goto fail_cdev;
	}
	drv->dev = device_create(drv->class, NULL, drv->devt, NULL, GYRO_SPI_NAME);
	if (IS_ERR(drv->dev)) {
		spi_err("%s: failed in creating device%d.\n", op, MINOR(drv->devt));
		goto fail_class;
	}
	return 0;

fail_class:
	class_destroy(drv->class);
fail_cdev:
	cdev_del(&drv->cdev);
fail_region:
	vos_unregister_chrdev_region(drv->devt, 1);
	return -ENODEV;
}

static void crv_gyro_spi_chrdev_del(struct crv_gyro_drv *drv)
{
	device_destroy(drv->class, drv->devt);
	class_destroy(drv->class);
	cdev_del(&drv->cdev);
	vos_unregister_chrdev_region(drv->devt, 1);
}

// Gathers the pin setting, registers, interrupt, clock and rate, then creates the character device
// and starts the SPI state. Each failure jumps to the label that releases what is held so far, in
// reverse order.
static int crv_gyro_spi_probe(struct platform_device *pdev)
{
	static const char op[] = "crv_gyro_spi_probe";
	struct crv_pinmux_cfg pinmux = { .func = CRV_PINMUX_FUNC_SPI3 };
	struct crv_gyro_drv *drv;
	u32 rate;
	int ret;

	spi_ind("%s: %s\n", op, pdev->name);
	ret = crv_pinmux_capture(&pinmux, 1);
	if (ret) {
		spi_err("%s: get pinmux fail %d\n", op, ret);
		return SPI_E_NOSPT;
	}
	printk("%s: get pinmux 0x%x\r\n", op, pinmux.config);

	// A platform device can also bind by the driver name alone; one without the compatible string
	// is turned away here, while there is still nothing to release.
	if (!of_match_device(crv_gyro_spi_of_match, &pdev->dev)) {
		spi_err("%s: Platform device not found\n", op);
		return -EINVAL;
	}
	drv = kzalloc(sizeof(*drv), GFP_KERNEL);
	if (!drv) {
		spi_err("%s: failed to allocate memory\n", op);
		return -ENOMEM;
	}
	init_waitqueue_head(&drv->wq);
	INIT_LIST_HEAD(&drv->list);
	spi_ind("%s: match device success\r\n", op);

	// The result for every failure from here up to crv_gyro_spi_drv_init(), which supplies its
	// own.
	ret = -ENODEV;
	drv->res = platform_get_resource(pdev, IORESOURCE_MEM, 0);
	if (!drv->res) {
		spi_err("%s: No IO memory resource defined:%d\n", op, 0);
		goto fail_free;
	}
	if (!request_mem_region(drv->res->start, resource_size(drv->res), pdev->name)) {
		spi_err("%s: failed to request memory resource%d\n", op, 0);
		goto fail_free;
	}
	drv->base = ioremap(drv->res->start, resource_size(drv->res));
	if (!drv->base) {
		spi_err("%s: ioremap() failed in module%d\n", op, 0);
		goto fail_region;
	}
	drv->irq = platform_get_irq(pdev, 0);
	if (drv->irq < 0) {
		spi_err("%s: No IRQ resource defined\n", op);
		goto fail_unmap;
	}
	drv->clk = clk_get(&pdev->dev, NULL);
	if (IS_ERR(drv->clk)) {
		spi_err("%s: faile to get clock%d source\n", op, 0);
		goto fail_unmap;
	}
	spi_ind("%s: get resource success\r\n", op);

	// A missing property gives 12000000 Hz and a value above SPI_MAX_FREQ is cut to that limit;
	// anything else is used as it stands.
	if (device_property_read_u32(&pdev->dev, "current_rate", &rate)) {
		rate = GYRO_SPI_DEFAULT_RATE;
		spi_ind("%s: Set clock to default 12MHz\r\n", op);
	} else if (rate > SPI_MAX_FREQ) {
		rate = SPI_MAX_FREQ;
		spi_wrn("%s: Set current clock but exceed to 48MHz, set to 48MHz\r\n", op);
	}
	drv->rate = rate;
	spi_ind("%s: get clock rate success\r\n", op);

	if (crv_gyro_spi_chrdev(drv, op))
		goto fail_clk;
	spi_ind("%s: create device success\r\n", op);

	// Cleans up after itself on failure, so only the earlier steps are left to undo here.
	ret = crv_gyro_spi_drv_init(drv);
	if (ret)
		goto fail_chrdev;
	// Set only once everything worked; remove, suspend and resume take a null pointer to mean
	// there is nothing to do.
	platform_set_drvdata(pdev, drv);
	spi_ind("%s: Probe success done\r\n", op);
	return 0;

fail_chrdev:
	crv_gyro_spi_chrdev_del(drv);
fail_clk:
	clk_put(drv->clk);
fail_unmap:
	iounmap(drv->base);
fail_region:
	release_mem_region(drv->res->start, resource_size(drv->res));
fail_free:
	kfree(drv);
	return ret;
}

static int crv_gyro_spi_remove(struct platform_device *pdev)
{
	struct crv_gyro_drv *drv = platform_get_drvdata(pdev);

	spi_ind("%s: %s\n", "crv_gyro_spi_remove", pdev->name);
	if (!drv)
		return 0;
	// Must come first: it stops the interrupt handler, which reads registers through the mapping
	// released below, and turns the clock off before its reference is dropped.
	crv_gyro_spi_drv_uninit(drv);
	clk_put(drv->clk);
	crv_gyro_spi_chrdev_del(drv);
	iounmap(drv->base);
	release_mem_region(drv->res->start, resource_size(drv->res));
	kfree(drv);
	platform_set_drvdata(pdev, NULL);
	return 0;
}

/* Only a suspend that removes the clocks touches them. */
static int crv_gyro_spi_suspend(struct platform_device *pdev, pm_message_t state)
{
	struct crv_gyro_drv *drv = platform_get_drvdata(pdev);

	if (crv_get_suspend_mode() && drv && !IS_ERR_OR_NULL(drv->clk))
		crv_gyro_clk_off(drv);
	return 0;
}

static int crv_gyro_spi_resume(struct platform_device *pdev)
{
	struct crv_gyro_drv *drv = platform_get_drvdata(pdev);

	// The clk_on test prevents a second enable when the clock was never turned off, which would
	// leave its count one too high.
	if (crv_get_suspend_mode() && drv && !IS_ERR_OR_NULL(drv->clk) && !drv->clk_on)
		crv_gyro_clk_on(drv);
	return 0;
}

static struct platform_driver crv_gyro_spi_driver = {
	.probe = crv_gyro_spi_probe,
	.remove = crv_gyro_spi_remove,
	.suspend = crv_gyro_spi_suspend,
	.resume = crv_gyro_spi_resume,
	.driver = {
		.name = "crv_gyro",
		.owner = THIS_MODULE,
		.of_match_table = crv_gyro_spi_of_match,
	},
};

static int __init crv_gyro_spi_init(void)
{
	return platform_driver_register(&crv_gyro_spi_driver);
}

static void __exit crv_gyro_spi_exit(void)
{
	// Unregistering calls crv_gyro_spi_remove() for a bound device, so no other cleanup is needed
	// here.
	platform_driver_unregister(&crv_gyro_spi_driver);
}

module_init(crv_gyro_spi_init);
module_exit(crv_gyro_spi_exit);

MODULE_DESCRIPTION("gyro spi driver");
MODULE_VERSION("1.00.004");
MODULE_LICENSE("GPL");
