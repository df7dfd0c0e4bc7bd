/*
 * What libaicpu takes from the loading process: the AI runtime's context
 * calls and debug level, and the NN kernel library's operators and loops.
 * None of it is linked; the process has loaded both providers before it
 * loads this library.
 */
#ifndef AICPU_OUTSIDE_H
#define AICPU_OUTSIDE_H

#include <stdint.h>

#include "custnn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* AI runtime */
extern int vendor_ai_debug_level;
int _vendor_ai_net_set_usr_context(uint32_t proc_id, void *ctx0, void *ctx1);
int _vendor_ai_net_get_usr_context(uint32_t proc_id, void **ctx0, void **ctx1);
void *_vendor_ai_net_get_usr_info(uint32_t proc_id);
int vendor_ai_cust_set_next_info(int32_t a, int32_t b, void *ctx0, void *ctx1);
int vendor_ai_cpu_cust_set_next_parm_addr(uint32_t proc_id, uint32_t layer_id);
int vendor_ai_cust_set_next_process_mctrl(void *mctrl, int32_t n, int32_t i, int32_t j,
					  uint32_t proc_id);

/* NN kernel library: operators, each taking the runtime's block */
int crvnn_permute_process(void *parm);
int crvnn_pool_process(void *parm);
int crvnn_lstm_process(void *parm);
int crvnn_reverse_process(void *parm);
int crvnn_norm_process(void *parm);
int crvnn_gather_process(void *parm);
int crvnn_gathernd_process(void *parm);
int crvnn_topk_process(void *parm);
int crvnn_gatherelement_process(void *parm);
int crvnn_onehot_process(void *parm);
int crvnn_prelu_process(void *parm);
int crvnn_softmax_asym_process(void *parm);
int crvnn_eltwise_process(void *rec);
const char *prebuilt_ai_get_lib_version(void);

/* NN kernel library: converts n elements between fixed-point formats */
int crvnn_convert_fmt_c(const void *src, void *dst, uint32_t n, custnn_fmt src_fmt,
			custnn_fmt dst_fmt, const int32_t *src_step, const int32_t *dst_step);

/* NN kernel library: float/fixed loops (src, dst, count, fraction bits,
 * zero point of the element type) */
void floattoint8_1d_neon(const float *src, int8_t *dst, uint32_t n, int32_t frac, int8_t zp);
void floattoint16_1d_neon(const float *src, int16_t *dst, uint32_t n, int32_t frac, int16_t zp);
void floattouint8_1d_neon(const float *src, uint8_t *dst, uint32_t n, int32_t frac, uint8_t zp);
void floattouint16_1d_neon(const float *src, uint16_t *dst, uint32_t n, int32_t frac, uint16_t zp);
void int8tofloat_1d_neon(const int8_t *src, float *dst, uint32_t n, int32_t frac, int8_t zp);
void int16tofloat_1d_neon(const int16_t *src, float *dst, uint32_t n, int32_t frac, int16_t zp);
void uint8tofloat_1d_neon(const uint8_t *src, float *dst, uint32_t n, int32_t frac, uint8_t zp);
void uint16tofloat_1d_neon(const uint16_t *src, float *dst, uint32_t n, int32_t frac, uint16_t zp);

#ifdef __cplusplus
}
#endif

#endif
