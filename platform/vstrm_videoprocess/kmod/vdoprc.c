// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-in of the video-process flow, as wide as the stabilisation plug-in
 * needs: it keeps the registered operations and calls them like the flow
 * does. (The media framework's /proc directory "medial/vendor", under
 * which the plug-ins put their entries, comes with the OS-wrapper stand-in,
 * which every plug-in loads after.)
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/export.h>

#include "vdoprc_eis.h"

static DEFINE_SPINLOCK(ops_lock);
static EIS_PLUGIN_OPS *eis_ops;

int pivel_vdoprc_reg_eis_plugin(EIS_PLUGIN_OPS *ops)
{
	spin_lock(&ops_lock);
	eis_ops = ops;
	spin_unlock(&ops_lock);
	return 0;
}
EXPORT_SYMBOL(pivel_vdoprc_reg_eis_plugin);

static EIS_PLUGIN_OPS *ops_get(void)
{
	EIS_PLUGIN_OPS *ops;

	spin_lock(&ops_lock);
	ops = eis_ops;
	spin_unlock(&ops_lock);
	return ops;
}

int vdoprc_eis_registered(void)
{
	return ops_get() != NULL;
}
EXPORT_SYMBOL(vdoprc_eis_registered);

EIS_PLUGIN_OPS *vdoprc_eis_ops(void)
{
	return ops_get();
}
EXPORT_SYMBOL(vdoprc_eis_ops);

/* The flow builds the message of a frame: the count, then its own data. */
__s32 vdoprc_eis_trigger(__u64 frame_count, const void *body, __u32 body_len)
{
	EIS_PLUGIN_OPS *ops = ops_get();
	u8 *msg;
	s32 ret;

	if (!ops || !ops->set)
		return -5;
	msg = kzalloc(EIS_PLUGIN_MSG_SIZE, GFP_KERNEL);
	if (!msg)
		return -5;
	memcpy(msg, &frame_count, sizeof(frame_count));
	if (body)
		memcpy(msg + sizeof(frame_count), body,
		       min_t(u32, body_len, EIS_PLUGIN_MSG_SIZE - sizeof(frame_count)));
	ret = ops->set(EIS_PLUGIN_ID_TRIG_PROC0, msg);
	kfree(msg);
	return ret;
}
EXPORT_SYMBOL(vdoprc_eis_trigger);

s32 vdoprc_eis_output(EIS_OUT_REQUEST *req)
{
	EIS_PLUGIN_OPS *ops = ops_get();

	return ops && ops->get ? ops->get(EIS_PLUGIN_ID_OUTPUT, req) : -5;
}
EXPORT_SYMBOL(vdoprc_eis_output);

s32 vdoprc_eis_path_info(EIS_PATH_INFO *info)
{
	EIS_PLUGIN_OPS *ops = ops_get();

	return ops && ops->get ? ops->get(EIS_PLUGIN_ID_PATH_INFO, info) : -5;
}
EXPORT_SYMBOL(vdoprc_eis_path_info);

s32 vdoprc_eis_event(u32 value)
{
	EIS_PLUGIN_OPS *ops = ops_get();

	return ops && ops->set ? ops->set(EIS_PLUGIN_ID_EVENT, &value) : -5;
}
EXPORT_SYMBOL(vdoprc_eis_event);

static int __init vdoprc_init(void)
{
	return 0;
}

static void __exit vdoprc_exit(void)
{
}

module_init(vdoprc_init);
module_exit(vdoprc_exit);

MODULE_DESCRIPTION("video-process flow (stand-in)");
MODULE_LICENSE("GPL");
