// SPDX-License-Identifier: GPL-2.0
/*
 * The flow of an AF id, run in the id's thread: binding and filling its
 * record at the first initialisation, and per trigger the operation-mode
 * change or one frame (the wait for AE after a re-trigger, then one step
 * of the search while it runs).
 */
#include <linux/kernel.h>
#include <linux/string.h>

#include "af_int.h"

#define AF_AE_WAIT_MAX		50	/* frames the search waits for AE */

int af_flow_init(u32 id)
{
	AF_INFO *info;
	AF_PARAM *p;

	if (id >= AF_ID_MAX) {
		AF_ERR("af_flow_init:wrong AF ID (%u)!\r\n", id);
		return -5;
	}
	if (af_get_valid(id)) {
		AF_ERR("af_flow_init:AF (%u) already init!\r\n", id);
		return -5;
	}
	/* nothing is bound or marked valid without a record behind it */
	if (af_bind_info(id)) {
		AF_ERR("af_flow_init:AF ID (%u) no buffer !\r\n", id);
		return -5;
	}
	af_set_param(id);
	p = af_get_param(id);
	info = af_get_info(id);

	info->id = id;
	info->proc_mode = AF_PROC_MOVIE;
	info->enable = *p->enable;
	info->va_opt = 1;
	info->alg_cmd = AF_ALG_CMD_IDLE;
	info->skip_cnt = 0;
	info->div = 20;
	/* the search's parameters, and the divisor that follows from the weights */
	crv_afalg_load_param(id);
	info->resolution = 5;
	info->blk_pixel_num = 76800;
	info->gain_weight = 5;
	info->night_mode = 0;
	info->win_mode = 0;
	strscpy(info->cfg_name, "null", sizeof(info->cfg_name));
	info->exec_sts = AF_EXEC_OVER_MAX;
	info->bl = 0;

	crv_afalg_init(id);
	af_set_inited(id);
	return 0;
}

int af_flow_uninit(u32 id)
{
	if (id >= AF_ID_MAX) {
		AF_ERR("af_flow_uninit:wrong AF ID (%u)!\r\n", id);
		return -5;
	}
	return 0;
}

/* After a re-trigger the search starts once AE has settled, or gives up waiting. */
static void af_wait_ae(u32 id, AF_INFO *info, AF_PARAM *p)
{
	u32 busy = 0;

	if (isp_dev_get_sync_item(id, 0, ISP_SYNC_AE_BUSY, &busy)) {
		*p->re_trigger = 0;
		crv_afalg_reset(id);
		return;
	}
	if (busy && info->ae_wait_cnt < AF_AE_WAIT_MAX) {
		info->ae_wait_cnt++;
		return;
	}
	*p->re_trigger = 0;
	crv_afalg_reset(id);
	if (info->ae_wait_cnt >= AF_AE_WAIT_MAX)
		AF_WRN("af_flow_process:wait AE converge time-out!\r\n");
}

int af_flow_process(u32 id, af_trig_info *trig)
{
	AF_INFO *info = af_get_info(id);
	AF_PARAM *p;
	u32 op;

	if (!af_get_valid(id) || id >= AF_ID_MAX || !info) {
		if (info && (info->dbg_msg & AF_DBG_STATE))
			printk("invalid AF ID (%d)!! \r\n", id);
		return -5;
	}
	p = af_get_param(id);

	if (trig->event == AF_TRIG_EVENT_OPERATION) {
		op = af_ui_get_info(id, AF_UI_OPERATION);
		if (op <= AF_PROC_SUSPEND) {
			info->proc_mode = op;
		} else {
			info->proc_mode = AF_PROC_MOVIE;
			AF_ERR("af_flow_process:AF(%d) AF_UI_OPERATION(%d) error, proc_mode fixed to AF_PROC_MOVIE!! \r\n",
			       id, op);
		}
		return 0;
	}
	if (info->proc_mode == AF_PROC_SUSPEND)
		return 0;

	info->trig_cnt++;
	if (*p->re_trigger == 1)
		af_wait_ae(id, info, p);
	if (info->alg_cmd == AF_ALG_CMD_RUN || info->alg_cmd == AF_ALG_CMD_HOLD)
		crv_afalg_process(id);
	return 0;
}
