// The vehicle task on network 35: type and colour of one vehicle image, its
// four attribute groups, attributes of a row of thumbnails, and the
// thumbnails themselves cut out of a background frame into a ring.
//
// Thumbnails (TASK_VTC_THUMB): the background is read as four-byte pixels,
// as its checks measure it. Each box becomes a pixel region (corner and
// size truncated from the box times the background's size), and the region
// is scaled in place, bilinearly, straight into its ring slot as a 128 x 128
// image of line offset 512: the slot's 65,536 bytes exactly, with no
// intermediate copy and no chroma plane to place. Slot i lies i x 65,536
// bytes from the ring pointer, which must reach vehicle_num slots.
#include <stddef.h>
#include <string.h>

#include "internal.h"
#include "log.h"
#include "nnrun_img.h"
#include "nnrun_network.h"
#include "nnrun_task.h"

static_assert(offsetof(NNRUN_VTC_PARAM, vehicle_num) == 4 && offsetof(NNRUN_VTC_PARAM, bbox) == 8 &&
		      offsetof(NNRUN_VTC_PARAM, index) == 88 && offsetof(NNRUN_VTC_PARAM, score) == 104 &&
		      offsetof(NNRUN_VTC_PARAM, attr_result) == 120,
	      "vehicle record: boxes and results");
static_assert(offsetof(NNRUN_VTC_PARAM, img.va) == 128 && offsetof(NNRUN_VTC_PARAM, img.pa) == 136 &&
		      offsetof(NNRUN_VTC_PARAM, img.size) == 144 && offsetof(NNRUN_VTC_PARAM, line_offset) == 152 &&
		      offsetof(NNRUN_VTC_PARAM, width) == 156 && offsetof(NNRUN_VTC_PARAM, height) == 160,
	      "vehicle record: vehicle image");
static_assert(offsetof(NNRUN_VTC_PARAM, bg.va) == 168 && offsetof(NNRUN_VTC_PARAM, bg.pa) == 176 &&
		      offsetof(NNRUN_VTC_PARAM, bg.size) == 184 && offsetof(NNRUN_VTC_PARAM, bg_line_offset) == 192 &&
		      offsetof(NNRUN_VTC_PARAM, bg_width) == 196 && offsetof(NNRUN_VTC_PARAM, bg_height) == 200 &&
		      offsetof(NNRUN_VTC_PARAM, thumb) == 208 && offsetof(NNRUN_VTC_PARAM, thumb_len) == 216,
	      "vehicle record: background and thumbnails");
static_assert(NNRUN_VTC_THUMB_LINE * NNRUN_VTC_THUMB_SIZE == NNRUN_VTC_THUMB_SLOT, "a thumbnail fills its slot");

namespace {

constexpr uint32_t kImgMin = 8, kImgMax = 1920;
constexpr uint32_t kBytesPerPixel = 4;
// Outputs read: type (6) and colour (9) of mode 2; the two-way group, then
// groups of 6, 9 and 73 of mode 3.
constexpr int kOneFloats = 15, kGroupFloats = 90;
const char *const kDescFailed = "get vtc network input desc failed.";
const char *const kInputFailed = "get vtc network input failed.";

// The whole raw output of network 35, which every forward must be able to
// write.
struct vtc_output {
	vtc_output() : size(size_of()), block(calloc(1, size)) {}
	static size_t size_of()
	{
		uint64_t b = hw_network_raw_output_bytes(NNRUN_NET_VEHICLE_ATTRIBUTE);
		return b ? static_cast<size_t>(b) : 1;
	}
	// Network 35 on the input into the block; it must give at least need
	// bytes. A failure speaks in the name of func.
	int run(const char *func, NNRUN_BUF *in, uint32_t need)
	{
		if (!block)
			return -1;
		NNRUN_BUF o = {block.as<uint8_t>(), 0, static_cast<uint32_t>(size)};
		if (network_forward(NNRUN_NET_VEHICLE_ATTRIBUTE, in, &o) != 0 || o.size < need) {
			LOG_T_FOR(func, "VTC forward failed.");
			return -1;
		}
		return 0;
	}
	const float *floats() const { return block.as<float>(); }
	size_t size;
	heap_block block;
};

// Position (from 0) and value of the first strict maximum.
void first_max(const float *v, int n, int32_t *index, float *score)
{
	int best = 0;
	for (int i = 1; i < n; i++)
		if (v[i] > v[best])
			best = i;
	*index = best;
	*score = v[best];
}

// Network 35 on the record's vehicle image; at least floats values out.
// Its messages speak in the name of func.
int vehicle_forward(const char *func, const NNRUN_VTC_PARAM *p, vtc_output *out, int floats)
{
	net_input ni;
	if (get_net_input(func, NNRUN_NET_VEHICLE_ATTRIBUTE, 1, kDescFailed, kInputFailed, &ni) != 0)
		return -1;
	NNRUN_BUF in = p->img;
	if (p->line_offset != ni.img.line_offset || p->width != ni.img.width || p->height != ni.img.height) {
		NNRUN_IMG src = {p->img.va, p->line_offset, p->width, p->height};
		if (img_resize_nn(&src, &ni.img) != 0) {
			LOG_T_FOR(func, "Resize vehicle to vtc input size failed！");
			return -1;
		}
		nnrun_flush_cache(ni.buf.va, ni.buf.size);
		in = ni.buf;
	} else if (!p->img.pa) {
		memcpy(ni.buf.va, p->img.va, ni.buf.size);
		nnrun_flush_cache(ni.buf.va, ni.buf.size);
		in = ni.buf;
	}
	return out->run(func, &in, static_cast<uint32_t>(floats) * sizeof(float));
}

int task_vtc_one_vehicle(NNRUN_VTC_PARAM *p)
{
	vtc_output o;
	if (vehicle_forward(__func__, p, &o, kOneFloats) != 0)
		return -1;
	const float *v = o.floats();
	first_max(v, 6, &p->index[0], &p->score[0]);
	first_max(v + 6, 9, &p->index[1], &p->score[1]);
	return 0;
}

int task_vtcbo_one_vehicle(NNRUN_VTC_PARAM *p)
{
	vtc_output o;
	if (vehicle_forward(__func__, p, &o, kGroupFloats) != 0)
		return -1;
	const float *v = o.floats();
	memset(p->index, 0, sizeof(p->index));
	memset(p->score, 0, sizeof(p->score));
	p->index[3] = v[1] > v[0] ? 2 : 1;
	p->score[3] = v[1] > v[0] ? v[1] : v[0];
	first_max(v + 2, 6, &p->index[0], &p->score[0]);
	first_max(v + 8, 9, &p->index[1], &p->score[1]);
	first_max(v + 17, 73, &p->index[2], &p->score[2]);
	for (int i = 0; i < 3; i++)
		p->index[i]++;
	return 0;
}

int task_one_vehicle_attr(const uint8_t *thumb, uint32_t len, uint8_t *result)
{
	if (!result || !len || !thumb) {
		LOG_E("NULL param!");
		return -1;
	}
	net_input in;
	if (thumb_to_input(__func__, NNRUN_NET_VEHICLE_ATTRIBUTE, thumb, len, 1, kDescFailed, kInputFailed, &in) != 0)
		return -1;
	vtc_output o;
	if (o.run(__func__, &in.buf, NNRUN_VTC_ATTR_SIZE) != 0)
		return -1;
	memcpy(result, o.floats(), NNRUN_VTC_ATTR_SIZE);
	return 0;
}

int task_attr_proc(NNRUN_VTC_PARAM *p)
{
	uint8_t *results = static_cast<uint8_t *>(p->attr_result);
	for (uint32_t i = 0; i < p->vehicle_num; i++) {
		const uint8_t *thumb = p->thumb ? p->thumb + static_cast<uint64_t>(i) * p->thumb_len : nullptr;
		uint8_t *result = results ? results + static_cast<uint64_t>(i) * NNRUN_VTC_ATTR_SIZE : nullptr;
		if (task_one_vehicle_attr(thumb, p->thumb_len, result) != 0) {
			LOG_E("nnrun do one vehicle attribute recognize failed!");
			return -1;
		}
	}
	return 0;
}

// The box's pixel region of the background, false when it holds no pixel
// or leaves the image.
bool vehicle_region(const NNRUN_VTC_PARAM *p, const NNRUN_BOX &b, NNRUN_IMG *region)
{
	float fx = b.x1 * static_cast<float>(p->bg_width), fy = b.y1 * static_cast<float>(p->bg_height);
	float fw = (b.x2 - b.x1) * static_cast<float>(p->bg_width);
	float fh = (b.y2 - b.y1) * static_cast<float>(p->bg_height);
	if (!(fx >= 0.0f && fy >= 0.0f && fw >= 1.0f && fh >= 1.0f && fx + fw <= static_cast<float>(p->bg_width) &&
	      fy + fh <= static_cast<float>(p->bg_height)))
		return false;
	uint32_t x = static_cast<uint32_t>(fx), y = static_cast<uint32_t>(fy);
	uint32_t w = static_cast<uint32_t>(fw), h = static_cast<uint32_t>(fh);
	if (x + w > p->bg_width || y + h > p->bg_height)
		return false;
	*region = NNRUN_IMG{p->bg.va + static_cast<uint64_t>(y) * p->bg_line_offset + x * kBytesPerPixel,
			    p->bg_line_offset, w, h};
	return true;
}

int get_vehicle_thumb(NNRUN_VTC_PARAM *p)
{
	for (uint32_t i = 0; i < p->vehicle_num; i++) {
		NNRUN_IMG src;
		NNRUN_IMG dst = {p->thumb + static_cast<uint64_t>(i) * NNRUN_VTC_THUMB_SLOT, NNRUN_VTC_THUMB_LINE,
				 NNRUN_VTC_THUMB_SIZE, NNRUN_VTC_THUMB_SIZE};
		if (!vehicle_region(p, p->bbox[i], &src) || img_resize_bl_rgba(&src, &dst) != 0) {
			LOG_T("resize vehicle thumb of nnrun ring size failed.");
			return -1;
		}
	}
	return 0;
}

} // namespace

extern "C" {

int task_vtc_init(void)
{
	return 0;
}

void task_vtc_deinit(void)
{
}

int task_vtc_check(void *param)
{
	const NNRUN_VTC_PARAM *p = static_cast<const NNRUN_VTC_PARAM *>(param);
	if (!p) {
		LOG_T("Invalid param!");
		return -1;
	}
	switch (p->mode) {
	case TASK_VTC_ONE_VEHICLE:
	case TASK_VTCBO_ONE_VEHICLE:
		if (!p->img.va) {
			LOG_T("Invalid thumb address!");
			return -1;
		}
		// NV12, as the network and the resize read it.
		if (p->width < kImgMin || p->width > kImgMax || p->height < kImgMin || p->height > kImgMax ||
		    !nv12_fits(p->img, p->line_offset, p->width, p->height)) {
			LOG_T("Invalid vtc input image size!");
			return -1;
		}
		return 0;
	case TASK_VTC_ALL:
	case TASK_VTC_THUMB:
		if (!p->bg.va) {
			LOG_E("NULL bg address!");
			return -1;
		}
		if (p->bg_line_offset / kBytesPerPixel < p->bg_width ||
		    p->bg.size < static_cast<uint64_t>(p->bg_line_offset) * p->bg_height) {
			LOG_E("Bg img size is invalid for task_vtc!");
			return -1;
		}
		// The record holds five boxes.
		if (!p->vehicle_num || p->vehicle_num > NNRUN_VTC_BOX_MAX) {
			LOG_E("Invalid detected vehicle num!");
			return -1;
		}
		if (!p->thumb) {
			LOG_E("NULL nnrun ring vehicle thumb address!");
			return -1;
		}
		return 0;
	default:
		return 0;
	}
}

int task_vtc_proc(void *param)
{
	NNRUN_VTC_PARAM *p = static_cast<NNRUN_VTC_PARAM *>(param);
	if (!p) {
		LOG_T("invalid param.");
		return -1;
	}
	switch (p->mode) {
	case TASK_VTC_ALL:
		LOG_E("TASK_VTC_ALL mode is currently not support.");
		return -1;
	case TASK_VTC_THUMB:
		return get_vehicle_thumb(p);
	case TASK_VTC_ONE_VEHICLE:
		return task_vtc_one_vehicle(p);
	case TASK_VTCBO_ONE_VEHICLE:
		return task_vtcbo_one_vehicle(p);
	case TASK_VTC_ATTR:
		return task_attr_proc(p);
	default:
		LOG_T("Unknow VTC task type!");
		return -1;
	}
}

} // extern "C"
