/*
 * CPU engine of the AI runtime.
 *
 * The runtime runs the layers the accelerator cannot run through one
 * constant engine record: the process callback gets every CPU layer and the
 * network open and close events, the get and query callbacks answer version
 * questions. A network's scratch contexts live in the runtime, so the
 * library itself keeps no state and takes no lock.
 */
#ifndef VENDOR_AI_CPU_H
#define VENDOR_AI_CPU_H

#include <stdint.h>

#include "aicpu_export.h"

AICPU_BEGIN_DECLS

/* Layer id of network-level calls; both ids for library-level calls. */
#define AI_CPU_NET_LEVEL_ID 0xFF000000u

/* Top byte of the mode word of a network-level call. */
#define AI_CPU_EVT_OPEN 0xF4u
#define AI_CPU_EVT_CLOSE 0xF7u
/* Layer mode words whose top seven bits are this (top byte 0xFA or 0xFB)
 * are skipped. */
#define AI_CPU_EVT_SKIP 0x7Du

/* Operations: the low 24 bits of a layer call's mode word. */
#define AI_CPU_OP_PERMUTE 6
#define AI_CPU_OP_PROPOSAL 7
#define AI_CPU_OP_SOFTMAX 9
#define AI_CPU_OP_PRELU 11 /* 14 and 19 too */
#define AI_CPU_OP_POOL 13
#define AI_CPU_OP_CUSTOM 15
#define AI_CPU_OP_LSTM 25
#define AI_CPU_OP_REVERSE 26
#define AI_CPU_OP_NORM 27
#define AI_CPU_OP_GATHER 38
#define AI_CPU_OP_GATHERND 40
#define AI_CPU_OP_TOPK 41
#define AI_CPU_OP_GATHERELEMENT 42
#define AI_CPU_OP_ONEHOT 44
#define AI_CPU_OP_PASS 256 /* 256 to 268 and 277 to 280: nothing to do */

/* Info ids of the get and query callbacks. */
#define AI_CPU_INFO_LIB_VER 0x201u
#define AI_CPU_INFO_PREBUILT_VER 0x202u

typedef int (*vendor_ai_cpu_proc_fn)(uint32_t proc_id, uint32_t layer_id, uint32_t mode,
				     void *unused, void *parm);
typedef int (*vendor_ai_cpu_get_fn)(uint32_t proc_id, uint32_t layer_id, void *unused,
				    uint32_t size, void *buf, uint32_t info_id);
typedef int (*vendor_ai_cpu_query_fn)(uint32_t proc_id, uint32_t layer_id, void *unused0,
				      void *unused1, void *unused2, uint32_t info_id);

/* The record the runtime is handed when it opens a network (40 bytes). */
typedef struct vendor_ai_cpu_engine {
	char sign[4];        /* "AENG" */
	uint32_t version;    /* 1 */
	uint8_t reserved[8]; /* zero */
	vendor_ai_cpu_proc_fn proc;
	vendor_ai_cpu_get_fn get;
	vendor_ai_cpu_query_fn query;
} vendor_ai_cpu_engine;

AICPU_API extern const char lib_pub_ver[];

AICPU_API const vendor_ai_cpu_engine *vendor_ai_cpu1_get_engine(void);

AICPU_API int _vendor_ai_cpu1_proc(uint32_t proc_id, uint32_t layer_id, uint32_t mode,
				   void *unused, void *parm);
/* Copies the version text named by info_id, with its terminator, but never
 * more than size bytes. */
AICPU_API int _vendor_ai_cpu1_get(uint32_t proc_id, uint32_t layer_id, void *unused,
				  uint32_t size, void *buf, uint32_t info_id);
AICPU_API int _vendor_ai_cpu1_query(uint32_t proc_id, uint32_t layer_id, void *unused0,
				    void *unused1, void *unused2, uint32_t info_id);

AICPU_API int vendor_ais_prelu(void *parm);
AICPU_API int vendor_ais_softmax_asym(void *parm);
AICPU_API int vendor_ais_proposal(void *parm);
AICPU_API int vendor_ai_cpu_crvnn(void *unused, void *parm);

AICPU_END_DECLS

#endif
