// Pieces the custom-layer kernels share inside libaicpu.
#ifndef AICPU_LAYER_PRIV_H
#define AICPU_LAYER_PRIV_H

#include <stdint.h>

#include "custnn.h"

// Byte steps of a tensor's rows, channels and batches.
struct custnn_steps {
	uint32_t line, channel, batch;
};
struct custnn_dims {
	uint32_t width, height, channels, batch;
};

inline custnn_steps custnn_steps_of(const custnn_shape_desc &s)
{
	return {s.line_ofs, s.channel_ofs, s.batch_ofs};
}
inline custnn_dims custnn_dims_of(const custnn_shape_desc &s)
{
	return {s.width, s.height, s.channels, s.batch};
}

inline bool custnn_is16(custnn_fmt f)
{
	return f.frac_bits + f.int_bits + f.sign_bits == 16;
}
inline uint32_t custnn_elem_size(custnn_fmt f)
{
	return custnn_is16(f) ? 2 : 1;
}
inline uint8_t *custnn_addr(const custnn_buf_desc &b)
{
	return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(b.addr));
}

// Converts a width x height x channels x batch tensor row by row through the
// NN library's converter, merging rows, channels and batches into one call
// wherever both sides lie contiguous.
void custnn_convert_tensor(const uint8_t *src, custnn_steps src_steps, custnn_fmt src_fmt,
			   uint8_t *dst, custnn_steps dst_steps, custnn_fmt dst_fmt, custnn_dims dims);
void custnn_convert_run(const uint8_t *src, custnn_fmt src_fmt, uint8_t *dst, custnn_fmt dst_fmt,
			uint32_t n);

#endif
