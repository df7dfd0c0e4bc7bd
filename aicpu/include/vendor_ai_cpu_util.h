/*
 * Conversions between the runtime's fixed-point tensors and floats.
 *
 * An ai_pxlfmt word carries the element type in the bits 0xAFFF0000 and the
 * number of fraction bits, signed, in its low byte. The loops themselves are
 * the NN kernel library's; these calls pick one by the format word.
 */
#ifndef VENDOR_AI_CPU_UTIL_H
#define VENDOR_AI_CPU_UTIL_H

#include <stdint.h>

#include "aicpu_export.h"

AICPU_BEGIN_DECLS

typedef uint32_t ai_pxlfmt;

#define AI_PXLFMT_TYPE_MASK 0xAFFF0000u
#define AI_PXLFMT_INT8 0xA1080000u
#define AI_PXLFMT_INT16 0xA1100000u
#define AI_PXLFMT_UINT8 0xA2080000u
#define AI_PXLFMT_UINT16 0xA2100000u

/* Both always 0; the zero point is narrowed to the element type. */
AICPU_API int vendor_ai_cpu_util_float2fixed(const float *src, void *dst, ai_pxlfmt fmt,
					     uint32_t count, int32_t zero_point);
AICPU_API int vendor_ai_cpu_util_fixed2float(const void *src, ai_pxlfmt fmt, float *dst,
					     uint32_t count, int32_t zero_point);

/* tensor: the runtime's record (dimensions at bytes 104 to 111, fraction
 * bits at 119); dst[i] = src[i] * scale / 2^frac. */
AICPU_API int change_fix8_to_float(const void *tensor, float *dst, const int8_t *src, float scale);
AICPU_API int change_fix16_to_float(const void *tensor, float *dst, const int16_t *src, float scale);

AICPU_END_DECLS

#endif
