// SPDX-License-Identifier: GPL-2.0
/*
 * Handle tables, alike for every unit: a table of chip count times engine
 * count handles, created by the unit's init and freed by its uninit; all
 * callers ask for handle (0, 0).
 */
#include <linux/kernel.h>
#include <linux/slab.h>
#include <linux/string.h>

#include "ai_int.h"

int ai_ctl_alloc(struct ai_eng_ctl *c, const char *name, u32 chip_num, u32 eng_num)
{
	u32 total = chip_num * eng_num;

	c->p_eng = kcalloc(total, sizeof(*c->p_eng), GFP_KERNEL);
	if (!c->p_eng) {
		pr_warn("ERR:%s_eng_init() alloc buf (%ld) failed\r\n", name,
			(long)(total * sizeof(*c->p_eng)));
		return AI_E_FAIL;
	}
	c->chip_num = chip_num;
	c->eng_num = eng_num;
	c->total = total;
	return 0;
}

void ai_ctl_free(struct ai_eng_ctl *c)
{
	kfree(c->p_eng);
	memset(c, 0, sizeof(*c));
}

/*
 * The handle of (chip, engine), or NULL after the unit's message: the
 * units with a tag word theirs "<TAG> eng_ctl.p_eng == NULL" and
 * "<TAG> ID overflow (c x e) > (c x e)", the others (tag NULL) without it.
 */
AI_ENG_HANDLE *ai_ctl_get(struct ai_eng_ctl *c, const char *name, const char *tag, u32 chip,
			  u32 eng)
{
	if (!c->p_eng) {
		if (tag)
			pr_warn("ERR:%s_eng_get_handle() %s eng_ctl.p_eng == NULL\r\n", name, tag);
		else
			pr_warn("ERR:%s_eng_get_handle() eng_ctl.p_eng == NULL\r\n", name);
		return NULL;
	}
	if (chip >= c->chip_num || eng >= c->eng_num) {
		if (tag)
			pr_warn("ERR:%s_eng_get_handle() %s ID overflow (%d x %d) > (%d x %d)\r\n", name,
				tag, chip, eng, c->chip_num, c->eng_num);
		else
			pr_warn("ERR:%s_eng_get_handle() id overflow(%d %d) > (%d %d)\r\n", name, chip,
				eng, c->chip_num, c->eng_num);
		return NULL;
	}
	return &c->p_eng[chip * c->eng_num + eng];
}

/* The job managers' resources: the template alone, no clock. */
int ai_ctl_init_resource(struct ai_eng_ctl *c, const char *name, const AI_ENG_HANDLE *tmpl)
{
	AI_ENG_HANDLE *h = ai_ctl_get(c, name, NULL, tmpl->chip_id, tmpl->eng_id);

	if (!h) {
		pr_warn("ERR:%s_eng_init_resource() ive handle null !!\r\n", name);
		return AI_E_FAIL;
	}
	*h = *tmpl;
	return 0;
}
