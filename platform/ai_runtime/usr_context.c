/*
 * The AI runtime's per-network user contexts, the custom-layer hand-over
 * and its debug level: the calls the CPU engine makes back into the
 * runtime. Plain C so the engine's cross-built suites can link it too.
 *
 * Contexts are kept per process id, the ids the runtime hands out (1 to
 * AI_STANDIN_MAX_PROC_ID); a close forgets them. A test that drives the
 * engine's open event itself stands for the runtime's open, so the store
 * does not ask whether the network was opened here.
 */
#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include "ai_standin.h"

int vendor_ai_debug_level;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct {
	int used;
	void *ctx0, *ctx1;
	uint8_t usr_info[256];
} nets[AI_STANDIN_MAX_PROC_ID + 1];
static int fail_set, fail_get;
static void *usr_info;
static airt_call_log_fn call_log;

static int valid_id(uint32_t proc_id)
{
	return proc_id >= 1 && proc_id <= AI_STANDIN_MAX_PROC_ID;
}

/* Called with the lock held. */
static void log_call(const char *name, void *parm, int64_t a0, int64_t a1, int64_t a2, int64_t a3)
{
	const int64_t arg[4] = {a0, a1, a2, a3};
	if (call_log)
		call_log(name, parm, arg, 4);
}

void airt_standin_reset(void)
{
	pthread_mutex_lock(&lock);
	memset(nets, 0, sizeof(nets));
	fail_set = fail_get = 0;
	usr_info = NULL;
	vendor_ai_debug_level = 0;
	pthread_mutex_unlock(&lock);
}

void airt_standin_log_calls(airt_call_log_fn fn)
{
	pthread_mutex_lock(&lock);
	call_log = fn;
	pthread_mutex_unlock(&lock);
}

void airt_standin_fail_set_context(int code)
{
	pthread_mutex_lock(&lock);
	fail_set = code;
	pthread_mutex_unlock(&lock);
}

void airt_standin_fail_get_context(int code)
{
	pthread_mutex_lock(&lock);
	fail_get = code;
	pthread_mutex_unlock(&lock);
}

void airt_standin_set_usr_info(void *info)
{
	pthread_mutex_lock(&lock);
	usr_info = info;
	pthread_mutex_unlock(&lock);
}

int airt_standin_contexts(uint32_t proc_id, void **ctx0, void **ctx1)
{
	pthread_mutex_lock(&lock);
	int held = valid_id(proc_id) && nets[proc_id].used;
	if (held) {
		*ctx0 = nets[proc_id].ctx0;
		*ctx1 = nets[proc_id].ctx1;
	}
	pthread_mutex_unlock(&lock);
	return held;
}

void airt_standin_forget(uint32_t proc_id)
{
	pthread_mutex_lock(&lock);
	if (valid_id(proc_id))
		memset(&nets[proc_id], 0, sizeof(nets[proc_id]));
	pthread_mutex_unlock(&lock);
}

int _vendor_ai_net_set_usr_context(uint32_t proc_id, void *ctx0, void *ctx1)
{
	pthread_mutex_lock(&lock);
	log_call("_vendor_ai_net_set_usr_context", ctx0, proc_id, 0, 0, 0);
	int r = fail_set;
	if (!r && !valid_id(proc_id))
		r = -22;
	if (!r) {
		nets[proc_id].used = 1;
		nets[proc_id].ctx0 = ctx0;
		nets[proc_id].ctx1 = ctx1;
	}
	pthread_mutex_unlock(&lock);
	return r;
}

int _vendor_ai_net_get_usr_context(uint32_t proc_id, void **ctx0, void **ctx1)
{
	pthread_mutex_lock(&lock);
	log_call("_vendor_ai_net_get_usr_context", NULL, proc_id, 0, 0, 0);
	int r = fail_get;
	if (!r && (!ctx0 || !ctx1 || !valid_id(proc_id) || !nets[proc_id].used))
		r = -22;
	if (!r) {
		*ctx0 = nets[proc_id].ctx0;
		*ctx1 = nets[proc_id].ctx1;
	}
	pthread_mutex_unlock(&lock);
	return r;
}

void *_vendor_ai_net_get_usr_info(uint32_t proc_id)
{
	pthread_mutex_lock(&lock);
	log_call("_vendor_ai_net_get_usr_info", NULL, proc_id, 0, 0, 0);
	void *info = usr_info;
	if (!info && valid_id(proc_id) && nets[proc_id].used)
		info = nets[proc_id].usr_info;
	pthread_mutex_unlock(&lock);
	return info;
}

int vendor_ai_cust_set_next_info(int32_t a, int32_t b, void *ctx0, void *ctx1)
{
	pthread_mutex_lock(&lock);
	log_call("vendor_ai_cust_set_next_info", ctx0, a, b, (int64_t)(intptr_t)ctx1, 0);
	pthread_mutex_unlock(&lock);
	return 0;
}

int vendor_ai_cpu_cust_set_next_parm_addr(uint32_t proc_id, uint32_t layer_id)
{
	pthread_mutex_lock(&lock);
	log_call("vendor_ai_cpu_cust_set_next_parm_addr", NULL, proc_id, layer_id, 0, 0);
	int r = valid_id(proc_id) && nets[proc_id].used ? 0 : -1;
	pthread_mutex_unlock(&lock);
	return r;
}

int vendor_ai_cust_set_next_process_mctrl(void *mctrl, int32_t n, int32_t i, int32_t j,
					  uint32_t proc_id)
{
	pthread_mutex_lock(&lock);
	log_call("vendor_ai_cust_set_next_process_mctrl", mctrl, n, i, j, proc_id);
	int r = i >= 0 && i < 8 && j >= 0 && j < 8 && valid_id(proc_id) && nets[proc_id].used ? 0 : -1;
	pthread_mutex_unlock(&lock);
	return r;
}
