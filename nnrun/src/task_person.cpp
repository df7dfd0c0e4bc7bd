// The person tasks: re-identification features and attributes on network
// 29, classification on network 32. Each has a mode that detects persons on
// network 0 first, a mode over thumbnails the caller cut and a whole-frame
// mode; re-identification also recognises attributes of thumbnails.
//
// Networks 0 and 32 have no model file, so the detecting modes and every
// classification mode fail at their network until they get one.
#include <math.h>
#include <stddef.h>
#include <string.h>

#include "internal.h"
#include "log.h"
#include "nnrun_img.h"
#include "nnrun_network.h"
#include "nnrun_task.h"

static_assert(offsetof(NNRUN_PR_PARAM, score_threshold) == 4 && offsetof(NNRUN_PR_PARAM, bbox) == 8 &&
		      offsetof(NNRUN_PR_PARAM, person_num) == 16 && offsetof(NNRUN_PR_PARAM, frame) == 24 &&
		      offsetof(NNRUN_PR_PARAM, frame.size) == 40,
	      "person record: boxes and frame");
static_assert(offsetof(NNRUN_PR_PARAM, thumb.va) == 72 && offsetof(NNRUN_PR_PARAM, thumb.pa) == 80 &&
		      offsetof(NNRUN_PR_PARAM, thumb.size) == 88 && offsetof(NNRUN_PR_PARAM, feature.va) == 112 &&
		      offsetof(NNRUN_PR_PARAM, feature.size) == 128,
	      "person record: thumbnails and features");
static_assert(offsetof(NNRUN_PR_PARAM, line_offset) == 136 && offsetof(NNRUN_PR_PARAM, width) == 140 &&
		      offsetof(NNRUN_PR_PARAM, height) == 144 && offsetof(NNRUN_PR_PARAM, attr_result) == 176 &&
		      offsetof(NNRUN_PR_PARAM, thumb_len) == 188 && offsetof(NNRUN_PR_PARAM, attr_thumb) == 192,
	      "person record: frame size and attributes");
static_assert(sizeof(NNRUN_ATTR_RESULT) == 16 && offsetof(NNRUN_ATTR_RESULT, size) == 8, "attribute result");
static_assert(offsetof(NNRUN_PC_PARAM, bbox) == 8 && offsetof(NNRUN_PC_PARAM, person_num) == 16 &&
		      offsetof(NNRUN_PC_PARAM, frame.size) == 40 && offsetof(NNRUN_PC_PARAM, thumb.va) == 48 &&
		      offsetof(NNRUN_PC_PARAM, thumb.pa) == 56 && offsetof(NNRUN_PC_PARAM, thumb.size) == 64 &&
		      offsetof(NNRUN_PC_PARAM, result.va) == 72 && offsetof(NNRUN_PC_PARAM, result.size) == 88,
	      "classification record: buffers");
static_assert(offsetof(NNRUN_PC_PARAM, line_offset) == 96 && offsetof(NNRUN_PC_PARAM, width) == 100 &&
		      offsetof(NNRUN_PC_PARAM, height) == 104,
	      "classification record: frame size");

namespace {

constexpr int kDetections = 50;
constexpr uint32_t kPersonClass = 0;
// What each person of the first modes gets beyond the one before.
constexpr uint32_t kThumbMin = 49152;
// Re-identification feature within a person's floats, and the truncation
// score that drops a person seen only in part.
constexpr int kReidFirst = 39, kReidLen = 512, kTruncation = 37;
constexpr double kTruncationMax = 0.3;

// What differs between the two networks' person modes.
struct person_net {
	uint32_t net;
	uint32_t slot;		// thumbnail slots lie this far apart
	uint32_t out_step;	// outputs of kept persons lie this far apart
	uint32_t out_size;	// output of one person
	bool reid;		// normalise the feature, drop truncated persons
	const char *desc_failed, *input_failed, *forward_failed;
	int check_level;	// of the check's messages
	const char *size_failed, *only_len_failed;
	const char *person_fn;	// in whose name a person's forward fails
};

const person_net kPr = {NNRUN_NET_PEDESTRIAN_REID_ATTR, NNRUN_PR_THUMB_SLOT, NNRUN_PR_FEATURE_STEP,
			NNRUN_PR_FEATURE_SIZE, true, "get pr network input desc failed.",
			"get pr network input info failed.", "PR forward failed.", 1,
			"invalid pr input image size.", "invalid feature buffer len for pr only task.",
			"task_pr_one_person"};
const person_net kPc = {NNRUN_NET_PERSON_CLASSIFY, NNRUN_PC_THUMB_SLOT, NNRUN_PC_RESULT_SIZE,
			NNRUN_PC_RESULT_SIZE, false, "get pc network input desc failed.",
			"get pc network input info failed.", "PC forward failed.", 3,
			"invalid pc input image size.", "invalid feature buffer len for pc only task.",
			"task_pc_one_person"};

// The fields both records have, as the shared steps read them.
struct person_job {
	NNRUN_BOX *bbox;
	uint16_t *person_num;
	NNRUN_BUF frame;
	uint32_t line_offset, width, height;
	NNRUN_BUF thumb;
	NNRUN_BUF out;
};

person_job job_of(NNRUN_PR_PARAM *p)
{
	return {p->bbox, &p->person_num, p->frame, p->line_offset, p->width, p->height, p->thumb, p->feature};
}

person_job job_of(NNRUN_PC_PARAM *p)
{
	return {p->bbox, &p->person_num, p->frame, p->line_offset, p->width, p->height, p->thumb, p->result};
}

uint32_t persons_run(uint32_t count)
{
	return count < NNRUN_PERSON_MAX ? count : NNRUN_PERSON_MAX;
}

// Bytes the thumbnails must reach before the network's input size is
// known: every slot read but the last whole, and the last as far as a
// person's thumbnail goes at least.
uint64_t thumb_need(uint32_t count, uint32_t slot)
{
	return static_cast<uint64_t>(persons_run(count) - 1) * slot + (slot < kThumbMin ? slot : kThumbMin);
}

void normalise(float *f)
{
	float sum = 0.0f;
	for (int i = kReidFirst; i < kReidFirst + kReidLen; i++)
		sum += f[i] * f[i];
	float factor = static_cast<float>(1.0 / (sqrt(static_cast<double>(sum)) + 1e-6));
	for (int i = kReidFirst; i < kReidFirst + kReidLen; i++)
		f[i] *= factor;
}

// The steps both tasks share speak in the name of the function they work
// for (func).

// The checks both tasks make of their frame, thumbnails and outputs.
int check_job(const char *func, const person_net &n, const person_job &j, bool whole_frame)
{
	auto say = [&](const char *text) { LOG_FOR(func, n.check_level, "%s", text); };
	if (!j.frame.va || !j.out.va) {
		say("invalid in_buf/feature_buf address.");
		return -1;
	}
	if (!nv12_fits(j.frame, j.line_offset, j.width, j.height)) {
		say(n.size_failed);
		return -1;
	}
	if (whole_frame) {
		if (j.out.size < n.out_size) {
			say(n.only_len_failed);
			return -1;
		}
		return 0;
	}
	uint32_t count = *j.person_num;
	if (!j.bbox || !count) {
		say("invalid bbox/socres/person_num.");
		return -1;
	}
	// The thumbnails go to the network by their physical address, slot by
	// slot, so both addresses are needed and the buffer must reach the
	// last slot read.
	if (!j.thumb.va || !j.thumb.pa || j.thumb.size < thumb_need(count, n.slot)) {
		say("person buf too small.");
		return -1;
	}
	if (j.out.size < static_cast<uint64_t>(count) * n.out_size) {
		say("feature buf too small.");
		return -1;
	}
	return 0;
}

// Detects the persons of the frame on network 0 into the record's boxes.
int detect_persons(const char *func, const person_job &j, float threshold)
{
	OD_RESULT found[kDetections];
	NNRUN_OD_PARAM od;
	memset(&od, 0, sizeof(od));
	od.net_id = NNRUN_NET_DETECTION_DEFAULT;
	od.score_threshold = threshold;
	od.result = found;
	od.result_num = kDetections;
	od.frame = j.frame;
	od.line_offset = j.line_offset;
	od.width = j.width;
	od.height = j.height;
	if (task_od_proc(&od) != 0) {
		LOG_T_FOR(func, "do object detect failed.");
		return -1;
	}
	uint16_t k = 0;
	for (uint16_t i = 0; i < od.result_num && k < *j.person_num; i++)
		if (found[i].cls == static_cast<int32_t>(kPersonClass))
			j.bbox[k++] = NNRUN_BOX{found[i].x1, found[i].y1, found[i].x2, found[i].y2};
	*j.person_num = k;
	return 0;
}

// One person's thumbnail through the network into its output; false drops
// the person.
bool one_person(const char *func, const person_net &n, const person_job &j, uint32_t k)
{
	uint64_t at = static_cast<uint64_t>(k) * n.slot;
	uint64_t left = j.thumb.size - at;
	NNRUN_BUF in = {j.thumb.va + at, j.thumb.pa + at, static_cast<uint32_t>(left < n.slot ? left : n.slot)};
	nnrun_flush_cache(in.va, in.size);
	uint8_t *dst = j.out.va + static_cast<uint64_t>(k) * n.out_step;
	NNRUN_BUF out = {dst, 0, n.out_size};
	if (network_forward(n.net, &in, &out) != 0) {
		LOG_T_FOR(n.person_fn, "%s", n.reid ? "get person feature failed." : "classify person failed.");
		return false;
	}
	if (!n.reid)
		return true;
	float *f = reinterpret_cast<float *>(dst);
	normalise(f);
	if (static_cast<double>(f[kTruncation]) > kTruncationMax) {
		LOG_T_FOR(func, "truncate person...\n");
		return false;
	}
	return true;
}

// The thumbnails of the persons kept so far decide which slot a person
// reads: the slot of the number kept before it.
int person_no_det(const char *func, const person_net &n, const person_job &j)
{
	uint32_t count = persons_run(*j.person_num);
	uint32_t lo, w, h;
	if (network_get_input_desc(n.net, &lo, &w, &h) == 0) {
		uint64_t input = static_cast<uint64_t>(w) * h * 3 / 2;
		if (count && (input > n.slot || static_cast<uint64_t>(count - 1) * n.slot + input > j.thumb.size)) {
			LOG_T_FOR(func, "person buf too small.");
			return -1;
		}
	}
	uint16_t k = 0;
	for (uint32_t i = 0; i < count; i++)
		if (one_person(func, n, j, k))
			j.bbox[k++] = j.bbox[i];
	*j.person_num = k;
	return 0;
}

int person_only(const char *func, const person_net &n, const person_job &j)
{
	uint32_t lo, w, h;
	if (network_get_input_desc(n.net, &lo, &w, &h) != 0) {
		LOG_T_FOR(func, "%s", n.desc_failed);
		return -1;
	}
	NNRUN_BUF in = j.frame;
	if (j.line_offset != lo || j.width != w || j.height != h) {
		if (network_get_input(n.net, &in) != 0) {
			LOG_T_FOR(func, "%s", n.input_failed);
			return -1;
		}
		NNRUN_IMG src = {j.frame.va, j.line_offset, j.width, j.height}, dst = {in.va, lo, w, h};
		if (img_resize_bl(&src, &dst) != 0) {
			LOG_T_FOR(func, "resize frame failed.");
			return -1;
		}
		nnrun_flush_cache(in.va, in.size);
	}
	NNRUN_BUF out = {j.out.va, 0, n.out_size};
	if (network_forward(n.net, &in, &out) != 0) {
		LOG_T_FOR(func, "%s", n.forward_failed);
		return -1;
	}
	if (n.reid)
		normalise(reinterpret_cast<float *>(j.out.va));
	return 0;
}

int task_pr_no_det_proc(NNRUN_PR_PARAM *p)
{
	return person_no_det(__func__, kPr, job_of(p));
}

int task_pr_only_proc(NNRUN_PR_PARAM *p)
{
	return person_only(__func__, kPr, job_of(p));
}

int task_pr_all(NNRUN_PR_PARAM *p)
{
	if (detect_persons(__func__, job_of(p), p->score_threshold) != 0)
		return -1;
	if (task_pr_no_det_proc(p) != 0) {
		LOG_T("pr recognition all failed.");
		return -1;
	}
	return 0;
}

int task_attr_proc(NNRUN_PR_PARAM *p)
{
	for (uint32_t i = 0; i < p->person_num; i++)
		if (task_one_person_attr(p->attr_thumb + static_cast<uint64_t>(i) * p->thumb_len, p->thumb_len,
					 &p->attr_result[i]) != 0) {
			LOG_E("nnrun do one person attribute recognize failed!");
			return -1;
		}
	return 0;
}

int task_pc_one_person(NNRUN_PC_PARAM *p)
{
	return person_no_det(__func__, kPc, job_of(p));
}

int task_pc_only_proc(NNRUN_PC_PARAM *p)
{
	return person_only(__func__, kPc, job_of(p));
}

int task_pc_all(NNRUN_PC_PARAM *p)
{
	if (detect_persons(__func__, job_of(p), 0.0f) != 0)
		return -1;
	if (task_pc_one_person(p) != 0) {
		LOG_T("pc classification all failed.");
		return -1;
	}
	return 0;
}

} // namespace

extern "C" {

int task_pr_init(void)
{
	return 0;
}

void task_pr_deinit(void)
{
}

int task_pc_init(void)
{
	return 0;
}

void task_pc_deinit(void)
{
}

void expand_bbox(const NNRUN_BOX *in, NNRUN_BOX *out)
{
	float dx = (in->x2 - in->x1) * 0.2f, dy = (in->y2 - in->y1) * 0.2f;
	*out = NNRUN_BOX{clamp01(in->x1 - dx), clamp01(in->y1 - dy), clamp01(in->x2 + dx), clamp01(in->y2 + dy)};
}

int task_pr_check(void *param)
{
	const NNRUN_PR_PARAM *p = static_cast<const NNRUN_PR_PARAM *>(param);
	if (!p) {
		LOG_T("invalid param.");
		return -1;
	}
	if (p->mode > TASK_PR_ATTR) {
		LOG_T("invalid pr task type.");
		return -1;
	}
	if (p->mode == TASK_PR_ATTR) {
		if (!p->person_num) {
			LOG_T("invalid bbox/socres/person_num.");
			return -1;
		}
		if (!p->attr_result) {
			LOG_T("attr_result buf is NULL.");
			return -1;
		}
		if (!p->attr_thumb || !p->thumb_len) {
			LOG_T("person_thumb buf is NULL.");
			return -1;
		}
		return 0;
	}
	return check_job(__func__, kPr, job_of(const_cast<NNRUN_PR_PARAM *>(p)), p->mode == TASK_PR_ONLY);
}

int task_pr_proc(void *param)
{
	NNRUN_PR_PARAM *p = static_cast<NNRUN_PR_PARAM *>(param);
	if (!p) {
		LOG_T("invalid param.");
		return -1;
	}
	switch (p->mode) {
	case TASK_PR_ALL:
		return task_pr_all(p);
	case TASK_PR_ONE_PERSON:
		return task_pr_no_det_proc(p);
	case TASK_PR_ONLY:
		return task_pr_only_proc(p);
	case TASK_PR_ATTR:
		return task_attr_proc(p);
	default:
		LOG_T("unknow pr task type.");
		return -1;
	}
}

int task_one_person_attr(const uint8_t *thumb, uint32_t len, NNRUN_ATTR_RESULT *result)
{
	if (!thumb || !len || !result) {
		LOG_E("invalid args.");
		return -1;
	}
	const uint32_t net = NNRUN_NET_PEDESTRIAN_REID_ATTR;
	net_input in;
	if (thumb_to_input(__func__, net, thumb, len, 3, "get pr network input desc failed.",
			   "get pr network input failed.", &in) != 0)
		return -1;
	NNRUN_BUF out = {static_cast<uint8_t *>(result->data), 0, result->size};
	if (network_forward(net, &in.buf, &out) != 0)
		return -1;
	result->size = out.size;
	return 0;
}

int task_pc_check(void *param)
{
	const NNRUN_PC_PARAM *p = static_cast<const NNRUN_PC_PARAM *>(param);
	if (!p) {
		LOG_E("invalid param.");
		return -1;
	}
	if (p->mode > TASK_PC_ONLY) {
		LOG_E("invalid pc task type.");
		return -1;
	}
	return check_job(__func__, kPc, job_of(const_cast<NNRUN_PC_PARAM *>(p)), p->mode == TASK_PC_ONLY);
}

int task_pc_proc(void *param)
{
	NNRUN_PC_PARAM *p = static_cast<NNRUN_PC_PARAM *>(param);
	if (!p) {
		LOG_T("invalid param.");
		return -1;
	}
	switch (p->mode) {
	case TASK_PC_ALL:
		return task_pc_all(p);
	case TASK_PC_ONE_PERSON:
		return task_pc_one_person(p);
	case TASK_PC_ONLY:
		return task_pc_only_proc(p);
	default:
		LOG_T("unknow pr task type.");
		return -1;
	}
}

} // extern "C"
