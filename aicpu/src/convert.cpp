// Fixed/float conversion by format word, over the NN library's loops.
#include <stdio.h>
#include <string.h>

#include "ainn.h"
#include "vendor_ai_cpu_util.h"

namespace {

// Converts tensor elements between fixed point and float. The two util calls split the format word
// into a type and a signed fraction count, then hand the whole run to the matching library loop; a
// type they don't know is printed and leaves the destination unwritten. The two change_fix calls
// take count and fraction bits from the tensor record instead and share one scaling loop here.
int32_t frac_bits(ai_pxlfmt fmt)
{
	return (int8_t)(fmt & 0xFF);
}

struct tensor_dims {
	uint64_t count;
	uint32_t frac;
};

// The runtime's tensor record: four 16-bit dimensions at 104, fraction
// bits at 119.
tensor_dims dims_of(const void *tensor)
{
	const uint8_t *t = static_cast<const uint8_t *>(tensor);
	uint16_t d[4];
	memcpy(d, t + 104, sizeof(d));
	// The first factor is widened so that the product of four 16-bit dimensions is formed in 64
	// bits; a zero dimension gives no elements. The mask holds the fraction count to 0 to 31, the
	// range in which 1u can be shifted.
	return {(uint64_t)d[0] * d[1] * d[2] * d[3], t[119] & 31u};
}

template <typename T> void scale_to_float(const void *tensor, float *dst, const T *src, float scale)
{
	tensor_dims d = dims_of(tensor);
	// The factor is worked out once, in double, and narrowed at the end. With scale 0.5 and 4
	// fraction bits it is 0.5 / 16 = 0.03125, so an element of 64 becomes 2.0.
	float factor = (float)((double)scale * (1.0 / (double)(1u << d.frac)));
	for (uint64_t i = 0; i < d.count; i++)
		dst[i] = (float)src[i] * factor;
}

} // namespace

int vendor_ai_cpu_util_float2fixed(const float *src, void *dst, ai_pxlfmt fmt, uint32_t count,
				   int32_t zp)
{
	int32_t frac = frac_bits(fmt);

	// The mask drops the fraction byte and also the bits 0x50000000, so 0xF1080004 still selects
	// INT8.
	switch (fmt & AI_PXLFMT_TYPE_MASK) {
	case AI_PXLFMT_INT8:
		floattoint8_1d_neon(src, static_cast<int8_t *>(dst), count, frac, (int8_t)zp);
		break;
	case AI_PXLFMT_INT16:
		floattoint16_1d_neon(src, static_cast<int16_t *>(dst), count, frac, (int16_t)zp);
		break;
	case AI_PXLFMT_UINT8:
		floattouint8_1d_neon(src, static_cast<uint8_t *>(dst), count, frac, (uint8_t)zp);
		break;
	case AI_PXLFMT_UINT16:
		floattouint16_1d_neon(src, static_cast<uint16_t *>(dst), count, frac, (uint16_t)zp);
		break;
	default:
		printf("vendor_ai_cpu_util_float2fixed: Not support for this output format(%#x)", fmt);
		break;
	}
	return 0;
}

int vendor_ai_cpu_util_fixed2float(const void *src, ai_pxlfmt fmt, float *dst, uint32_t count,
				   int32_t zp)
{
	int32_t frac = frac_bits(fmt);

	switch (fmt & AI_PXLFMT_TYPE_MASK) {
	case AI_PXLFMT_INT8:
		int8tofloat_1d_neon(static_cast<const int8_t *>(src), dst, count, frac, (int8_t)zp);
		break;
	case AI_PXLFMT_INT16:
		int16tofloat_1d_neon(static_cast<const int16_t *>(src), dst, count, frac, (int16_t)zp);
		break;
	case AI_PXLFMT_UINT8:
		uint8tofloat_1d_neon(static_cast<const uint8_t *>(src), dst, count, frac, (uint8_t)zp);
		break;
	case AI_PXLFMT_UINT16:
		uint16tofloat_1d_neon(static_cast<const uint16_t *>(src), dst, count, frac,
				      (uint16_t)zp);
		break;
	default:
		printf("vendor_ai_cpu_util_fixed2float: Not support for this input format(%lx), "
		       "ai_pxlfmt(%#x)\n",
		       (unsigned long)fmt, fmt & AI_PXLFMT_TYPE_MASK);
		break;
	}
	return 0;
}

int change_fix8_to_float(const void *tensor, float *dst, const int8_t *src, float scale)
{
	scale_to_float(tensor, dst, src, scale);
	return 0;
}

int change_fix16_to_float(const void *tensor, float *dst, const int16_t *src, float scale)
{
	scale_to_float(tensor, dst, src, scale);
	return 0;
}
