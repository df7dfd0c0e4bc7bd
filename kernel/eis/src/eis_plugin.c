// SPDX-License-Identifier: GPL-2.0
/* The two operations the video-process flow calls per frame. */
#include <linux/kernel.h>

#include "eis_int.h"

static s32 eis_plugin_set(s32 id, void *arg)
{
	if (!arg)
		return EIS_E_PAR;
	switch (id) {
	case EIS_PLUGIN_ID_TRIG_PROC0:
	case EIS_PLUGIN_ID_TRIG_PROC1:
		/* A full queue is the client's problem, not the flow's. */
		_eis_tsk_trigger_proc(arg);
		return 0;
	case EIS_PLUGIN_ID_EVENT:
		_eis_tsk_set_event(*(u32 *)arg);
		return 0;
	default:
		return EIS_E_PAR;
	}
}

static s32 eis_plugin_get(s32 id, void *arg)
{
	if (!arg)
		return EIS_E_PAR;
	switch (id) {
	case EIS_PLUGIN_ID_PATH_INFO:
		return _eis_tsk_get_path_info(arg);
	case EIS_PLUGIN_ID_OUTPUT:
		return _eis_tsk_get_output(arg);
	default:
		return EIS_E_PAR;
	}
}

static EIS_PLUGIN_OPS eis_ops;

int eis_plugin_register(void)
{
	int ret = eis_tsk_init();

	if (ret)
		return ret;
	eis_ops.set = eis_plugin_set;
	eis_ops.get = eis_plugin_get;
	pivel_vdoprc_reg_eis_plugin(&eis_ops);
	return 0;
}

void eis_plugin_unregister(void)
{
	/* The flow lets go of the table before its entries go. */
	pivel_vdoprc_reg_eis_plugin(NULL);
	eis_ops.set = NULL;
	eis_ops.get = NULL;
	eis_tsk_exit();
}
