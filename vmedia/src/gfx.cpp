// 2D graphics commands: the checks of each call, then one command block
// through an ioctl on "/proc/crv_gfx" whose request is the command number.
// Every call opens and closes the node, except the scale link list, which
// keeps its descriptor for the life of the process.
#include "vendor_gfx.h"

#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "vmedia_medial.h"

// Validates 2D graphics requests, repacks them into the driver's command layout and submits them.
// A typical call checks its parameters, fills a zeroed gfx_cmd_block, converts its images with
// convert and hands the block to gfx_node::send. Rejections happen before the ioctl, so a refused
// call submits nothing. Callers see either a VMEDIA error, the code of a failed conversion or the
// plain ioctl result. The only state that outlives a call is g_link_list_fd, and the functions at
// the end merely forward to the _mdx_gfx calls.
static_assert(sizeof(mdx_img) == 120 && offsetof(mdx_img, phy_addr) == 16 && offsetof(mdx_img, loff) == 40);
static_assert(sizeof(gfx_img) == 120);
// The union starts after 8 header bytes, which leaves 392 - 8 = 384 bytes for the payload. A
// change in any of these sizes or offsets would shift what the driver reads, so it stops the build
// instead.
static_assert(sizeof(gfx_cmd_block) == 392 && offsetof(gfx_cmd_block, u) == 8);
static_assert(sizeof(gfx_ise_scale_y8) == 56 && offsetof(gfx_ise_scale_y8, src_buf) == 16 &&
	      offsetof(gfx_ise_scale_y8, dst_buf) == 32 && offsetof(gfx_ise_scale_y8, engine) == 48);
static_assert(offsetof(gfx_affine, plane_num) == 8 && offsetof(gfx_affine, src_addr) == 16 &&
	      offsetof(gfx_affine, src_loff) == 40 && offsetof(gfx_affine, dst_addr) == 56 &&
	      offsetof(gfx_affine, dst_loff) == 80 && offsetof(gfx_affine, yuv420) == 96 &&
	      offsetof(gfx_affine, coeff) == 104 && sizeof(gfx_affine) == 176);
static_assert(offsetof(gfx_i8_colorkey, key) == 240 && offsetof(gfx_i8_colorkey, param_a) == 256 &&
	      offsetof(gfx_i8_colorkey, param_b) == 264);
static_assert(offsetof(gfx_scale_link_list_buf, size) == 8);
static_assert(offsetof(gfx_scale_job, region) == 240 && offsetof(gfx_scale_job, method) == 272 &&
	      offsetof(gfx_scale_job, param) == 276);
static_assert(offsetof(gfx_alpha_blend, param_a) == 240 && offsetof(gfx_alpha_blend, param_b) == 248 &&
	      offsetof(gfx_alpha_blend, flush) == 256);
static_assert(offsetof(gfx_grph_trigger, request) == 8 && offsetof(gfx_grph_trigger, request_size) == 16 &&
	      offsetof(gfx_grph_trigger, flush) == 20);
static_assert(offsetof(gfx_alpha_blend_ex, src2) == 120 && offsetof(gfx_alpha_blend_ex, dst) == 240 &&
	      offsetof(gfx_alpha_blend_ex, param_a) == 360 && offsetof(gfx_alpha_blend_ex, param_b) == 368 &&
	      offsetof(gfx_alpha_blend_ex, param_c) == 376);
static_assert(offsetof(gfx_draw_mask, shape) == 120 && offsetof(gfx_draw_mask, param) == 124 &&
	      offsetof(gfx_draw_mask, word) == 132 && offsetof(gfx_draw_mask, param_b) == 156 &&
	      offsetof(gfx_draw_mask, param_c) == 160 && offsetof(gfx_draw_mask, flush) == 164);
static_assert(sizeof(gfx_cmd_block::u) == GFX_CMD_PAYLOAD_SIZE);

// The caller's records are pinned separately because their layouts differ from the driver's. In
// the affine record, for example, coeff sits at 240, after two 120-byte images, while gfx_affine
// has it at 104.
static_assert(sizeof(VENDOR_GFX_ALPHA_BLEND) == 256 && offsetof(VENDOR_GFX_ALPHA_BLEND, param_b) == 248);
static_assert(sizeof(VENDOR_GFX_ALPHA_BLEND_EX) == 384 && offsetof(VENDOR_GFX_ALPHA_BLEND_EX, param_a) == 360 &&
	      offsetof(VENDOR_GFX_ALPHA_BLEND_EX, param_c) == 376);
static_assert(sizeof(VENDOR_GFX_ISE_SCALE_Y8) == 56 && offsetof(VENDOR_GFX_ISE_SCALE_Y8, src_loff) == 24 &&
	      offsetof(VENDOR_GFX_ISE_SCALE_Y8, dst_buf) == 32 && offsetof(VENDOR_GFX_ISE_SCALE_Y8, engine) == 48);
static_assert(sizeof(VENDOR_GFX_AFFINE) == 264 && offsetof(VENDOR_GFX_AFFINE, coeff) == 240);
static_assert(sizeof(VENDOR_GFX_I8_COLORKEY) == 272 && offsetof(VENDOR_GFX_I8_COLORKEY, param_a) == 256);
static_assert(sizeof(VENDOR_GFX_SCALE_JOB) == 288 && offsetof(VENDOR_GFX_SCALE_JOB, quality) == 272 &&
	      offsetof(VENDOR_GFX_SCALE_JOB, param) == 276);
// Here type comes at 156, near the end, whereas the driver's shape sits at 120 ahead of param and
// pushes word from 128 to 132. This is why vendor_gfx_draw_mask copies field by field and not as
// one block.
static_assert(sizeof(VENDOR_GFX_DRAW_MASK) == 168 && offsetof(VENDOR_GFX_DRAW_MASK, word) == 128 &&
	      offsetof(VENDOR_GFX_DRAW_MASK, param_b) == 152 && offsetof(VENDOR_GFX_DRAW_MASK, type) == 156 &&
	      offsetof(VENDOR_GFX_DRAW_MASK, param_c) == 160);

namespace {

constexpr char kGfxPath[] = "/proc/crv_gfx";
// One above kQualityMax, so it can't collide with a method that convert_scale_method passes
// through. Raising kQualityMax means moving this value too.
constexpr uint32_t kMethodUnsupported = 5;
constexpr uint32_t kQualityMax = 4;
constexpr uint32_t kEngineMax = 1;
constexpr uint32_t kGrphIdMax = 2;

// The graphics node, open for one call.
class gfx_node {
public:
	// A failed open is kept as a negative descriptor, so ok() has to be tested before send().
	gfx_node() : fd_(open(kGfxPath, O_RDWR)) {}
	~gfx_node()
	{
		if (fd_ >= 0)
			close(fd_);
	}
	// Copying is disabled because two objects holding one descriptor would both close it.
	gfx_node(const gfx_node &) = delete;
	gfx_node &operator=(const gfx_node &) = delete;
	bool ok() const { return fd_ >= 0; }
	// The request number is taken from the block itself, so cmd must be filled in before sending.
	// The ioctl result is returned as it is: -1 with errno set on failure, not a VMEDIA code.
	int send(gfx_cmd_block &block) const { return ioctl(fd_, block.cmd, &block); }

private:
	int fd_;
};

void set_header(gfx_cmd_block &block, uint32_t cmd)
{
	block.version = GFX_CMD_VERSION;
	block.cmd = cmd;
}

int open_failure(const char *fn)
{
	printf("%s() : fail to open /proc/crv_gfx\r\n", fn);
	return VMEDIA_ERR_NO_DEV;
}

// Converts an image, printing the failure line of the call.
int convert(const mdx_img &img, gfx_img &out, const char *line)
{
	// The conversion's own error code goes back to the caller; line only adds the log message.
	int r = copy_mdx_img_to_gfx(&img, &out);
	if (r != 0)
		printf("%s", line);
	return r;
}

// Engine scaling method of a scale quality; kMethodUnsupported for none.
uint32_t convert_scale_method(uint32_t quality)
{
	return quality <= kQualityMax ? quality : kMethodUnsupported;
}

bool is_blend_format(uint32_t fmt)
{
	return fmt == MDX_PXLFMT_YUV420 || fmt == MDX_PXLFMT_Y8 || fmt == MDX_PXLFMT_ARGB8888;
}

// line is used as a printf format and must hold exactly two integer conversions, for width and
// then height.
int check_size(const mdx_img &img, const char *line)
{
	if (img.width == 0 || img.height == 0) {
		printf(line, img.width, img.height);
		return VMEDIA_ERR_INVALID;
	}
	return 0;
}

// Here line is a printf format with one integer conversion, for the plane index. The caller must
// keep plane within the image's phy_addr array.
int check_buf(const mdx_img &img, int plane, const char *line)
{
	if (img.phy_addr[plane] == 0) {
		printf(line, plane);
		return VMEDIA_ERR_NULL;
	}
	return 0;
}

// The blend checks shared by alpha blend and alpha blend ex; src2 is the
// second source of the latter.
int check_blend(const mdx_img &src, const mdx_img *src2, const mdx_img &dst)
{
	// Once the two formats are known to be equal, testing the source format alone covers the
	// destination as well.
	if (src.pxlfmt != dst.pxlfmt || !is_blend_format(src.pxlfmt)) {
		printf("vendor_gfx_alpha_blend() : invalid src format(%x) or dst format(%x). only "
		       "yuv420Packed/Y8/argb8888 are supported\n",
		       src.pxlfmt, dst.pxlfmt);
		return VMEDIA_ERR_NOT_SUP;
	}
	int r = check_size(src, "vendor_gfx_alpha_blend() : invalid src w(%d) or src h(%d)\n");
	if (r == 0)
		r = check_size(dst, "vendor_gfx_alpha_blend() : invalid dst w(%d) or dst h(%d)\n");
	// YUV420 is checked as two planes; Y8 and ARGB8888 keep everything in plane 0, so their other
	// plane entries are not looked at.
	int planes = src.pxlfmt == MDX_PXLFMT_YUV420 ? 2 : 1;
	// The r == 0 condition ends the loop at the first failure, so one message is printed and its
	// code is the one returned.
	for (int p = 0; r == 0 && p < planes; p++) {
		r = check_buf(src, p, "vendor_gfx_alpha_blend() : src buf[%d] is NULL\n");
		if (r == 0 && src2)
			r = check_buf(*src2, p, "vendor_gfx_alpha_blend() : src2 buf[%d] is NULL\n");
		if (r == 0)
			r = check_buf(dst, p, "vendor_gfx_alpha_blend() : dst buf[%d] is NULL\n");
		if (r == 0 && (src.loff[p] == 0 || dst.loff[p] == 0)) {
			printf("vendor_gfx_alpha_blend() : invalid src lineoffset[%d](%d) or dst lineoffset[%d](%d)\n",
			       p, src.loff[p], p, dst.loff[p]);
			// A zero line offset is reported with the same code as a missing buffer, so only the
			// log line tells the two apart.
			r = VMEDIA_ERR_NULL;
		}
	}
	return r;
}

// Serves both the flushing and the no-flush entry point, which differ only in the flush value
// placed in the block. Messages therefore name vendor_gfx_alpha_blend for either one. Images are
// checked and converted before the node is opened, so bad parameters are reported even where the
// device is absent.
int alpha_blend(VENDOR_GFX_ALPHA_BLEND *param, uint32_t flush)
{
	if (!param) {
		printf("vendor_gfx_alpha_blend() : p_param is NULL\n");
		return VMEDIA_ERR_NULL;
	}
	int r = check_blend(param->src, nullptr, param->dst);
	if (r != 0)
		return r;
	gfx_cmd_block block{};
	set_header(block, GFX_CMD_ALPHA_BLEND);
	gfx_alpha_blend &b = block.u.alpha_blend;
	r = convert(param->src, b.img.src, "vendor_gfx_alpha_blend() : fail to convert src image\n");
	if (r == 0)
		r = convert(param->dst, b.img.dst, "vendor_gfx_alpha_blend() : fail to convert dst image\n");
	if (r != 0)
		return r;
	// The lengths come from the driver's fields, so the caller's arrays must be at least as long.
	// param_a spans offsets 240 to 248, which is 8 bytes.
	memcpy(b.param_a, param->param_a, sizeof(b.param_a));
	memcpy(b.param_b, param->param_b, sizeof(b.param_b));
	b.flush = flush;
	gfx_node node;
	if (!node.ok())
		return open_failure("vendor_gfx_alpha_blend");
	return node.send(block);
}

int grph_trigger(uint32_t id, void *request, uint32_t flush)
{
	if (!request) {
		printf("vendor_gfx_grph_trigger() : NULL p_param\n");
		return VMEDIA_ERR_INVALID;
	}
	// The node is opened before id is checked, so with no device present an invalid id yields
	// VMEDIA_ERR_NO_DEV and not VMEDIA_ERR_INVALID.
	gfx_node node;
	if (!node.ok())
		return open_failure("vendor_gfx_grph_trigger");
	if (id > kGrphIdMax) {
		printf("vendor_gfx_grph_trigger() : invalid id(%d)\r\n", id);
		return VMEDIA_ERR_INVALID;
	}
	gfx_cmd_block block{};
	set_header(block, GFX_CMD_GRPH_TRIGGER);
	gfx_grph_trigger &t = block.u.grph_trigger;
	t.id = id;
	// The request isn't copied into the block; its address travels as an integer along with a
	// fixed size. The caller's buffer must therefore span GFX_GRPH_REQUEST_SIZE bytes and stay
	// valid until the ioctl returns.
	t.request = reinterpret_cast<uintptr_t>(request);
	t.request_size = GFX_GRPH_REQUEST_SIZE;
	t.flush = flush;
	return node.send(block);
}

// Zero doubles as the answer for an unsupported format. check_affine rejects on it, so
// vendor_gfx_affine can use the result directly as its loop bound.
int plane_count(uint32_t fmt)
{
	switch (fmt) {
	case MDX_PXLFMT_Y8:
		return 1;
	case MDX_PXLFMT_YUV420:
		return 2;
	case MDX_PXLFMT_RGB888_PLANAR:
		return 3;
	default:
		return 0;
	}
}

// Requires source and destination to match in format, size and line offsets, because gfx_affine
// has a single width, height and plane count for both images.
int check_affine(const VENDOR_GFX_AFFINE &a)
{
	const mdx_img &s = a.src, &d = a.dst;
	if (s.pxlfmt != d.pxlfmt) {
		printf("vendor_gfx_affine() : src format(%x) != dst format(%x).\n", s.pxlfmt, d.pxlfmt);
		return VMEDIA_ERR_NOT_SUP;
	}
	if (plane_count(s.pxlfmt) == 0) {
		printf("vendor_gfx_affine() : invalid src format(%x) or dst format(%x). only "
		       "yuv420Packed/RGB888Planar/Y8 are supported\n",
		       s.pxlfmt, d.pxlfmt);
		return VMEDIA_ERR_NOT_SUP;
	}
	// Testing one side for zero and then both for equality also rules out a zero destination
	// width. The height and line offset tests work the same way.
	if (s.width == 0 || s.width != d.width) {
		printf("vendor_gfx_affine() : invalid src w(%d) or dst w(%d)\n", s.width, d.width);
		return VMEDIA_ERR_INVALID;
	}
	if (s.height == 0 || s.height != d.height) {
		printf("vendor_gfx_affine() : invalid src h(%d) or dst h(%d)\n", s.height, d.height);
		return VMEDIA_ERR_INVALID;
	}
	for (int p = 0; p < plane_count(s.pxlfmt); p++) {
		int r = check_buf(s, p, "vendor_gfx_affine() : src buf[%d] is NULL\n");
		if (r == 0)
			r = check_buf(d, p, "vendor_gfx_affine() : dst buf[%d] is NULL\n");
		if (r != 0)
			return r;
		if (s.loff[p] == 0 || s.loff[p] != d.loff[p]) {
			printf("vendor_gfx_affine() : invalid src lineoffset[%d](%d) or dst lineoffset[%d](%d)\n", p,
			       s.loff[p], p, d.loff[p]);
			return VMEDIA_ERR_NULL;
		}
	}
	return 0;
}

// The source needs two planes, each with a buffer and a line offset, while the destination needs
// only plane 0. The checks are chained on r, so the first failure decides the message and the
// code.
int check_yuyv(VENDOR_GFX_422_PACKED_TO_YUYV &p)
{
	const char *fn = "vendor_gfx_422_packed_to_yuyv";
	int r = check_size(p.src, "vendor_gfx_422_packed_to_yuyv() : invalid src w(%d) or src h(%d)\n");
	if (r == 0)
		r = check_size(p.dst, "vendor_gfx_422_packed_to_yuyv() : invalid dst w(%d) or dst h(%d)\n");
	for (int plane = 0; r == 0 && plane < 2; plane++) {
		r = check_buf(p.src, plane, "vendor_gfx_422_packed_to_yuyv() : src buf[%d] is NULL\n");
		if (r == 0 && p.src.loff[plane] == 0) {
			printf("%s() : invalid src lineoffset[%d](%d)\n", fn, plane, p.src.loff[plane]);
			r = VMEDIA_ERR_NULL;
		}
	}
	if (r == 0 && p.dst.phy_addr[0] == 0) {
		printf("%s() : dst buf[0] is NULL\n", fn);
		r = VMEDIA_ERR_NULL;
	}
	// YUYV interleaves luma and chroma in one plane, so a destination line takes twice the bytes
	// of a source luma line: a source offset of 1920 requires exactly 3840. Padding the
	// destination to any other value is refused.
	if (r == 0 && p.dst.loff[0] != 2 * p.src.loff[0]) {
		printf("%s() : 2*src lineoffset[0](%d) should be dst lineoffset[0](%d)\n", fn, p.src.loff[0],
		       p.dst.loff[0]);
		r = VMEDIA_ERR_NULL;
	}
	return r;
}

// Tests run from missing buffers through zero sizes and offsets to range limits, and the first
// failure is returned. Zero offsets are caught ahead of the width comparison, so they give
// VMEDIA_ERR_NULL, while an offset that is merely too small gives VMEDIA_ERR_INVALID.
int check_scale_y8(const VENDOR_GFX_ISE_SCALE_Y8 &s)
{
	const char *fn = "vendor_gfx_ise_scale_y8";
	if (s.src_buf == 0 || s.dst_buf == 0) {
		printf("%s() : src buf(%lx) or dst buf(%lx) is NULL\n", fn, static_cast<unsigned long>(s.src_buf),
		       static_cast<unsigned long>(s.dst_buf));
		return VMEDIA_ERR_NULL;
	}
	if (s.src_w == 0 || s.src_h == 0) {
		printf("%s() : invalid src w(%d) or h(%d)\n", fn, s.src_w, s.src_h);
		return VMEDIA_ERR_INVALID;
	}
	if (s.dst_w == 0 || s.dst_h == 0) {
		printf("%s() : invalid dst w(%d) or h(%d)\n", fn, s.dst_w, s.dst_h);
		return VMEDIA_ERR_INVALID;
	}
	if (s.src_loff == 0 || s.dst_loff == 0) {
		printf("%s() : invalid src loff(%d) or dst loff(%d)\n", fn, s.src_loff, s.dst_loff);
		return VMEDIA_ERR_NULL;
	}
	// Y8 holds one byte per pixel, so a line offset below the width would make lines overlap. A
	// width of 640 accepts offsets from 640 upwards.
	if (s.src_loff < s.src_w) {
		printf("%s() : src loff(%d) can't be smaller than w(%d)\n", fn, s.src_loff, s.src_w);
		return VMEDIA_ERR_INVALID;
	}
	if (s.dst_loff < s.dst_w) {
		printf("%s() : dst loff(%d) can't be smaller than w(%d)\n", fn, s.dst_loff, s.dst_w);
		return VMEDIA_ERR_INVALID;
	}
	if (s.quality > kQualityMax) {
		printf("%s() : invalid quality(%d)\n", fn, s.quality);
		return VMEDIA_ERR_INVALID;
	}
	if (s.engine > kEngineMax) {
		printf("%s() : invalid engine(%d)\n", fn, s.engine);
		return VMEDIA_ERR_INVALID;
	}
	return 0;
}

// The link list's node, opened on first use and kept.
int g_link_list_fd = -1;

} // namespace

extern "C" {

int vendor_gfx_grph_trigger(uint32_t id, void *request)
{
	// The last argument is the block's flush word, and it is all that separates this call from the
	// no-flush one.
	return grph_trigger(id, request, 1);
}

int vendor_gfx_grph_trigger_no_flush(uint32_t id, void *request)
{
	return grph_trigger(id, request, 0);
}

int vendor_gfx_alpha_blend(VENDOR_GFX_ALPHA_BLEND *param)
{
	return alpha_blend(param, 1);
}

int vendor_gfx_alpha_blend_no_flush(VENDOR_GFX_ALPHA_BLEND *param)
{
	return alpha_blend(param, 0);
}

// Differs from the plain blend by a second source and param_c, and its block has no flush word
// filled in. Apart from the open failure, its messages use the vendor_gfx_alpha_blend name, which
// matters when reading logs.
int vendor_gfx_alpha_blend_ex(VENDOR_GFX_ALPHA_BLEND_EX *param)
{
	if (!param) {
		printf("vendor_gfx_alpha_blend() : p_param is NULL\n");
		return VMEDIA_ERR_NULL;
	}
	int r = check_blend(param->src, &param->src2, param->dst);
	if (r != 0)
		return r;
	gfx_cmd_block block{};
	set_header(block, GFX_CMD_ALPHA_BLEND_EX);
	gfx_alpha_blend_ex &b = block.u.alpha_blend_ex;
	r = convert(param->src, b.src, "vendor_gfx_alpha_blend() : fail to convert src image\n");
	if (r == 0)
		r = convert(param->src2, b.src2, "vendor_gfx_alpha_blend() : fail to convert src2 image\n");
	if (r == 0)
		r = convert(param->dst, b.dst, "vendor_gfx_alpha_blend() : fail to convert dst image\n");
	if (r != 0)
		return r;
	memcpy(b.param_a, param->param_a, sizeof(b.param_a));
	memcpy(b.param_b, param->param_b, sizeof(b.param_b));
	b.param_c = param->param_c;
	gfx_node node;
	if (!node.ok())
		return open_failure("vendor_gfx_alpha_blend_ex");
	return node.send(block);
}

// Works on plain addresses and sizes rather than mdx_img records, so no image conversion takes
// place and check_scale_y8 is the whole validation.
int vendor_gfx_ise_scale_y8(VENDOR_GFX_ISE_SCALE_Y8 *param)
{
	if (!param) {
		printf("vendor_gfx_ise_scale_y8() : p_param is NULL\n");
		return VMEDIA_ERR_NULL;
	}
	int r = check_scale_y8(*param);
	if (r != 0)
		return r;
	gfx_node node;
	if (!node.ok())
		return open_failure("vendor_gfx_ise_scale_y8");
	gfx_cmd_block block{};
	set_header(block, GFX_CMD_ISE_SCALE_Y8);
	gfx_ise_scale_y8 &s = block.u.ise_scale_y8;
	s.src_w = param->src_w;
	s.src_h = param->src_h;
	s.dst_w = param->dst_w;
	s.dst_h = param->dst_h;
	s.src_buf = param->src_buf;
	s.src_loff = param->src_loff;
	s.dst_buf = param->dst_buf;
	s.dst_loff = param->dst_loff;
	s.quality = param->quality;
	s.engine = param->engine;
	return node.send(block);
}

// Applies one six-term transform to every plane of the image. check_affine has already proved that
// both images share size, format and line offsets, which is why width and height are taken from
// the source only.
int vendor_gfx_affine(VENDOR_GFX_AFFINE *param)
{
	if (!param) {
		printf("vendor_gfx_affine() : p_param is NULL\n");
		return VMEDIA_ERR_NULL;
	}
	int r = check_affine(*param);
	if (r != 0)
		return r;
	gfx_node node;
	if (!node.ok())
		return open_failure("vendor_gfx_affine");
	gfx_cmd_block block{};
	set_header(block, GFX_CMD_AFFINE);
	gfx_affine &a = block.u.affine;
	const mdx_img &s = param->src, &d = param->dst;
	a.width = s.width;
	a.height = s.height;
	a.plane_num = static_cast<uint32_t>(plane_count(s.pxlfmt));
	// Only the planes in use are filled; the remaining addresses and offsets keep the zeros from
	// the block's initialisation.
	for (uint32_t p = 0; p < a.plane_num; p++) {
		a.src_addr[p] = s.phy_addr[p];
		a.src_loff[p] = s.loff[p];
		a.dst_addr[p] = d.phy_addr[p];
		a.dst_loff[p] = d.loff[p];
	}
	a.yuv420 = s.pxlfmt == MDX_PXLFMT_YUV420;
	// The driver's table is indexed by term and then plane, so each of the caller's terms is
	// repeated across three columns, whatever plane_num is.
	for (int k = 0; k < 6; k++)
		for (int p = 0; p < 3; p++)
			a.coeff[k][p] = param->coeff[k];
	if (a.yuv420) {
		// The chroma plane has half the lines and half the pairs: its
		// translation terms are halved.
		a.coeff[2][1] = param->coeff[2] / 2;
		// Terms 2 and 5 are the translations. A coeff[5] of 8 ends up as 8, 4, 8 across the three
		// planes, and since YUV420 uses two planes the last value belongs to no plane in use. The
		// other four terms stay equal for luma and chroma.
		a.coeff[5][1] = param->coeff[5] / 2;
	}
	return node.send(block);
}

// Has no size or buffer checks of its own: what copy_mdx_img_to_gfx refuses is what this call
// refuses. A null param gives VMEDIA_ERR_INVALID here, unlike the VMEDIA_ERR_NULL of the blend
// calls.
int vendor_gfx_I8_colorkey(VENDOR_GFX_I8_COLORKEY *param)
{
	if (!param) {
		printf("vendor_gfx_I8_colorkey() : NULL p_param\n");
		return VMEDIA_ERR_INVALID;
	}
	gfx_cmd_block block{};
	set_header(block, GFX_CMD_I8_COLORKEY);
	gfx_i8_colorkey &c = block.u.i8_colorkey;
	int r = convert(param->src, c.img.src, "vendor_gfx_I8_colorkey() fail to convert src image\n");
	if (r == 0)
		r = convert(param->dst, c.img.dst, "vendor_gfx_I8_colorkey() fail to convert dst image\n");
	if (r != 0)
		return r;
	memcpy(c.key, param->key, sizeof(c.key));
	memcpy(c.param_a, param->param_a, sizeof(c.param_a));
	memcpy(c.param_b, param->param_b, sizeof(c.param_b));
	gfx_node node;
	if (!node.ok())
		return open_failure("vendor_gfx_I8_colorkey");
	return node.send(block);
}

// Uses a node of its own that is closed on return, not the descriptor kept in g_link_list_fd.
int vendor_gfx_scale_link_list_buf(VENDOR_GFX_SCALE_LINK_LIST_BUF *param)
{
	if (!param) {
		printf("vendor_gfx_scale_link_list_buf() : NULL p_param\n");
		return VMEDIA_ERR_INVALID;
	}
	gfx_node node;
	if (!node.ok())
		return open_failure("vendor_gfx_scale_link_list_buf");
	gfx_cmd_block block{};
	set_header(block, GFX_CMD_SCALE_LINK_LIST_BUF);
	block.u.link_list_buf.addr = param->addr;
	block.u.link_list_buf.size = param->size;
	return node.send(block);
}

// Builds one block per job and submits them all with a single ioctl. Any job that fails conversion
// or has an unsupported quality ends the call before that ioctl, so either the whole list is
// submitted or none of it.
int vendor_gfx_scale_link_list(VENDOR_GFX_SCALE_JOB *jobs, int num)
{
	const char *fn = "vendor_gfx_scale_link_list";
	if (!jobs) {
		printf("%s() : p_param is NULL\n", fn);
		return VMEDIA_ERR_NULL;
	}
	if (num > VENDOR_GFX_SCALE_JOB_MAX) {
		printf("%s() : num(%d) > max(%d)\n", fn, num, VENDOR_GFX_SCALE_JOB_MAX);
		return VMEDIA_ERR_NULL;
	}
	// A failed open leaves the variable negative, so the next call tries again. After a success
	// the descriptor is reused and stays open even when a later job is rejected.
	if (g_link_list_fd < 0) {
		g_link_list_fd = open(kGfxPath, O_RDWR);
		if (g_link_list_fd < 0)
			return open_failure(fn);
	}
	// The whole array is zeroed, so entries after the last job keep an empty header. The size
	// check corresponds to 8 blocks of 392 bytes, 3136 in total, and num must not exceed that
	// block count.
	gfx_cmd_block blocks[GFX_SCALE_LINK_LIST_MAX] = {};
	static_assert(sizeof(blocks) == 3136);
	for (int i = 0; i < num; i++) {
		gfx_cmd_block &block = blocks[i];
		set_header(block, GFX_CMD_SCALE_LINK_LIST);
		gfx_scale_job &j = block.u.scale_job;
		int r = convert(jobs[i].src, j.img.src, "vendor_gfx_scale_link_list() fail to convert src image\n");
		if (r == 0)
			r = convert(jobs[i].dst, j.img.dst, "vendor_gfx_scale_link_list() fail to convert dst image\n");
		if (r != 0)
			return r;
		memcpy(j.region, jobs[i].region, sizeof(j.region));
		// Qualities 0 to 4 pass through unchanged as the method; 5 and above all become
		// kMethodUnsupported and are refused just below.
		j.method = convert_scale_method(jobs[i].quality);
		if (j.method == kMethodUnsupported) {
			printf("%s() quality(%d) is not supported\n", fn, jobs[i].quality);
			return VMEDIA_ERR_NOT_SUP;
		}
		memcpy(j.param, jobs[i].param, sizeof(j.param));
	}
	// The request passes only the array's address, not num. It can't go through gfx_node::send,
	// which takes a single block and closes its node with the call.
	return ioctl(g_link_list_fd, GFX_CMD_SCALE_LINK_LIST, blocks);
}

// The only call here that leaves the block to a helper: config_scale_param receives it zeroed, and
// set_header is not used. Because send() reads the request number from block.cmd, that helper's
// output also decides which command is issued.
int vendor_gfx_scale_dma_flush(void *param, uint32_t arg)
{
	const char *fn = "vendor_gfx_scale_dma_flush";
	if (!param) {
		printf("%s() : p_param is NULL\n", fn);
		return VMEDIA_ERR_NULL;
	}
	gfx_node node;
	if (!node.ok())
		return open_failure(fn);
	gfx_cmd_block block{};
	// Runs after the node is open, so a missing device is reported ahead of bad scale parameters.
	int r = config_scale_param(&block, param, arg);
	if (r != 0) {
		printf("%s() fail to configure scale parameters\n", fn);
		return r;
	}
	return node.send(block);
}

int vendor_gfx_422_packed_to_yuyv(VENDOR_GFX_422_PACKED_TO_YUYV *param)
{
	const char *fn = "vendor_gfx_422_packed_to_yuyv";
	if (!param) {
		printf("%s() : p_param is NULL\n", fn);
		return VMEDIA_ERR_NULL;
	}
	// Both formats are forced, whatever the caller stored, and this is written into the caller's
	// own record. The change remains visible after the call, even when a later check fails.
	param->src.pxlfmt = MDX_PXLFMT_YUV422_PACKED;
	param->dst.pxlfmt = MDX_PXLFMT_YUYV;
	int r = check_yuyv(*param);
	if (r != 0)
		return r;
	gfx_cmd_block block{};
	set_header(block, GFX_CMD_422_PACKED_TO_YUYV);
	gfx_two_images &t = block.u.two_images;
	r = convert(param->src, t.src, "vendor_gfx_422_packed_to_yuyv() : fail to convert src image\n");
	if (r == 0)
		r = convert(param->dst, t.dst, "vendor_gfx_422_packed_to_yuyv() : fail to convert dst image\n");
	if (r != 0)
		return r;
	gfx_node node;
	if (!node.ok())
		return open_failure(fn);
	return node.send(block);
}

// Accepts only param_id 0 with id 0 or 1. For that parameter value is neither read nor required,
// and the block carries just the id. Any other param_id returns VMEDIA_ERR_INVALID, with a message
// only if value is also null.
int vendor_gfx_set(uint32_t id, uint32_t param_id, void *value)
{
	const char *fn = "vendor_gfx_set";
	if (param_id != 0) {
		if (!value)
			printf("%s() : NULL p_param\n", fn);
		return VMEDIA_ERR_INVALID;
	}
	if (id > 1) {
		printf("%s() : invalid id(%d)\r\n", fn, id);
		return VMEDIA_ERR_INVALID;
	}
	gfx_node node;
	if (!node.ok())
		return open_failure(fn);
	gfx_cmd_block block{};
	set_header(block, GFX_CMD_SET);
	block.u.set.id = id;
	return node.send(block);
}

int vendor_gfx_draw_mask(VENDOR_GFX_DRAW_MASK *param, int flush)
{
	const char *fn = "vendor_gfx_draw_mask";
	if (!param) {
		printf("%s() : p_param is NULL\n", fn);
		return VMEDIA_ERR_NULL;
	}
	int r = check_size(param->dst, "vendor_gfx_draw_mask() : invalid dst w(%d) or dst h(%d)\n");
	// Only plane 0 of the destination is tested here, whatever its format; the conversion below
	// has the last word on the rest of the image.
	if (r == 0 && param->dst.phy_addr[0] == 0) {
		printf("%s() : dst buf[0] is NULL\n", fn);
		r = VMEDIA_ERR_NULL;
	}
	if (r != 0)
		return r;
	gfx_cmd_block block{};
	set_header(block, GFX_CMD_DRAW_MASK);
	gfx_draw_mask &m = block.u.draw_mask;
	r = convert(param->dst, m.dst, "vendor_gfx_draw_mask() : fail to convert dst image\n");
	if (r != 0)
		return r;
	gfx_node node;
	if (!node.ok())
		return open_failure(fn);
	// Tested after the conversion and the open, so either of those failures hides an unsupported
	// type.
	if (param->type > 1) {
		printf("%s() : rect type(%d) is not supported\n", fn, param->type);
		return VMEDIA_ERR_NOT_SUP;
	}
	// The driver counts shapes from 1: type 0 becomes shape 1 and type 1 becomes shape 2.
	m.shape = param->type + 1;
	memcpy(m.param, param->param, sizeof(m.param));
	// Regroups the caller's words, odd positions first and then even ones. Caller words 10, 11,
	// 12, 13, 14, 15 reach the driver as 11, 13, 15, 10, 12, 14. Each entry is the caller's index
	// for that driver slot, so the table must remain a permutation of 0 to 5 or a word is lost.
	static constexpr int kWordOrder[6] = {1, 3, 5, 0, 2, 4};
	for (int i = 0; i < 6; i++)
		m.word[i] = param->word[kWordOrder[i]];
	m.param_b = param->param_b;
	m.param_c = param->param_c;
	m.flush = static_cast<uint32_t>(flush);
	return node.send(block);
}

// Like the functions after it, this passes its arguments on as given and returns the callee's
// result, without building a command block here. It differs from the eng2 variant only in the last
// argument, 0 here and 1 there.
int vendor_gfx_copy_no_flush(void *param)
{
	return _mdx_gfx_copy(param, 0, 0);
}

int vendor_gfx_copy_no_flush_eng2(void *param)
{
	return _mdx_gfx_copy(param, 0, 1);
}

int vendor_gfx_rotate_no_flush(void *param)
{
	return _mdx_gfx_rotate(param, 0);
}

int vendor_gfx_draw_rect_no_flush(void *param)
{
	return _mdx_gfx_draw_rect(param, 0);
}

int vendor_gfx_draw_line_no_flush(void *param)
{
	return _mdx_gfx_draw_line(param, 0);
}

// Takes the list first and the count last, then adds a trailing 0 for the callee; the rectangle
// version below has the same shape.
int vendor_gfx_add_draw_line_list_no_flush(void *list, void *param, uint32_t num)
{
	return _mdx_gfx_add_draw_line_list(list, param, num, 0);
}

int vendor_gfx_add_draw_rect_list_no_flush(void *list, void *param, uint32_t num)
{
	return _mdx_gfx_add_draw_rect_list(list, param, num, 0);
}

} // extern "C"
