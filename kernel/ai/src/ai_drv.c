// SPDX-License-Identifier: GPL-2.0
/*
 * lldev_ai platform driver and character device. Probe maps the nine
 * register windows, takes the nine interrupt lines and seven clocks,
 * creates "/dev/crv_ai_module0" and the /proc tree; it does not start the
 * engines, which lldev_ai_init() does for a client or the self-test.
 *
 * The node's ioctls read and write the registers of one window (the
 * minor number names it) at offsets that must be 4-aligned and inside the
 * window, and run the self-test: job list A on the job manager, a wait
 * for its end, and the CONV output checksum against the caller's.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/platform_device.h>
#include <linux/of.h>
#include <linux/of_device.h>
#include <linux/ioport.h>
#include <linux/io.h>
#include <linux/interrupt.h>
#include <linux/clk.h>
#include <linux/fs.h>
#include <linux/cdev.h>
#include <linux/device.h>
#include <linux/slab.h>
#include <linux/uaccess.h>
#include <linux/err.h>

#include "oshim.h"
#include "lldev_ai_ioctl.h"
#include "ai_int.h"

// Stays NULL until the last step of probe. While it is NULL, lldev_ai_init() returns AI_E_FAIL and
// units_down() skips its wait on the interrupt lines, so it stands for "a fully probed device
// exists".
AI_MODULE_INFO *pmodule_info;
struct clk *ai_clk[AI_CLK_NUM];
// Set per clock once clk_get() has succeeded. ai_put_clocks() releases by this flag rather than by
// the pointer, and lldev_ai_set(AI_PARAM_GATING) refuses a clock whose flag is false.
bool ai_clk_got[AI_CLK_NUM];
// Copies of the record's mappings, indexed by block number. unit_up() hands them to each unit as
// its base address, so they must be filled before the first lldev_ai_init().
void __iomem *ai_io_addr[AI_BLK_NUM];

static bool ai_driver_registered;

// Works because the cdev is embedded in the module record: container_of() steps back from the
// member to the record around it. An inode without a cdev gives NULL, which both callers refuse.
static AI_MODULE_INFO *record_of_inode(struct inode *inode)
{
	struct cdev *cd = vos_icdev(inode);

	return cd ? container_of(cd, AI_MODULE_INFO, cdev) : NULL;
}

static int crv_ai_drv_open(struct inode *inode, struct file *filp)
{
	AI_MODULE_INFO *m;

	if (!inode || !filp) {
		pr_warn("invalid input\n");
		return -EINVAL;
	}
	m = record_of_inode(inode);
	if (!m) {
		pr_warn("invalid driver input\n");
		return -EINVAL;
	}
	// The ioctl handler takes the record from here and does no lookup of its own. The file only
	// borrows it: probe allocates the record and remove frees it, so release has nothing to free.
	filp->private_data = m;
	return 0;
}

static int crv_ai_drv_release(struct inode *inode, struct file *filp)
{
	if (!inode || !filp) {
		pr_warn("invalid input\n");
		return -EINVAL;
	}
	if (!record_of_inode(inode)) {
		pr_warn("invalid driver input\n");
		return -EINVAL;
	}
	return 0;
}

/* The register an offset names in window w: NULL for one outside it or unaligned. */
static void __iomem *reg_at(AI_MODULE_INFO *m, u32 w, u64 offset)
{
	// The range test on w must come first, since w indexes both arrays. In a window of 0x1000
	// bytes, offset 0xFFC is the last one accepted; 0x1000 is outside and 0xFFE is unaligned.
	if (w >= AI_BLK_NUM || !m->io_addr[w] || offset % 4 || offset >= m->io_size[w])
		return NULL;
	return m->io_addr[w] + offset;
}

// The record's own size decides how much is copied, 16 bytes here, not the size field of 8 in the
// command number. A read returns the whole record, with offset and reserved as the caller gave
// them.
static long ai_reg_access(AI_MODULE_INFO *m, u32 w, unsigned int cmd, void __user *uarg)
{
	AI_REG_ACCESS ra;
	void __iomem *reg;

	if (copy_from_user(&ra, uarg, sizeof(ra)))
		return -EFAULT;
	reg = reg_at(m, w, ra.offset);
	if (!reg)
		return -EINVAL;
	if (cmd == AI_IOC_REG_WRITE) {
		writel(ra.value, reg);
		return 0;
	}
	ra.value = readl(reg);
	return copy_to_user(uarg, &ra, sizeof(ra)) ? -EFAULT : 0;
}

/* A list: every offset is checked before any register is touched. */
static long ai_reg_list(AI_MODULE_INFO *m, u32 w, unsigned int cmd, void __user *uarg)
{
	AI_REG_LIST *rl;
	long ret = 0;
	u32 i;

	rl = kmalloc(sizeof(*rl), GFP_KERNEL);
	if (!rl)
		return -ENOMEM;
	if (copy_from_user(rl, uarg, sizeof(*rl))) {
		ret = -EFAULT;
		goto out;
	}
	// This bound keeps the loops below inside reg[]. A larger count touches no register and is
	// logged; the call still returns 0, and a list read gets its record back unchanged.
	if (rl->count > AI_REG_LIST_MAX) {
		pr_warn("ERR:crv_ai_drv_ioctl() Loop bound error!\r\n");
		goto copy_back;
	}
	for (i = 0; i < rl->count; i++) {
		if (!reg_at(m, w, rl->reg[i].offset)) {
			ret = -EINVAL;
			goto out;
		}
	}
	// Entries are applied in ascending index order, so a caller can rely on the sequence; if one
	// offset appears twice in a write list, the later value is written last.
	for (i = 0; i < rl->count; i++) {
		void __iomem *reg = reg_at(m, w, rl->reg[i].offset);

		if (cmd == AI_IOC_REG_LIST_WRITE)
			writel(rl->reg[i].value, reg);
		else
			rl->reg[i].value = readl(reg);
	}
copy_back:
	if (cmd == AI_IOC_REG_LIST_READ && copy_to_user(uarg, rl, sizeof(*rl)))
		ret = -EFAULT;
out:
	kfree(rl);
	return ret;
}

/*
 * Runs job list A until the counted runs passed or, for an endless test,
 * until the first checksum mismatch, which fails the test.
 */
static long ai_self_test(void __user *uarg)
{
	AI_ENG_HANDLE *conv, *jobm;
	AI_TEST_PARAM tp;
	u32 passed = 0, done = 0, sum;
	bool endless;
	long ret = 0;
	int err;

	if (copy_from_user(&tp, uarg, sizeof(tp))) {
		pr_warn("[AI test] copy_from_user fail\n");
		return -EFAULT;
	}
	// Zero runs means endless. The loop then goes by this flag alone, and the 1 put into tp.runs
	// does not limit it.
	endless = tp.runs == 0;
	if (endless)
		tp.runs = 1;
	// Takes one count on the engines, so a client that already has them up keeps its handles. A
	// failed init takes no count, which is why this path returns directly while later failures go
	// through out to give the count back.
	err = lldev_ai_init();
	if (err) {
		pr_warn("[AI test] init fail\n");
		return err;
	}
	conv = ai_handle(AI_BLK_CONV);
	jobm = ai_handle(AI_BLK_JOBM);
	if (!conv || !jobm) {
		pr_warn("[AI test] get handle fail\n");
		ret = AI_E_FAIL;
		goto out;
	}
	while (endless || done < tp.runs) {
		lldev_ai_trigger(AI_ENG_JOBM_JLA, tp.ll_addr);
		jobm_eng_wait_framend(jobm, 0);
		sum = conv_eng_get_out_chksum(conv);
		if (sum != tp.golden) {
			// The number printed is the count of runs passed before this one, so a mismatch on the
			// very first run is reported as run 0.
			pr_warn("[AI test] run %d cmp fail! emu = 0x%08X, golden = 0x%08X\n", passed,
				conv_eng_get_out_chksum(conv), tp.golden);
			ret = -EIO;
			break;
		}
		passed++;
		// With runs 3 and print_interval 2, only "run 2/3 pass" is printed. The zero test comes
		// first because it also guards the modulo against a division by zero.
		if (tp.print_interval && passed % tp.print_interval == 0) {
			if (endless)
				pr_warn("[AI test] run %d pass\n", passed);
			else
				pr_warn("[AI test] run %d/%d pass\n", passed, tp.runs);
		}
		done++;
	}
out:
	lldev_ai_uninit();
	return ret;
}

static long crv_ai_drv_ioctl(struct file *filp, unsigned int cmd, unsigned long arg)
{
	void __user *uarg = (void __user *)arg;
	struct inode *inode = filp ? file_inode(filp) : NULL;
	AI_MODULE_INFO *m;
	u32 w;

	if (!inode) {
		pr_warn("invalid file_inode\n");
		return -EINVAL;
	}
	m = filp->private_data;
	if (!m) {
		pr_warn("invalid input\r\n");
		return -EINVAL;
	}
	// The low byte of the device number selects the window. It is not checked here: reg_at()
	// refuses a value of AI_BLK_NUM or more, and the commands that touch no window by offset
	// ignore it.
	w = vos_irdev(inode) & 0xFF;
	switch (cmd) {
	case AI_IOC_NOP:
	case AI_IOC_NOP2:
		return 0;
	case AI_IOC_REG_READ:
	case AI_IOC_REG_WRITE:
		return ai_reg_access(m, w, cmd, uarg);
	case AI_IOC_REG_LIST_READ:
	case AI_IOC_REG_LIST_WRITE:
		return ai_reg_list(m, w, cmd, uarg);
	case AI_IOC_GET_VERSION: {
		// The version string is 15 characters, so with its terminator it fills the 16 bytes
		// exactly. A longer string needs a larger AI_VERSION_LEN, which also changes how much is
		// written to the caller's buffer.
		char ver[AI_VERSION_LEN] = AI_VERSION;

		return copy_to_user(uarg, ver, sizeof(ver)) ? -EFAULT : 0;
	}
	case AI_IOC_SELF_TEST:
		return ai_self_test(uarg);
	// An unknown command is logged and answered with 0, like the two no-op commands, so the return
	// value does not tell a caller whether a command exists.
	default:
		pr_warn("unknown ai ioctl cmd: %08x\r\n", cmd);
		return 0;
	}
}

static const struct file_operations ai_fops = {
	.owner = THIS_MODULE,
	.open = crv_ai_drv_open,
	.release = crv_ai_drv_release,
	.unlocked_ioctl = crv_ai_drv_ioctl,
	.llseek = no_llseek,
};

// Takes all nine lines or none. The record is passed as the cookie of each line, and free_irq()
// must be given the same pointer to find the handler again.
int ai_drv_init(AI_MODULE_INFO *m)
{
	int b, ret;

	if (!m) {
		pr_warn("invalid input\r\n");
		return -EINVAL;
	}
	for (b = 0; b < AI_BLK_NUM; b++) {
		ret = request_irq(m->irq[b], ai_drv_isr, IRQF_TRIGGER_HIGH, "AI_INT", m);
		if (ret) {
			pr_warn("failed to register an IRQ Int:%d\n", m->irq[b]);
			while (b--)
				free_irq(m->irq[b], m);
			return -ENODEV;
		}
	}
	for (b = 0; b < AI_BLK_NUM; b++)
		ai_io_addr[b] = m->io_addr[b];
	return 0;
}

void ai_drv_remove(AI_MODULE_INFO *m)
{
	int b;

	// free_irq() waits for a running handler to finish, so after this loop the window addresses
	// can be cleared and the caller can unmap them.
	for (b = 0; b < AI_BLK_NUM; b++)
		free_irq(m->irq[b], m);
	for (b = 0; b < AI_BLK_NUM; b++)
		ai_io_addr[b] = NULL;
}

// Undoes the first n mappings, last one first. A caller whose step k failed passes k, so the
// failed entry itself is not touched.
static void ai_unmap(AI_MODULE_INFO *m, int n)
{
	while (n--)
		iounmap(m->io_addr[n]);
}

static void ai_release_ranges(AI_MODULE_INFO *m, int n)
{
	while (n--)
		release_mem_region(m->res[n]->start, resource_size(m->res[n]));
}

static void ai_put_clocks(void)
{
	int k;

	for (k = 0; k < AI_CLK_NUM; k++) {
		// Goes by the flag, so it serves both a partly filled table after a failed clk_get() and
		// the full one at remove. Both tables are reset, so a second call does nothing.
		if (ai_clk_got[k])
			clk_put(ai_clk[k]);
		ai_clk[k] = NULL;
		ai_clk_got[k] = false;
	}
}

/* Windows, ranges and mappings; on failure nothing of them is left. */
static int ai_map_windows(struct platform_device *pdev, AI_MODULE_INFO *m)
{
	int k;

	// All resources are looked up before any range is claimed, so a missing one needs no undoing.
	for (k = 0; k < AI_BLK_NUM; k++) {
		m->res[k] = platform_get_resource(pdev, IORESOURCE_MEM, k);
		if (!m->res[k]) {
			pr_warn("No IO memory resource defined:%d\n", k);
			return -ENODEV;
		}
	}
	for (k = 0; k < AI_BLK_NUM; k++) {
		if (!request_mem_region(m->res[k]->start, resource_size(m->res[k]), pdev->name)) {
			pr_warn("failed to request memory resource%d\n", k);
			ai_release_ranges(m, k);
			return -ENODEV;
		}
	}
	for (k = 0; k < AI_BLK_NUM; k++) {
		m->io_size[k] = resource_size(m->res[k]);
		m->io_addr[k] = ioremap(m->res[k]->start, m->io_size[k]);
		if (!m->io_addr[k]) {
			pr_warn("ioremap() failed in module%d\n", k);
			// At this point every range is claimed but only k windows are mapped, hence the
			// different counts in the two calls.
			ai_unmap(m, k);
			ai_release_ranges(m, AI_BLK_NUM);
			return -ENODEV;
		}
	}
	return 0;
}

static int ai_get_clocks(AI_MODULE_INFO *m)
{
	char name[16];
	int k;

	for (k = 0; k < AI_CLK_NUM; k++) {
		// The clock's name is built from the start address of the window with the same index: a
		// window at 0x203000000 has the low word 03000000 and gives "203000000.ai".
		snprintf(name, sizeof(name), "2%08x.ai", lower_32_bits(m->res[k]->start));
		ai_clk[k] = clk_get(NULL, name);
		if (IS_ERR(ai_clk[k])) {
			pr_warn("faile to get clock%d source\n", k);
			ai_clk[k] = NULL;
			ai_put_clocks();
			return -ENODEV;
		}
		ai_clk_got[k] = true;
	}
	return 0;
}

static const struct of_device_id ai_of_match[] = {
	{ .compatible = AI_COMPATIBLE },
	{ }
};
MODULE_DEVICE_TABLE(of, ai_of_match);

static int ai_platform_probe(struct platform_device *pdev)
{
	AI_MODULE_INFO *m;
	int k, irq, ret;

	if (!pdev) {
		pr_warn("invalid input\n");
		return -EINVAL;
	}
	// A platform device can also be bound by driver name alone; one without a matching device tree
	// node is turned away here.
	if (!of_match_device(ai_of_match, &pdev->dev)) {
		pr_warn("Platform device not found \n");
		return -EINVAL;
	}
	m = kzalloc(sizeof(*m), GFP_KERNEL);
	if (!m) {
		pr_warn("failed to allocate memory\n");
		return -ENOMEM;
	}
	ret = ai_map_windows(pdev, m);
	if (ret)
		goto err_free;
	// The default result for the steps from here to device_create(), whose own error codes are not
	// passed on. ai_proc_init() and ai_drv_init() replace it with theirs.
	ret = -ENODEV;
	for (k = 0; k < AI_BLK_NUM; k++) {
		irq = platform_get_irq(pdev, k);
		if (irq < 0) {
			pr_warn("No IRQ resource defined\n");
			goto err_windows;
		}
		m->irq[k] = irq;
	}
	if (ai_get_clocks(m))
		goto err_windows;
	if (vos_alloc_chrdev_region(&m->dev_id, 1, AI_CDEV_NAME)) {
		pr_warn("Can't get device ID\n");
		goto err_clocks;
	}
	cdev_init(&m->cdev, &ai_fops);
	m->cdev.owner = THIS_MODULE;
	if (cdev_add(&m->cdev, m->dev_id, 1)) {
		pr_warn("Can't add cdev\n");
		goto err_region;
	}
	m->pclass = class_create(THIS_MODULE, AI_DRV_NAME);
	if (IS_ERR(m->pclass)) {
		pr_warn("failed in creating class.\n");
		goto err_cdev;
	}
	m->pdevice = device_create(m->pclass, NULL, m->dev_id, NULL, AI_CDEV_NAME "%d", 0);
	if (IS_ERR(m->pdevice)) {
		pr_warn("failed in creating device%d.\n", 0);
		goto err_class;
	}
	ret = ai_proc_init(m);
	if (ret) {
		pr_warn("failed in creating proc.\n");
		goto err_device;
	}
	ret = ai_drv_init(m);
	if (ret)
		goto err_proc;
	// Published only when nothing can fail any more. The device node is visible earlier, but a
	// self-test started before this line gets AI_E_FAIL from lldev_ai_init().
	pmodule_info = m;
	platform_set_drvdata(pdev, m);
	return 0;

// Each label undoes the step before the one that failed and falls through to the older ones, so a
// new step in probe needs its label at the matching place, and its undo in remove too.
err_proc:
	ai_proc_exit(m);
err_device:
	device_destroy(m->pclass, m->dev_id);
err_class:
	class_destroy(m->pclass);
err_cdev:
	cdev_del(&m->cdev);
err_region:
	vos_unregister_chrdev_region(m->dev_id, 1);
err_clocks:
	ai_put_clocks();
err_windows:
	ai_unmap(m, AI_BLK_NUM);
	ai_release_ranges(m, AI_BLK_NUM);
err_free:
	kfree(m);
	return ret;
}

static int ai_platform_remove(struct platform_device *pdev)
{
	AI_MODULE_INFO *m = pdev ? platform_get_drvdata(pdev) : NULL;

	if (!m) {
		pr_warn("invalid input\n");
		return -EINVAL;
	}
	/* A client still up loses its engines: the windows are going. */
	ai_engines_force_down();
	// Must precede ai_unmap(), because interrupt handlers may use the windows until their lines
	// are freed.
	ai_drv_remove(m);
	ai_proc_exit(m);
	device_destroy(m->pclass, m->dev_id);
	class_destroy(m->pclass);
	cdev_del(&m->cdev);
	vos_unregister_chrdev_region(m->dev_id, 1);
	ai_unmap(m, AI_BLK_NUM);
	ai_release_ranges(m, AI_BLK_NUM);
	ai_put_clocks();
	// Cleared this late because ai_engines_force_down() needs the record's interrupt numbers to
	// wait for running handlers.
	pmodule_info = NULL;
	platform_set_drvdata(pdev, NULL);
	kfree(m);
	return 0;
}

// Neither suspend nor resume saves, stops or restores any engine or clock state; they only check
// the pointer.
static int ai_platform_suspend(struct platform_device *pdev, pm_message_t state)
{
	if (!pdev) {
		pr_warn("invalid input\n");
		return -EINVAL;
	}
	return 0;
}

static int ai_platform_resume(struct platform_device *pdev)
{
	if (!pdev) {
		pr_warn("invalid input\n");
		return -EINVAL;
	}
	return 0;
}

static struct platform_driver ai_platform_driver = {
	.probe = ai_platform_probe,
	.remove = ai_platform_remove,
	.suspend = ai_platform_suspend,
	.resume = ai_platform_resume,
	.driver = {
		.name = AI_DRV_NAME,
		.owner = THIS_MODULE,
		.of_match_table = of_match_ptr(ai_of_match),
	},
};

/* A driver that did not register fails the load, so unload never meets one. */
static int __init lldev_ai_module_init(void)
{
	int ret;

	// Both loads come before the registration because probe can run inside
	// platform_driver_register() when the device is already present, and it must find the module
	// state set up.
	ai_api_load();
	ai_proc_load();
	ret = platform_driver_register(&ai_platform_driver);

	if (ret) {
		pr_warn("ERR:lldev_ai_module_init() platform driver register fail (%d)\r\n", ret);
		return ret;
	}
	ai_driver_registered = true;
	return 0;
}

static void __exit lldev_ai_module_exit(void)
{
	// Unregistering runs remove for a bound device, which takes down the engines and frees
	// everything probe set up.
	if (ai_driver_registered)
		platform_driver_unregister(&ai_platform_driver);
	ai_driver_registered = false;
}

module_init(lldev_ai_module_init);
module_exit(lldev_ai_module_exit);
MODULE_LICENSE("GPL");
MODULE_VERSION(AI_VERSION);
MODULE_DESCRIPTION("AI accelerator driver");
