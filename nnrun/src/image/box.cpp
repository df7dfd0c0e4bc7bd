// Box arithmetic on normalised boxes (x1, y1, x2, y2 as fractions of the
// image): the expansions that turn a detection into the region to cut.
// A box of zero width or height makes the minimum-size and anti-spoofing
// rules divide by zero; nothing here checks it.
#include <math.h>

#include "nnrun_img.h"

namespace {

inline float clamp01(float v)
{
	return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// One axis of the padded expansion: the box lo ... hi grown by o on each
// side, size is the expanded size. A box crossing an edge is moved back
// inside with its size kept; only one larger than the image is cut.
void place_axis(float lo, float hi, float o, float size, float *out_lo, float *out_hi)
{
	float a = lo - o, b = hi + o;
	if (a < 0.0f) {
		a = 0.0f;
		b = size;
	}
	if (b > 1.0f) {
		*out_lo = clamp01(1.0f - size);
		*out_hi = 1.0f;
	} else {
		*out_lo = a > 1.0f ? 1.0f : a;
		*out_hi = clamp01(b);
	}
}

// The ratio that makes an axis of size s at least min (when min > 0).
float ratio_for_minimum(float ratio, float min, float s)
{
	if (min > 0.0f) {
		float t = (min - s) * 0.5f / s;
		if (t > ratio)
			return t;
	}
	return ratio;
}

// Moves lo ... hi inside 0 ... 1 keeping its size (first off the low edge,
// then off the high one).
void shift_inside(float *lo, float *hi)
{
	if (*lo < 0.0f) {
		*hi -= *lo;
		*lo = 0.0f;
	}
	if (*hi > 1.0f) {
		*lo -= *hi - 1.0f;
		*hi = 1.0f;
	}
}

} // namespace

void bbox_expand(const float *box, float *out, float h_factor, float v_factor)
{
	float dx = (box[2] - box[0]) * h_factor, dy = (box[3] - box[1]) * v_factor;
	float x1 = box[0] - dx, y1 = box[1] - dy, x2 = box[2] + dx, y2 = box[3] + dy;
	out[0] = clamp01(x1);
	out[1] = clamp01(y1);
	out[2] = clamp01(x2);
	out[3] = clamp01(y2);
}

void bbox_expand_auto_pad(const float *box, float *out, float h_ratio, float v_ratio, float min_width,
			  float min_height, float aspect)
{
	float x1 = box[0], y1 = box[1], x2 = box[2], y2 = box[3];
	float w = x2 - x1, h = y2 - y1;
	h_ratio = ratio_for_minimum(h_ratio, min_width, w);
	v_ratio = ratio_for_minimum(v_ratio, min_height, h);
	float ox = h_ratio * w, oy = v_ratio * h;
	float ew = fmaf(2.0f, ox, x2) - x1, eh = fmaf(2.0f, oy, y2) - y1;
	if (aspect > 0.0f) {
		if (aspect > ew / eh) {
			ox = (aspect * eh - w) * 0.5f;
			ew = fmaf(2.0f, ox, x2) - x1;
		} else {
			oy = (ew / aspect - h) * 0.5f;
			eh = fmaf(2.0f, oy, y2) - y1;
		}
	}
	place_axis(x1, x2, ox, ew, &out[0], &out[2]);
	place_axis(y1, y2, oy, eh, &out[1], &out[3]);
}

void nnrun_bbox_expand_auto_pad(const float *box, float *out, float h_ratio, float v_ratio)
{
	bbox_expand_auto_pad(box, out, h_ratio, v_ratio, -1.0f, -1.0f, -1.0f);
}

void fas_bbox_expand(const float *box, float *out, float scale)
{
	float w = box[2] - box[0], h = box[3] - box[1];
	float k = fminf(scale, fminf(1.0f / w, 1.0f / h));
	float cx = fmaf(0.5f, w, box[0]), cy = fmaf(0.5f, h, box[1]);
	float hw = 0.5f * (w * k), hh = 0.5f * (h * k);
	float x1 = cx - hw, x2 = cx + hw, y1 = cy - hh, y2 = cy + hh;
	shift_inside(&x1, &x2);
	shift_inside(&y1, &y2);
	out[0] = x1;
	out[1] = y1;
	out[2] = x2;
	out[3] = y2;
}
