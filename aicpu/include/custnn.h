/*
 * Custom layers in fixed point.
 *
 * The runtime hands a custom layer over as one parameter block: counts,
 * buffer descriptors, shape descriptors, then a custom header whose type id
 * picks the kernel (eltwise, concat, slice, pooling). Tensors are fixed point
 * of 8 or 16 bits; every change of format between tensors goes through the
 * NN kernel library's converter, so a kernel only moves converted rows.
 */
#ifndef CUSTNN_H
#define CUSTNN_H

#include <stdint.h>

#include "aicpu_export.h"

AICPU_BEGIN_DECLS

/* Type ids: h = h * 31 + c over the type's name. */
#define CUSTNN_TYPE_ELTWISE 0x00F3B2B1u /* "Eltwise" */
#define CUSTNN_TYPE_SLICE 0x04C44D72u   /* "Slice" */
#define CUSTNN_TYPE_POOLING 0x4BAB5226u /* "Pooling" */
#define CUSTNN_TYPE_CONCAT 0x78A46334u  /* "Concat" */

/* Element types of custnn_get_type. */
#define CUSTNN_S8 0
#define CUSTNN_U8 1
#define CUSTNN_S16 2
#define CUSTNN_U16 3

/* A tensor is 16-bit when the three counts add up to 16, else 8-bit. */
typedef struct custnn_fmt {
	int8_t frac_bits;
	int8_t int_bits;
	int8_t sign_bits; /* nonzero: signed */
	int8_t reserved;
} custnn_fmt;

typedef struct custnn_buf_desc {
	uint64_t reserved;
	uint64_t addr;
	uint32_t size; /* bytes */
	custnn_fmt fmt;
} custnn_buf_desc;

typedef struct custnn_shape_desc {
	uint32_t width;
	uint32_t height;
	uint32_t channels;
	uint32_t batch;
	uint32_t reserved0;
	uint32_t line_ofs;    /* bytes */
	uint32_t channel_ofs; /* bytes */
	uint32_t batch_ofs;   /* bytes */
	uint32_t reserved1;
} custnn_shape_desc;

/* Head of the runtime's block; (in + out + extra) buffer descriptors, then
 * (in + out) shape descriptors, then the custom header follow it. */
typedef struct custnn_layer_parm {
	uint32_t in_num;
	uint32_t out_num;
	uint32_t ext_num;
	uint32_t reserved0;
	void *tmp_buf;
	uint64_t reserved1;
	custnn_buf_desc bufs[];
} custnn_layer_parm;

/* Element-wise parameters, at the layer's parameter position. */
#define CUSTNN_ELT_SUM 0
#define CUSTNN_ELT_PROD 1 /* any other: maximum */
typedef struct custnn_elt_parm {
	uint8_t reserved[52];
	int32_t op;
	int32_t coef[2];
	int32_t shift[2]; /* negative: left shift by the magnitude */
	uint8_t out_shift;
} custnn_elt_parm;

/* Axis of concat and slice (the first word of their parameters). */
#define CUSTNN_AXIS_BATCH 0
#define CUSTNN_AXIS_CHANNEL 1
#define CUSTNN_AXIS_ROW 2
#define CUSTNN_AXIS_COLUMN 3

/* Pooling parameters, at the layer's parameter position. Kernel, stride and
 * pad count by their low bytes. */
#define CUSTNN_POOL_MAX 0
#define CUSTNN_POOL_AVE 1
#define CUSTNN_POOL_GLOBAL_MAX 2
#define CUSTNN_POOL_GLOBAL_AVE 3
typedef struct custnn_pool_parm {
	int32_t mode;
	int32_t kernel;
	int32_t stride;
	int32_t pad;
} custnn_pool_parm;

/* Runs the custom layer the block describes; always 0. */
AICPU_API int vendor_ai_cpu_cust(void *parm, uint32_t proc_id, uint32_t layer_id, void *usr_info);
AICPU_API uint32_t vendor_ai_cpu_cust_get_layer_id(void *parm);
AICPU_API int vendor_ai_cpu_cust_set_tmp_buf(void);

/*
 * The kernels. rel is the header's (P + A - D - H): nonzero places the
 * layer's own parameters at parm_a, zero at parm. Pooling reads its
 * parameters at parm and writes a summary record at parm_a.
 */
AICPU_API int custnn_cpu_elt_process(const void *elt_parm, const custnn_buf_desc *in,
				     const custnn_shape_desc *in_shape, const custnn_buf_desc *out,
				     const custnn_shape_desc *out_shape, void *tmp0, void *tmp1);
AICPU_API int custnn_cpu_concat_process(int32_t rel, void *parm, void *parm_a, void *tmp,
					const custnn_buf_desc *in, const custnn_shape_desc *in_shape,
					const custnn_buf_desc *out, const custnn_shape_desc *out_shape,
					uint32_t in_num, uint32_t out_num);
AICPU_API int custnn_cpu_slice_process(int32_t rel, void *parm, void *parm_a, void *tmp,
				       const custnn_buf_desc *in, const custnn_shape_desc *in_shape,
				       const custnn_buf_desc *out, const custnn_shape_desc *out_shape,
				       uint32_t in_num, uint32_t out_num);
AICPU_API int custnn_cpu_pool_process(int32_t rel, void *parm, void *parm_a, void *tmp,
				      const custnn_buf_desc *in, const custnn_shape_desc *in_shape,
				      const custnn_buf_desc *out, const custnn_shape_desc *out_shape,
				      uint32_t in_num, uint32_t out_num);
/* Scales and shifts n bytes of elements of the given type (0 to 3). */
AICPU_API int custnn_cpu_scaleshift_process(const void *src, void *dst, uint32_t n, uint32_t type,
					    int32_t scale, int32_t shift);

/* Rounding half away from zero; shifts count by their low byte. */
AICPU_API int64_t custnn_int64_rightShift(int64_t v, int32_t shift);
/* Saturates to the 64-bit range instead of wrapping. */
AICPU_API int64_t custnn_int64_leftShift(int64_t v, int32_t shift);
AICPU_API int64_t custnn_int64_clamp(int64_t v, int64_t lo, int64_t hi);
AICPU_API int64_t custnn_r_scale_shift(int64_t v, int32_t left, int32_t shift, int32_t scale,
				       int32_t bits, int32_t is_signed);
AICPU_API int32_t custnn_get_type(custnn_fmt fmt);

AICPU_END_DECLS

#endif
