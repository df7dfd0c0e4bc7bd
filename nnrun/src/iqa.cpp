// Feature similarity and face quality assessment. The assessment cuts the
// face region around its landmarks, shrinks it to a 40 x 40 grey work
// image, filters that with a 3 x 3 kernel and derives from it (and from
// the pose angles and the face's size in the frame) seven scores of 0 to
// 100.
#include "nnrun_iqa.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include "heap.h"
#include "log.h"

// Compares feature vectors by a clamped dot product and rates a face crop with plain integer and
// float arithmetic. nnrun_face_iqa unpacks a record for nnrun_iqa, which crops, greys and resizes
// the face into a work_block, then rewrites the caller's landmarks as work image coordinates.
// feature_boxes needs those mapped landmarks, and the filter output is averaged inside and outside
// its boxes to give clarity. Brightness and symmetry come from sums over the same work image,
// while pose, aspect and size use just the caller's numbers. The overall score is computed last
// because it reads the other six.
static_assert(sizeof(NNRUN_IQA_PARAM) == 72 && offsetof(NNRUN_IQA_PARAM, width) == 8 &&
		      offsetof(NNRUN_IQA_PARAM, height) == 12 && offsetof(NNRUN_IQA_PARAM, face_width) == 16 &&
		      offsetof(NNRUN_IQA_PARAM, face_height) == 20 && offsetof(NNRUN_IQA_PARAM, scores) == 24 &&
		      offsetof(NNRUN_IQA_PARAM, angles) == 36 && offsetof(NNRUN_IQA_PARAM, landmarks) == 48 &&
		      offsetof(NNRUN_IQA_PARAM, grey) == 68,
	      "quality record");

namespace {

constexpr int kSide = 40;		// work image
constexpr int kPixels = kSide * kSide;
constexpr int kLast = kSide - 1;
constexpr int kMargin = 13;		// around the landmarks
constexpr int kPoints = 5;
constexpr int kResizeMax = 512;
constexpr int kFrac = 7;		// fraction bits of the one-plane resize
constexpr int kFilterMax = 255;
// These bound the range of score slots that nnrun_iqa clears, so a new score has to lie between
// clarity and overall or it will keep a stale value after a failure.
constexpr int kScoreFirst = NNRUN_IQA_CLARITY, kScoreEnd = NNRUN_IQA_OVERALL + 1;
const int32_t kKernel[9] = {1, 4, 1, 4, -20, 4, 1, 4, 1};

// Both buffers share one allocation: 1600 filter values of 4 bytes plus 1600 grey bytes make the
// asserted 8000.
struct work_block {
	int32_t filter[kPixels];
	uint8_t img[kPixels];
};
static_assert(sizeof(work_block) == 8000, "one heap block of 8000 bytes");

// len counts bytes, not floats, and must equal want exactly; the loop divides it by the float
// size. The result is a bare dot product, so it equals the cosine just for vectors already scaled
// to unit length. Opposed vectors clamp to 0, which keeps -1 free to mean bad arguments.
float similarity(const float *a, const float *b, int32_t len, int32_t want)
{
	if (!a || !b || len != want)
		return -1.0f;
	float sum = 0.0f;
	for (int32_t i = 0; i < len / static_cast<int32_t>(sizeof(float)); i++) {
		float prod = a[i] * b[i];
		sum += prod;
	}
	return sum < 0.0f ? 0.0f : sum > 1.0f ? 1.0f : sum;
}

int clampi(int v, int lo, int hi)
{
	return v < lo ? lo : v > hi ? hi : v;
}

// Grey from R, G, B, eight pixels a block, in place (each pixel's grey
// lands at or before its first byte).
void to_grey(uint8_t *px, size_t n)
{
	// The weights 38, 75 and 15 add up to 128, so the shift by 7 divides by their sum and white
	// stays 255. Pixels must be taken in rising order: writing px[5] early would destroy the last
	// byte of pixel 1 before it is read.
	size_t i = 0;
	for (; i + 8 <= n; i += 8)
		for (size_t k = i; k < i + 8; k++)
			px[k] = static_cast<uint8_t>((38 * px[3 * k] + 75 * px[3 * k + 1] + 15 * px[3 * k + 2]) >> 7);
	for (; i < n; i++)
		px[i] = static_cast<uint8_t>((38 * px[3 * i] + 75 * px[3 * i + 1] + 15 * px[3 * i + 2]) >> 7);
}

// Both corners are inclusive, as in_any tests them, so x0 = 3 and x1 = 18 cover 16 columns.
struct box16 {
	int x0, y0, x1, y1;
};

// Eye, eye, nose and mouth boxes of the work image from the mapped
// landmarks.
void feature_boxes(const uint16_t *lm, box16 *b)
{
	int px[kPoints], py[kPoints];
	for (int i = 0; i < kPoints; i++) {
		px[i] = lm[2 * i];
		py[i] = lm[2 * i + 1];
	}
	// Rows run from 5 above the eye to 5 below. Near the top edge the box keeps its height instead
	// of shrinking: y = 15 gives 10 to 20, y = 3 gives 0 to 10.
	auto eye_rows = [](int y, box16 &e) {
		e.y0 = y > 5 ? y - 5 : 0;
		e.y1 = e.y0 + 10;
	};
	b[0].x0 = px[0] > 9 ? px[0] - 9 : 0;
	b[0].x1 = b[0].x0 + 15;
	eye_rows(py[0], b[0]);
	// Mirrors the first eye, reaching 9 columns to the right and 6 to the left: px[1] = 28 gives
	// 22 to 37. At 30 the formula yields 24 to 39, the same box that is fixed for larger values,
	// so the two branches join without a jump.
	if (px[1] > 30) {
		b[1].x1 = kLast;
		b[1].x0 = 24;
	} else {
		b[1].x1 = px[1] + 9;
		b[1].x0 = b[1].x1 > 15 ? b[1].x1 - 15 : 0;
	}
	eye_rows(py[1], b[1]);
	// The nose box lies mostly above its landmark: py[2] = 24 gives rows 9 to 29, that is 15 above
	// and 5 below.
	b[2].x0 = px[2] > 7 ? px[2] - 7 : 0;
	b[2].x1 = b[2].x0 + 15;
	b[2].y0 = py[2] > 15 ? py[2] - 15 : 0;
	b[2].y1 = b[2].y0 + 20;
	// The mouth corners may come in either order, so the smaller x becomes the left side. Rows
	// centre on the mean of the two heights: 28 and 32 sum to 60 and give 25 to 35. From a top row
	// of 30 on, the box extends to the last row.
	b[3].x0 = px[3] < px[4] ? px[3] : px[4];
	b[3].x1 = px[3] < px[4] ? px[4] : px[3];
	int s = py[3] + py[4];
	if (s > 11) {
		b[3].y0 = s / 2 - 5;
		b[3].y1 = b[3].y0 >= 30 ? kLast : b[3].y0 + 10;
	} else {
		b[3].y0 = 0;
		b[3].y1 = 10;
	}
	// A landmark outside the frame maps beyond the work image, so corners can still exceed 39
	// here. Clamping folds such a box onto the last column or row.
	for (int i = 0; i < 4; i++) {
		b[i].x0 = clampi(b[i].x0, 0, kLast);
		b[i].y0 = clampi(b[i].y0, 0, kLast);
		b[i].x1 = clampi(b[i].x1, 0, kLast);
		b[i].y1 = clampi(b[i].y1, 0, kLast);
	}
}

bool in_any(const box16 *b, int x, int y)
{
	for (int i = 0; i < 4; i++)
		if (x >= b[i].x0 && x <= b[i].x1 && y >= b[i].y0 && y <= b[i].y1)
			return true;
	return false;
}

// Truncates rather than rounds, so 65.9 becomes 65; scores throughout depend on this.
uint8_t to_byte(double v)
{
	return v <= 0.0 ? 0 : v >= 255.0 ? 255 : static_cast<uint8_t>(v);
}

// The whole part of |angle| as a 16-bit value; anything beyond (or not a
// number) saturates, which scores no pose.
uint16_t whole_degrees(float angle)
{
	double v = fabs(static_cast<double>(angle));
	return v < 65535.0 ? static_cast<uint16_t>(v) : 65535;
}

// Reads the first two angles and ignores their sign. The second is punished harder: its score
// reaches 0 at 23 degrees, the first's at 43. The worse score weighs 0.9, so one good angle can't
// hide a bad one. With 20 and 10 degrees the parts are 65 and 74, and 58.5 + 7.4 truncates to 65.
uint8_t pose_score(const float *angles)
{
	double a = whole_degrees(angles[0]), b = whole_degrees(angles[1]);
	uint8_t sa = to_byte(100.0 - 1.25 * a - 0.025 * a * a);
	uint8_t sb = to_byte(100.0 - 1.1429 * b - 0.1429 * b * b);
	uint8_t lo = sa < sb ? sa : sb, hi = sa < sb ? sb : sa;
	const double c = 0.09999999999999998;
	return to_byte(fma(static_cast<double>(lo), 0.9, c * hi));
}

// Peaks at a height to width ratio of 1.15 and falls linearly to 0 at 0.7 and 1.6. A face 100 wide
// and 130 high has ratio 1.3, which gives 1 - 0.15 / 0.45, or 66. face_width must not be zero;
// nnrun_iqa checks that beforehand.
uint8_t aspect_score(uint32_t face_width, uint32_t face_height)
{
	float r = static_cast<float>(face_height) / static_cast<float>(face_width);
	double rd = r;
	if (!(rd >= 0.7 && rd <= 1.6))
		return 0;
	return to_byte((1.0 - fabs(rd - 1.15) / 0.4500000000000002) * 100.0);
}

// Piecewise linear in the face width in pixels. The first four pieces meet at their limits, 4 at
// 40, 40 at 200 and 80 at 600, and climb to 100 at 920. Wider faces score less, about 10 at 1080,
// so changing one coefficient means rechecking its neighbours.
uint8_t size_score(uint32_t w)
{
	double v = w;
	double s = w <= 40	   ? 0.1 * v
		   : w <= 200	   ? 0.225 * v - 5.0
		   : w <= 600	   ? 0.1 * v + 20.0
		   : w <= 920	   ? 0.0625 * v + 42.5
		   : w <= 1080 ? 448.5 - 0.406 * v
				   : 23.0 - 0.012 * v;
	uint8_t b = to_byte(s);
	return b > 100 ? 100 : b;
}

uint8_t overall_score(const uint8_t *sc)
{
	int pose = sc[NNRUN_IQA_POSE], clarity = sc[NNRUN_IQA_CLARITY], bright = sc[NNRUN_IQA_BRIGHTNESS];
	int aspect = sc[NNRUN_IQA_ASPECT], sym = sc[NNRUN_IQA_SYMMETRY], size = sc[NNRUN_IQA_SIZE];
	int lo = pose < clarity ? pose : clarity, hi = pose < clarity ? clarity : pose;
	int m3 = lo < bright ? lo : bright;
	// The weights add up to 1, with the weaker of pose and clarity dominating. Pose 20, clarity
	// 81, brightness 90, aspect 60 and symmetry 80 give 44 after truncation.
	uint8_t w = to_byte(0.2 * hi + 0.6 * lo + 0.05 * aspect + 0.05 * sym + 0.1 * bright);
	// A minimum below 31 among pose, clarity and brightness drags the result halfway down to it:
	// 20 and 44 become 32. A near-zero aspect then pulls harder still, with two thirds of the
	// weight. With size 40 the example ends at 16 + 19.2, or 35.
	double s = m3 < 31 ? (m3 + w) / 2.0 : w;
	if (aspect <= 10)
		s = (s + 2.0 * aspect) / 3.0;
	return to_byte(fma(static_cast<double>(size), 0.4, s * 0.6));
}

// The grey region of the face, rw x rh bytes, into out; a failure speaks
// in the name of func.
bool grey_region(const char *func, const uint8_t *img, bool grey, uint32_t width, uint32_t height, int x, int y,
		 int rw, int rh, heap_block *out)
{
	// n counts pixels. A colour crop needs three bytes for each until to_grey packs the result
	// into the first n bytes, so the buffer stays larger than the region it finally holds.
	size_t n = static_cast<size_t>(rw) * rh;
	uint8_t bpp = grey ? 1 : 3;
	heap_block buf(malloc(n * bpp));
	if (!buf) {
		LOG_E_FOR(func, "nnrun_iqa crop_img malloc failed.");
		return false;
	}
	NNRUN_IMG dst = {buf.as<uint8_t>(), static_cast<uint32_t>(rw) * bpp, static_cast<uint32_t>(rw),
			 static_cast<uint32_t>(rh)};
	NNRUN_IMG src = {const_cast<uint8_t *>(img), width * bpp, width, height};
	// The corner type holds 16 signed bits. A coordinate above 32767 turns negative in this cast,
	// and the crop then refuses it.
	NNRUN_IQA_CORNER at = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
	if (img_crop_nnrun_iqa(&dst, at, &src, bpp) != 0)
		return false;
	if (!grey)
		to_grey(buf.as<uint8_t>(), n);
	// Ownership passes to the caller here, after all steps succeeded, so a failure leaves out as
	// it was.
	out->swap(buf);
	return true;
}

} // namespace

extern "C" {

float nnrun_cmp_face_feature(const float *a, const float *b, int32_t len)
{
	return similarity(a, b, len, NNRUN_FACE_FEATURE_LEN);
}

float nnrun_cmp_person_feature(const float *a, const float *b, int32_t len)
{
	return similarity(a, b, len, NNRUN_PERSON_FEATURE_LEN);
}

// Copies a rectangle between tightly packed images: rows are width * bpp bytes and line_offset is
// not consulted. The sums are widened to 64 bits so that a huge dst width cannot wrap around and
// pass the bounds test. Nothing is written when the arguments are refused.
int img_crop_nnrun_iqa(const NNRUN_IMG *dst, NNRUN_IQA_CORNER corner, const NNRUN_IMG *src, uint8_t bpp)
{
	if (!dst || !src || !dst->data || !src->data || corner.x < 0 || corner.y < 0 || !dst->width ||
	    !dst->height || !src->width || !src->height ||
	    static_cast<uint64_t>(corner.x) + dst->width > src->width ||
	    static_cast<uint64_t>(corner.y) + dst->height > src->height) {
		LOG_E("Invalid args");
		return -1;
	}
	size_t src_row = static_cast<size_t>(src->width) * bpp, dst_row = static_cast<size_t>(dst->width) * bpp;
	const uint8_t *s = src->data + static_cast<size_t>(corner.y) * src_row + static_cast<size_t>(corner.x) * bpp;
	for (uint32_t i = 0; i < dst->height; i++)
		memcpy(dst->data + i * dst_row, s + i * src_row, dst_row);
	return 0;
}

// Bilinear resize of one 8-bit plane with integer arithmetic. The destination is limited to 512 in
// both directions because the column tables live on the stack with that size.
int img_resize_bl_only_y(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	if (!src || !dst || !src->data || !dst->data || !dst->width || dst->width > kResizeMax || !dst->height ||
	    dst->height > kResizeMax || !src->width || !src->height) {
		LOG_E("Invalid args.");
		return -1;
	}
	if (src->width == dst->width && src->height == dst->height) {
		// With equal strides one copy moves the rows together with their padding; otherwise just
		// the visible pixels of each row are copied and the destination's padding stays untouched.
		if (src->line_offset == dst->line_offset)
			memcpy(dst->data, src->data, static_cast<size_t>(src->height) * src->line_offset);
		else
			for (uint32_t r = 0; r < src->height; r++)
				memcpy(dst->data + static_cast<size_t>(r) * dst->line_offset,
				       src->data + static_cast<size_t>(r) * src->line_offset, src->width);
		return 0;
	}
	// Steps are in 1/128 pixel. Going from 100 to 40 columns gives 320, or 2.5 pixels, so x = 3
	// lands at 960: source column 7 with fraction 64, halfway to column 8. Rounding the step down
	// keeps the last position inside the source.
	uint32_t sx = (src->width << kFrac) / dst->width, sy = (src->height << kFrac) / dst->height;
	uint32_t col[kResizeMax], cfx[kResizeMax];
	for (uint32_t x = 0; x < dst->width; x++) {
		uint32_t pos = x * sx;
		col[x] = pos >> kFrac;
		cfx[x] = col[x] == src->width - 1 ? 0 : pos & 127u;
	}
	for (uint32_t y = 0; y < dst->height; y++) {
		uint32_t pos = y * sy, r = pos >> kFrac;
		int32_t fy = r == src->height - 1 ? 0 : static_cast<int32_t>(pos & 127u);
		const uint8_t *top = src->data + static_cast<size_t>(r) * src->line_offset;
		// The last row and column have no successor, so they stand in as their own neighbour and
		// nothing is read past the source.
		const uint8_t *bot = r == src->height - 1 ? top : top + src->line_offset;
		uint8_t *d = dst->data + static_cast<size_t>(y) * dst->line_offset;
		for (uint32_t x = 0; x < dst->width; x++) {
			uint32_t c = col[x], n = c == src->width - 1 ? c : c + 1;
			int32_t fx = static_cast<int32_t>(cfx[x]);
			int32_t t = top[c] + (((top[n] - top[c]) * fx) >> kFrac);
			int32_t b = bot[c] + (((bot[n] - bot[c]) * fx) >> kFrac);
			d[x] = static_cast<uint8_t>(t + (((b - t) * fy) >> kFrac));
		}
	}
	return 0;
}

// Stores the absolute value of the 3 x 3 sum, with pixels beyond the border replaced by the
// nearest one inside. Since out is written while src is still being read, the two must not
// overlap. Empty dimensions count as success and write nothing.
int nnrun_filter_cal_fast(int32_t *out, int32_t width, int32_t height, const uint8_t *src, const int32_t *kernel)
{
	if (!out || !src || !kernel)
		return -1;
	if (width <= 0 || height <= 0)
		return 0;
	auto at = [&](int32_t x, int32_t y) {
		return static_cast<int32_t>(src[static_cast<size_t>(clampi(y, 0, height - 1)) * width +
						clampi(x, 0, width - 1)]);
	};
	auto edge = [&](int32_t x, int32_t y) {
		int32_t s = 0;
		for (int dy = -1; dy <= 1; dy++)
			for (int dx = -1; dx <= 1; dx++)
				s += kernel[(dy + 1) * 3 + dx + 1] * at(x + dx, y + dy);
		return s < 0 ? -s : s;
	};
	for (int32_t y = 0; y < height; y++) {
		// Clamping the row pointers lets the block loop serve the first and last rows too; just
		// the outer columns need edge(). At width 40 the blocks cover columns 1 to 32 and edge()
		// handles 33 to 38.
		const uint8_t *rm = src + static_cast<size_t>(clampi(y - 1, 0, height - 1)) * width;
		const uint8_t *r0 = src + static_cast<size_t>(y) * width;
		const uint8_t *rp = src + static_cast<size_t>(clampi(y + 1, 0, height - 1)) * width;
		int32_t *o = out + static_cast<size_t>(y) * width;
		o[0] = edge(0, y);
		if (width == 1)
			continue;
		int32_t x = 1;
		// Sixteen interior pixels a block, the same sums as the edges'.
		for (; x + 16 <= width - 1; x += 16)
			for (int32_t k = x; k < x + 16; k++) {
				int32_t s = kernel[0] * rm[k - 1] + kernel[1] * rm[k] + kernel[2] * rm[k + 1] +
					    kernel[3] * r0[k - 1] + kernel[4] * r0[k] + kernel[5] * r0[k + 1] +
					    kernel[6] * rp[k - 1] + kernel[7] * rp[k] + kernel[8] * rp[k + 1];
				o[k] = s < 0 ? -s : s;
			}
		for (; x < width - 1; x++)
			o[x] = edge(x, y);
		o[width - 1] = edge(width - 1, y);
	}
	return 0;
}

uint8_t nnrun_iqa(const uint8_t *img, uint8_t grey, uint32_t face_width, uint32_t face_height, uint32_t width,
		  uint32_t height, uint16_t *landmarks, const float *angles, uint8_t *scores)
{
	if (!landmarks || !angles || !scores || !width || !height || !face_width || !face_height) {
		LOG_E("Input is NULL!!\n");
		return NNRUN_IQA_FAIL;
	}
	// Clears the scores once the pointers are known to be usable, so later failures return zeros.
	// A refusal in the check above leaves them unchanged.
	memset(scores + kScoreFirst, 0, kScoreEnd - kScoreFirst);
	// Checked before the work block is taken, so no refusal leaves it.
	if (!img) {
		LOG_E("Input is NULL!!\n");
		return NNRUN_IQA_FAIL;
	}
	heap_block block(malloc(sizeof(work_block)));
	if (!block)
		return NNRUN_IQA_FAIL;
	work_block *wb = block.as<work_block>();

	int minx = INT32_MAX, maxx = 0, miny = INT32_MAX, maxy = 0;
	for (int i = 0; i < kPoints; i++) {
		int x = landmarks[2 * i], y = landmarks[2 * i + 1];
		minx = x < minx ? x : minx;
		maxx = x > maxx ? x : maxx;
		miny = y < miny ? y : miny;
		maxy = y > maxy ? y : maxy;
	}
	// Landmarks are 16-bit, so the limits are capped to match and stay within int. The crop still
	// receives the full width, which it needs for the row stride.
	int w = static_cast<int>(width > 65535 ? 65535 : width), h = static_cast<int>(height > 65535 ? 65535 : height);
	// Widens the landmark bounds by 13 pixels and keeps them in the frame. In a frame 100 wide,
	// landmarks from 10 to 70 give columns 0 to 83. If all lie at 200, the result is 87 to 99, so
	// a strip at the border is still rated.
	minx = (minx < w ? minx : w);
	minx = (minx > kMargin ? minx : kMargin) - kMargin;
	miny = (miny < h ? miny : h);
	miny = (miny > kMargin ? miny : kMargin) - kMargin;
	maxx = maxx + kMargin < w - 1 ? maxx + kMargin : w - 1;
	maxy = maxy + kMargin < h - 1 ? maxy + kMargin : h - 1;
	int rw = maxx - minx + 1, rh = maxy - miny + 1;

	heap_block crop(nullptr);
	if (rw < 1 || rh < 1 ||
	    !grey_region(__func__, img, grey != 0, width, height, minx, miny, rw, rh, &crop))
		return NNRUN_IQA_FAIL;
	NNRUN_IMG cut = {crop.as<uint8_t>(), static_cast<uint32_t>(rw), static_cast<uint32_t>(rw),
			 static_cast<uint32_t>(rh)};
	NNRUN_IMG work = {wb->img, kSide, kSide, kSide};
	if (img_resize_bl_only_y(&cut, &work) != 0)
		return NNRUN_IQA_FAIL;

	// Overwrites the caller's landmarks, so they must be refilled before another call. minx and
	// miny never exceed a landmark, which keeps the differences non-negative. With minx 0 and rw
	// 84, x = 70 becomes 33.
	float kx = static_cast<float>(kSide) / static_cast<float>(rw);
	float ky = static_cast<float>(kSide) / static_cast<float>(rh);
	for (int i = 0; i < kPoints; i++) {
		landmarks[2 * i] = static_cast<uint16_t>(static_cast<float>(landmarks[2 * i] - minx) * kx);
		landmarks[2 * i + 1] = static_cast<uint16_t>(static_cast<float>(landmarks[2 * i + 1] - miny) * ky);
	}

	uint32_t top = 0, bottom = 0, left = 0, right = 0;
	for (int i = 0; i < kPixels; i++) {
		(i < kPixels / 2 ? top : bottom) += wb->img[i];
		(i % kSide < kSide / 2 ? left : right) += wb->img[i];
	}
	int mean = static_cast<uint8_t>((top + bottom) / kPixels);
	// Each half holds 800 pixels, so this is the difference between the mean grey of the upper and
	// lower halves.
	int asym = static_cast<int>(2 * (top > bottom ? top - bottom : bottom - top) / kPixels);

	box16 boxes[4];
	feature_boxes(landmarks, boxes);
	// The kernel sums to zero, so flat areas give 0 and edges give large values, capped at 255
	// below so that a few strong ones do not dominate the averages.
	nnrun_filter_cal_fast(wb->filter, kSide, kSide, wb->img, kKernel);
	int64_t sum_in = 0, sum_out = 0;
	int n_in = 0, n_out = 0;
	for (int y = 0; y < kSide; y++)
		for (int x = 0; x < kSide; x++) {
			int32_t v = wb->filter[y * kSide + x];
			v = v > kFilterMax ? kFilterMax : v;
			if (in_any(boxes, x, y)) {
				sum_in += v;
				n_in++;
			} else {
				sum_out += v;
				n_out++;
			}
		}
	int in = static_cast<int>(sum_in / (n_in ? n_in : 1)), out = static_cast<int>(sum_out / (n_out ? n_out : 1));

	// Clarity is how much more detail the feature boxes hold than the rest. Under uneven top to
	// bottom light the outside average is dropped and a quarter of the inside one is used. The
	// divisor grows with brightness: d = 30 at mean 120 gives 3000 / 64, or 46. The floor of 10
	// keeps clarity from falling below 10.
	int d = asym > 23 ? in / 4 : in - out;
	d = d < 10 ? 10 : d;
	int clarity = d * 100 / (mean / 5 + 40);
	scores[NNRUN_IQA_CLARITY] = static_cast<uint8_t>(clarity > 100 ? 100 : clarity);
	// Best at a mean of 120, falling linearly to 0 at both black and 255; a mean of 60 scores 50.
	float bright = mean >= 120 ? 100.0f * (1.0f - static_cast<float>(mean - 120) / 135.0f)
				   : 100.0f * (1.0f - static_cast<float>(120 - mean) / 120.0f);
	scores[NNRUN_IQA_BRIGHTNESS] = to_byte(bright);
	int v = static_cast<uint8_t>((right > left ? right - left : left - right) / (kPixels / 2));
	scores[NNRUN_IQA_SYMMETRY] = v < 129 ? to_byte(100.0f * (1.0f - static_cast<float>(v) / 128.0f)) : 0;
	scores[NNRUN_IQA_POSE] = pose_score(angles);
	scores[NNRUN_IQA_ASPECT] = aspect_score(face_width, face_height);
	scores[NNRUN_IQA_SIZE] = size_score(face_width);
	scores[NNRUN_IQA_OVERALL] = overall_score(scores);
	return 0;
}

// The landmarks array inside the record is rewritten by the call, so rating the same record twice
// needs fresh landmarks. A null record gives -1, other failures give NNRUN_IQA_FAIL.
int nnrun_face_iqa(NNRUN_IQA_PARAM *param)
{
	if (!param) {
		LOG_E("Invalid args.");
		return -1;
	}
	return nnrun_iqa(param->img, param->grey, param->face_width, param->face_height, param->width,
			 param->height, param->landmarks, param->angles, param->scores);
}

} // extern "C"
