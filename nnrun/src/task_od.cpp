// The object-detection task: one YOLO network on one frame, brought to the
// network's input directly, by bilinear resize or by lens undistortion,
// optionally inside a region of interest only; boxes mapped to result
// classes, filtered by score and size, result class 1 suppressed once more
// among itself, and up to two result-class-0 boxes checked by the
// pedestrian classifier when it is loaded.
#include <math.h>
#include <stddef.h>
#include <string.h>

#include "internal.h"
#include "log.h"
#include "nnrun_img.h"
#include "nnrun_network.h"
#include "nnrun_post.h"
#include "nnrun_task.h"

static_assert(sizeof(OD_RESULT) == 28 && offsetof(OD_RESULT, score) == 16 && offsetof(OD_RESULT, cls) == 20 &&
		      offsetof(OD_RESULT, check) == 24,
	      "detection result");
static_assert(offsetof(NNRUN_OD_PARAM, score_threshold) == 4 && offsetof(NNRUN_OD_PARAM, result) == 8 &&
		      offsetof(NNRUN_OD_PARAM, result_num) == 16 && offsetof(NNRUN_OD_PARAM, frame) == 24 &&
		      offsetof(NNRUN_OD_PARAM, frame.size) == 40 && offsetof(NNRUN_OD_PARAM, line_offset) == 48 &&
		      offsetof(NNRUN_OD_PARAM, width) == 52 && offsetof(NNRUN_OD_PARAM, height) == 56,
	      "detection record: results and frame");
static_assert(offsetof(NNRUN_OD_PARAM, undistort) == 100 && offsetof(NNRUN_OD_PARAM, fisheye) == 101 &&
		      offsetof(NNRUN_OD_PARAM, camera_matrix) == 104 &&
		      offsetof(NNRUN_OD_PARAM, dist_coeffs) == 112 && offsetof(NNRUN_OD_PARAM, use_frame) == 120,
	      "detection record: undistortion");
static_assert(offsetof(NNRUN_OD_PARAM, roi_scale) == 124 && offsetof(NNRUN_OD_PARAM, roi) == 128 &&
		      offsetof(NNRUN_OD_PARAM, min_size) == 144 && offsetof(NNRUN_OD_PARAM, filter_cls) == 152 &&
		      offsetof(NNRUN_OD_PARAM, filter_num) == 160 && offsetof(NNRUN_OD_PARAM, ped_rotate) == 161,
	      "detection record: region, filters, rotation");
static_assert(sizeof(NNRUN_BOX) == 16, "a box is four floats");

namespace {

constexpr uint32_t kOutBytes = YOLO_MAX_BOXES * sizeof(YOLO_BOX);
constexpr uint32_t kFrameMin = 24, kFrameMax = 1920;
constexpr float kClass1Iou = 0.45f;
constexpr int kPedChecks = 2;
constexpr int kPedLogits = 4;
constexpr double kPedMinProb = 0.7;
constexpr uint32_t kPedClass = 0;

YOLO_BOX *g_out;

// Kept from the first undistorting frame for the rest of the process; a
// network input of another size builds it again.
int16_t *g_map;
uint32_t g_map_w, g_map_h;

// Built-in class map of the networks whose description has none: per
// network id, the network class behind each result class column, -1 for
// none. A class is looked up column by column in kColumnOrder.
constexpr int kMapRows = 17, kMapCols = 11;
const int32_t kColumnClass[kMapCols] = {2, 0, 1, 1, 3, 4, 5, 9, 1, 1, 11};
const int kColumnOrder[kMapCols] = {2, 3, 8, 9, 1, 7, 0, 10, 4, 5, 6};
const int32_t kClassTable[kMapRows][kMapCols] = {
	{1, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1},  // 0
	{1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, // 1
	{-1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, // 2
	{-1, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1}, // 3
	{1, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1},  // 4
	{-1, -1, 1, -1, 2, -1, -1, -1, -1, -1, -1},  // 5
	{-1, 1, 2, -1, -1, 3, -1, -1, -1, -1, -1},   // 6
	{9, 6, 2, 3, -1, -1, 0, 4, 7, 8, 10},	     // 7
	{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, // 8
	{21, 15, 6, 7, 22, -1, -1, -1, -1, -1, -1},  // 9
	{-1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1}, // 10
	{-1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1}, // 11
	{-1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1}, // 12
	{-1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1}, // 13
	{-1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1}, // 14
	{-1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1}, // 15
	{-1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1}, // 16
};

// The network class of a box as an integer, false for a value no class
// map holds.
bool box_class(float cls, int32_t *k)
{
	if (!(cls >= 0.0f && cls < 256.0f))
		return false;
	*k = static_cast<int32_t>(cls);
	return true;
}

bool map_class(uint32_t id, float cls, int32_t *result_cls)
{
	int32_t k;
	if (!box_class(cls, &k))
		return false;
	const NETWORK_DESC *d = network_get_desc(id);
	if (d && d->cls_map && d->cls_num) {
		for (uint32_t i = 0; i < d->cls_num; i++)
			if (d->cls_map[2 * i] == k) {
				*result_cls = d->cls_map[2 * i + 1];
				return true;
			}
		return false;
	}
	if (id >= kMapRows)
		return false;
	for (int col : kColumnOrder)
		if (kClassTable[id][col] == k) {
			*result_cls = kColumnClass[col];
			return true;
		}
	return false;
}

// A result narrower or lower than the minimum of its filter class.
bool too_small(const NNRUN_OD_PARAM *p, const OD_RESULT &r)
{
	if (!p->filter_cls || !p->filter_num)
		return false;
	for (uint32_t f = 0; f < p->filter_num; f++)
		if (p->filter_cls[f] == static_cast<uint8_t>(r.cls))
			return r.x2 - r.x1 < p->min_size[2 * f] || r.y2 - r.y1 < p->min_size[2 * f + 1];
	return false;
}

float task_od_calc_iou_xyxy(const float *a, const float *b)
{
	float iou;
	if (!iou_xyxy(a, b, &iou))
		LOG_E("Invalid box coordinates.");
	return iou;
}

// Each result of class 1 drops every later one of class 1 that overlaps
// it by the threshold; the rest close up in order.
uint16_t suppress_class1(OD_RESULT *r, uint16_t n)
{
	bool gone[YOLO_MAX_BOXES] = {};
	for (uint16_t i = 0; i < n; i++) {
		if (r[i].cls != 1 || gone[i])
			continue;
		for (uint16_t j = i + 1; j < n; j++)
			if (r[j].cls == 1 && !gone[j] && task_od_calc_iou_xyxy(&r[i].x1, &r[j].x1) >= kClass1Iou)
				gone[j] = true;
	}
	uint16_t k = 0;
	for (uint16_t i = 0; i < n; i++)
		if (!gone[i])
			r[k++] = r[i];
	return k;
}

NNRUN_IMG frame_img(const NNRUN_OD_PARAM *p)
{
	return NNRUN_IMG{p->frame.va, p->line_offset, p->width, p->height};
}

int undistort_into(const char *func, const NNRUN_OD_PARAM *p, const NNRUN_BUF &dst, uint32_t w, uint32_t h)
{
	if (!g_map || g_map_w != w || g_map_h != h) {
		free(g_map);
		g_map = static_cast<int16_t *>(calloc(static_cast<size_t>(w) * h, 2 * sizeof(int16_t)));
		if (!g_map) {
			g_map_w = g_map_h = 0;
			LOG_T_FOR(func, "calloc for undistort map failed.");
			return -1;
		}
		calc_mapping_table(p->fisheye, p->camera_matrix, p->dist_coeffs, g_map, w, h);
		g_map_w = w;
		g_map_h = h;
	}
	if (undistort_img(p->frame.va, dst.va, g_map, w, h) != 0) {
		LOG_T_FOR(func, "input image undistort correction failed.");
		return -1;
	}
	return 0;
}

// The steps of the task below speak in the name of the task (func).

// Step one: the frame at the network's input size, as the network reads it
// (in) and as an image (img).
int bring_frame(const char *func, const NNRUN_OD_PARAM *p, uint32_t lo, uint32_t w, uint32_t h, NNRUN_BUF *in,
		NNRUN_IMG *img)
{
	*in = p->frame;
	*img = frame_img(p);
	bool same = p->line_offset == lo && p->width == w && p->height == h;
	if (same && (!p->undistort || p->use_frame))
		return 0;
	NNRUN_BUF shared;
	if (network_get_input(p->net_id, &shared) != 0) {
		LOG_T_FOR(func, "get od network input info failed.");
		return -1;
	}
	NNRUN_IMG dst = {shared.va, lo, w, h};
	if (!same) {
		NNRUN_IMG src = frame_img(p);
		if (img_resize_bl(&src, &dst) != 0) {
			LOG_T_FOR(func, "resize frame failed.");
			return -1;
		}
	} else {
		if (!p->camera_matrix || !p->dist_coeffs) {
			LOG_T_FOR(func, "input image undistort correction failed.");
			return -1;
		}
		if (undistort_into(func, p, shared, w, h) != 0)
			return -1;
	}
	nnrun_flush_cache(shared.va, shared.size);
	*in = shared;
	*img = dst;
	return 0;
}

// Step two: the region of interest cut out of the input image and scaled
// back to the whole input.
int bring_roi(const char *func, const NNRUN_OD_PARAM *p, NNRUN_BUF *in, NNRUN_IMG *img)
{
	float fw = (p->roi[2] - p->roi[0]) * static_cast<float>(img->width);
	float fh = (p->roi[3] - p->roi[1]) * static_cast<float>(img->height);
	if (!(fw >= 1.0f && fw <= static_cast<float>(img->width) && fh >= 1.0f &&
	      fh <= static_cast<float>(img->height))) {
		LOG_T_FOR(func, "crop od roi failed.");
		return -1;
	}
	uint32_t cw = static_cast<uint32_t>(fw), ch = static_cast<uint32_t>(fh);
	uint32_t clo = round_even(cw);
	heap_block crop(malloc(nv12_extent(clo, ch)));
	if (!crop) {
		LOG_T_FOR(func, "malloc failed.");
		return -1;
	}
	NNRUN_IMG cut = {crop.as<uint8_t>(), clo, cw, ch};
	if (crop_image(img, &cut, p->roi) != 0) {
		LOG_T_FOR(func, "crop od roi failed.");
		return -1;
	}
	NNRUN_BUF shared;
	if (network_get_input(p->net_id, &shared) != 0) {
		LOG_T_FOR(func, "get od network input info failed.");
		return -1;
	}
	NNRUN_IMG dst = {shared.va, img->line_offset, img->width, img->height};
	if (img_resize_bl(&cut, &dst) != 0) {
		LOG_T_FOR(func, "resize frame failed.");
		return -1;
	}
	nnrun_flush_cache(shared.va, shared.size);
	*in = shared;
	*img = dst;
	return 0;
}

// Brings one box of the frame to the classifier's input.
int ped_crop(const char *func, const NNRUN_OD_PARAM *p, const float *box, const NNRUN_IMG &net_in)
{
	NNRUN_IMG frame = frame_img(p);
	if (p->ped_rotate == NNRUN_ROTATE_NONE) {
		if (image_crop_and_resize(&frame, box, &net_in, NNRUN_RESIZE_BILINEAR) != 0) {
			LOG_E_FOR(func, "resize cls_ped to pcls net input size failed.");
			return -1;
		}
		return 0;
	}
	// A quarter turn swaps the box's sides.
	uint32_t bw = static_cast<uint32_t>((box[2] - box[0]) * static_cast<float>(p->width));
	uint32_t bh = static_cast<uint32_t>((box[3] - box[1]) * static_cast<float>(p->height));
	uint32_t lo = round_even(bh);
	heap_block crop(malloc(nv12_extent(lo, bw) + 1));
	if (!crop) {
		LOG_E_FOR(func, "Alloc memory failed.");
		return -1;
	}
	NNRUN_IMG turned = {crop.as<uint8_t>(), lo, bh, bw};
	// The guarded form: its refusal must not let a crop that was never
	// written reach the classifier.
	if (image_crop_and_rotate(&frame, box, &turned, p->ped_rotate) != 0 ||
	    img_resize_nn(&turned, &net_in) != 0) {
		LOG_E_FOR(func, "resize cls_ped to pcls net input size failed.");
		return -1;
	}
	return 0;
}

// The classifier's verdict from its four logits: class 0, or class 1 below
// the probability limit, pass. The largest logit is taken out before the
// exponentials, so no logit overflows them.
uint8_t ped_check(const float *logit)
{
	int best = 0;
	for (int i = 1; i < kPedLogits; i++)
		if (logit[i] > logit[best])
			best = i;
	double sum = 0.0;
	for (int i = 0; i < kPedLogits; i++)
		sum += exp(static_cast<double>(logit[i]) - static_cast<double>(logit[best]));
	double prob = 1.0 / sum;
	return best == 0 || (best == 1 && prob < kPedMinProb) ? 1 : 0;
}

int task_ped_filter_proc(NNRUN_OD_PARAM *p)
{
	net_input in;
	if (get_net_input(__func__, NNRUN_NET_PCLS, 1, "get pcls network input desc failed.",
			  "get pcls network input failed.", &in) != 0)
		return -1;
	int checked = 0;
	for (uint16_t i = 0; i < p->result_num && checked < kPedChecks; i++) {
		OD_RESULT &r = p->result[i];
		if (r.cls != static_cast<int32_t>(kPedClass))
			continue;
		checked++;
		if (ped_crop(__func__, p, &r.x1, in.img) != 0)
			return -1;
		nnrun_flush_cache(in.buf.va, in.buf.size);
		float logit[kPedLogits] = {};
		NNRUN_BUF out = {reinterpret_cast<uint8_t *>(logit), 0, sizeof(logit)};
		if (network_forward(NNRUN_NET_PCLS, &in.buf, &out) != 0) {
			LOG_E("PCLS forward failed.");
			return -1;
		}
		r.check = ped_check(logit);
	}
	return 0;
}

} // namespace

extern "C" {

int task_od_init(void)
{
	if (g_out)
		return 0;
	g_out = static_cast<YOLO_BOX *>(malloc(kOutBytes));
	if (!g_out) {
		LOG_E("malloc od output buffer failed.");
		return -1;
	}
	return 0;
}

void task_od_deinit(void)
{
	free(g_out);
	g_out = nullptr;
}

int task_od_check(void *param)
{
	const NNRUN_OD_PARAM *p = static_cast<const NNRUN_OD_PARAM *>(param);
	if (!p) {
		LOG_T("invalid param.");
		return -1;
	}
	if (!p->result || !p->result_num || !p->frame.va) {
		LOG_T("invalid io buffer.");
		return -1;
	}
	if (p->width < kFrameMin || p->width > kFrameMax || p->height < kFrameMin || p->height > kFrameMax ||
	    !nv12_fits(p->frame, p->line_offset, p->width, p->height)) {
		LOG_T("invalid od input image size.");
		return -1;
	}
	// Filter classes need their minimum sizes.
	if (p->filter_cls && p->filter_num && !p->min_size) {
		LOG_T("invalid param.");
		return -1;
	}
	return 0;
}

int task_od_proc(void *param)
{
	NNRUN_OD_PARAM *p = static_cast<NNRUN_OD_PARAM *>(param);
	if (!p) {
		LOG_T("invalid param.");
		return -1;
	}
	if (!g_out && task_od_init() != 0) {
		LOG_E("task od init failed.");
		return -1;
	}
	uint32_t lo, w, h;
	if (network_get_input_desc(p->net_id, &lo, &w, &h) != 0) {
		LOG_T("get od network %d input desc failed.", p->net_id);
		return -1;
	}
	// Only a YOLO head gives boxes; any other network's floats would be
	// read as boxes.
	const NETWORK_DESC *d = network_get_desc(p->net_id);
	if (!d || !is_yolo(d->type)) {
		LOG_T("od network %d is not a detector.", p->net_id);
		return -1;
	}
	NNRUN_BUF in;
	NNRUN_IMG img;
	if (bring_frame(__func__, p, lo, w, h, &in, &img) != 0)
		return -1;
	bool roi = p->roi[2] != 0.0f;
	if (roi && bring_roi(__func__, p, &in, &img) != 0)
		return -1;

	NNRUN_BUF out = {reinterpret_cast<uint8_t *>(g_out), 0, kOutBytes};
	if (network_forward(p->net_id, &in, &out) != 0) {
		LOG_T("od forward failed.");
		return -1;
	}
	uint32_t boxes = out.size / sizeof(YOLO_BOX);
	if (roi)
		for (uint32_t i = 0; i < boxes; i++) {
			YOLO_BOX &b = g_out[i];
			b.x1 = b.x1 * p->roi_scale + p->roi[0];
			b.x2 = b.x2 * p->roi_scale + p->roi[0];
			b.y1 = b.y1 * p->roi_scale + p->roi[1];
			b.y2 = b.y2 * p->roi_scale + p->roi[1];
		}

	uint32_t n = boxes < p->result_num ? boxes : p->result_num;
	p->result_num = 0;
	uint16_t kept = 0;
	for (uint32_t i = 0; i < n; i++) {
		const YOLO_BOX &b = g_out[i];
		if (b.score < p->score_threshold)
			break;
		int32_t cls;
		if (!map_class(p->net_id, b.cls, &cls))
			continue;
		OD_RESULT r = {clamp01(b.x1), clamp01(b.y1), clamp01(b.x2), clamp01(b.y2), b.score, cls, 1, {}};
		if (!too_small(p, r))
			p->result[kept++] = r;
	}
	p->result_num = suppress_class1(p->result, kept);

	if (p->result_num && network_get_load_status(NNRUN_NET_PCLS) && task_ped_filter_proc(p) != 0) {
		LOG_T("task_ped_filter_proc failed.");
		return -1;
	}
	return 0;
}

} // extern "C"
