// The person keypoint task: the record's image, centred across the width at
// the top of network 43's input, gives per keypoint two visibility values
// and an 8 x 6 heat map, which become a confidence and a position in pixels
// of the image.
//
// The image is not centred in height (the padding leaves it at the top of
// the input), so positions map back with the horizontal bar alone: no
// vertical offset is taken off. An image as high as the input gives the
// same positions either way.
#include <stddef.h>
#include <string.h>

#include "internal.h"
#include "log.h"
#include "nnrun_img.h"
#include "nnrun_network.h"
#include "nnrun_task.h"

static_assert(offsetof(NNRUN_PKP_PARAM, result) == 8 && offsetof(NNRUN_PKP_PARAM, person_num) == 16 &&
		      offsetof(NNRUN_PKP_PARAM, img) == 24 && offsetof(NNRUN_PKP_PARAM, img.size) == 40 &&
		      offsetof(NNRUN_PKP_PARAM, line_offset) == 48 && offsetof(NNRUN_PKP_PARAM, width) == 52 &&
		      offsetof(NNRUN_PKP_PARAM, height) == 56,
	      "keypoint record");
static_assert(sizeof(NNRUN_PKP_RESULT) == 204, "17 keypoints of three floats");

namespace {

constexpr int kMapRows = 8, kMapCols = 6;
constexpr int kMapValues = kMapRows * kMapCols;
constexpr int kVisValues = 2 * NNRUN_PKP_POINTS;
constexpr int kOutFloats = kVisValues + NNRUN_PKP_POINTS * kMapValues;
static_assert(kOutFloats * 4 == 3400, "network 43 writes 3,400 bytes");

float confidence(float a, float b)
{
	return clamp01((2.0f - a - b) / 2.0f);
}

// Centre of weight of one heat map, in fractions of its columns and rows
// as the network was trained to give them.
void heat_position(const float *map, float *x, float *y)
{
	double sx = 0.0, sy = 0.0;
	for (int i = 0; i < kMapRows; i++)
		for (int j = 0; j < kMapCols; j++) {
			float v = map[i * kMapCols + j];
			sx += static_cast<float>(j) * v;
			sy += static_cast<float>(i) * v;
		}
	*x = static_cast<float>(sx / kMapCols);
	*y = static_cast<float>(sy / kMapRows);
}

int task_pkp_one_person(const NNRUN_PKP_PARAM *p, NNRUN_PKP_RESULT *result)
{
	const uint32_t net = NNRUN_NET_PERSON_KEYPOINT;
	net_input in;
	if (get_net_input(__func__, net, 1, "get plm network input desc failed.", "get plm network input failed.",
			  &in) != 0)
		return -1;
	uint32_t w = in.img.width, h = in.img.height;
	NNRUN_IMG src = {p->img.va, p->line_offset, p->width, p->height};
	if (img_padding_center(&src, &in.img) != 0) {
		LOG_T("pad person to pkp input size failed.");
		return -1;
	}
	nnrun_flush_cache(in.buf.va, in.buf.size);
	float out[kOutFloats] = {};
	NNRUN_BUF o = {reinterpret_cast<uint8_t *>(out), 0, sizeof(out)};
	if (network_forward(net, &in.buf, &o) != 0) {
		LOG_T("PLM forward failed.");
		return -1;
	}
	// The image's left edge lies the left bar into the input.
	float ox = static_cast<float>((w - p->width) / 2);
	for (int k = 0; k < NNRUN_PKP_POINTS; k++) {
		float x, y;
		heat_position(out + kVisValues + k * kMapValues, &x, &y);
		result->kp[k][0] = static_cast<float>(w) * x - ox;
		result->kp[k][1] = static_cast<float>(h) * y;
		result->kp[k][2] = confidence(out[2 * k], out[2 * k + 1]);
	}
	return 0;
}

} // namespace

extern "C" {

int task_pkp_init(void)
{
	return 0;
}

void task_pkp_deinit(void)
{
}

int task_pkp_check(void *param)
{
	const NNRUN_PKP_PARAM *p = static_cast<const NNRUN_PKP_PARAM *>(param);
	if (!p) {
		LOG_T("invalid param.");
		return -1;
	}
	if (!p->bbox || !p->result || !p->person_num || !p->img.va) {
		LOG_T("invalid io buffer.");
		return -1;
	}
	if (!nv12_fits(p->img, p->line_offset, p->width, p->height)) {
		LOG_E("invalid pkp input image size.");
		return -1;
	}
	return 0;
}

// Every person is computed from the record's whole image (the boxes only
// travel with their results); a person whose keypoints fail is dropped.
int task_pkp_proc(void *param)
{
	NNRUN_PKP_PARAM *p = static_cast<NNRUN_PKP_PARAM *>(param);
	if (!p) {
		LOG_T("invalid param.");
		return -1;
	}
	uint32_t n = p->person_num < NNRUN_PKP_PERSON_MAX ? p->person_num : NNRUN_PKP_PERSON_MAX;
	uint16_t k = 0;
	for (uint32_t j = 0; j < n; j++) {
		if (task_pkp_one_person(p, &p->result[j]) != 0)
			continue;
		p->bbox[k] = p->bbox[j];
		p->result[k] = p->result[j];
		k++;
	}
	p->person_num = k;
	return 0;
}

} // extern "C"
