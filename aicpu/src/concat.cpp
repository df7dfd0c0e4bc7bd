// Concatenation and its mirror, slicing, along one axis.
#include <stdio.h>
#include <string.h>

#include "ai_runtime.h"
#include "custnn.h"
#include "layer_priv.h"

namespace {

int32_t axis_of(int32_t rel, const void *parm, const void *parm_a)
{
	int32_t axis;
	memcpy(&axis, rel ? parm_a : parm, sizeof(axis));
	return axis;
}

// Bytes one tensor of the given shape spans along the axis in a tensor laid
// out with the given steps.
uint64_t extent(int32_t axis, const custnn_shape_desc &shape, custnn_steps steps, uint32_t esize)
{
	switch (axis) {
	case CUSTNN_AXIS_BATCH:
		return (uint64_t)shape.batch * steps.batch;
	case CUSTNN_AXIS_CHANNEL:
		return (uint64_t)shape.channels * steps.channel;
	case CUSTNN_AXIS_ROW:
		return (uint64_t)shape.height * steps.line;
	default:
		return (uint64_t)shape.width * esize;
	}
}

} // namespace

int custnn_cpu_concat_process(int32_t rel, void *parm, void *parm_a, void *, const custnn_buf_desc *in,
			      const custnn_shape_desc *in_shape, const custnn_buf_desc *out,
			      const custnn_shape_desc *out_shape, uint32_t in_num, uint32_t out_num)
{
	int32_t axis = axis_of(rel, parm, parm_a);

	if (axis > CUSTNN_AXIS_COLUMN) {
		if (vendor_ai_debug_level)
			printf("[ai][lib_cpu][concat] ERR:%s() not supported axis: %d\n",
			       "custnn_cpu_concat_process", axis);
		return -1;
	}

	custnn_steps os = custnn_steps_of(out_shape[0]);
	uint32_t esize = custnn_elem_size(out[0].fmt);
	uint8_t *cursor = custnn_addr(out[0]);
	for (uint32_t i = 0; i < in_num; i++) {
		custnn_convert_tensor(custnn_addr(in[i]), custnn_steps_of(in_shape[i]), in[i].fmt, cursor,
				      os, out[0].fmt, custnn_dims_of(in_shape[i]));
		// A negative axis has no extent to advance by: the first input
		// is in place, the rest cannot follow.
		if (axis < 0)
			return -1;
		cursor += extent(axis, in_shape[i], os, esize);
	}
	for (uint32_t k = 1; k < out_num; k++)
		custnn_convert_tensor(custnn_addr(out[0]), os, out[0].fmt, custnn_addr(out[k]),
				      custnn_steps_of(out_shape[k]), out[k].fmt,
				      custnn_dims_of(out_shape[k]));
	return 0;
}

int custnn_cpu_slice_process(int32_t rel, void *parm, void *parm_a, void *, const custnn_buf_desc *in,
			     const custnn_shape_desc *in_shape, const custnn_buf_desc *out,
			     const custnn_shape_desc *out_shape, uint32_t, uint32_t out_num)
{
	int32_t axis = axis_of(rel, parm, parm_a);

	custnn_steps is = custnn_steps_of(in_shape[0]);
	uint32_t esize = custnn_elem_size(in[0].fmt);
	const uint8_t *cursor = custnn_addr(in[0]);
	for (uint32_t k = 0; k < out_num; k++) {
		custnn_convert_tensor(cursor, is, in[0].fmt, custnn_addr(out[k]),
				      custnn_steps_of(out_shape[k]), out[k].fmt,
				      custnn_dims_of(out_shape[k]));
		// Without an axis the first output is cut and no further one.
		if (axis < 0 || axis > CUSTNN_AXIS_COLUMN)
			return -1;
		cursor += extent(axis, out_shape[k], is, esize);
	}
	return 0;
}
