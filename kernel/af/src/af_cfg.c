// SPDX-License-Identifier: GPL-2.0
/*
 * Parameters from a configuration file, read with the ISP driver's
 * parser: sixteen keys in the sections "INFO" and "CRV_AF". A missing or
 * short key is reported and leaves what it did not convert; a version
 * other than the module's is reported and the load goes on. enable,
 * re_trigger and dbg_msg are never loaded.
 *
 * The parser's section map and the text buffers are module-wide, and so
 * is the device-tree loader's node table: aft_load_lock serialises the
 * loads of every process (an item or a /proc command each).
 */
#include <linux/kernel.h>
#include <linux/mutex.h>

#include "af_int.h"

enum aft_conv { AFT_CONV_U32 = 0, AFT_CONV_S32 = 1, AFT_CONV_U8 = 4 };

struct aft_cfg_key {
	char section[32];
	char key[32];
	u32 count;
};

static const struct aft_cfg_key aft_cfg_keys[16] = {
	{ "INFO", "af_version", 1 },
	{ "CRV_AF", "alg_method", 1 },
	{ "CRV_AF", "shot_mode", 1 },
	{ "CRV_AF", "search_dir", 1 },
	{ "CRV_AF", "skip_frame", 1 },
	{ "CRV_AF", "thres", 4 },
	{ "CRV_AF", "step_size", 3 },
	{ "CRV_AF", "max_search_cnt", 1 },
	{ "CRV_AF", "win_weight0", 8 },
	{ "CRV_AF", "win_weight1", 8 },
	{ "CRV_AF", "win_weight2", 8 },
	{ "CRV_AF", "win_weight3", 8 },
	{ "CRV_AF", "win_weight4", 8 },
	{ "CRV_AF", "win_weight5", 8 },
	{ "CRV_AF", "win_weight6", 8 },
	{ "CRV_AF", "win_weight7", 8 },
};

static DEFINE_MUTEX(aft_load_mutex);
static ISP_CFG_SECTION_MAP aft_section_map;
static char aft_cfg_scratch[ISP_CFG_TEXT_SIZE];
static char aft_cfg_text[ISP_CFG_TEXT_SIZE];

void aft_load_lock(void)
{
	mutex_lock(&aft_load_mutex);
}

void aft_load_unlock(void)
{
	mutex_unlock(&aft_load_mutex);
}

ISP_CFG_FILE *aft_cfg_open(const char *path)
{
	ISP_CFG_FILE *f = isp_cfg_open(path, 0);

	if (f)
		isp_cfg_build_section_map(f, aft_cfg_scratch, &aft_section_map);
	return f;
}

void aft_cfg_close(ISP_CFG_FILE *f)
{
	isp_cfg_close(f);
}

static void aft_cfg_parsing_param(ISP_CFG_FILE *f, const struct aft_cfg_key *e, void *dst, u32 conv)
{
	s32 n;

	if (isp_cfg_get_field_str(&aft_section_map, e->section, e->key, aft_cfg_text, f, 0) <= 0) {
		AF_WRN("aft_cfg_parsing_param:section_name(%s) key_name(%s)\r\n", e->section, e->key);
		return;
	}
	switch (conv) {
	case AFT_CONV_U32:
		n = isp_cfg_str2tab_u32(aft_cfg_text, dst, e->count);
		break;
	case AFT_CONV_S32:
		n = isp_cfg_str2tab_s32(aft_cfg_text, dst, e->count);
		break;
	case AFT_CONV_U8:
		n = isp_cfg_str2tab_u8(aft_cfg_text, dst, e->count);
		break;
	default:
		AF_ERR("aft_cfg_parsing_param:%s data type not support (%u)\r\n", e->key, conv);
		n = 0;
		break;
	}
	if (n < (s32)e->count)
		AF_WRN("aft_cfg_parsing_param:%s(%d), key number not match (%u)\r\n", e->key, n, e->count);
}

void aft_cfg_load(ISP_CFG_FILE *f, AF_PARAM *p)
{
	u32 version = 0, row;

	aft_cfg_parsing_param(f, &aft_cfg_keys[0], &version, AFT_CONV_U32);
	if (version != af_get_version())
		AF_WRN("aft_cfg_load:af cfg version not match. (cfg: 0x%X) (af module: 0x%X) \r\n",
		       version, af_get_version());
	aft_cfg_parsing_param(f, &aft_cfg_keys[1], p->alg_method, AFT_CONV_U32);
	aft_cfg_parsing_param(f, &aft_cfg_keys[2], p->shot_mode, AFT_CONV_U32);
	aft_cfg_parsing_param(f, &aft_cfg_keys[3], p->search_dir, AFT_CONV_U32);
	aft_cfg_parsing_param(f, &aft_cfg_keys[4], p->skip_frame, AFT_CONV_U32);
	aft_cfg_parsing_param(f, &aft_cfg_keys[5], p->thres, AFT_CONV_S32);
	aft_cfg_parsing_param(f, &aft_cfg_keys[6], p->step_size, AFT_CONV_S32);
	aft_cfg_parsing_param(f, &aft_cfg_keys[7], p->max_search_cnt, AFT_CONV_U32);
	for (row = 0; row < 8; row++)
		aft_cfg_parsing_param(f, &aft_cfg_keys[8 + row], p->win_weight + 8 * row, AFT_CONV_U8);
}
