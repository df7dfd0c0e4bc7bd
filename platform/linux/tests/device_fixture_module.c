// SPDX-License-Identifier: GPL-2.0
/*
 * A small platform driver for the stand-in's own tests: it probes a
 * device with one register window, one interrupt line and one clock, the
 * way a real driver does (plain calls with goto unwinding, or the managed
 * ones), and serves a "job done" interrupt.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/platform_device.h>
#include <linux/of.h>
#include <linux/of_device.h>
#include <linux/io.h>
#include <linux/iopoll.h>
#include <linux/ioport.h>
#include <linux/interrupt.h>
#include <linux/clk.h>
#include <linux/slab.h>
#include <linux/spinlock.h>

#include "device_fixture_module.h"

// Drives one demo device: probe acquires the window, clock and interrupt, turns the device's
// interrupt on and publishes its state in the_demo, which the demo_* calls then use. A job started
// through DEMO_CTRL ends in demo_isr(), which counts it. Remove clears the_demo, after which those
// calls report that there is no device. demo_managed selects the acquire path in probe and the
// release path in remove, so it must keep its value while a device is bound.
int demo_ack = 1;
int demo_managed;

struct demo {
	void __iomem *base;
	// Set on the plain path alone, where the region has to be released by hand; the managed path
	// leaves it NULL.
	struct resource *res;
	struct clk *clk;
	int irq;
	int handled;
	unsigned long rate;
};

static struct demo *the_demo;
static DEFINE_SPINLOCK(demo_lock);

static irqreturn_t demo_isr(int irq, void *dev_id)
{
	struct demo *d = dev_id;
	// Masking with the enable bits tells whether the interrupt is ours: status 1 with enable 0
	// gives 0, hence IRQ_NONE.
	u32 s = readl(d->base + DEMO_INT_STS) & readl(d->base + DEMO_INT_EN);

	if (!s)
		return IRQ_NONE;
	// Writing back s clears just the bits seen above. With demo_ack 0 the status stays set, so a
	// level line stays asserted after the handler returns.
	if (demo_ack)
		writel(s, d->base + DEMO_INT_STS);
	d->handled++;
	return IRQ_HANDLED;
}

static const struct of_device_id demo_of_match[] = {
	{ .compatible = "kstub,demo" },
	{ }
};

static int demo_probe_plain(struct platform_device *pdev, struct demo *d)
{
	int ret;

	d->res = platform_get_resource(pdev, IORESOURCE_MEM, 0);
	if (!d->res)
		return -ENODEV;
	if (!request_mem_region(d->res->start, resource_size(d->res), pdev->name))
		return -EBUSY;
	d->base = ioremap(d->res->start, resource_size(d->res));
	if (!d->base) {
		ret = -ENOMEM;
		goto err_region;
	}
	d->clk = clk_get(&pdev->dev, "demo_clk");
	if (IS_ERR(d->clk)) {
		ret = PTR_ERR(d->clk);
		goto err_unmap;
	}
	ret = clk_prepare_enable(d->clk);
	if (ret)
		goto err_clk;
	ret = request_irq(d->irq, demo_isr, IRQF_TRIGGER_HIGH, "demo", d);
	if (ret)
		goto err_disable;
	return 0;

// The labels fall through in reverse order of acquiring, so a jump to one of them undoes every
// step that succeeded before the failing one.
err_disable:
	clk_disable_unprepare(d->clk);
err_clk:
	clk_put(d->clk);
err_unmap:
	iounmap(d->base);
err_region:
	release_mem_region(d->res->start, resource_size(d->res));
	return ret;
}

// The devm_* calls are undone by the driver core when probe fails or the driver is detached. The
// clock enable is a plain call, so it is undone here and in demo_remove().
static int demo_probe_managed(struct platform_device *pdev, struct demo *d)
{
	int ret;

	d->base = devm_platform_ioremap_resource(pdev, 0);
	if (IS_ERR(d->base))
		return PTR_ERR(d->base);
	d->clk = devm_clk_get(&pdev->dev, "demo_clk");
	if (IS_ERR(d->clk))
		return PTR_ERR(d->clk);
	ret = clk_prepare_enable(d->clk);
	if (ret)
		return ret;
	ret = devm_request_irq(&pdev->dev, d->irq, demo_isr, IRQF_TRIGGER_HIGH, "demo", d);
	if (ret)
		clk_disable_unprepare(d->clk);
	return ret;
}

static int demo_probe(struct platform_device *pdev)
{
	struct device_node *np = pdev->dev.of_node;
	struct demo *d;
	u32 rate;
	int ret;

	if (!of_match_device(demo_of_match, &pdev->dev))
		return -ENODEV;
	d = kzalloc(sizeof(*d), GFP_KERNEL);
	if (!d)
		return -ENOMEM;
	d->irq = platform_get_irq(pdev, 0);
	if (d->irq < 0) {
		ret = d->irq;
		goto err_free;
	}
	ret = demo_managed ? demo_probe_managed(pdev, d) : demo_probe_plain(pdev, d);
	if (ret)
		goto err_free;
	// The property is optional: if it is missing or the clock refuses the rate, probe still
	// succeeds and rate keeps the 0 from kzalloc.
	if (!of_property_read_u32(np, "demo,rate", &rate) && !clk_set_rate(d->clk, rate))
		d->rate = clk_get_rate(d->clk);
	writel(1, d->base + DEMO_INT_EN);
	platform_set_drvdata(pdev, d);
	the_demo = d;
	return 0;

err_free:
	kfree(d);
	return ret;
}

static int demo_remove(struct platform_device *pdev)
{
	struct demo *d = platform_get_drvdata(pdev);

	writel(0, d->base + DEMO_INT_EN);
	the_demo = NULL;
	if (!demo_managed) {
		// The handler reads registers through base, so the interrupt is freed before the window is
		// unmapped.
		free_irq(d->irq, d);
		clk_disable_unprepare(d->clk);
		clk_put(d->clk);
		iounmap(d->base);
		release_mem_region(d->res->start, resource_size(d->res));
	} else {
		clk_disable_unprepare(d->clk);
	}
	kfree(d);
	return 0;
}

static struct platform_driver demo_driver = {
	.probe = demo_probe,
	.remove = demo_remove,
	.driver = {
		.name = "kstub_demo",
		.of_match_table = demo_of_match,
	},
};

int demo_start(void)
{
	if (!the_demo)
		return -ENODEV;
	writel(1, the_demo->base + DEMO_CTRL);
	return 0;
}

int demo_start_locked(void)
{
	unsigned long flags;
	int handled;

	if (!the_demo)
		return -ENODEV;
	// The write below may raise the line, but with interrupts off the handler cannot run yet, so
	// the count read is the one from before this job.
	spin_lock_irqsave(&demo_lock, flags);
	writel(1, the_demo->base + DEMO_CTRL);
	handled = the_demo->handled;	/* the interrupt waits for the unlock */
	spin_unlock_irqrestore(&demo_lock, flags);
	return handled;
}

int demo_handled(void) { return the_demo ? the_demo->handled : -1; }
unsigned long demo_rate(void) { return the_demo ? the_demo->rate : 0; }

int demo_wait_idle(unsigned int timeout_us)
{
	u32 v;

	if (!the_demo)
		return -ENODEV;
	// Spins without sleeping (delay 0) until bit 0 reads 1; gives 0, or -ETIMEDOUT once timeout_us
	// has passed.
	return readl_poll_timeout_atomic(the_demo->base + DEMO_DMA, v, v & 1, 0, timeout_us);
}

static int __init demo_init(void)
{
	return platform_driver_register(&demo_driver);
}

static void __exit demo_exit(void)
{
	platform_driver_unregister(&demo_driver);
}

module_init(demo_init);
module_exit(demo_exit);
MODULE_LICENSE("GPL");
