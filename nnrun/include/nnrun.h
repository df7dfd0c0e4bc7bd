/* Client interface of libnnrun: the service context, the task entry point
 * and the buffer and image records every task record carries. */
#ifndef NNRUN_H
#define NNRUN_H

#include <pthread.h>
#include <stdint.h>

#include "nnrun_export.h"

NNRUN_BEGIN_DECLS

/* Caller-owned memory in media memory. */
typedef struct NNRUN_BUF {
	uint8_t *va;
	uint64_t pa;
	uint32_t size;
} NNRUN_BUF;

/* NV12 unless a function says four-byte pixels; the U,V plane starts at
 * line_offset * height rounded up to an even number. */
typedef struct NNRUN_IMG {
	uint8_t *data;
	uint32_t line_offset;
	uint32_t width;
	uint32_t height;
} NNRUN_IMG;

enum {
	NNRUN_STATE_STOPPED = 0,
	NNRUN_STATE_STARTING = 1,
	NNRUN_STATE_RUNNING = 2,
	NNRUN_STATE_STOPPING = 3,
};

typedef struct NNRUN_CTX {
	pthread_t thread;
	pthread_mutex_t mutex;
	pthread_cond_t cond;
	uint32_t task_mask;
	uint8_t stop;
	uint8_t state;
	uint8_t inited;
} NNRUN_CTX;

NNRUN_API extern NNRUN_CTX g_nnrun_ctx;

typedef enum NNRUN_TASK_TYPE {
	TASK_LOAD = 0,
	TASK_UNLOAD = 1,
	TASK_OD = 2,
	TASK_PR = 6,
	TASK_PC = 8,
	TASK_PKP = 13,
	TASK_VTC = 15,
	TASK_MAX = 20,
	TASK_NONE = 21,
} NNRUN_TASK_TYPE;

#define NNRUN_NET_ID_MAX 43
#define NNRUN_NET_NUM 44

typedef struct NNRUN_LOAD_PARAM {
	uint32_t net_id;
	uint16_t input_width;
	uint16_t input_height;
} NNRUN_LOAD_PARAM;

NNRUN_API int nnrun_ctx_init(uint32_t task_mask);
NNRUN_API int nnrun_ctx_deinit(void);
NNRUN_API int nnrun_proc_task(uint32_t type, void *param);

NNRUN_END_DECLS

#endif
