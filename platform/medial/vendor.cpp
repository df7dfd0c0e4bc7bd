// The media library's calls and objects that vendor extensions use: each
// call is logged with its arguments (records as their bytes) and returns
// what the test scripted, 0 by default; trace lines are kept as text.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <deque>
#include <map>
#include <string>

#include "medial.h"
#include "medial_standin.h"
#include "vmedia_medial.h"

extern "C" {
// Tests assign this descriptor directly; medial_standin_reset_vendor puts it back to -1.
int crvmpp_hdl = -1;
uint32_t *mdx_flow_dbg_lvl[MDX_DBG_NUM];
}

namespace {

std::string g_calls;
std::string g_flow_log;
// Results wait in one queue per function name, first in, first out.
std::map<std::string, std::deque<int>> g_results;
int g_flow_fd = -1;
uint8_t g_struct_param[24];

// Parameters of the encoder entry whose value is the address of a record
// the library builds itself, with that record's size.
const std::map<uint32_t, size_t> kEncoderRecordSize = {
	{0xF078, sizeof(vendor_videoenc_grouped8)},
	{0xF080, 20},
};

std::string hex(uint64_t v)
{
	// The longest text is "0x", 16 digits and the terminator, 19 bytes. Signed arguments are
	// widened to 64 bits first, so an int of -1 is logged as 0xffffffffffffffff.
	char buf[24];
	snprintf(buf, sizeof(buf), "0x%llx", static_cast<unsigned long long>(v));
	return buf;
}

std::string hex_bytes(const void *p, size_t n)
{
	// No "0x" prefix is written, which sets record bytes apart from numbers in the log: the bytes
	// 01 and ab give "01ab". The caller vouches that n bytes are readable.
	std::string s;
	const uint8_t *b = static_cast<const uint8_t *>(p);
	char buf[4];
	for (size_t i = 0; i < n; i++) {
		snprintf(buf, sizeof(buf), "%02x", b[i]);
		s += buf;
	}
	return s;
}

uint64_t ptr(const void *p)
{
	return reinterpret_cast<uintptr_t>(p);
}

// Logs one call and returns its scripted result.
int call(const char *name, std::initializer_list<std::string> args, int fallback = 0)
{
	// Example: checking address 0x1000 for 64 bytes logs "mdx_common_chk_if_medial_mem 0x1000
	// 0x40" and a new line. Logging comes before the result lookup, so calls scripted to fail show
	// up as well.
	g_calls += name;
	for (const std::string &a : args)
		g_calls += " " + a;
	g_calls += "\n";
	auto it = g_results.find(name);
	// A queue that has been used up stays in the map, so it must be tested for empty before
	// front() is taken.
	if (it == g_results.end() || it->second.empty())
		return fallback;
	int r = it->second.front();
	it->second.pop_front();
	return r;
}

// The bytes of a tagged encoder record, by kind and sub-kind.
size_t tagged_size(uint32_t kind, const void *record)
{
	// The head is read whatever the kind, so record must point to at least that many readable
	// bytes.
	vendor_videoenc_tag head;
	memcpy(&head, record, sizeof(head));
	if (head.tag != VENDOR_VIDEOENC_TAG)
		return 0;
	// Kind and sub-kind are folded into one switch value, which keeps the pairs apart while
	// sub_kind is below 16. Sub-kinds 2 and 3 have the same layout under both tagged kinds;
	// sub-kind 1 differs between them.
	switch (kind * 16 + head.sub_kind) {
	case VENDOR_VIDEOENC_KIND_TAGGED_A * 16 + 1:
		return sizeof(vendor_videoenc_tag_u16_u8);
	case VENDOR_VIDEOENC_KIND_TAGGED_A * 16 + 2:
	case VENDOR_VIDEOENC_KIND_TAGGED_B * 16 + 2:
		return sizeof(vendor_videoenc_tag_bytes8);
	case VENDOR_VIDEOENC_KIND_TAGGED_A * 16 + 3:
	case VENDOR_VIDEOENC_KIND_TAGGED_B * 16 + 3:
		return sizeof(vendor_videoenc_tag_u32);
	case VENDOR_VIDEOENC_KIND_TAGGED_A * 16 + 4:
		return sizeof(vendor_videoenc_tag_bytes48_u32);
	case VENDOR_VIDEOENC_KIND_MASK * 16 + 1:
		return sizeof(vendor_videoenc_tag_mask);
	case VENDOR_VIDEOENC_KIND_TAGGED_B * 16 + 1:
		return sizeof(vendor_videoenc_tag_bytes40);
	default:
		// Zero makes mdx_videoenc_set log the record's address, since its length is not known.
		return 0;
	}
}

constexpr uint32_t kGfxImgMagic = 0x47465849; // the stand-in's own graphics image
constexpr uint32_t kVideooutMaskKind = 17;
constexpr size_t kVideooutMaskSize = 40;

} // namespace

extern "C" {

int medial_flow_log_p(const char *fmt, ...)
{
	char buf[1024];
	va_list ap;
	va_start(ap, fmt);
	// Text beyond 1023 characters is cut from the log, while n still reports the full length, as
	// vsnprintf does.
	int n = vsnprintf(buf, sizeof(buf), fmt, ap);
	va_end(ap);
	g_flow_log += buf;
	return n;
}

int _mdx_common_get_fd(void)
{
	return g_flow_fd;
}

int mdx_common_mem_cache_sync(void *virt_addr, uint32_t size, uint32_t dir)
{
	return call("mdx_common_mem_cache_sync", {hex(ptr(virt_addr)), hex(size), hex(dir)});
}

int mdx_common_chk_if_medial_mem(uint64_t phy_addr, uint32_t size)
{
	// The fallback of 1 accepts any range as media memory; a test pushes 0 to have one rejected.
	return call("mdx_common_chk_if_medial_mem", {hex(phy_addr), hex(size)}, 1);
}

int mdx_common_rescan_linux_mem(void)
{
	return call("mdx_common_rescan_linux_mem", {});
}

int copy_mdx_img_to_gfx(const mdx_img *img, gfx_img *out)
{
	// Only the source address is logged. With a nonzero scripted result, img is not read and out
	// stays untouched.
	int r = call("copy_mdx_img_to_gfx", {hex(ptr(img))});
	if (r != 0)
		return r;
	// Layout of the result: four 32-bit words in bytes 0 to 15, three 64-bit addresses in 16 to
	// 39, three line offsets in 40 to 51, zeros up to 120.
	const uint32_t head[4] = {kGfxImgMagic, img->pxlfmt, img->width, img->height};
	memset(out, 0, sizeof(*out));
	memcpy(out->data, head, sizeof(head));
	memcpy(out->data + 16, img->phy_addr, sizeof(img->phy_addr));
	memcpy(out->data + 40, img->loff, sizeof(img->loff));
	return 0;
}

int config_scale_param(gfx_cmd_block *block, const void *param, uint32_t arg)
{
	int r = call("config_scale_param", {hex(ptr(param)), hex(arg)});
	if (r != 0)
		return r;
	// Clearing the whole block first gives the bytes not set below a known value, so tests can
	// compare it in full.
	memset(block, 0, sizeof(*block));
	block->version = GFX_CMD_VERSION;
	block->cmd = GFX_CMD_ISE_SCALE_Y8;
	// The block carries the address of param, not its contents: arg sits in raw bytes 0 to 3 and
	// the address in 8 to 15.
	uint64_t addr = ptr(param);
	memcpy(block->u.raw, &arg, sizeof(arg));
	memcpy(block->u.raw + 8, &addr, sizeof(addr));
	return 0;
}

int _mdx_gfx_copy(void *param, int flush, int engine)
{
	return call("_mdx_gfx_copy", {hex(ptr(param)), hex(flush), hex(engine)});
}

int _mdx_gfx_rotate(void *param, int flush)
{
	return call("_mdx_gfx_rotate", {hex(ptr(param)), hex(flush)});
}

int _mdx_gfx_draw_rect(void *param, int flush)
{
	return call("_mdx_gfx_draw_rect", {hex(ptr(param)), hex(flush)});
}

int _mdx_gfx_draw_line(void *param, int flush)
{
	return call("_mdx_gfx_draw_line", {hex(ptr(param)), hex(flush)});
}

int _mdx_gfx_add_draw_line_list(void *list, void *param, uint32_t num, int flush)
{
	return call("_mdx_gfx_add_draw_line_list", {hex(ptr(list)), hex(ptr(param)), hex(num), hex(flush)});
}

int _mdx_gfx_add_draw_rect_list(void *list, void *param, uint32_t num, int flush)
{
	return call("_mdx_gfx_add_draw_rect_list", {hex(ptr(list)), hex(ptr(param)), hex(num), hex(flush)});
}

int mdx_videoout_set(uint32_t path_id, uint32_t kind, void *record)
{
	// The record is read only for the mask kind, which needs 40 readable bytes; for other kinds
	// its address is logged.
	std::string rec = kind == kVideooutMaskKind ? hex_bytes(record, kVideooutMaskSize) : hex(ptr(record));
	return call("mdx_videoout_set", {hex(path_id), hex(kind), rec});
}

int _mdx_videoout_query_fb_rle(uint32_t dev_idx, uint32_t fb_id, int layer)
{
	// The layer is logged in decimal, unlike the other arguments, so -1 reads as "-1".
	return call("_mdx_videoout_query_fb_rle", {hex(dev_idx), hex(fb_id), std::to_string(layer)});
}

// The logged name is made from the function's own name by #name, so the two cannot drift apart.
#define OSG_SETTER(name)                                                                  \
	int name(uint32_t unit, uint32_t port, uint32_t obj, void *param)                 \
	{                                                                                 \
		return call(#name, {hex(unit), hex(port), hex(obj), hex(ptr(param))});    \
	}
OSG_SETTER(_mdx_osg_set_vpe_mask)
OSG_SETTER(_mdx_osg_set_vpe_mosaic)
OSG_SETTER(_mdx_osg_set_ime_fisheye)
OSG_SETTER(_mdx_osg_set_vproc_polygon_mask)
OSG_SETTER(_mdx_osg_set_vpe_polygon_mask)
#undef OSG_SETTER

int _mdx_audiocap_vstrm_param_set_by_vendor(uint32_t unit, uint32_t port, uint32_t param_id, uint32_t value)
{
	return call("_mdx_audiocap_vstrm_param_set_by_vendor", {hex(unit), hex(port), hex(param_id), hex(value)});
}

int _mdx_audioout_vstrm_param_set_by_vendor(uint32_t unit, uint32_t port, uint32_t param_id, uint32_t value)
{
	return call("_mdx_audioout_vstrm_param_set_by_vendor", {hex(unit), hex(port), hex(param_id), hex(value)});
}

int _mdx_videoenc_vstrm_param_set_by_vendor(uint32_t unit, uint32_t port, uint32_t param_id, uint64_t value)
{
	// For the ids in the table, value is an address and the record behind it is logged, for
	// example 20 bytes for 0xF080. The record is built by the library, so a test could not predict
	// its address.
	auto it = kEncoderRecordSize.find(param_id);
	std::string v = it == kEncoderRecordSize.end()
				? hex(value)
				: hex_bytes(reinterpret_cast<const void *>(static_cast<uintptr_t>(value)), it->second);
	return call("_mdx_videoenc_vstrm_param_set_by_vendor", {hex(unit), hex(port), hex(param_id), v});
}

int mdx_videoenc_set(uint32_t path_id, uint32_t kind, void *record)
{
	size_t n = tagged_size(kind, record);
	return call("mdx_videoenc_set", {hex(path_id), hex(kind), n ? hex_bytes(record, n) : hex(ptr(record))});
}

int _mdx_get_struct_param(uint32_t unit, uint32_t port, uint32_t param_id, void *buf, uint32_t size)
{
	int r = call("_mdx_get_struct_param", {hex(unit), hex(port), hex(param_id), hex(size)});
	// At most 24 bytes are copied: a size of 8 gets 8, and a size of 32 gets 24 with the last 8
	// left as they were. A nonzero scripted result leaves buf untouched.
	if (r == 0)
		memcpy(buf, g_struct_param, size < sizeof(g_struct_param) ? size : sizeof(g_struct_param));
	return r;
}

void medial_standin_reset_vendor(void)
{
	g_calls.clear();
	g_flow_log.clear();
	// Dropping unused results keeps one test's script from reaching the next.
	g_results.clear();
	g_flow_fd = -1;
	crvmpp_hdl = -1;
	memset(mdx_flow_dbg_lvl, 0, sizeof(mdx_flow_dbg_lvl));
	memset(g_struct_param, 0, sizeof(g_struct_param));
}

void medial_standin_set_flow_fd(int fd)
{
	g_flow_fd = fd;
}

const char *medial_standin_calls(void)
{
	// The pointer belongs to g_calls, and a later logged call or clear may invalidate it; copy the
	// text to keep it.
	return g_calls.c_str();
}

void medial_standin_clear_calls(void)
{
	// Scripted results and trace text survive this, so a test can discard the setup calls and go
	// on.
	g_calls.clear();
}

void medial_standin_push_result(const char *name, int result)
{
	// The name must be spelled exactly as the function logs it, since call looks the queue up by
	// that text.
	g_results[name].push_back(result);
}

const char *medial_standin_flow_log(void)
{
	return g_flow_log.c_str();
}

void medial_standin_set_struct_param(const void *bytes)
{
	// Reads 24 bytes whatever size is asked for later.
	memcpy(g_struct_param, bytes, sizeof(g_struct_param));
}

} // extern "C"
