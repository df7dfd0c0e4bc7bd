/*
 * The AI runtime: devices, networks, layer buffers, the work buffer, and
 * the calls a CPU engine makes back into it (two user contexts per network,
 * the custom-layer hand-over, the debug level).
 *
 * The records the network calls take (buffer description, open
 * configuration, network information) are laid out by their callers'
 * headers, as is the CPU engine record handed over at open; here they are
 * named only.
 */
#ifndef AI_RUNTIME_H
#define AI_RUNTIME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ai_buf;
struct ai_net_open_cfg;
struct NNRUN_NET_INFO;
struct vendor_ai_cpu_engine;

/* Path ids of the first layer's input and output. */
#define AI_PATH_LAYER0_IN	0x90000000u
#define AI_PATH_LAYER0_OUT	0xA0000000u

/* Query of vendor_ai3_dev_get: fills the io and read-only buffer sizes of
 * the model the query record names. */
#define AI_DEV_QUERY_MODEL_INFO	1u

/* Parameter of vendor_ai_net_get/set, with a vendor_ai_workbuf record: get
 * gives the size the work buffer needs, set hands the buffer over. */
#define VENDOR_AI_NET_PARAM_CFG_WORKBUF 41u

typedef struct vendor_ai_workbuf {
	uint64_t pa;
	uint64_t va;
	uint32_t size;
} vendor_ai_workbuf;

/* Every call returns 0 on success, else a nonzero code. */
int vendor_ai3_dev_init(void *cfg);
int vendor_ai3_dev_uninit(void);
int vendor_ai3_dev_get(uint32_t query_id, void *query);
/* *proc_id holds 0 on entry and the network's process id afterwards; info
 * gets the input path ids, the output layer count and the output path
 * ids. */
int vendor_ai3_net_open(uint32_t *proc_id, struct ai_net_open_cfg *cfg,
			struct NNRUN_NET_INFO *info, const struct vendor_ai_cpu_engine *engine);
int vendor_ai3_net_start(uint32_t proc_id);
/* Runs the network once; returns when its outputs are written. */
int vendor_ai3_net_proc(uint32_t proc_id);
int vendor_ai3_net_stop(uint32_t proc_id);
int vendor_ai3_net_close(uint32_t proc_id);
/* Describes a layer's buffer (shape, format, scale, zero point, address). */
int vendor_ai3_net_get(uint32_t proc_id, uint32_t path_id, struct ai_buf *buf);
/* Binds a buffer to a layer for the next run. */
int vendor_ai3_net_set(uint32_t proc_id, uint32_t path_id, struct ai_buf *buf);
int vendor_ai_net_get(uint32_t proc_id, uint32_t param_id, void *value);
int vendor_ai_net_set(uint32_t proc_id, uint32_t param_id, void *value);

/* Nonzero enables the CPU engine's error lines. */
extern int vendor_ai_debug_level;
int _vendor_ai_net_set_usr_context(uint32_t proc_id, void *ctx0, void *ctx1);
int _vendor_ai_net_get_usr_context(uint32_t proc_id, void **ctx0, void **ctx1);
void *_vendor_ai_net_get_usr_info(uint32_t proc_id);
/* Before a custom layer: set_next_info (8, 8, both contexts) and
 * set_next_parm_addr; after it, set_next_process_mctrl (NULL, 0, i, j) for
 * every i and j from 0 to 7. */
int vendor_ai_cust_set_next_info(int32_t a, int32_t b, void *ctx0, void *ctx1);
int vendor_ai_cpu_cust_set_next_parm_addr(uint32_t proc_id, uint32_t layer_id);
int vendor_ai_cust_set_next_process_mctrl(void *mctrl, int32_t n, int32_t i, int32_t j,
					  uint32_t proc_id);

#ifdef __cplusplus
}
#endif

#endif
