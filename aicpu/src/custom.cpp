// The custom-layer block and the dispatch by type id.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "ainn.h"
#include "custnn.h"
#include "layer_priv.h"

namespace {

// Unpacks the runtime's custom-layer block and runs the kernel its type id selects. The parser
// turns the variable-length block into a view of pointers and offsets, and the dispatcher passes
// that view's parts to a kernel. Kernel results are dropped, so the caller gets 0 even for an
// unknown type. Header words are read by copying because the pieces before them promise no more
// than 4-byte alignment.
uint32_t word_at(const uint8_t *p)
{
	uint32_t w;
	memcpy(&w, p, sizeof(w));
	return w;
}

// The descriptors have no fixed count, so the header's place follows from the three counts. With
// two inputs, one output and no extras, it lies 3 * 24 + 3 * 36 = 180 bytes after bufs.
uint8_t *custom_header(custnn_layer_parm *lp)
{
	uint32_t bufs = lp->in_num + lp->out_num + lp->ext_num;
	uint32_t shapes = lp->in_num + lp->out_num;
	return reinterpret_cast<uint8_t *>(lp->bufs) + (size_t)bufs * sizeof(custnn_buf_desc) +
	       (size_t)shapes * sizeof(custnn_shape_desc);
}

// Where a custom block's pieces lie; see the layout in custnn.h. The header
// H holds the type id, a word count and its words, A, L1, ..., L2, ..., D.
struct layer_view {
	uint32_t in_num, out_num;
	void *tmp;
	custnn_buf_desc *in, *out;
	custnn_shape_desc *in_shape, *out_shape;
	uint8_t *pos; // P, right after D
	int32_t a;
	int32_t rel;  // P + A - D - H
	uint32_t type;
};

// The record the NN library's own element-wise operator takes.
struct crvnn_elt_rec {
	uint64_t in0, in1, out, tmp;
	uint16_t out_w, out_h, out_c, out_b;
	uint32_t in0_line, in0_channel, in0_batch;
	uint32_t in1_line, in1_channel, in1_batch;
	uint32_t out_line, out_channel, out_batch;
	custnn_fmt in0_fmt, in1_fmt, out_fmt;
	uint32_t one0, zero0, one1, zero1, one2, zero2;
	uint32_t p1000;
	uint8_t p1004[8];
	// Fills the record up to 128 bytes, a multiple of the 8-byte alignment its addresses need.
	uint32_t pad;
};
static_assert(sizeof(crvnn_elt_rec) == 128, "the NN library's element-wise record");
static_assert(offsetof(crvnn_elt_rec, in0_line) == 40, "record offset");
static_assert(offsetof(crvnn_elt_rec, in0_fmt) == 76, "record offset");
static_assert(offsetof(crvnn_elt_rec, p1000) == 112, "record offset");

// Used when rel is zero. The record takes its dimensions from the output alone and narrows them to
// 16 bits; the inputs contribute only their steps, formats and addresses. Clearing it first is
// what sets the zero fields and the padding.
void library_eltwise(const layer_view &v)
{
	crvnn_elt_rec r;
	memset(&r, 0, sizeof(r));
	const custnn_shape_desc &i0 = v.in_shape[0], &i1 = v.in_shape[1], &o = v.out_shape[0];
	r.in0 = v.in[0].addr;
	r.in1 = v.in[1].addr;
	r.out = v.out[0].addr;
	r.tmp = (uint64_t)(uintptr_t)v.tmp;
	r.out_w = (uint16_t)o.width;
	r.out_h = (uint16_t)o.height;
	r.out_c = (uint16_t)o.channels;
	r.out_b = (uint16_t)o.batch;
	r.in0_line = i0.line_ofs;
	r.in0_channel = i0.channel_ofs;
	r.in0_batch = i0.batch_ofs;
	r.in1_line = i1.line_ofs;
	r.in1_channel = i1.channel_ofs;
	r.in1_batch = i1.batch_ofs;
	r.out_line = o.line_ofs;
	r.out_channel = o.channel_ofs;
	r.out_batch = o.batch_ofs;
	r.in0_fmt = v.in[0].fmt;
	r.in1_fmt = v.in[1].fmt;
	r.out_fmt = v.out[0].fmt;
	r.one0 = r.one1 = r.one2 = 1;
	// These 12 bytes come from fixed offsets past P, so the block must reach at least to P + 1012.
	r.p1000 = word_at(v.pos + 1000);
	memcpy(r.p1004, v.pos + 1004, sizeof(r.p1004));
	crvnn_eltwise_process(&r);
}

void parse_layer(void *parm, layer_view *v)
{
	custnn_layer_parm *lp = static_cast<custnn_layer_parm *>(parm);
	uint8_t *h = custom_header(lp);

	v->in_num = lp->in_num;
	v->out_num = lp->out_num;
	v->tmp = lp->tmp_buf;
	v->in = lp->bufs;
	v->out = lp->bufs + lp->in_num;
	v->in_shape = reinterpret_cast<custnn_shape_desc *>(lp->bufs + lp->in_num + lp->out_num +
							    lp->ext_num);
	v->out_shape = v->in_shape + lp->in_num;
	v->type = word_at(h);

	// Example with 3 words, L1 = 16 and L2 = 8: A is at offset 20 from H, the next step lands on
	// L2 at 44, the one after on D at 56, and P is 60. Both lengths are rounded down to a multiple
	// of 8 before they are skipped.
	uint8_t *p = h + 8 + (size_t)word_at(h + 4) * 4;
	v->a = (int32_t)word_at(p);
	p += 8 + (word_at(p + 4) & ~7u);
	p += 4 + (word_at(p) & ~7u);
	int32_t d = (int32_t)word_at(p);
	p += 4;
	v->pos = p;
	// Zero exactly when P + A lies D bytes past H. In the example above, A = 4 and D = 64 give 60
	// + 4 - 64 = 0.
	v->rel = (int32_t)((p - h) + v->a - d);
}

} // namespace

// Returns the type id, the header's first word, not the layer's index in the network.
uint32_t vendor_ai_cpu_cust_get_layer_id(void *parm)
{
	return word_at(custom_header(static_cast<custnn_layer_parm *>(parm)));
}

int vendor_ai_cpu_cust_set_tmp_buf(void)
{
	return 0;
}

int vendor_ai_cpu_cust(void *parm, uint32_t, uint32_t, void *)
{
	layer_view v;
	parse_layer(parm, &v);
	uint8_t *pa = v.pos + v.a;

	switch (v.type) {
	case CUSTNN_TYPE_ELTWISE:
		// The kernel needs two scratch rows, and the second starts in[0].size bytes into tmp. So
		// tmp must hold that many bytes plus one row in the output's format.
		if (v.rel)
			custnn_cpu_elt_process(pa, v.in, v.in_shape, v.out, v.out_shape, v.tmp,
					       static_cast<uint8_t *>(v.tmp) + v.in[0].size);
		else
			library_eltwise(v);
		break;
	case CUSTNN_TYPE_SLICE:
		custnn_cpu_slice_process(v.rel, v.pos, pa, v.tmp, v.in, v.in_shape, v.out, v.out_shape,
					 v.in_num, v.out_num);
		break;
	case CUSTNN_TYPE_POOLING:
		custnn_cpu_pool_process(v.rel, v.pos, pa, v.tmp, v.in, v.in_shape, v.out, v.out_shape,
					v.in_num, v.out_num);
		break;
	case CUSTNN_TYPE_CONCAT:
		custnn_cpu_concat_process(v.rel, v.pos, pa, v.tmp, v.in, v.in_shape, v.out,
					  v.out_shape, v.in_num, v.out_num);
		break;
	default:
		puts("custnn: unknown customer layer type");
		break;
	}
	return 0;
}
