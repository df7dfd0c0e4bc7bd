/*
 * The NN kernel library as a CPU engine calls it: one operator per CPU
 * layer type, each taking the runtime's parameter block; the converter
 * between fixed-point formats; the loops between floats and 8- or 16-bit
 * fixed point; the library's version text.
 *
 * The format record the converter takes is the caller's (laid out by the
 * CPU engine's custom-layer header); it is named here only.
 */
#ifndef AINN_H
#define AINN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct custnn_fmt;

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

/* Converts n elements between fixed-point formats; both steps point to 1. */
int crvnn_convert_fmt_c(const void *src, void *dst, uint32_t n, struct custnn_fmt src_fmt,
			struct custnn_fmt dst_fmt, const int32_t *src_step, const int32_t *dst_step);

/* Float/fixed loops: source, destination, count, fraction bits, zero point
 * of the element type. */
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
