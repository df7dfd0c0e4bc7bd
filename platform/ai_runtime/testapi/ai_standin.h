/* Test controls of the AI-runtime stand-in and the layout of its model
 * files: a header with the buffer sizes, the input size and one record per
 * output layer, then filler bytes standing for the weights. Every run also
 * hands one CPU layer (operation AI_STANDIN_CPU_OP, a pass-through) to the
 * engine record it was opened with. */
#ifndef AI_STANDIN_H
#define AI_STANDIN_H

#include <stddef.h>
#include <stdint.h>

#include "ai_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AI_STANDIN_MODEL_MAGIC	0x4C444D53u /* "SMDL" */
#define AI_STANDIN_MODEL_VER	1u
#define AI_STANDIN_MAX_LAYERS	16
#define AI_STANDIN_CPU_LAYER	1u
#define AI_STANDIN_CPU_OP	256u
/* Process ids the runtime hands out run from 1 to this. */
#define AI_STANDIN_MAX_PROC_ID	31u

typedef struct ai_standin_layer {
	uint32_t path_id;
	uint32_t width;
	uint32_t height;
	uint32_t channel;
	uint32_t batch;
	uint32_t fmt;
	float scale;
	int32_t zero_point;
} ai_standin_layer;

typedef struct ai_standin_model {
	uint32_t magic;
	uint32_t version;
	uint32_t file_size;	/* whole file, header included */
	uint32_t io_size;	/* outputs are carved from the io buffer */
	uint32_t ronly_size;
	uint32_t in_width;
	uint32_t in_height;
	uint32_t out_num;
	ai_standin_layer layers[AI_STANDIN_MAX_LAYERS];
} ai_standin_model;

/* Byte size of one element of an output format, 0 when unknown. */
uint32_t ai_standin_elem_size(uint32_t fmt);
/* Writes a model file of the given layers (file_size and io_size are
 * computed; extra bytes of filler make the file larger). 0 or -1. */
int ai_standin_write_model(const char *path, uint32_t in_width, uint32_t in_height,
			   const ai_standin_layer *layers, uint32_t out_num, uint32_t extra);

/* Forgets every network, output and injected failure. */
void ai_standin_reset(void);
/* The raw bytes that the next runs write into the output of a path id. */
void ai_standin_set_output(uint32_t path_id, const void *data, size_t len);

enum ai_standin_call {
	AI_CALL_DEV_INIT, AI_CALL_DEV_UNINIT, AI_CALL_DEV_GET, AI_CALL_NET_OPEN,
	AI_CALL_NET_START, AI_CALL_NET_PROC, AI_CALL_NET_STOP, AI_CALL_NET_CLOSE,
	AI_CALL_NET_GET, AI_CALL_NET_SET, AI_CALL_NUM
};
/* Makes the n-th next call of that kind fail (1 = the next one). */
void ai_standin_fail(enum ai_standin_call call, int nth);
/* Calls of that kind seen since the reset, failed ones included. */
int ai_standin_calls(enum ai_standin_call call);
/* Calls the stand-in refused because they broke its rules (bad record,
 * wrong state, memory not live). */
int ai_standin_violations(void);
/* Text of the last violation. */
const char *ai_standin_last_violation(void);

/* The raw bytes that the next run writing that path id writes, once:
 * queued outputs go one per run, in the order queued, before the output
 * ai_standin_set_output chose. */
void ai_standin_queue_output(uint32_t path_id, const void *data, size_t len);

/* Copy of the input bytes the last run read, and their count. */
const uint8_t *ai_standin_last_input(size_t *len);

/* What run n (0 the first since the reset; failed runs do not count) was
 * given: the network's process id, the input's physical address and a
 * copy of the input bytes. The copies stay until the reset. */
typedef struct ai_standin_run {
	uint32_t proc_id;
	uint64_t input_pa;
	const uint8_t *input;
	size_t input_len;
} ai_standin_run;
/* Runs seen since the reset, and run n; -1 for a run not seen. */
int ai_standin_run_count(void);
int ai_standin_run_info(int n, ai_standin_run *out);
/* The engine record of the last open, and the networks whose engine
 * stored both of its contexts with us at the open event. */
const void *ai_standin_last_engine(void);
int ai_standin_context_count(void);
/* Networks open now, and whether the device is inited. */
int ai_standin_open_count(void);
int ai_standin_dev_inited(void);

/* While the gate is closed, every call of the kind given (network open or
 * run) blocks after it entered; waiting returns 0 once n calls are blocked
 * (or -1 after timeout_ms). */
void ai_standin_close_gate(enum ai_standin_call call);
int ai_standin_wait_blocked(int n, int timeout_ms);
void ai_standin_open_gate(void);

/* Forgets every stored context and injected context failure, and sets the
 * debug level back to 0 (ai_standin_reset does this too). */
void airt_standin_reset(void);
/* The next context store or fetch fails with code (0: works). */
void airt_standin_fail_set_context(int code);
void airt_standin_fail_get_context(int code);
/* What every network's usr-info call returns from now on (NULL: the
 * network's own area). */
void airt_standin_set_usr_info(void *info);
/* What the runtime holds for a network; 0 when it holds nothing. */
int airt_standin_contexts(uint32_t proc_id, void **ctx0, void **ctx1);
/* The runtime forgets a closed network's contexts. */
void airt_standin_forget(uint32_t proc_id);
/* Receives every call the CPU engine makes back into the runtime (user
 * contexts, custom-layer hand-over), in order, with its first pointer and integer
 * arguments (the NN-library stand-in files them into its call log). */
typedef void (*airt_call_log_fn)(const char *name, void *parm, const int64_t *arg, int n);
void airt_standin_log_calls(airt_call_log_fn fn);

#ifdef __cplusplus
}
#endif

#endif
