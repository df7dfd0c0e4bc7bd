/*
 * The AI runtime calls the CPU engine makes: per-network context store,
 * custom-layer hand-over and the debug level. Kept apart from the NN
 * library's part so it can move to the runtime's own stand-in.
 */
#include <string.h>

#include "outside.h"
#include "standin_log.h"

/* Keeps two context pointers per process id in a small table and records each engine call through
   ainn_log before deciding its result, so refused calls are logged too. The airt_standin functions
   are the test's side: they inject failures, replace the usr-info pointer and inspect the table
   without logging. State is static and unlocked, and lasts until airt_standin_reset. */
#define MAX_NETS 16

int vendor_ai_debug_level;

static struct {
	uint32_t proc_id;
	int used;
	void *ctx0, *ctx1;
} nets[MAX_NETS];
/* A nonzero code is returned by every later store or fetch until it is set to 0 or reset. */
static int fail_set, fail_get;
static void *usr_info;

void airt_standin_reset(void)
{
	memset(nets, 0, sizeof(nets));
	fail_set = fail_get = 0;
	usr_info = NULL;
	vendor_ai_debug_level = 0;
}

void airt_standin_fail_set_context(int code)
{
	fail_set = code;
}

void airt_standin_fail_get_context(int code)
{
	fail_get = code;
}

void airt_standin_set_usr_info(void *info)
{
	usr_info = info;
}

static int find_net(uint32_t proc_id)
{
	/* The used flag is checked first because a cleared slot holds id 0, which would otherwise
	   match a lookup of 0. */
	for (int i = 0; i < MAX_NETS; i++)
		if (nets[i].used && nets[i].proc_id == proc_id)
			return i;
	return -1;
}

int airt_standin_contexts(uint32_t proc_id, void **ctx0, void **ctx1)
{
	int i = find_net(proc_id);
	if (i < 0)
		return 0;
	*ctx0 = nets[i].ctx0;
	*ctx1 = nets[i].ctx1;
	return 1;
}

int _vendor_ai_net_set_usr_context(uint32_t proc_id, void *ctx0, void *ctx1)
{
	struct ainn_call *c = ainn_log("_vendor_ai_net_set_usr_context", ctx0);
	c->arg[0] = proc_id;
	if (fail_set)
		return fail_set;
	int i = find_net(proc_id);
	/* Skipped when the id already has a slot, so a second store overwrites the first. Otherwise
	   the first free slot is taken; with 16 other ids stored, i stays -1 and the call returns -12. */
	for (int k = 0; i < 0 && k < MAX_NETS; k++)
		if (!nets[k].used)
			i = k;
	if (i < 0)
		return -12;
	nets[i].used = 1;
	nets[i].proc_id = proc_id;
	nets[i].ctx0 = ctx0;
	nets[i].ctx1 = ctx1;
	return 0;
}

int _vendor_ai_net_get_usr_context(uint32_t proc_id, void **ctx0, void **ctx1)
{
	struct ainn_call *c = ainn_log("_vendor_ai_net_get_usr_context", NULL);
	c->arg[0] = proc_id;
	if (fail_get)
		return fail_get;
	/* On failure the caller's two pointers are left untouched. */
	int i = find_net(proc_id);
	if (i < 0)
		return -22;
	*ctx0 = nets[i].ctx0;
	*ctx1 = nets[i].ctx1;
	return 0;
}

void *_vendor_ai_net_get_usr_info(uint32_t proc_id)
{
	struct ainn_call *c = ainn_log("_vendor_ai_net_get_usr_info", NULL);
	c->arg[0] = proc_id;
	return usr_info;
}

int vendor_ai_cust_set_next_info(int32_t a, int32_t b, void *ctx0, void *ctx1)
{
	struct ainn_call *c = ainn_log("vendor_ai_cust_set_next_info", ctx0);
	c->arg[0] = a;
	c->arg[1] = b;
	/* The log entry has room for one pointer, so the second context is kept as an integer. */
	c->arg[2] = (int64_t)(intptr_t)ctx1;
	return 0;
}

int vendor_ai_cpu_cust_set_next_parm_addr(uint32_t proc_id, uint32_t layer_id)
{
	struct ainn_call *c = ainn_log("vendor_ai_cpu_cust_set_next_parm_addr", NULL);
	c->arg[0] = proc_id;
	c->arg[1] = layer_id;
	return 0;
}

int vendor_ai_cust_set_next_process_mctrl(void *mctrl, int32_t n, int32_t i, int32_t j,
					  uint32_t proc_id)
{
	struct ainn_call *c = ainn_log("vendor_ai_cust_set_next_process_mctrl", mctrl);
	c->arg[0] = n;
	c->arg[1] = i;
	c->arg[2] = j;
	c->arg[3] = proc_id;
	return 0;
}
