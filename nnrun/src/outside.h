/* What libnnrun takes from the loading process: the AI runtime, the media
 * library's memory calls, the JSON reader and the CPU engine record. */
#ifndef NNRUN_OUTSIDE_H
#define NNRUN_OUTSIDE_H

#include <stdint.h>

#include "nnrun_hw.h"

#ifdef __cplusplus
extern "C" {
#endif

/* AI runtime */
int vendor_ai3_dev_init(void *cfg);
int vendor_ai3_dev_uninit(void);
int vendor_ai3_dev_get(uint32_t query_id, void *query);
int vendor_ai3_net_open(uint32_t *proc_id, ai_net_open_cfg *cfg, NNRUN_NET_INFO *info,
			const vendor_ai_cpu_engine *engine);
int vendor_ai3_net_start(uint32_t proc_id);
int vendor_ai3_net_proc(uint32_t proc_id);
int vendor_ai3_net_stop(uint32_t proc_id);
int vendor_ai3_net_close(uint32_t proc_id);
int vendor_ai3_net_get(uint32_t proc_id, uint32_t path_id, ai_buf *buf);
int vendor_ai3_net_set(uint32_t proc_id, uint32_t path_id, ai_buf *buf);

typedef struct vendor_ai_workbuf {
	uint64_t pa;
	uint64_t va;
	uint32_t size;
} vendor_ai_workbuf;

int vendor_ai_net_get(uint32_t proc_id, uint32_t param_id, void *value);
int vendor_ai_net_set(uint32_t proc_id, uint32_t param_id, void *value);
int _vendor_ai_net_set_usr_context(uint32_t proc_id, void *ctx0, void *ctx1);
int _vendor_ai_net_get_usr_context(uint32_t proc_id, void **ctx0, void **ctx1);
void *_vendor_ai_net_get_usr_info(uint32_t proc_id);
int vendor_ai_cust_set_next_info(uint32_t a, uint32_t b, void *ctx0, void *ctx1);
int vendor_ai_cpu_cust_set_next_parm_addr(uint32_t proc_id, uint32_t layer_id);
int vendor_ai_cust_set_next_process_mctrl(void *mctrl, uint32_t n, uint32_t i, uint32_t j,
					  uint32_t proc_id);

/* CPU engine record of the CPU operator library */
const vendor_ai_cpu_engine *vendor_ai_cpu1_get_engine(void);

/* media library */
int mdx_common_mem_alloc(const char *name, uint64_t *pa, void **va, uint32_t size, int ddr);
int mdx_common_mem_free(uint64_t pa, void *va);
int mdx_common_mem_flush_cache(void *va, uint32_t size);
int64_t mdx_common_mem_get_block(int pool, uint32_t size, int ddr);
uint64_t mdx_common_mem_blk2pa(int64_t blk);
void *mdx_common_mem_mmap(int cached, uint64_t pa, uint32_t size);
int mdx_common_mem_munmap(void *va, uint32_t size);
int mdx_common_mem_release_block(int64_t blk);

/* JSON reader: object handles are opaque; json_object_from_file answers
 * JSO_INVALID when the file cannot be read or parsed. */
#define JSO_INVALID ((void *)~(uintptr_t)0)
void *json_object_from_file(const char *path);
int jso_obj_get_int(void *obj, const char *key, int *out);
int jso_obj_get_double(void *obj, const char *key, double *out);
const char *jso_obj_get_string_origin(void *obj, const char *key);
void *jso_obj_get(void *obj, const char *key);
int jso_is_array(void *value);
int jso_array_length(void *array);
void *jso_array_get_idx(void *array, int index);
int jso_get_int(void *value, int *out);
void jso_free_obj(void *obj);

#ifdef __cplusplus
}
#endif

#endif
