/* Runtime records and the accelerator slot of each network: what libnnrun
 * exchanges with the AI runtime and the media library. The CPU engine
 * record handed over at open and the output formats are libaicpu's. */
#ifndef NNRUN_HW_H
#define NNRUN_HW_H

#include <stdint.h>

#include "nnrun.h"
#include "vendor_ai_cpu.h"
#include "vendor_ai_cpu_util.h"

NNRUN_BEGIN_DECLS

#define AI_BUF_SIGN		0x46554241u	/* "ABUF" */
#define AI_PXLFMT_NV12		0x520C0420u

/* Bytes of one element of an output format, 0 for a type that is none of
 * the four fixed-point types. */
static inline uint32_t ai_pxlfmt_elem_size(uint32_t fmt)
{
	switch (fmt & AI_PXLFMT_TYPE_MASK) {
	case AI_PXLFMT_INT8:
	case AI_PXLFMT_UINT8:
		return 1;
	case AI_PXLFMT_INT16:
	case AI_PXLFMT_UINT16:
		return 2;
	default:
		return 0;
	}
}

#define NNRUN_MAX_OUT_LAYERS	12
#define NNRUN_DEV_CFG_SIZE	520
#define NNRUN_CAND_BUF_SIZE	14000

typedef struct ai_buf {
	uint32_t sign;
	uint32_t rsv0;
	uint64_t pa;
	uint64_t va;
	uint32_t size;
	uint32_t rsv1;
	uint32_t fmt;
	uint32_t width;
	uint32_t height;
	uint32_t channel;
	uint32_t batch;
	uint32_t rsv2;
	uint64_t line_ofs;
	uint8_t rsv3[24];
	float scale;
	int32_t zero_point;
	uint8_t rsv4[152];
} ai_buf;

typedef struct ai_net_open_cfg {
	uint64_t model_pa;
	uint64_t model_va;
	uint32_t model_size;
	uint32_t rsv0;
	uint64_t io_pa;
	uint64_t io_va;
	uint32_t io_size;
	uint32_t rsv1;
	uint64_t ronly_pa;
	uint64_t ronly_va;
	uint32_t ronly_size;
	uint8_t rsv2[156];
	const vendor_ai_cpu_engine *engine;
	uint8_t rsv3[568];
} ai_net_open_cfg;

typedef struct ai_model_info {
	uint64_t model_pa;
	uint64_t model_va;
	uint32_t model_size;
	uint8_t rsv0[20];
	uint32_t io_size;
	uint8_t rsv1[20];
	uint32_t ronly_size;
	uint8_t rsv2[292];
} ai_model_info;

typedef struct NNRUN_NET_INFO {
	uint8_t rsv0[16];
	uint32_t out_num;
	uint32_t rsv1;
	uint32_t *in_path_list;
	uint32_t *out_path_list;
	uint8_t rsv2[128];
} NNRUN_NET_INFO;

typedef struct NNRUN_MEM {
	uint64_t pa;
	uint64_t va;
	uint32_t size;
	int64_t blk;
} NNRUN_MEM;

typedef struct NNRUN_INPUT {
	ai_buf buf;
} NNRUN_INPUT;

typedef struct NNRUN_INPUT_DESC {
	uint32_t line_offset;
	uint32_t width;
	uint32_t height;
	uint32_t size;
} NNRUN_INPUT_DESC;

typedef struct HW_NETWORK {
	char model_path[256];
	uint32_t model_buf_size;
	NNRUN_MEM model_mem;
	NNRUN_MEM ronly_mem;
	uint32_t proc_id;
	NNRUN_MEM io_mem;
	NNRUN_NET_INFO net_info;
	ai_buf *layer_buffer;
	float **conf_loc_layer_float;
	uint32_t out_path_id[NNRUN_MAX_OUT_LAYERS];
	NNRUN_INPUT input;
	uint32_t out_num;
	NNRUN_INPUT_DESC input_desc;
	uint32_t load_status;
	void *net_spec;
} HW_NETWORK;

NNRUN_API int hw_network_ctx_init(void);
NNRUN_API int hw_network_ctx_deinit(void);
NNRUN_API int hw_network_load(uint32_t id);
NNRUN_API int hw_network_unload(uint32_t id);
/* The output's size says on entry how many bytes its buffer holds (YOLO
 * networks write at most that many whole boxes, other networks fail when
 * their floats do not fit) and on return how many were written. */
NNRUN_API int hw_network_forward(uint32_t id, NNRUN_BUF *input, NNRUN_BUF *output);
NNRUN_API int hw_network_get_input(uint32_t id, NNRUN_BUF *out);
NNRUN_API int hw_network_get_input_desc(uint32_t id, uint32_t *line_offset, uint32_t *width,
					uint32_t *height);
NNRUN_API int hw_network_get_load_status(uint32_t id);

NNRUN_API int network_open(HW_NETWORK *slot);
NNRUN_API int network_close(HW_NETWORK *slot);
NNRUN_API int network_free_io_buf(HW_NETWORK *slot);
NNRUN_API int network_mem_free(NNRUN_MEM *mem);
NNRUN_API int network_alloc_io_buf(HW_NETWORK *slot);
NNRUN_API int network_get_ai_inputlayer_info(uint32_t proc_id);
NNRUN_API int network_get_ai_outlayer_list(HW_NETWORK *slot, uint32_t *count, uint32_t *path_ids);
NNRUN_API int network_get_ai_outlayer_by_path_id(uint32_t proc_id, uint32_t path_id, ai_buf *out);

NNRUN_API int input_open(NNRUN_INPUT *input, NNRUN_BUF *buf);
NNRUN_API int input_close(NNRUN_INPUT *input);

NNRUN_API long _getsize_model(const char *path);
NNRUN_API long load_bin_file_to_mem(const char *path, NNRUN_MEM *mem);
NNRUN_API int medial_mem_alloc(NNRUN_MEM *mem, const char *name, uint32_t size);
NNRUN_API int medial_mem_free(NNRUN_MEM *mem);
NNRUN_API int model_medial_mem_get(NNRUN_MEM *mem, uint32_t size, int pool);
NNRUN_API int model_medial_mem_release(NNRUN_MEM *mem);
NNRUN_API int nnrun_alloc_buffer(NNRUN_BUF *buf);
NNRUN_API int nnrun_free_buffer(NNRUN_BUF *buf);
NNRUN_API int nnrun_flush_cache(void *va, uint32_t size);

NNRUN_END_DECLS

#endif
