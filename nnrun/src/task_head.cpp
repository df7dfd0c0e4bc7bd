// Head detection over a frame of the network's input size: the YOLO boxes
// above the score threshold, each dropped when it overlaps any earlier box
// of the output (kept or not) by 40% of either box's area. No task type
// runs it; callers call it directly.
#include <stddef.h>
#include <string.h>

#include "internal.h"
#include "log.h"
#include "nnrun_network.h"
#include "nnrun_post.h"
#include "nnrun_task.h"

// Runs one network on the caller's frame and reduces its boxes to a list of heads. task_head_check
// validates the record and task_head_proc does the work; callers run the check first, as the
// second does not test the frame or result pointers again. The offsets asserted here pin the
// layout of the record that callers fill in.
static_assert(offsetof(NNRUN_HEAD_PARAM, score_threshold) == 4 && offsetof(NNRUN_HEAD_PARAM, result) == 8 &&
		      offsetof(NNRUN_HEAD_PARAM, head_num) == 16 && offsetof(NNRUN_HEAD_PARAM, frame) == 24 &&
		      offsetof(NNRUN_HEAD_PARAM, frame.size) == 40 && offsetof(NNRUN_HEAD_PARAM, line_offset) == 48 &&
		      offsetof(NNRUN_HEAD_PARAM, width) == 52 && offsetof(NNRUN_HEAD_PARAM, height) == 56,
	      "head record");

namespace {

constexpr uint32_t kOutBytes = NNRUN_HEAD_MAX * sizeof(YOLO_BOX);
constexpr double kOverlap = 0.4;

// The intersection covers 40% of either box.
bool overlaps(const YOLO_BOX &a, const YOLO_BOX &b)
{
	// Measured against each box alone, so a small box inside a large one counts: 0.1 by 0.1 within
	// 0.4 by 0.4 covers all of the small box, though the IoU is about 0.06.
	float iw = (a.x2 < b.x2 ? a.x2 : b.x2) - (a.x1 > b.x1 ? a.x1 : b.x1);
	float ih = (a.y2 < b.y2 ? a.y2 : b.y2) - (a.y1 > b.y1 ? a.y1 : b.y1);
	// Positive overlap on both axes means both boxes have positive sides, so degenerate boxes
	// leave here.
	if (!(iw > 0.0f && ih > 0.0f))
		return false;
	double inter = static_cast<double>(iw * ih);
	double area_a = static_cast<double>((a.x2 - a.x1) * (a.y2 - a.y1));
	double area_b = static_cast<double>((b.x2 - b.x1) * (b.y2 - b.y1));
	return inter / area_a >= kOverlap || inter / area_b >= kOverlap;
}

} // namespace

extern "C" {

int task_head_init(void)
{
	return 0;
}

void task_head_deinit(void)
{
}

int task_head_check(void *param)
{
	const NNRUN_HEAD_PARAM *p = static_cast<const NNRUN_HEAD_PARAM *>(param);
	if (!p) {
		LOG_E("invalid param.");
		return -1;
	}
	if (!p->frame.va) {
		LOG_E("invalid in_buf.");
		return -1;
	}
	if (!nv12_fits(p->frame, p->line_offset, p->width, p->height)) {
		LOG_E("invalid mdx input image size.");
		return -1;
	}
	if (!p->result) {
		LOG_E("head_detection_result is NULL.");
		return -1;
	}
	return 0;
}

int task_head_proc(void *param)
{
	NNRUN_HEAD_PARAM *p = static_cast<NNRUN_HEAD_PARAM *>(param);
	if (!p) {
		LOG_E("invalid param.");
		return -1;
	}
	uint32_t lo, w, h;
	if (network_get_input_desc(p->net_id, &lo, &w, &h) != 0) {
		LOG_E("get mdx network input desc failed.");
		return -1;
	}
	// The frame goes to the network as it is, without resizing, so its layout must match exactly.
	if (p->line_offset != lo || p->width != w || p->height != h) {
		LOG_E("head_net in_img resolution is wrong");
		return -1;
	}
	NNRUN_BUF shared;
	if (network_get_input(p->net_id, &shared) != 0) {
		LOG_E("get mdx network input failed.");
		return -1;
	}
	// The accelerator reads the frame from memory, so data still in the CPU cache has to be
	// written out first.
	nnrun_flush_cache(p->frame.va, p->frame.size);
	YOLO_BOX boxes[NNRUN_HEAD_MAX];
	memset(boxes, 0, sizeof(boxes));
	// The size passes the array's capacity in and is read back below as the bytes filled.
	NNRUN_BUF out = {reinterpret_cast<uint8_t *>(boxes), 0, kOutBytes};
	if (network_forward(p->net_id, &p->frame, &out) != 0)
		return -1;
	uint32_t n = out.size / sizeof(YOLO_BOX);
	uint16_t kept = 0;
	for (uint32_t i = 0; i < n && kept < NNRUN_HEAD_MAX; i++) {
		const YOLO_BOX &b = boxes[i];
		// Boxes come sorted by falling score, so the first one at or below the threshold ends the
		// scan.
		if (!(b.score > p->score_threshold))
			break;
		bool dropped = false;
		// A dropped box still counts: if A drops B and B overlaps C, C goes too, even when it does
		// not touch A.
		for (uint32_t j = 0; j < i && !dropped; j++)
			dropped = overlaps(b, boxes[j]);
		if (dropped)
			continue;
		// Coordinates and score are filled in; the entry's other fields keep what the caller had
		// there. The array needs room for NNRUN_HEAD_MAX entries.
		OD_RESULT &r = p->result[kept++];
		r.x1 = clamp01(b.x1);
		r.y1 = clamp01(b.y1);
		r.x2 = clamp01(b.x2);
		r.y2 = clamp01(b.y2);
		r.score = b.score;
	}
	p->head_num = kept;
	return 0;
}

} // extern "C"
