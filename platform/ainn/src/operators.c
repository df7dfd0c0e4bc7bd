/* The NN library's operators: logged, answering what a test set. */
#include <stdio.h>
#include <string.h>

#include "ainn.h"
#include "standin_log.h"

/* Logs each operator call and answers it with the result a test stored under the operator's name,
   or 0 when none was stored. The log here is shared: the float loops add to it through ainn_log,
   and the runtime's calls arrive through the callback that ainn_reset registers. Tests therefore
   call ainn_reset first, then set results, run the engine and read the log back. */
#define MAX_RESULTS 16

static struct ainn_call calls[AINN_LOG_MAX];
static int ncalls;
static struct {
	char name[40];
	int result;
} results[MAX_RESULTS];
static int nresults;
static uint8_t eltwise_rec[128];
static char version[64] = "prebuilt-standin";

struct ainn_call *ainn_log(const char *name, void *parm)
{
	/* Takes every call past AINN_LOG_MAX, so callers can fill in arg without checking for null. */
	static struct ainn_call overflow;
	struct ainn_call *c = ncalls < AINN_LOG_MAX ? &calls[ncalls] : &overflow;

	ncalls++;
	memset(c, 0, sizeof(*c));
	snprintf(c->name, sizeof(c->name), "%s", name);
	c->parm = parm;
	return c;
}

/* The runtime's calls back from the engine join the one log. */
static void log_runtime_call(const char *name, void *parm, const int64_t *arg, int n)
{
	/* Runs while the runtime's lock is held, so it must not call an airt_standin function, which
	   would wait for that same lock. */
	struct ainn_call *c = ainn_log(name, parm);
	for (int i = 0; i < n && i < 5; i++)
		c->arg[i] = arg[i];
}

void ainn_reset(void)
{
	ncalls = 0;
	nresults = 0;
	memset(eltwise_rec, 0, sizeof(eltwise_rec));
	snprintf(version, sizeof(version), "%s", "prebuilt-standin");
	airt_standin_reset();
	airt_standin_log_calls(log_runtime_call);
}

void ainn_set_result(const char *op, int result)
{
	for (int i = 0; i < nresults; i++)
		if (!strcmp(results[i].name, op)) {
			results[i].result = result;
			return;
		}
	/* A new name beyond MAX_RESULTS is dropped silently; that operator keeps returning 0. */
	if (nresults < MAX_RESULTS) {
		snprintf(results[nresults].name, sizeof(results[nresults].name), "%s", op);
		results[nresults++].result = result;
	}
}

void ainn_set_prebuilt_version(const char *text)
{
	snprintf(version, sizeof(version), "%s", text);
}

int ainn_call_count(void)
{
	return ncalls;
}

const struct ainn_call *ainn_call_at(int i)
{
	return i >= 0 && i < ncalls && i < AINN_LOG_MAX ? &calls[i] : NULL;
}

int ainn_calls_named(const char *name)
{
	/* Looks at kept entries only, so it can stay below the true number once the log is full. */
	int n = 0;
	for (int i = 0; i < ncalls && i < AINN_LOG_MAX; i++)
		n += !strcmp(calls[i].name, name);
	return n;
}

const uint8_t *ainn_last_eltwise_rec(void)
{
	return eltwise_rec;
}

static int operator_call(const char *name, void *parm)
{
	/* Logged before the lookup, so calls told to fail show up as well. */
	ainn_log(name, parm);
	for (int i = 0; i < nresults; i++)
		if (!strcmp(results[i].name, name))
			return results[i].result;
	return 0;
}

#define OPERATOR(op) \
	int op(void *parm) { return operator_call(#op, parm); }

OPERATOR(crvnn_permute_process)
OPERATOR(crvnn_pool_process)
OPERATOR(crvnn_lstm_process)
OPERATOR(crvnn_reverse_process)
OPERATOR(crvnn_norm_process)
OPERATOR(crvnn_gather_process)
OPERATOR(crvnn_gathernd_process)
OPERATOR(crvnn_topk_process)
OPERATOR(crvnn_gatherelement_process)
OPERATOR(crvnn_onehot_process)
OPERATOR(crvnn_prelu_process)
OPERATOR(crvnn_softmax_asym_process)

int crvnn_eltwise_process(void *rec)
{
	/* Copied so that a test can inspect the record after the caller's is gone; rec must have 128
	   readable bytes. */
	memcpy(eltwise_rec, rec, sizeof(eltwise_rec));
	return operator_call("crvnn_eltwise_process", rec);
}

const char *prebuilt_ai_get_lib_version(void)
{
	ainn_log("prebuilt_ai_get_lib_version", NULL);
	return version;
}
