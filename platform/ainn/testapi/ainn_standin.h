/*
 * Test side of the NN kernel library stand-in. The AI runtime calls the CPU
 * engine makes (context store, custom-layer hand-over, debug level) are the
 * runtime stand-in's (ai_standin.h); they land in this log too.
 *
 * The fixed-point converter and the float/fixed loops compute for real; the
 * operators only log their calls and return what a test set. Every call the
 * stand-in answers lands in one log, in order.
 */
#ifndef AINN_STANDIN_H
#define AINN_STANDIN_H

#include <stdint.h>

#include "ai_standin.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AINN_LOG_MAX 256

struct ainn_call {
	char name[40];
	void *parm;     /* first pointer argument, if any */
	int64_t arg[5]; /* integer arguments in order */
};

/* Forgets the log, results, version text and stored contexts. */
void ainn_reset(void);
/* Result the named operator ("crvnn_topk_process", ...) returns from now on. */
void ainn_set_result(const char *op, int result);
void ainn_set_prebuilt_version(const char *text);

/* Calls logged so far (those beyond AINN_LOG_MAX counted, not kept). */
int ainn_call_count(void);
const struct ainn_call *ainn_call_at(int i);
/* Number of logged calls with this name. */
int ainn_calls_named(const char *name);
/* Number of crvnn_convert_fmt_c calls (not logged: tensor copies make many). */
uint32_t ainn_convert_calls(void);
/* The record of the last crvnn_eltwise_process call (128 bytes). */
const uint8_t *ainn_last_eltwise_rec(void);

/* Scalar references of the float/fixed loops (the exported loops use NEON
 * where the machine has it, and must give the same bits). */
void ainn_scalar_floattoint8(const float *src, int8_t *dst, uint32_t n, int32_t frac, int8_t zp);
void ainn_scalar_floattoint16(const float *src, int16_t *dst, uint32_t n, int32_t frac, int16_t zp);
void ainn_scalar_floattouint8(const float *src, uint8_t *dst, uint32_t n, int32_t frac, uint8_t zp);
void ainn_scalar_floattouint16(const float *src, uint16_t *dst, uint32_t n, int32_t frac,
			       uint16_t zp);
void ainn_scalar_int8tofloat(const int8_t *src, float *dst, uint32_t n, int32_t frac, int8_t zp);
void ainn_scalar_int16tofloat(const int16_t *src, float *dst, uint32_t n, int32_t frac, int16_t zp);
void ainn_scalar_uint8tofloat(const uint8_t *src, float *dst, uint32_t n, int32_t frac, uint8_t zp);
void ainn_scalar_uint16tofloat(const uint16_t *src, float *dst, uint32_t n, int32_t frac,
			       uint16_t zp);

#ifdef __cplusplus
}
#endif

#endif
