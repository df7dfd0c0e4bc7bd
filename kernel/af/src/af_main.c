// SPDX-License-Identifier: GPL-2.0
/*
 * crv_af: the autofocus module of the ISP driver. At load it allocates one
 * working record per active AF id, registers its module descriptor with
 * the driver and starts one thread per active id; the driver then drives
 * it through the descriptor (init, uninit, pause, resume, one trigger per
 * frame and the AF ioctl family).
 *
 * Records are allocated once, as an array, and an id is bound to the next
 * free record at its first initialisation. When the records cannot be
 * allocated the module stays loaded with nothing registered: no
 * descriptor, no thread, nothing that could reach a record.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/string.h>

#include "oshim.h"
#include "af_int.h"

static int af_id_list = 5;	/* ids 0 and 2 */
module_param(af_id_list, int, 0644);
MODULE_PARM_DESC(af_id_list, "bit mask of the active AF ids 0 to 5 (default 5)");

#define AF_DEBUG_DEFAULT	3	/* 0: fatal; 1: err; 2: wrn; 3: msg; 4: ind; 5: func */
int af_debug_level = AF_DEBUG_DEFAULT;

static ISP_AF_MODULE af_module_desc;
static AF_INFO *af_info_buf;
static u32 af_info_cnt;
static u32 af_info_idx[AF_ID_MAX];
static bool af_valid[AF_ID_MAX];
static bool af_inited[AF_ID_MAX];
static u32 af_next_idx;
static AF_PARAM *af_param_set[AF_ID_MAX];

/* Parameter values, one set per id, and their blocks of pointers. */
static struct {
	u32 enable;
	u32 alg_method;
	u32 shot_mode;
	u32 search_dir;
	u32 skip_frame;
	u32 thres[4];		/* rough, fine, final, restart */
	s32 step_size[3];	/* rough, fine, final */
	u32 max_search_cnt;
	u8 win_weight[AF_WIN_NUM];
	u32 re_trigger;
	u32 dbg_msg;
} af_param_val[AF_ID_MAX];

#define AF_PARAM_OF(i) {						\
	&af_param_val[i].enable, &af_param_val[i].alg_method,		\
	&af_param_val[i].shot_mode, &af_param_val[i].search_dir,	\
	&af_param_val[i].skip_frame, af_param_val[i].thres,		\
	af_param_val[i].step_size, &af_param_val[i].max_search_cnt,	\
	af_param_val[i].win_weight, &af_param_val[i].re_trigger,	\
	&af_param_val[i].dbg_msg }

static AF_PARAM af_param_tab[AF_ID_MAX] = {
	AF_PARAM_OF(0), AF_PARAM_OF(1), AF_PARAM_OF(2),
	AF_PARAM_OF(3), AF_PARAM_OF(4), AF_PARAM_OF(5),
};

/* The built-in values (ids 0 and 2 enabled). */
static void af_param_defaults(void)
{
	u32 id;

	memset(af_param_val, 0, sizeof(af_param_val));
	for (id = 0; id < AF_ID_MAX; id++) {
		af_param_val[id].enable = id == 0 || id == 2;
		af_param_val[id].skip_frame = 1;
		af_param_val[id].thres[0] = 20;
		af_param_val[id].thres[1] = 80;
		af_param_val[id].thres[2] = 95;
		af_param_val[id].thres[3] = 60;
		af_param_val[id].step_size[0] = 6;
		af_param_val[id].step_size[1] = 3;
		af_param_val[id].step_size[2] = 1;
		af_param_val[id].max_search_cnt = 200;
		memset(af_param_val[id].win_weight, 1, AF_WIN_NUM);
	}
}

/* UI information: index 0 and the operation, each below its maximum. */
static const u32 af_ui_max[AF_UI_NUM] = { 4, 3 };
static u32 af_ui_info[AF_ID_MAX][AF_UI_NUM];

AF_INFO *af_get_info(u32 id)
{
	u32 idx = af_info_idx[id < AF_ID_MAX ? id : AF_ID_MAX - 1];

	if (!af_info_buf || idx >= af_info_cnt)
		return NULL;
	return &af_info_buf[idx];
}

AF_INFO *af_get_first_info(void)
{
	return af_info_cnt ? af_info_buf : NULL;
}

ISP_AF_MODULE *af_get_desc(void)
{
	return &af_module_desc;
}

AF_PARAM *af_get_param_block(u32 id)
{
	return &af_param_tab[id < AF_ID_MAX ? id : AF_ID_MAX - 1];
}

AF_PARAM *af_get_param(u32 id)
{
	return id < AF_ID_MAX ? af_param_set[id] : NULL;
}

bool af_get_valid(u32 id)
{
	return af_valid[id < AF_ID_MAX ? id : 0];
}

u32 af_get_version(void)
{
	return AF_MODULE_VERSION;
}

int af_bind_info(u32 id)
{
	if (af_next_idx >= af_info_cnt)
		return -5;
	af_info_idx[id] = af_next_idx++;
	af_valid[id] = true;
	return 0;
}

void af_set_param(u32 id)
{
	af_param_set[id] = &af_param_tab[id];
}

void af_set_inited(u32 id)
{
	af_inited[id] = true;
}

int af_ui_set_info(u32 id, u32 index, u32 value)
{
	if (id >= AF_ID_MAX) {
		AF_ERR("af_ui_set_info:AF id#%u error!\r\n", id);
		return -5;
	}
	if (index >= AF_UI_NUM) {
		AF_ERR("af_ui_set_info:id: %u, index: 0x%X over than max count!\r\n", id, index);
		return -5;
	}
	if (value >= af_ui_max[index]) {
		AF_ERR("af_ui_set_info:id: %u, index: 0x%X, Value = %u >= Max = %u!\r\n",
		       id, index, value, af_ui_max[index]);
		return -5;
	}
	af_ui_info[id][index] = value;
	return 0;
}

u32 af_ui_get_info(u32 id, u32 index)
{
	if (id >= AF_ID_MAX) {
		AF_ERR("af_ui_get_info:AF id#%u error!\r\n", id);
		return U32_MAX;
	}
	if (index >= AF_UI_NUM) {
		AF_ERR("af_ui_get_info:id: %u, index: 0x%X over than max count!\r\n", id, index);
		return U32_MAX;
	}
	return af_ui_info[id][index];
}

static const AF_TASK_CB af_flow_cb = {
	.init = af_flow_init,
	.uninit = af_flow_uninit,
	.process = af_flow_process,
};

int af_init_module(int mask)
{
	u32 id, n = 0;

	memset(&af_module_desc, 0, sizeof(af_module_desc));
	af_param_defaults();
	memset(af_ui_info, 0, sizeof(af_ui_info));
	crv_afalg_mem_reset();
	if (mask == 0) {
		AF_WRN("af_init_module:af_id_list = 0, modify to 1 \r\n");
		mask = 1;
	}
	for (id = 0; id < AF_ID_MAX; id++)
		n += (mask >> id) & 1;

	af_info_buf = n ? isp_uti_vmem_alloc(n * sizeof(AF_INFO)) : NULL;
	if (!af_info_buf) {
		AF_ERR("af_init_module:fail to allocate AF_INFO!\r\n");
		return 5;
	}
	memset(af_info_buf, 0, n * sizeof(AF_INFO));
	af_info_cnt = n;
	af_next_idx = 0;

	memcpy(af_module_desc.name, AF_NAME, sizeof(AF_NAME));
	af_module_desc.info = af_info_buf;
	af_module_desc.init = af_task_init;
	af_module_desc.uninit = af_task_uninit;
	af_module_desc.trig = af_task_trig;
	af_module_desc.pause = af_task_pause;
	af_module_desc.resume = af_task_resume;
	af_module_desc.ioctl = af_ioctl;
	isp_dev_reg_af_module(&af_module_desc);

	af_task_create_objs();

	for (id = 0; id < AF_ID_MAX; id++) {
		if (!((mask >> id) & 1))
			continue;
		/* an id whose thread did not start is left closed */
		if (af_task_open(id, &af_flow_cb) == 0)
			af_task_init(id);
	}
	return 0;
}

void af_uninit_module(void)
{
	u32 id;

	isp_dev_reg_af_module(NULL);
	for (id = 0; id < AF_ID_MAX; id++) {
		if (!af_task_opened(id))
			continue;
		if (af_valid[id])
			af_task_uninit(id);
		af_task_close(id);
	}
	af_task_destroy_objs();
	isp_uti_vmem_free(af_info_buf);
	af_info_buf = NULL;
	af_info_cnt = 0;
	af_next_idx = 0;
	memset(af_info_idx, 0, sizeof(af_info_idx));
	memset(af_valid, 0, sizeof(af_valid));
	memset(af_inited, 0, sizeof(af_inited));
	memset(af_param_set, 0, sizeof(af_param_set));
	memset(&af_module_desc, 0, sizeof(af_module_desc));
}

static int __init crv_af_init(void)
{
	af_debug_level = AF_DEBUG_DEFAULT;
	af_init_module(af_id_list);
	af_proc_create();
	return 0;
}

static void __exit crv_af_exit(void)
{
	af_proc_remove();
	af_uninit_module();
}

module_init(crv_af_init);
module_exit(crv_af_exit);

MODULE_VERSION("1.00.000");
MODULE_DESCRIPTION("AF Module");
MODULE_LICENSE("Proprietary");
