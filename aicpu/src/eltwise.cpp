// Element-wise sum, product and maximum of two fixed-point tensors.
#include <string.h>

#include "custnn.h"
#include "layer_priv.h"

namespace {

// Combines two tensors element by element, row by row. Each input row is first converted to the
// output's format in a scratch row, then both are scaled, combined, shifted and clamped into the
// output. This limit bounds every scaled term to 48 signed bits, so a sum of two cannot overflow
// 64 bits.
constexpr int64_t term_limit = 1ll << 47;

struct range {
	int64_t lo, hi;
};

// Formats of more than 32 bits are a model's nonsense, but their ranges
// must still keep the product of two clamped terms inside 64 bits.
range signed_range(custnn_fmt f)
{
	int t = f.frac_bits + f.int_bits + f.sign_bits;
	if (t < 1)
		t = 1;
	if (t > 32)
		t = 32;
	// 8 bits give -128 to 127. At the cap of 32 bits the largest product is 2^31 * 2^31 = 2^62,
	// which still fits.
	return {-(1ll << (t - 1)), (1ll << (t - 1)) - 1};
}

// Elements have at most 16 bits, so the product with a 32-bit coefficient fits easily. With v = 10
// and coef = 3, a shift of 1 gives 15 and a shift of -2 gives 120.
int64_t scaled_term(int64_t v, int32_t coef, int32_t shift)
{
	int64_t e = v * coef;
	// Negating through unsigned keeps INT32_MIN defined.
	e = shift < 0 ? custnn_int64_leftShift(e, (int32_t)(0u - (uint32_t)shift))
		      : custnn_int64_rightShift(e, shift);
	return custnn_int64_clamp(e, -term_limit, term_limit - 1);
}

template <typename T> T load(const uint8_t *p, uint32_t x)
{
	T v;
	memcpy(&v, p + (size_t)x * sizeof(T), sizeof(T));
	return v;
}

template <typename T>
void elt_row(const custnn_elt_parm &prm, const uint8_t *a, const uint8_t *b, uint8_t *out,
	     uint32_t width, range r0, range r1, range ro)
{
	for (uint32_t x = 0; x < width; x++) {
		int64_t e0 = scaled_term(load<T>(a, x), prm.coef[0], prm.shift[0]);
		int64_t e1 = scaled_term(load<T>(b, x), prm.coef[1], prm.shift[1]);
		int64_t r;
		// Only the product clamps its terms again, to the signed ranges of the input formats: two
		// 8-bit inputs yield at most -128 * -128 = 16384.
		if (prm.op == CUSTNN_ELT_SUM)
			r = e0 + e1;
		else if (prm.op == CUSTNN_ELT_PROD)
			r = custnn_int64_clamp(e0, r0.lo, r0.hi) * custnn_int64_clamp(e1, r1.lo, r1.hi);
		else
			r = e0 > e1 ? e0 : e1;
		// The shift must come before the clamp. A sum of 300 with out_shift 1 becomes 150 and then
		// 127 in signed 8 bits; clamping first would give 64.
		r = custnn_int64_rightShift(r, prm.out_shift);
		r = custnn_int64_clamp(r, INT32_MIN, INT32_MAX);
		T v = (T)custnn_int64_clamp(r, ro.lo, ro.hi);
		memcpy(out + (size_t)x * sizeof(T), &v, sizeof(T));
	}
}

} // namespace

// The first input's shape drives the loops, so the second input and the output must cover at least
// that shape. Each scratch buffer has to hold one row of that width in the output's format.
int custnn_cpu_elt_process(const void *elt_parm, const custnn_buf_desc *in,
			   const custnn_shape_desc *in_shape, const custnn_buf_desc *out,
			   const custnn_shape_desc *out_shape, void *tmp0, void *tmp1)
{
	custnn_elt_parm prm;
	memcpy(&prm, elt_parm, sizeof(prm));
	const custnn_shape_desc &s0 = in_shape[0], &s1 = in_shape[1], &so = out_shape[0];
	custnn_fmt of = out[0].fmt;
	range r0 = signed_range(in[0].fmt), r1 = signed_range(in[1].fmt), ro = signed_range(of);
	// An unsigned output holds 0 to 2^t - 1; its signed range would fold
	// every value above the midpoint down to it.
	if (!of.sign_bits)
		ro = {0, 2 * ro.hi + 1};
	uint8_t *a = static_cast<uint8_t *>(tmp0), *b = static_cast<uint8_t *>(tmp1);

	// Read as signed, so a count of zero or of 2^31 and above means no work and still returns 0.
	if ((int32_t)s0.batch <= 0 || (int32_t)s0.channels <= 0 || (int32_t)s0.height <= 0)
		return 0;
	for (uint32_t n = 0; n < s0.batch; n++)
		for (uint32_t c = 0; c < s0.channels; c++)
			for (uint32_t y = 0; y < s0.height; y++) {
				uint64_t o0 = (uint64_t)n * s0.batch_ofs + (uint64_t)c * s0.channel_ofs +
					      (uint64_t)y * s0.line_ofs;
				uint64_t o1 = (uint64_t)n * s1.batch_ofs + (uint64_t)c * s1.channel_ofs +
					      (uint64_t)y * s1.line_ofs;
				uint8_t *dst = custnn_addr(out[0]) + (uint64_t)n * so.batch_ofs +
					       (uint64_t)c * so.channel_ofs + (uint64_t)y * so.line_ofs;
				custnn_convert_run(custnn_addr(in[0]) + o0, in[0].fmt, a, of, s0.width);
				custnn_convert_run(custnn_addr(in[1]) + o1, in[1].fmt, b, of, s0.width);
				// The scratch rows are already in the output's format, so its width and sign alone
				// pick the element type for both operands.
				if (custnn_is16(of)) {
					if (of.sign_bits)
						elt_row<int16_t>(prm, a, b, dst, s0.width, r0, r1, ro);
					else
						elt_row<uint16_t>(prm, a, b, dst, s0.width, r0, r1, ro);
				} else if (of.sign_bits) {
					elt_row<int8_t>(prm, a, b, dst, s0.width, r0, r1, ro);
				} else {
					elt_row<uint8_t>(prm, a, b, dst, s0.width, r0, r1, ro);
				}
			}
	return 0;
}
