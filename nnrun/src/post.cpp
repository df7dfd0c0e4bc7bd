// Output decoding: fixed-point layers to floats, YOLOv5 and YOLOv6 heads,
// the in-place descending sort and per-class non-maximum suppression.
#include "nnrun_post.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "ai_runtime.h"
#include "internal.h"
#include "log.h"

// Turns the accelerator's raw output layers into floats or into a short list of boxes.
// post_forward drives it: each layer is fetched, its cache flushed and its fixed-point values
// converted. For a YOLO network the floats go to the slot's per-layer buffers, a head decoder
// collects candidates in net_spec, and these are sorted, suppressed and written as YOLO_BOX
// records; other networks get their floats written straight out. In both cases output->size is the
// room on entry and the bytes used on success, so a caller that reuses an NNRUN_BUF must set it
// again before the next call.
static_assert(sizeof(YOLO_BOX) == 24, "YOLO_BOX is 24 bytes");
// The sort swaps a candidate as seven 32-bit words and reads the score as word 4, so adding or
// moving a field affects both.
static_assert(sizeof(YOLO_CAND) == YOLO_CAND_VALUES * 4, "a candidate is seven 32-bit values");
static_assert(YOLO_MAX_CANDIDATES * sizeof(YOLO_CAND) == NNRUN_CAND_BUF_SIZE,
	      "the candidate buffer holds 500 candidates");

namespace {

// Input pixels per grid cell: a 640-pixel side gives 80, 40 and 20 cells.
const int g_strides[3] = {8, 16, 32};
// Width and height in input pixels, indexed by layer, then anchor.
const float g_anchors[3][3][2] = {
	{{10, 13}, {16, 30}, {33, 23}},
	{{30, 61}, {62, 45}, {59, 119}},
	{{116, 90}, {156, 198}, {373, 326}},
};

// The decimal point of a fixed-point format is a power of two, so scaling by
// its exact reciprocal gives the same floats as dividing, and vectorises.
template <typename T>
void convert(const T *src, float *dst, int32_t n, T zero, float inv, float scale)
{
	// Both operands are widened to 32 bits, so the difference of two 8-bit or 16-bit values cannot
	// overflow. With 4 fraction bits, src 40, zero 8 and scale 0.5 give 32 / 16 * 0.5 = 1.0.
	int32_t z = zero;
	for (int32_t i = 0; i < n; i++)
		dst[i] = static_cast<float>(static_cast<int32_t>(src[i]) - z) * inv * scale;
}

float fraction_inverse(uint32_t fmt)
{
	return 1.0f / static_cast<float>(1u << (fmt & 31u));
}

// Degenerate pairs can come by the thousand in one frame; one line a second
// says it without flooding the console.
void report_invalid_box(void)
{
	// Starting one second below zero lets the first report through even while the monotonic clock
	// still reads near 0.
	static int64_t last_ns = -1000000000LL;
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	int64_t now = static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
	int64_t prev = __atomic_load_n(&last_ns, __ATOMIC_RELAXED);
	if (now - prev < 1000000000LL)
		return;
	// Of several threads that pass the time test together, the one whose exchange succeeds writes
	// the line.
	if (__atomic_compare_exchange_n(&last_ns, &prev, now, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
		LOG_E("Invalid box coordinates.");
}

float score_of(const float *records, int32_t i, int32_t values)
{
	return records[static_cast<size_t>(i) * values + 4];
}

void swap_at(float *records, int32_t i, int32_t j, int32_t values)
{
	yolo_swap_box(records + static_cast<size_t>(i) * values, records + static_cast<size_t>(j) * values,
		      static_cast<uint32_t>(values));
}

int32_t partition(float *r, int32_t lo, int32_t hi, int32_t values)
{
	float pivot = score_of(r, lo, values);
	int32_t i = lo, j = hi;
	for (;;) {
		while (score_of(r, j, values) < pivot && i < j)
			j--;
		if (j == i)
			return i;
		swap_at(r, i, j, values);
		i++;
		if (i >= j)
			return i;
		while (score_of(r, i, values) > pivot && i < j)
			i++;
		if (i == j)
			return j;
		swap_at(r, i, j, values);
		j--;
		if (j <= i)
			return i;
	}
}

// Reads output->size as capacity, so it must run before finish_yolo overwrites that field; 240
// bytes hold 10 boxes.
int32_t box_limit(const NNRUN_BUF *output)
{
	uint32_t fit = output->size / sizeof(YOLO_BOX);
	return fit < YOLO_MAX_BOXES ? static_cast<int32_t>(fit) : YOLO_MAX_BOXES;
}

// Sorting, suppression and the result records, shared by both heads.
int finish_yolo(YOLO_DESC_VALUES *v, YOLO_CAND *cand, int32_t n, NNRUN_BUF *output, float h, float w)
{
	// With n at 0 the sort gets hi = -1 and returns at once, and the output size becomes 0.
	// Sorting has to come first: suppression lets the earlier record win, and the limit below then
	// cuts off the lowest scores.
	yolo_descending_sort_box(cand, 0, n - 1, YOLO_CAND_VALUES);
	yolo_non_maximum_suppression(cand, n, v->nms_threshold);
	YOLO_BOX *out = reinterpret_cast<YOLO_BOX *>(output->va);
	int32_t limit = box_limit(output), written = 0;
	for (int32_t i = 0; i < n && written < limit; i++) {
		if (cand[i].suppressed)
			continue;
		YOLO_BOX &b = out[written++];
		// Pixels become fractions of the input. A box reaching past the edge keeps values outside
		// 0..1 here.
		b.x1 = cand[i].x1 / w;
		b.y1 = cand[i].y1 / h;
		b.x2 = cand[i].x2 / w;
		b.y2 = cand[i].y2 / h;
		b.score = cand[i].score;
		b.cls = static_cast<float>(cand[i].cls);
	}
	output->size = static_cast<uint32_t>(written) * sizeof(YOLO_BOX);
	return 0;
}

// The record is borrowed from the slot's layer_buffer, so fetching the same layer again overwrites
// it.
struct layer_ref {
	const ai_buf *buf;
	uint32_t values;
};

// Fetches a layer's record and makes the accelerator's writes visible; a
// failure is reported and the record it has is used as it is.
layer_ref fetch_layer(HW_NETWORK *slot, uint32_t i)
{
	ai_buf *b = &slot->layer_buffer[i];
	if (vendor_ai3_net_get(slot->proc_id, slot->out_path_id[i], b) != 0)
		LOG_E("get out buf failed! proc_id=%d, out_path=%x", slot->proc_id, slot->out_path_id[i]);
	else if (nnrun_flush_cache(reinterpret_cast<void *>(b->va), b->size) != 0)
		LOG_E("flush cache failed! proc_id=%d, out_path=%x", slot->proc_id, slot->out_path_id[i]);
	uint64_t values = layer_values(*b);
	uint32_t elem = ai_pxlfmt_elem_size(b->fmt);
	// The value count is held to what the buffer's bytes can contain, so the conversion cannot
	// read past it: 1000 bytes of 16-bit elements allow 500 values. An unknown format gives 0.
	uint64_t held = elem ? b->size / elem : 0;
	if (values > held)
		values = held;
	return {b, static_cast<uint32_t>(values)};
}

} // namespace

// Intersection over union of two x1, y1, x2, y2 boxes. The result is set to 0 before the validity
// test, so a false return still leaves a usable value. Boxes 0,0,2,2 and 1,0,3,2 share 2 of a
// union of 4 + 4 - 2 = 6, which gives about 0.33.
bool iou_xyxy(const float *a, const float *b, float *iou)
{
	*iou = 0.0f;
	if (a[0] >= a[2] || a[1] >= a[3] || b[0] >= b[2] || b[1] >= b[3])
		return false;
	float iw = (a[2] < b[2] ? a[2] : b[2]) - (a[0] > b[0] ? a[0] : b[0]);
	float ih = (a[3] < b[3] ? a[3] : b[3]) - (a[1] > b[1] ? a[1] : b[1]);
	if (!(iw > 0))
		iw = 0;
	if (!(ih > 0))
		ih = 0;
	float inter = iw * ih;
	float area_a = (a[2] - a[0]) * (a[3] - a[1]);
	float area_b = (b[2] - b[0]) * (b[3] - b[1]);
	// The small addend keeps the division defined when tiny boxes have areas that round to 0.
	double denom = static_cast<double>(area_a + area_b - inter) + 1e-6;
	*iou = static_cast<float>(static_cast<double>(inter) / denom);
	return true;
}

// Number of floats a decoder reads from one layer, 0 when there is no spec or no such layer. For a
// 640x640 input and 80 classes, layer 0 holds 3 * 80 * 80 * 85 = 1632000 values for YOLOv5 and 80
// * 80 * 84 = 537600 for YOLOv6.
uint64_t yolo_layer_values(const NETWORK_DESC *desc, uint32_t layer)
{
	if (!desc->spec || layer >= 3)
		return 0;
	const YOLO_DESC_VALUES *v = desc->spec->values;
	uint64_t rows = desc->input_height / g_strides[layer];
	uint64_t cols = desc->input_width / g_strides[layer];
	if (desc->type == NNRUN_NET_TYPE_YOLOV5)
		return 3 * rows * cols * (5 + static_cast<uint64_t>(v->class_num));
	return rows * cols * (4 + static_cast<uint64_t>(v->class_num));
}

extern "C" {

int fixed2float(const void *src, uint32_t fmt, float *dst, int32_t count, int32_t zero_point, float scale)
{
	uint32_t type = fmt & AI_PXLFMT_TYPE_MASK;
	// Tested before the count, so an unsupported format fails even for an empty layer. It also
	// narrows what can reach the default case below, which reads unsigned 16-bit values.
	if (ai_pxlfmt_elem_size(fmt) == 0) {
		printf("vendor_ai_cpu_util_fixed2float: Not support for this input format(%lx), ai_pxlfmt(%#x)\n",
		       static_cast<unsigned long>(fmt), type);
		return -1;
	}
	if (count <= 0)
		return 0;
	float inv = fraction_inverse(fmt);
	switch (type) {
	case AI_PXLFMT_INT8:
		convert(static_cast<const int8_t *>(src), dst, count, static_cast<int8_t>(zero_point), inv, scale);
		break;
	case AI_PXLFMT_INT16:
		convert(static_cast<const int16_t *>(src), dst, count, static_cast<int16_t>(zero_point), inv,
			scale);
		break;
	case AI_PXLFMT_UINT8:
		convert(static_cast<const uint8_t *>(src), dst, count, static_cast<uint8_t>(zero_point), inv,
			scale);
		break;
	default:
		convert(static_cast<const uint16_t *>(src), dst, count, static_cast<uint16_t>(zero_point), inv,
			scale);
		break;
	}
	return 0;
}

// The first of equal class scores wins. With no classes the index is 0 and the score is minus the
// objectness.
int yolo_class_argmax(const float *objectness, const float *scores, int32_t count, float *score, int32_t *cls)
{
	float best = -1.0f;
	int32_t idx = 0;
	for (int32_t i = 0; i < count; i++)
		if (scores[i] > best) {
			best = scores[i];
			idx = i;
		}
	*score = *objectness * best;
	*cls = idx;
	return 0;
}

// Exchanges raw 32-bit words instead of floats, so the integer class and suppressed fields keep
// their exact bits.
int yolo_swap_box(void *a, void *b, uint32_t values)
{
	uint32_t *x = static_cast<uint32_t *>(a), *y = static_cast<uint32_t *>(b);
	for (uint32_t i = 0; i < values; i++) {
		uint32_t t = x[i];
		x[i] = y[i];
		y[i] = t;
	}
	return 0;
}

// Quicksort on word 4 of each record, with hi inclusive. The explicit stack keeps call depth
// constant even for input already in order, where each split takes off a single record.
int yolo_descending_sort_box(void *records, int32_t lo, int32_t hi, int32_t values)
{
	if (lo >= hi || values < 5)
		return 0;
	float *r = static_cast<float *>(records);
	struct range {
		int32_t lo, hi;
	} stack[YOLO_MAX_CANDIDATES];
	int depth = 0;
	stack[depth++] = {lo, hi};
	while (depth > 0) {
		range cur = stack[--depth];
		int32_t p = partition(r, cur.lo, cur.hi, values);
		// Disjoint ranges of two or more records: never more than half
		// the candidates are pending at once.
		if (p - 1 > cur.lo && depth < YOLO_MAX_CANDIDATES)
			stack[depth++] = {cur.lo, p - 1};
		if (cur.hi > p + 1 && depth < YOLO_MAX_CANDIDATES)
			stack[depth++] = {p + 1, cur.hi};
	}
	return 0;
}

float calc_iou_xyxy(const float *a, const float *b)
{
	float iou;
	if (!iou_xyxy(a, b, &iou))
		report_invalid_box();
	return iou;
}

// Two valid boxes that do not overlap have an IoU of 0, which suppresses
// only at a threshold of 0 or below; the IoU is not worked out for them.
int yolo_non_maximum_suppression(void *records, int32_t count, float threshold)
{
	// Records must arrive sorted by falling score, because each survivor suppresses later ones of
	// its own class. A suppressed record suppresses nothing itself.
	YOLO_CAND *c = static_cast<YOLO_CAND *>(records);
	for (int32_t i = 0; i < count; i++) {
		if (c[i].suppressed)
			continue;
		const YOLO_CAND &a = c[i];
		bool a_valid = a.x1 < a.x2 && a.y1 < a.y2;
		for (int32_t j = i + 1; j < count; j++) {
			YOLO_CAND &b = c[j];
			if (b.suppressed || b.cls != a.cls)
				continue;
			if (a_valid && threshold > 0 && b.x1 < b.x2 && b.y1 < b.y2 &&
			    (b.x1 >= a.x2 || a.x1 >= b.x2 || b.y1 >= a.y2 || a.y1 >= b.y2))
				continue;
			// A pair with a degenerate box gets here, is reported and yields 0, so it stays in at
			// a positive threshold.
			if (calc_iou_xyxy(&a.x1, &b.x1) >= threshold)
				b.suppressed = 1;
		}
	}
	return 0;
}

// Each layer is three anchor planes of rows by cols records, and a record is x, y, w, h,
// objectness, then the class scores. The scan stops adding at YOLO_MAX_CANDIDATES, which keeps
// writes inside the candidate buffer.
int post_proc_yolov5(YOLO_DESC_VALUES *v, float **layers, void *candidates, NNRUN_BUF *output, float height,
		     float width)
{
	YOLO_CAND *cand = static_cast<YOLO_CAND *>(candidates);
	int32_t n = 0, step = 5 + v->class_num;
	for (int32_t i = 0; i < v->bottom_num && i < 3; i++) {
		int stride = g_strides[i];
		int32_t rows = static_cast<int32_t>(height) / stride, cols = static_cast<int32_t>(width) / stride;
		const float *layer = layers[i];
		for (int a = 0; a < 3; a++)
			for (int32_t r = 0; r < rows; r++)
				for (int32_t c = 0; c < cols && n < YOLO_MAX_CANDIDATES; c++) {
					const float *p = layer + ((static_cast<size_t>(a) * rows + r) * cols + c) * step;
					float s;
					int32_t k;
					yolo_class_argmax(p + 4, p + 5, v->class_num, &s, &k);
					// Written as a negation so that a NaN score is rejected too.
					if (!(s > v->confindence_threshold))
						continue;
					// Column 10 with p[0] = 0.5 at stride 8 has its centre at (10 + 1.0 - 0.5) * 8
					// = 84. A p[2] of 0.5 gives tw = 1, exactly the anchor's width, and 1.0 gives
					// four times that.
					double tw = 2.0 * p[2], th = 2.0 * p[3];
					float cx = static_cast<float>((c + 2.0 * p[0] - 0.5) * stride);
					float cy = static_cast<float>((r + 2.0 * p[1] - 0.5) * stride);
					float bw = static_cast<float>(tw * tw * g_anchors[i][a][0]);
					float bh = static_cast<float>(th * th * g_anchors[i][a][1]);
					cand[n++] = {cx - bw / 2, cy - bh / 2, cx + bw / 2, cy + bh / 2, s, k, 0};
				}
	}
	return finish_yolo(v, cand, n, output, height, width);
}

// This head has neither anchors nor objectness, so a constant 1 stands in and the class score
// counts alone.
int post_proc_yolov6(YOLO_DESC_VALUES *v, float **layers, void *candidates, NNRUN_BUF *output, float height,
		     float width)
{
	YOLO_CAND *cand = static_cast<YOLO_CAND *>(candidates);
	int32_t n = 0, step = 4 + v->class_num;
	const float one = 1.0f;
	for (int32_t i = 0; i < v->bottom_num && i < 3; i++) {
		float stride = static_cast<float>(g_strides[i]);
		int32_t rows = static_cast<int32_t>(height) / g_strides[i];
		int32_t cols = static_cast<int32_t>(width) / g_strides[i];
		const float *layer = layers[i];
		for (int32_t r = 0; r < rows; r++)
			for (int32_t c = 0; c < cols && n < YOLO_MAX_CANDIDATES; c++) {
				const float *p = layer + (static_cast<size_t>(r) * cols + c) * step;
				float s;
				int32_t k;
				yolo_class_argmax(&one, p + 4, v->class_num, &s, &k);
				if (!(s > v->confindence_threshold))
					continue;
				// The four values are distances in cells from the cell centre to the left, top,
				// right and bottom edges. Column 10 at stride 8 with p[0] = 1.5 and p[2] = 2.5
				// spans (10.5 - 1.5) * 8 = 72 to (10.5 + 2.5) * 8 = 104.
				float fc = static_cast<float>(c) + 0.5f, fr = static_cast<float>(r) + 0.5f;
				cand[n++] = {(fc - p[0]) * stride, (fr - p[1]) * stride, (fc + p[2]) * stride,
					     (fr + p[3]) * stride, s, k, 0};
			}
	}
	return finish_yolo(v, cand, n, output, height, width);
}

int post_forward(HW_NETWORK *slot, NETWORK_DESC *desc, uint32_t id, NNRUN_BUF *output)
{
	if (is_yolo(desc->type)) {
		if (!desc->spec || !slot->conf_loc_layer_float || !slot->net_spec)
			return -1;
		for (uint32_t i = 0; i < slot->out_num && i < 3; i++) {
			layer_ref l = fetch_layer(slot, i);
			// The float buffer has its own capacity, which may be below what the layer holds, so
			// the smaller count is converted.
			uint32_t cap = hw_network_float_cap(id, i);
			int32_t values = static_cast<int32_t>(l.values < cap ? l.values : cap);
			if (fixed2float(reinterpret_cast<const void *>(l.buf->va), l.buf->fmt,
					slot->conf_loc_layer_float[i], values, l.buf->zero_point, l.buf->scale) != 0)
				return -1;
		}
		memset(slot->net_spec, 0, NNRUN_CAND_BUF_SIZE);
		int r = desc->type == NNRUN_NET_TYPE_YOLOV5
				? post_proc_yolov5(desc->spec->values, slot->conf_loc_layer_float, slot->net_spec,
						   output, desc->input_height, desc->input_width)
				: post_proc_yolov6(desc->spec->values, slot->conf_loc_layer_float, slot->net_spec,
						   output, desc->input_height, desc->input_width);
		if (r != 0) {
			LOG_E("Detection_PrintResult fail!");
			return -1;
		}
		return 0;
	}
	// Raw outputs go back to back into the caller's buffer, whose size on
	// entry says how much it holds.
	uint64_t off = 0, cap = output->size;
	for (uint32_t i = 0; i < slot->out_num; i++) {
		// A first entry of -1 means the network's own order; otherwise output i comes from layer
		// parse_orders[i]. A negative later entry turns into a huge unsigned number and fails the
		// range test below.
		uint32_t li = desc->parse_orders[0] == -1 ? i : static_cast<uint32_t>(desc->parse_orders[i]);
		if (li >= slot->out_num)
			return -1;
		layer_ref l = fetch_layer(slot, li);
		// Checked before each layer is written, in 64 bits so the sum cannot wrap. On failure the
		// earlier layers are already in the buffer, while output->size still holds the capacity.
		if (off + static_cast<uint64_t>(l.values) * 4 > cap) {
			LOG_E("network %u outputs need more than the %u bytes of the result buffer.", id, output->size);
			return -1;
		}
		if (fixed2float(reinterpret_cast<const void *>(l.buf->va), l.buf->fmt,
				reinterpret_cast<float *>(output->va + off), static_cast<int32_t>(l.values),
				l.buf->zero_point, l.buf->scale) != 0)
			return -1;
		off += static_cast<uint64_t>(l.values) * 4;
	}
	output->size = static_cast<uint32_t>(off);
	return 0;
}

} // extern "C"
