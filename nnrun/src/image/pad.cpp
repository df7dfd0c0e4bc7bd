// Placing an NV12 image inside a larger one: into the top-left corner of a
// grey destination, or centred across the width at the top of a black one.
// Both read and write a layout of their own: the U,V plane starts right
// after height rows (not rounded up to even), and for the centring its rows
// are width bytes apart.
#include <string.h>

#include "image.h"
#include "log.h"

using namespace nnrun_image;

namespace {

constexpr uint8_t kGrey = 128;	// Y or U,V of the padding of img_padding, U,V of the bars
constexpr uint8_t kBlack = 0;	// Y of the side bars

// Y rows then height / 2 U,V rows of line offset bytes, the U,V plane
// right after the Y rows.
size_t top_left_extent(const NNRUN_IMG *img)
{
	return static_cast<size_t>(img->line_offset) * (img->height + img->height / 2);
}

uint8_t *centre_chroma(const NNRUN_IMG *img)
{
	return img->data + static_cast<size_t>(img->line_offset) * img->height;
}

// Y rows of line offset bytes, then height / 2 U,V rows of width bytes.
size_t centre_extent(const NNRUN_IMG *img)
{
	return static_cast<size_t>(img->line_offset) * img->height +
	       static_cast<size_t>(img->width) * (img->height / 2);
}

bool records(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	return src && dst && src->data && dst->data;
}

} // namespace

int img_padding(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	if (!records(src, dst) || dst->width < src->width || dst->height < src->height ||
	    dst->line_offset < src->line_offset) {
		LOG_E("invalid input param.");
		return -1;
	}
	// exactly the destination's two planes: rounding an odd line offset or
	// height up first would run past them
	memset(dst->data, kGrey, top_left_extent(dst));
	copy_rows(dst->data, dst->line_offset, src->data, src->line_offset, src->width, src->height);
	copy_rows(centre_chroma(dst), dst->line_offset, centre_chroma(src), src->line_offset, src->width,
		  src->height / 2);
	return 0;
}

int img_padding_center(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	if (!records(src, dst)) {
		LOG_E("invalid input param.");
		return -1;
	}
	if (src->width > dst->width || src->height > dst->height || !src->width || !src->height ||
	    !src->line_offset || !dst->width || !dst->height || !dst->line_offset ||
	    src->line_offset > dst->line_offset) {
		LOG_E("src(width,height,stride):(%u, %u, %u)->dst(width,height,stride):(%u, %u, %u).\n", src->width,
		      src->height, src->line_offset, dst->width, dst->height, dst->line_offset);
		LOG_E("Error: Target dimensions must be larger than source dimensions.\n");
		return -1;
	}
	if (same_size(src, dst) && src->line_offset == dst->line_offset) {
		memcpy(dst->data, src->data, centre_extent(src));
		return 0;
	}
	uint32_t left = (dst->width - src->width) / 2, right = dst->width - src->width - left;
	for (uint32_t i = 0; i < dst->height; i++) {
		uint8_t *d = dst->data + static_cast<size_t>(i) * dst->line_offset;
		if (i >= src->height) {
			memset(d, kBlack, dst->width);
			continue;
		}
		memset(d, kBlack, left);
		memcpy(d + left, src->data + static_cast<size_t>(i) * src->line_offset, src->width);
		memset(d + left + src->width, kBlack, right);
	}
	// U,V pairs stay on even bytes: an odd left bar moves the image's
	// chroma half a pair left rather than swapping U and V
	uint32_t cleft = left & ~1u, cmid = src->width & ~1u, cright = dst->width - cleft - cmid;
	const uint8_t *suv = centre_chroma(src);
	uint8_t *duv = centre_chroma(dst);
	// below a lower source the last U,V row is grey, whether or not the
	// source has a U,V row for it
	uint32_t uv_rows = src->height < dst->height ? dst->height / 2 - 1 : dst->height / 2;
	for (uint32_t j = 0; j < dst->height / 2; j++) {
		uint8_t *d = duv + static_cast<size_t>(j) * dst->width;
		if (j >= src->height / 2 || j >= uv_rows) {
			memset(d, kGrey, dst->width);
			continue;
		}
		memset(d, kGrey, cleft);
		memcpy(d + cleft, suv + static_cast<size_t>(j) * src->width, cmid);
		memset(d + cleft + cmid, kGrey, cright);
	}
	return 0;
}
