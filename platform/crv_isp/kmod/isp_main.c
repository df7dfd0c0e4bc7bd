// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-in of the ISP driver, as wide as the AF module and the control
 * library meet it: the AF module's registration, memory for its records,
 * the device node whose AF ioctl family it serves, and the simulated
 * sensors behind the statistics and the focus motor (isp_sim.c).
 *
 * A registered descriptor is held for the length of each call into it,
 * and unregistering waits for those calls to end, so the AF module may
 * unload once isp_dev_reg_af_module(NULL) has returned.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/atomic.h>
#include <linux/spinlock.h>
#include <linux/vmalloc.h>
#include <linux/wait.h>
#include <linux/export.h>

#include "crv_isp_sim.h"
#include "isp_int.h"

static DEFINE_SPINLOCK(af_lock);
static DECLARE_WAIT_QUEUE_HEAD(af_wq);
static ISP_AF_MODULE *af_desc;
static int af_users;

ISP_AF_MODULE *isp_af_get(void)
{
	ISP_AF_MODULE *desc;

	spin_lock(&af_lock);
	desc = af_desc;
	if (desc)
		af_users++;
	spin_unlock(&af_lock);
	return desc;
}

void isp_af_put(void)
{
	spin_lock(&af_lock);
	if (--af_users == 0)
		wake_up(&af_wq);
	spin_unlock(&af_lock);
}

static bool af_idle(void)
{
	bool idle;

	spin_lock(&af_lock);
	idle = af_users == 0;
	spin_unlock(&af_lock);
	return idle;
}

__s32 isp_dev_reg_af_module(ISP_AF_MODULE *desc)
{
	spin_lock(&af_lock);
	af_desc = desc;
	spin_unlock(&af_lock);
	if (!desc)
		wait_event(af_wq, af_idle());
	return 0;
}
EXPORT_SYMBOL(isp_dev_reg_af_module);

ISP_AF_MODULE *crv_isp_sim_af_module(void)
{
	ISP_AF_MODULE *desc;

	spin_lock(&af_lock);
	desc = af_desc;
	spin_unlock(&af_lock);
	return desc;
}
EXPORT_SYMBOL(crv_isp_sim_af_module);

int crv_isp_sim_call(__u32 id, enum crv_isp_call call)
{
	ISP_AF_MODULE *desc = isp_af_get();
	int ret = -ENODEV;

	if (!desc)
		return ret;
	switch (call) {
	case CRV_ISP_INIT:
		ret = desc->init(id);
		break;
	case CRV_ISP_UNINIT:
		ret = desc->uninit(id);
		break;
	case CRV_ISP_PAUSE:
		ret = desc->pause(id);
		break;
	case CRV_ISP_RESUME:
		ret = desc->resume(id);
		break;
	default:
		ret = -EINVAL;
		break;
	}
	isp_af_put();
	return ret;
}
EXPORT_SYMBOL(crv_isp_sim_call);

/* Memory for the AF module, counted, with failures a test asks for. */
static atomic_t vmem_live = ATOMIC_INIT(0);
static atomic_t vmem_fail = ATOMIC_INIT(-1);

void *isp_uti_vmem_alloc(__u32 size)
{
	void *p;

	if (atomic_read(&vmem_fail) >= 0 && atomic_dec_return(&vmem_fail) == -1)
		return NULL;
	p = vzalloc(size ? size : 1);
	if (p)
		atomic_inc(&vmem_live);
	return p;
}
EXPORT_SYMBOL(isp_uti_vmem_alloc);

void isp_uti_vmem_free(void *ptr)
{
	if (!ptr)
		return;
	atomic_dec(&vmem_live);
	vfree(ptr);
}
EXPORT_SYMBOL(isp_uti_vmem_free);

void crv_isp_sim_fail_vmem(long nth)
{
	atomic_set(&vmem_fail, nth < 0 ? -1 : (int)nth);
}
EXPORT_SYMBOL(crv_isp_sim_fail_vmem);

long crv_isp_sim_vmem_live(void)
{
	return atomic_read(&vmem_live);
}
EXPORT_SYMBOL(crv_isp_sim_vmem_live);

static int __init crv_isp_init(void)
{
	isp_sim_init();
	return isp_dev_init();
}

/* What a client left behind shows in the log of the run that leaked it. */
static void __exit crv_isp_exit(void)
{
	int files = isp_cfg_files_open();
	long mem = atomic_read(&vmem_live);

	isp_dev_exit();
	if (af_desc || files || mem)
		pr_warn("crv_isp: unloaded with %s%d parser files and %ld blocks left\n",
			af_desc ? "an AF module registered, " : "", files, mem);
}

module_init(crv_isp_init);
module_exit(crv_isp_exit);

MODULE_DESCRIPTION("ISP driver (stand-in)");
MODULE_LICENSE("GPL");
