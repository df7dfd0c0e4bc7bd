// Cutting regions out of NV12 frames: the crop into a packed buffer, crop
// and resize in one step (the region read in place), and plain copies.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "image.h"
#include "log.h"

using namespace nnrun_image;

namespace {

// Offset of a packed NV12 crop: the source width times ROI x1 and the
// height times y1, truncated with negative values as 0, then taken as
// signed 16-bit values (an offset of 32,768 or more turns negative and is
// refused, as is a NaN).
int16_t crop_offset(uint32_t size, float fraction)
{
	// A width of 1,920 and a fraction of 0.25 give 480. A width of 40,000 and 0.9 give 36,000,
	// which turns into -29,536 as a 16-bit value.
	float v = static_cast<float>(size) * fraction;
	return isnan(v) ? -1 : static_cast<int16_t>(trunc_to_u32(v));
}

// The checks crop-and-resize makes before it writes anything; a region
// too small to give the destination a U,V plane is refused with the rest.
bool crop_resize_args(const NNRUN_IMG *src, const float *roi, const NNRUN_IMG *dst, region *r)
{
	// The order counts: the pointers are tested before roi_region reads through them, and the
	// region is known before its chroma is judged. The INT32_MAX limits cover the signed casts in
	// crop_resize.
	return two_images(src, dst) && roi && roi_region(src, roi, r) &&
	       chroma_sampleable(r->w, r->h, dst->width, dst->height) && dst->width <= INT32_MAX &&
	       dst->height <= INT32_MAX && src->line_offset <= INT32_MAX && dst->line_offset <= INT32_MAX;
}

// Expects arguments that crop_resize_args has accepted. Luma and chroma are handled as two images
// with the same line offset, the second with half the rows and with U,V pairs as its pixels.
int crop_resize(const NNRUN_IMG *src, const region &r, const NNRUN_IMG *dst, bool nearest)
{
	const uint8_t *sy = region_luma(src, r), *suv = region_chroma(src, r);
	uint8_t *duv = nv12_chroma(dst);
	// Nothing to scale, so rows are copied. A chroma row is as many bytes wide as a luma row,
	// because each pair covers two columns.
	if (r.w == dst->width && r.h == dst->height) {
		copy_rows(dst->data, dst->line_offset, sy, src->line_offset, dst->width, dst->height);
		copy_rows(duv, dst->line_offset, suv, src->line_offset, dst->width, dst->height / 2);
		return 0;
	}
	if (!nearest) {
		int32_t sls = static_cast<int32_t>(src->line_offset), dls = static_cast<int32_t>(dst->line_offset);
		int ret = resize_bilinear_c1(sy, static_cast<int32_t>(r.w), static_cast<int32_t>(r.h), sls,
					     dst->data, static_cast<int32_t>(dst->width),
					     static_cast<int32_t>(dst->height), dls);
		// A luma failure returns before the chroma plane is touched.
		if (ret)
			return ret;
		// Sizes count pairs here: a region 101 wide has 50 of them, and the odd last column gets
		// no chroma of its own.
		return resize_bilinear_c2(suv, static_cast<int32_t>(r.w >> 1), static_cast<int32_t>(r.h >> 1), sls,
					  duv, static_cast<int32_t>(dst->width / 2),
					  static_cast<int32_t>(dst->height / 2), dls);
	}
	// One entry per destination column. The chroma pass has half as many columns, so it can reuse
	// the table once the luma pass is done.
	uint32_t *table = static_cast<uint32_t *>(calloc(dst->width, sizeof(uint32_t)));
	if (!table)
		return -1;
	int ret = resize_nn_c1(sy, r.w, r.h, src->line_offset, dst->data, dst->width, dst->height,
			       dst->line_offset, table);
	if (ret == 0)
		ret = resize_nn_c2(suv, r.w >> 1, r.h >> 1, src->line_offset, duv, dst->width / 2,
				   dst->height / 2, dst->line_offset, table);
	free(table);
	return ret;
}

} // namespace

namespace nnrun_image {

bool roi_region(const NNRUN_IMG *src, const float *roi, region *r)
{
	float w = static_cast<float>(src->width), h = static_cast<float>(src->height);
	if (!trunc_checked_u32(w * roi[0], &r->x) || !trunc_checked_u32((roi[2] - roi[0]) * w, &r->w) ||
	    !trunc_checked_u32(h * roi[1], &r->y) || !trunc_checked_u32((roi[3] - roi[1]) * h, &r->h))
		return false;
	// An empty region is refused. The sums are 64-bit, so a large offset plus size cannot wrap and
	// pass as being inside.
	return r->w && r->h && static_cast<uint64_t>(r->x) + r->w <= src->width &&
	       static_cast<uint64_t>(r->y) + r->h <= src->height;
}

} // namespace nnrun_image

// The destination's size decides how much is cut; from the ROI only the top left corner is used.
// Both images are taken as packed, with rows as long as the width rounded up to even.
int crop_image(const NNRUN_IMG *src, const NNRUN_IMG *dst, const float *roi)
{
	if (!src || !dst || !roi) {
		LOG_E("Invalid args");
		return -1;
	}
	int16_t ox = crop_offset(src->width, roi[0]), oy = crop_offset(src->height, roi[1]);
	// The offsets are known to be non-negative before they are widened to unsigned 64-bit for the
	// comparison.
	if (!two_images(src, dst) || ox < 0 || oy < 0 ||
	    static_cast<uint64_t>(ox) + dst->width > src->width ||
	    static_cast<uint64_t>(oy) + dst->height > src->height) {
		LOG_E("Invalid args");
		return -1;
	}
	// A 101 x 51 image has rows of 102 bytes, 5,304 bytes of luma and 2,652 of chroma.
	size_t srow = round_up_even(src->width), drow = round_up_even(dst->width);
	size_t sluma = srow * round_up_even(src->height), dluma = drow * round_up_even(dst->height);
	if (ox == 0 && oy == 0 && same_size(src, dst)) {
		// the whole packed image, U,V plane included: for odd sizes it is
		// larger than width x height x 3 / 2
		memcpy(dst->data, src->data, dluma + dluma / 2);
		return 0;
	}
	// The copies below leave the padding of an odd-sized destination untouched, so it is set to
	// luma 0 and neutral chroma 128 first. For 5 x 5 the third chroma row keeps these values.
	memset(dst->data, 0, dluma);
	memset(dst->data + dluma, 128, dluma / 2);
	const uint8_t *s = src->data + static_cast<size_t>(oy) * srow + ox;
	copy_rows(dst->data, drow, s, srow, dst->width, dst->height);
	// Two luma rows share a chroma row, and an odd x is rounded down so that the copy starts on a
	// U byte: 5 becomes 4.
	const uint8_t *suv = src->data + sluma + static_cast<size_t>(oy / 2) * srow + (ox & ~1);
	copy_rows(dst->data + dluma, drow, suv, srow, dst->width, dst->height / 2);
	return 0;
}

// *dst must already point to memory for an image of dst_size; nothing is allocated, and dst_size
// is read as the size of the crop.
int nnrun_crop_img(const uint8_t *src, const NNRUN_IMG_SIZE *src_size, uint8_t **dst,
		   NNRUN_IMG_SIZE *dst_size, const float *roi)
{
	if (!src || !src_size || !dst_size || !roi || !dst || !*dst) {
		LOG_E("Invalid args.");
		return -1;
	}
	NNRUN_IMG s = make_img(src, src_size), d = make_img(*dst, dst_size);
	return crop_image(&s, &d, roi);
}

// The region is checked in full before the first write, so a refused call leaves the destination
// as it was.
int image_crop_and_resize_bl_yuv420p(const NNRUN_IMG *src, const float *roi, const NNRUN_IMG *dst)
{
	region r;
	if (!crop_resize_args(src, roi, dst, &r)) {
		LOG_E("Invalid args");
		return -1;
	}
	return crop_resize(src, r, dst, false);
}

int image_crop_and_resize_bl(const NNRUN_IMG *src, const float *roi, const NNRUN_IMG *dst)
{
	return image_crop_and_resize_bl_yuv420p(src, roi, dst);
}

int image_crop_and_resize_nn_yuv420p(const NNRUN_IMG *src, const float *roi, const NNRUN_IMG *dst)
{
	region r;
	if (!crop_resize_args(src, roi, dst, &r)) {
		LOG_E("Invalid args");
		return -1;
	}
	return crop_resize(src, r, dst, true);
}

int image_crop_and_resize_nn(const NNRUN_IMG *src, const float *roi, const NNRUN_IMG *dst)
{
	return image_crop_and_resize_nn_yuv420p(src, roi, dst);
}

// An unknown mode returns -1 without a log entry and without looking at the images.
int image_crop_and_resize(const NNRUN_IMG *src, const float *roi, const NNRUN_IMG *dst, uint32_t mode)
{
	switch (mode) {
	case NNRUN_RESIZE_BILINEAR:
		return image_crop_and_resize_bl(src, roi, dst);
	case NNRUN_RESIZE_NEAREST:
		return image_crop_and_resize_nn(src, roi, dst);
	default:
		return -1;
	}
}

int image_copy_yuv420p(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	if (!two_images(src, dst) || !same_size(src, dst)) {
		LOG_E("Invalid args");
		return -1;
	}
	copy_nv12(src, dst, src->width, src->height);
	return 0;
}

int image_copy(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	return image_copy_yuv420p(src, dst);
}

// One plane with 4 bytes per pixel, so a row 640 pixels wide copies 2,560 bytes and no chroma
// follows. The line offsets are in bytes and may differ between the images.
int image_copy_rgba(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	if (!two_images(src, dst) || !same_size(src, dst)) {
		LOG_E("Invalid args.");
		return -1;
	}
	copy_rows(dst->data, dst->line_offset, src->data, src->line_offset, static_cast<size_t>(src->width) * 4,
		  src->height);
	return 0;
}
