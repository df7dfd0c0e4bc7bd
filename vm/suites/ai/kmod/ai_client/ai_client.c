// SPDX-License-Identifier: GPL-2.0
/*
 * Test module: an outside client of lldev_ai on a machine without the
 * accelerator. Its load checks what the exported calls answer with no
 * device probed, and what the kernel answers to calls the host stand-in
 * models (clock lookup, the I/O memory tree, path lookup, a device's
 * missing resources and interrupts), and fails with -EBADE at the first
 * difference. With pdev=1 it also adds a platform device "lldev_ai"
 * without a compatible string, which the driver's probe must refuse.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/platform_device.h>
#include <linux/ioport.h>
#include <linux/clk.h>
#include <linux/err.h>
#include <linux/fs.h>

#include "lldev_ai.h"

static int pdev;
module_param(pdev, int, 0444);

static struct platform_device *bare;

#define CHECK(cond)                                                          \
	do {                                                                 \
		if (!(cond)) {                                               \
			pr_warn("ai_client: check failed: %s\n", #cond);     \
			return -EBADE;                                       \
		}                                                            \
	} while (0)

static void cb(u32 cycle, u32 ll_cycle, u32 counter, u32 status, u32 eng_id, void *reserved)
{
}

static int check_api(void)
{
	AI_ISR_CB_PARAM set = { AI_ENG_CONV_LL0, 0, cb };
	AI_ISR_CB got = NULL;
	AI_ISR_CB_SLOT slot = { AI_ENG_CONV_LL0, 0, &got };
	u8 mask[4] = { 1, 0, 0, 1 };
	void *p;

	CHECK(lldev_ai_init() == -1);	/* no device: no windows to drive */
	CHECK(lldev_ai_uninit() == 0);
	CHECK(lldev_ai_trigger(AI_ENG_CONV_LL0, 0) == -1);
	CHECK(lldev_ai_get_eng_caps(AI_ENG_CONV2) == 0);
	CHECK(lldev_ai_get_eng_caps(AI_ENG_MAX) == 1);
	CHECK(get_jmisp_workbuf_size(1920, 1080) == 6251656);
	CHECK(set_jmisp_parm(NULL, NULL, 0) == -1);
	CHECK(lldev_ai_set(AI_PARAM_ISR_CB, &set) == 0);
	CHECK(lldev_ai_get(AI_PARAM_ISR_CB, &slot) == 0 && got == cb);
	set.cb = NULL;	/* removes it again before this module may go */
	CHECK(lldev_ai_set(AI_PARAM_ISR_CB, &set) == 0);
	CHECK(lldev_ai_get(AI_PARAM_ISR_CB, &slot) == 0 && got == NULL);
	CHECK(lldev_ai_set(AI_PARAM_JMISP_INT_MASK, mask) == 0);
	mask[0] = mask[3] = 7;
	CHECK(lldev_ai_get(AI_PARAM_JMISP_INT_MASK, mask) == 0 && mask[0] == 1 && mask[1] == 0 &&
	      mask[3] == 1);
	CHECK(lldev_ai_set(AI_PARAM_ISR_CB, NULL) == -1);
	p = lldev_ai_vmalloc(100000);
	CHECK(p != NULL);
	lldev_ai_vfree(p);
	return 0;
}

/* What the host stand-in claims of the kernel, on the kernel. */
static int check_kernel(void)
{
	const resource_size_t start = 0x2f0c00000ull, size = 0x1000;
	struct resource *r;
	struct file *f;
	struct clk *c;

	c = clk_get(NULL, "2f0c00000.ai");
	CHECK(IS_ERR(c) && PTR_ERR(c) == -ENOENT);
	CHECK(clk_prepare_enable(NULL) == 0);
	CHECK(clk_set_phase(NULL, 1) == 0);
	r = request_mem_region(start, size, "ai_client");
	CHECK(r != NULL);
	CHECK(!request_mem_region(start + 0x800, size, "ai_client"));	/* overlaps */
	release_mem_region(start, size);
	/* Repeated slashes are one, as the SD card's pattern paths rely on. */
	f = filp_open("//proc//sys//kernel//ostype", O_RDONLY, 0);
	CHECK(!IS_ERR(f));
	filp_close(f, NULL);
	return 0;
}

/* A device without resources, as the driver's probe meets it. */
static int check_bare(struct platform_device *pd)
{
	CHECK(!platform_get_resource(pd, IORESOURCE_MEM, 0));
	CHECK(platform_get_irq_optional(pd, 0) == -ENXIO);
	return 0;
}

static int __init ai_client_init(void)
{
	int ret = check_api();

	if (!ret)
		ret = check_kernel();
	if (ret || !pdev)
		return ret;
	bare = platform_device_register_simple("lldev_ai", -1, NULL, 0);
	if (IS_ERR(bare))
		return PTR_ERR(bare);
	ret = check_bare(bare);
	if (ret) {
		platform_device_unregister(bare);
		bare = NULL;
	}
	return ret;
}

static void __exit ai_client_exit(void)
{
	if (!IS_ERR_OR_NULL(bare))
		platform_device_unregister(bare);
}

module_init(ai_client_init);
module_exit(ai_client_exit);
MODULE_LICENSE("GPL");
