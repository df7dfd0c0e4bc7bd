// Video encoder parameters. Each item checks its fields (printing the
// field's line and giving -34 before anything is sent), then checks the
// out-port, then acts: the media library's encoder entry ("vendor"), a flow
// request, or mdx_videoenc_set with a tagged record.
#include "vendor_videoenc.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <iterator>

#include "flow.h"
#include "vmedia_medial.h"

using namespace vmedia;

// Callers' records are read here through these layouts, and several are handed on by address, so
// sizes and offsets must stay as they are.
static_assert(sizeof(VENDOR_VIDEOENC_JPG_RC) == 20 && sizeof(VENDOR_VIDEOENC_MASK) == 40);
static_assert(sizeof(VENDOR_VIDEOENC_MAQ_DIFF) == 8 && offsetof(VENDOR_VIDEOENC_MAQ_DIFF, end_idx) == 6);
static_assert(sizeof(VENDOR_VIDEOENC_RDO_BG) == 12 && offsetof(VENDOR_VIDEOENC_RDO_BG, mode) == 8);
static_assert(sizeof(VENDOR_VIDEOENC_ENTRY) == 24 && offsetof(VENDOR_VIDEOENC_ENTRY, b0) == 16 &&
	      offsetof(VENDOR_VIDEOENC_ENTRY, w1) == 20);
static_assert(sizeof(VENDOR_VIDEOENC_EMBEDDED_MD) == 16 &&
	      offsetof(VENDOR_VIDEOENC_EMBEDDED_MD, md_boundary_thr) == 6 &&
	      offsetof(VENDOR_VIDEOENC_EMBEDDED_MD, b_motion_filter_enable) == 8 &&
	      offsetof(VENDOR_VIDEOENC_EMBEDDED_MD, motion_filter_delta_qp) == 13);
static_assert(offsetof(VENDOR_VIDEOENC_SMART_ROI, mode) == 9);
static_assert(sizeof(VENDOR_VIDEOENC_SMART_BBOX) == 664 && offsetof(VENDOR_VIDEOENC_SMART_BBOX, box) == 12 &&
	      offsetof(VENDOR_VIDEOENC_SMART_BBOX, tail) == 656);
static_assert(sizeof(vendor_videoenc_bbox_ioc) == 664 && offsetof(vendor_videoenc_bbox_ioc, box) == 12 &&
	      offsetof(vendor_videoenc_bbox_ioc, tail) == 656);
static_assert(sizeof(VENDOR_VIDEOENC_DYNAMIC_FR) == 12 && sizeof(VENDOR_VIDEOENC_DYNAMIC_GOP) == 12);
// Each tagged record starts with an 8-byte head, followed by its payload: 8 + 4 = 12 for the
// single word, and 8 + 48 + 4 = 60 for 48 bytes and a word.
static_assert(sizeof(vendor_videoenc_tag_u16_u8) == 12 && sizeof(vendor_videoenc_tag_bytes8) == 16 &&
	      sizeof(vendor_videoenc_tag_u32) == 12 && sizeof(vendor_videoenc_tag_bytes48_u32) == 60 &&
	      sizeof(vendor_videoenc_tag_bytes40) == 48 && sizeof(vendor_videoenc_tag_mask) == 48);
static_assert(sizeof(vendor_videoenc_grouped8) == 152 && offsetof(vendor_videoenc_grouped8, w1) == 48 &&
	      offsetof(vendor_videoenc_grouped8, q) == 88);

namespace {

constexpr uint32_t kDev = 0x2200;
constexpr uint32_t kUnit = 0x111;
constexpr flow_caller kSet = {"vendor_videoenc_set", false};
constexpr uint32_t kGopMax = 4096;
constexpr uint32_t kStructParam = 0xF06E; // item 38, read back
constexpr uint32_t kStructSize = 24;

const uint8_t *bytes(const void *value)
{
	return static_cast<const uint8_t *>(value);
}

uint32_t u32_at(const void *value, size_t off)
{
	return first_u32(bytes(value) + off);
}

// memcpy lets the value sit at an offset that is not aligned for a 64-bit load.
uint64_t u64_at(const void *value, size_t off)
{
	uint64_t v;
	memcpy(&v, bytes(value) + off, sizeof(v));
	return v;
}

// A field outside lo..hi prints its line with the value and refuses.
bool refused(uint32_t v, uint32_t hi, const char *line)
{
	// The lower bound is 0 by the unsigned type. The line must hold exactly one %lu, to match the
	// cast below.
	if (v <= hi)
		return false;
	printf(line, static_cast<unsigned long>(v));
	return true;
}

// Both bounds are allowed values. The line needs one %ld here, since the value is printed as a
// signed long.
bool refused_signed(int32_t v, int32_t lo, int32_t hi, const char *line)
{
	if (v >= lo && v <= hi)
		return false;
	printf(line, static_cast<long>(v));
	return true;
}

// v carries either a plain number or, through addr_of, the address of a record; which of the two
// is fixed by param_id, not by anything passed along.
int vendor(uint32_t port, uint32_t param_id, uint64_t v)
{
	return _mdx_videoenc_vstrm_param_set_by_vendor(kUnit, port, param_id, v);
}

// With size left at 0, v is the value itself. A caller that passes an address gives the record's
// byte count as size.
int flow(uint32_t port, uint32_t param_id, uint64_t v, uint32_t size = 0)
{
	return flow_set(kSet, dest_of(kUnit, port), param_id, v, size);
}

// The out-port code, or -32.
int port_of(uint32_t path_id, uint32_t *port)
{
	uint32_t c = path_out(path_id);
	if (c < 1 || c > kPortMax)
		return VMEDIA_ERR_BAD_PORT;
	*port = out_port_code(c);
	return 0;
}

// T needs a head member with tag and sub_kind. The record starts zeroed, so payload fields that
// the caller does not fill go out as 0.
template <typename T>
T tagged(uint32_t sub_kind)
{
	T rec{};
	rec.head.tag = VENDOR_VIDEOENC_TAG;
	rec.head.sub_kind = sub_kind;
	return rec;
}

// Items with at most one range check and one call.
enum class act { vendor_plain, vendor_addr, vendor_plain_ok, flow_plain };

// line is the format string for a refused value and is used only when max sets a limit, so rows
// with kAny can leave it null.
struct simple_item {
	uint32_t item;
	uint32_t param_id;
	act how;
	uint32_t max; // UINT32_MAX: no check
	const char *line;
};

constexpr uint32_t kAny = UINT32_MAX;
// set_item searches this table before its switch, so an item listed here never reaches a case
// there. Example: item 32 accepts 6, while 7 prints "invalid br_tolerance (7), should be 0~6" and
// nothing is sent.
constexpr simple_item kSimple[] = {
	{0, 0xF04B, act::flow_plain, kAny, nullptr},
	{1, 0xF030, act::flow_plain, kAny, nullptr},
	{4, 0xF04C, act::vendor_addr, kAny, nullptr},
	{5, 0xF04D, act::vendor_addr, kAny, nullptr},
	{6, 0xF04E, act::vendor_plain, 1, "invalid h26x_vbr_policy (%lu), should be 0~1\n"},
	{7, 0xF04F, act::vendor_plain, kGopMax, "invalid h26x_rc_gop (%lu), should be 0~4096\n"},
	{8, 0xF050, act::vendor_plain, kGopMax, "invalid h26x_enc_gop (%lu), should be 0~4096\n"},
	{9, 0xF051, act::vendor_plain, 1, "invalid jpg_yuv_trans_en (%lu), should be 0~1\n"},
	{11, 0xF055, act::vendor_plain_ok, kAny, nullptr},
	{12, 0xF056, act::vendor_plain, kAny, nullptr},
	{13, 0xF057, act::vendor_plain_ok, kAny, nullptr},
	{14, 0xF058, act::vendor_plain, 1, "invalid h26x_svc_weight_mode (%lu), should be 0~1\n"},
	{15, 0xF059, act::vendor_plain_ok, kAny, nullptr},
	{16, 0xF05A, act::flow_plain, kAny, nullptr},
	{18, 0xF060, act::vendor_plain, kAny, nullptr},
	{19, 0xF061, act::vendor_plain, 1, "invalid padding_mode (%lu), should be 0~1\n"},
	{28, 0xF08D, act::flow_plain, kAny, nullptr},
	{30, 0xF066, act::vendor_plain_ok, kAny, nullptr},
	{32, 0xF068, act::vendor_plain, 6, "invalid br_tolerance (%lu), should be 0~6\n"},
	{33, 0xF069, act::vendor_addr, kAny, nullptr},
	{35, 0xF06A, act::vendor_plain, 1, "invalid tile_split_mode (%lu)\n"},
	{36, 0xF06B, act::vendor_plain, 1, "invalid b_h26x_low_power (%lu), should be 0~1\n"},
	{37, 0xF08E, act::flow_plain, kAny, nullptr},
	{39, 0xF06F, act::vendor_addr, kAny, nullptr},
	{41, 0xF074, act::vendor_addr, kAny, nullptr},
	{42, 0xF075, act::vendor_addr, kAny, nullptr},
	{52, 0xF081, act::vendor_plain, 1, "invalid b_h26x_privacy (%lu), should be 0~1\n"},
};

int set_simple(uint32_t path_id, const simple_item &s, void *value)
{
	// The first word is read for each simple item, even those passed by address, so value must
	// have at least four readable bytes.
	uint32_t v = first_u32(value), port;
	if (s.max != kAny && refused(v, s.max, s.line))
		return VMEDIA_ERR_NOT_SUP_ITEM;
	int r = port_of(path_id, &port);
	if (r != 0)
		return r;
	switch (s.how) {
	case act::vendor_plain:
		return vendor(port, s.param_id, v);
	// The encoder entry gets the address of the caller's own record; no copy is made on this side.
	case act::vendor_addr:
		return vendor(port, s.param_id, addr_of(value));
	// The entry's result is dropped, so the caller sees 0 once the port has passed its check.
	case act::vendor_plain_ok:
		vendor(port, s.param_id, v);
		return 0;
	case act::flow_plain:
		return flow(port, s.param_id, v);
	}
	return 0;
}

// The fields and the port are all checked before the first call, so a refused record changes
// nothing in the encoder. The results of the five calls are not used: 0 says that the record and
// port passed, not that the encoder accepted each value.
int set_jpg_rc(uint32_t path_id, const VENDOR_VIDEOENC_JPG_RC &p)
{
	if (refused(p.vbr_mode_en, 1, "invalid vbr_mode_en (%lu), should be 0~1\n"))
		return VMEDIA_ERR_NOT_SUP_ITEM;
	if (p.jpg_rc_min_q > 100) {
		printf("invalid jpg_rc_min_q (%u), should be 0~100\n", p.jpg_rc_min_q);
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
	if (p.jpg_rc_max_q > 100) {
		printf("invalid jpg_rc_max_q (%u), should be 0~100\n", p.jpg_rc_max_q);
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
	// Equal limits are allowed: 50 and 50 pass, while a minimum of 60 with a maximum of 40 is
	// refused.
	if (p.jpg_rc_min_q > p.jpg_rc_max_q) {
		printf("invalid jpg_rc_min_q (%u) >  jpg_rc_max_q (%u)\n", p.jpg_rc_min_q, p.jpg_rc_max_q);
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
	if (p.vbr_priority > 2) {
		printf("invalid vbr_priority (%u), should be 0~2\n", p.vbr_priority);
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
	uint32_t port;
	int r = port_of(path_id, &port);
	if (r != 0)
		return r;
	vendor(port, 0xF048, p.vbr_mode_en);
	vendor(port, 0xF052, p.jpg_rc_min_q);
	vendor(port, 0xF053, p.jpg_rc_max_q);
	vendor(port, 0xF082, p.vbr_priority);
	vendor(port, 0xF083, p.vbr_param);
	return 0;
}

// Item 3: the media library first, then the driver's answer read back into
// the caller's record (zeroed when the read fails).
int set_and_read_back(uint32_t path_id, void *value)
{
	// On failure the call ends here, before any read-back, so the zeroing below does not happen.
	int r = mdx_videoenc_set(path_id, VENDOR_VIDEOENC_KIND_RECORD_C, value);
	if (r != 0)
		return r;
	uint32_t port;
	// The port is checked only after the media library has accepted the record, so a port error
	// here does not mean that nothing was set.
	if ((r = port_of(path_id, &port)) != 0)
		return r;
	uint8_t buf[32] = {};
	int32_t rv;
	r = flow_ioctl(VENDOR_FLOW_PARAM_GET, dest_of(kUnit, port), 0xF033, addr_of(buf), sizeof(buf), &rv);
	uint8_t *out = static_cast<uint8_t *>(value);
	if (r == 0) {
		// The two layouts differ: bytes 8 to 11 keep their place, but bytes 24 to 31 of the answer
		// go to 16 to 23 of the caller's record. That record must therefore be writable for at
		// least 24 bytes.
		memcpy(out + 8, buf + 8, 4);
		memcpy(out + 16, buf + 24, 8);
	} else {
		memset(out + 8, 0, 4);
		memset(out + 16, 0, 8);
	}
	// Folds the ioctl's own result and the driver's value into one return code, after the record
	// has been updated or zeroed.
	return flow_result(kSet, r, rv);
}

// Items 20 to 27 wrap the caller's bytes in a tagged record for mdx_videoenc_set. Payload layout,
// sub_kind and the kind argument must match for each item, since the tag itself is the same for
// all. The port is not checked here; path_id is passed on whole and the library's result is
// returned.
int set_tagged(uint32_t path_id, uint32_t item, const void *value)
{
	switch (item) {
	case 20: {
		auto rec = tagged<vendor_videoenc_tag_u16_u8>(1);
		memcpy(&rec.v16, value, 2);
		rec.v8 = bytes(value)[2];
		return mdx_videoenc_set(path_id, VENDOR_VIDEOENC_KIND_TAGGED_A, &rec);
	}
	case 21:
	case 26: {
		auto rec = tagged<vendor_videoenc_tag_bytes8>(2);
		// Items 21 and 26 share a layout but not a source: 21 takes bytes 0 to 7 of value, and 26
		// takes bytes 8 to 15, so its caller must supply 16 bytes.
		memcpy(rec.data, bytes(value) + (item == 21 ? 0 : 8), sizeof(rec.data));
		return mdx_videoenc_set(path_id, item == 21 ? VENDOR_VIDEOENC_KIND_TAGGED_A : VENDOR_VIDEOENC_KIND_TAGGED_B,
					&rec);
	}
	case 22:
	case 27: {
		auto rec = tagged<vendor_videoenc_tag_u32>(3);
		rec.v = first_u32(value);
		return mdx_videoenc_set(path_id, item == 22 ? VENDOR_VIDEOENC_KIND_TAGGED_A : VENDOR_VIDEOENC_KIND_TAGGED_B,
					&rec);
	}
	case 23: {
		auto rec = tagged<vendor_videoenc_tag_bytes48_u32>(4);
		memcpy(rec.data, value, sizeof(rec.data));
		// The word follows directly after the 48 data bytes, so value must be readable for 52
		// bytes.
		rec.v = u32_at(value, 48);
		return mdx_videoenc_set(path_id, VENDOR_VIDEOENC_KIND_TAGGED_A, &rec);
	}
	case 24: {
		const auto *m = static_cast<const VENDOR_VIDEOENC_MASK *>(value);
		// Unlike the range checks elsewhere in the encoder items, a bad type returns
		// VMEDIA_ERR_NOT_SUP rather than VMEDIA_ERR_NOT_SUP_ITEM.
		if (m->type > 2) {
			printf("set_encoder_mask() : type(%d) is not supported\n", m->type);
			return VMEDIA_ERR_NOT_SUP;
		}
		auto rec = tagged<vendor_videoenc_tag_mask>(1);
		// Types 0 and 1 both become code 1; type 2 stays 2.
		rec.code = m->type == 2 ? 2 : 1;
		memcpy(rec.param_a, m->param_a, sizeof(rec.param_a));
		memcpy(rec.param_b, m->param_b, sizeof(rec.param_b));
		rec.v = m->param_c;
		return mdx_videoenc_set(path_id, VENDOR_VIDEOENC_KIND_MASK, &rec);
	}
	// set_item sends only items 20 to 27 here, so 25 is the one left for this case. A new item
	// routed to this function needs its own case, or it would be sent as item 25.
	default: { // 25
		auto rec = tagged<vendor_videoenc_tag_bytes40>(1);
		memcpy(rec.data, value, sizeof(rec.data));
		return mdx_videoenc_set(path_id, VENDOR_VIDEOENC_KIND_TAGGED_B, &rec);
	}
	}
}

int set_maq_diff(uint32_t port_path, const VENDOR_VIDEOENC_MAQ_DIFF &m)
{
	// The chain stops at the first field out of range, so one line is printed even when several
	// fields are wrong.
	if (refused(m.maq_diff_en, 1, "invalid maq_diff_en (%lu), should be 0~1\n") ||
	    refused_signed(m.str, -15, 15, "invalid maq_diff str (%ld), should be -15~15\n") ||
	    refused(m.start_idx, 10, "invalid maq_diff start_idx (%lu), should be 0~10\n") ||
	    refused(m.end_idx, 10, "invalid maq_diff end_idx (%lu), should be 0~10\n"))
		return VMEDIA_ERR_NOT_SUP_ITEM;
	// Equal indexes are refused too, so start_idx can be at most 9 and end_idx must be at least 1.
	if (m.start_idx >= m.end_idx) {
		printf("invalid maq_diff start_idx (%lu), should be less than end_idx (%lu)\n",
		       static_cast<unsigned long>(m.start_idx), static_cast<unsigned long>(m.end_idx));
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
	uint32_t port;
	int r = port_of(port_path, &port);
	if (r != 0)
		return r;
	vendor(port, 0xF070, m.maq_diff_en);
	// The sign is extended to 32 bits and then kept out of the upper half of the 64-bit argument:
	// -5 is sent as 0xFFFFFFFB. Without the unsigned cast it would become 0xFFFFFFFFFFFFFFFB.
	vendor(port, 0xF071, static_cast<uint32_t>(static_cast<int32_t>(m.str)));
	vendor(port, 0xF072, m.start_idx);
	vendor(port, 0xF073, m.end_idx);
	return 0;
}

// Returns true when the record must not be sent. The skip bias has separate ranges for the two
// codecs: 0 to 31 unsigned for avc, -16 to 15 signed for hevc.
bool refused_rdo_bg(const VENDOR_VIDEOENC_RDO_BG &b)
{
	return refused(b.b_enable, 1, "invalid rdo bg b_enable (%lu), should be 0~1\n") ||
	       refused(b.avc_bg_skip_bias, 31, "invalid rdo bg avc_bg_skip_bias (%lu), should be 0~31\n") ||
	       refused_signed(b.hevc_bg_skip_bias, -16, 15, "invalid rdo bg hevc_bg_skip_bias (%ld), should be -16~15\n") ||
	       refused_signed(b.hevc_bg_merge_bias, -16, 15,
			      "invalid rdo bg hevc_bg_merge_bias (%ld), should be -16~15\n") ||
	       refused(b.bg_bias_shift, 3, "invalid rdo bg bg_bias_shift (%lu), should be 0~3\n") ||
	       refused(b.mode, 1, "invalid rdo bg mode (%lu), should be 0~1\n");
}

// True means refused, and the first bad field ends the check. The fields are tested even when
// b_md_enable is 0, so a record that switches the function off must still hold values in range.
bool refused_embedded_md(const VENDOR_VIDEOENC_EMBEDDED_MD &m)
{
	return refused(m.b_md_enable, 1, "invalid embedded md b_md_enable (%lu), should be 0~1\n") ||
	       refused_signed(m.md_delta_qp, -16, 15, "invalid embedded md md_delta_qp (%ld), should be -16~15\n") ||
	       refused_signed(m.md_user_offset, -16, 15, "invalid embedded md md_user_offset (%ld), should be -16~15\n") ||
	       refused(m.md_boundary_thr, 1000, "invalid embedded md md_boundary_thr (%lu), should be 0~1000\n") ||
	       refused(m.b_motion_filter_enable, 1,
		       "invalid embedded md b_motion_filter_enable (%lu), should be 0~1\n") ||
	       refused(m.motion_filter_thr, 7, "invalid embedded md motion_filter_thr (%lu), should be 0~7\n") ||
	       refused_signed(m.motion_filter_delta_qp, -16, 15,
			      "invalid embedded md motion_filter_delta_qp (%ld), should be -16~15\n");
}

// Only enable and mode are checked; whatever else the record holds is passed on as given.
bool refused_smart_roi(const VENDOR_VIDEOENC_SMART_ROI &s)
{
	return refused(s.enable, 1, "invalid smart roi enable (%lu), should be 0~1\n") ||
	       refused(s.mode, 1, "invalid smart roi mode (%lu), should be 0~1\n");
}

// Item 44: the media library first, then two encoder entries; the word at
// byte 28 is taken before the media library sees the record.
int set_record_a(uint32_t path_id, void *value)
{
	uint32_t word = u32_at(value, 28);
	int r = mdx_videoenc_set(path_id, VENDOR_VIDEOENC_KIND_RECORD_A, value);
	if (r != 0)
		return r;
	uint32_t port;
	// By this point the media library has already taken the record, so a bad port stops only the
	// two encoder entries.
	if ((r = port_of(path_id, &port)) != 0)
		return r;
	vendor(port, 0xF041, addr_of(value));
	vendor(port, 0xF07B, word);
	return 0;
}

// Turns an array of VENDOR_VIDEOENC_ENTRY_NUM entries into one record with an array per field.
// Entry 1 starts at byte 24 of value, so its w1 is read from byte 44 and stored as w1[1] in the
// array that starts at byte 48 of g. No field is range-checked.
int set_grouped(uint32_t path_id, const void *value)
{
	uint32_t port;
	int r = port_of(path_id, &port);
	if (r != 0)
		return r;
	const auto *e = static_cast<const VENDOR_VIDEOENC_ENTRY *>(value);
	vendor_videoenc_grouped8 g{};
	for (int k = 0; k < VENDOR_VIDEOENC_ENTRY_NUM; k++) {
		g.w0[k] = e[k].w0;
		g.b1[k] = e[k].b1;
		g.b2[k] = e[k].b2;
		g.w1[k] = e[k].w1;
		g.b0[k] = e[k].b0;
		g.q[k] = e[k].q;
	}
	return vendor(port, 0xF078, addr_of(&g));
}

int set_smart_bbox(uint32_t path_id, void *value)
{
	const auto *b = static_cast<const VENDOR_VIDEOENC_SMART_BBOX *>(value);
	// This limit also protects the memcpy below, whose length is worked out from bbox_num.
	if (b->bbox_num > VENDOR_VIDEOENC_SMART_BBOX_MAX) {
		printf("invalid smart bbox_num enable (%lu), should be 0~%lu\n", static_cast<unsigned long>(b->bbox_num),
		       static_cast<unsigned long>(VENDOR_VIDEOENC_SMART_BBOX_MAX));
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
	vendor_videoenc_bbox_ioc copy{};
	memcpy(copy.head, b->head, sizeof(copy.head));
	copy.bbox_num = b->bbox_num;
	// Only the boxes in use are copied and the rest stay zero: with bbox_num 3, boxes 0 to 2 are
	// filled. A count of 0 copies no box but still sends the record.
	memcpy(copy.box, b->box, sizeof(copy.box[0]) * b->bbox_num);
	copy.tail = b->tail;
	uint32_t port;
	int r = port_of(path_id, &port);
	if (r != 0)
		return r;
	// The same parameter id goes out twice, first to the driver with the cleaned copy and then to
	// the encoder entry with the caller's own record. Only the second result is returned.
	flow(port, 0xF07D, addr_of(&copy), sizeof(copy));
	return vendor(port, 0xF07D, addr_of(value));
}

// Items 49 and 50: the driver gets a 12-byte copy (its result is not
// used), then the encoder entry the record itself.
int set_dynamic(uint32_t path_id, uint32_t param_id, void *value)
{
	uint32_t port;
	int r = port_of(path_id, &port);
	if (r != 0)
		return r;
	// Three words make the 12 bytes that the dynamic fr and gop records are asserted to have; a
	// larger record would be cut here.
	uint32_t copy[3];
	memcpy(copy, value, sizeof(copy));
	flow(port, param_id, addr_of(copy), sizeof(copy));
	return vendor(port, param_id, addr_of(value));
}

// Sends an item to its handler. It relies on vendor_videoenc_set having checked value for null,
// the device and the upper item limit, as none of these is tested again here.
int set_item(uint32_t path_id, uint32_t item, void *value)
{
	for (const simple_item &s : kSimple)
		if (s.item == item)
			return set_simple(path_id, s, value);
	uint32_t port;
	int r;
	switch (item) {
	case 2:
		return set_jpg_rc(path_id, *static_cast<const VENDOR_VIDEOENC_JPG_RC *>(value));
	case 3:
		return set_and_read_back(path_id, value);
	case 10:
	case 17:
	case 29:
		if ((r = port_of(path_id, &port)) != 0)
			return r;
		// These items spread one caller record over several encoder parameters. The results are
		// not used, so the return is 0 once the port is valid.
		if (item == 10) {
			vendor(port, 0xF00F, u32_at(value, 0));
			vendor(port, 0xF010, u32_at(value, 4));
		} else if (item == 17) {
			// Word k goes to parameter 0xF05C + k: for k = 2 the word at byte 8 is sent as 0xF05E.
			for (uint32_t k = 0; k < 4; k++)
				vendor(port, 0xF05C + k, u32_at(value, 4 * k));
		} else {
			vendor(port, 0xF062, u32_at(value, 0));
			vendor(port, 0xF063, u32_at(value, 4));
			// This field is 64 bits wide and fills bytes 8 to 15, so the next word is at 16 and
			// the caller's record needs 20 bytes.
			vendor(port, 0xF064, u64_at(value, 8));
			vendor(port, 0xF065, u32_at(value, 16));
		}
		return 0;
	case 20:
	case 21:
	case 22:
	case 23:
	case 24:
	case 25:
	case 26:
	case 27:
		return set_tagged(path_id, item, value);
	case 31: {
		if ((r = port_of(path_id, &port)) != 0)
			return r;
		// The named zero word fills what would otherwise be padding before the 64-bit field, so
		// each of the 16 bytes sent has a known value. Bytes 4 to 7 of the caller's record are not
		// passed on.
		const struct {
			uint32_t w;
			uint32_t zero;
			uint64_t q;
		} rec = {u32_at(value, 0), 0, u64_at(value, 8)};
		return flow(port, 0xF067, addr_of(&rec), sizeof(rec));
	}
	// The media library must accept the record before the encoder entry gets it; the port is
	// looked at between the two.
	case 34:
		if ((r = mdx_videoenc_set(path_id, VENDOR_VIDEOENC_KIND_RECORD_B, value)) != 0)
			return r;
		if ((r = port_of(path_id, &port)) != 0)
			return r;
		return vendor(port, 0xF03F, addr_of(value));
	case 40:
		return set_maq_diff(path_id, *static_cast<const VENDOR_VIDEOENC_MAQ_DIFF *>(value));
	case 43:
	case 46:
	case 47: {
		// Item 43, 46 or 47 decides which type the same pointer is read as, so this chain and the
		// one for param_id below must list the items alike.
		bool bad = item == 43   ? refused_rdo_bg(*static_cast<const VENDOR_VIDEOENC_RDO_BG *>(value))
			   : item == 46 ? refused_embedded_md(*static_cast<const VENDOR_VIDEOENC_EMBEDDED_MD *>(value))
					: refused_smart_roi(*static_cast<const VENDOR_VIDEOENC_SMART_ROI *>(value));
		if (bad)
			return VMEDIA_ERR_NOT_SUP_ITEM;
		if ((r = port_of(path_id, &port)) != 0)
			return r;
		uint32_t param_id = item == 43 ? 0xF077 : item == 46 ? 0xF079 : 0xF07C;
		return vendor(port, param_id, addr_of(value));
	}
	case 44:
		return set_record_a(path_id, value);
	case 45:
		return set_grouped(path_id, value);
	case 48:
		return set_smart_bbox(path_id, value);
	case 49: {
		const auto *d = static_cast<const VENDOR_VIDEOENC_DYNAMIC_FR *>(value);
		if (refused(d->enable, 1, "invalid dynamic fr enable (%lu), should be 0~1\n") ||
		    refused(d->motion_sensitivity, 15, "invalid dynamic fr motion_sensitivity (%lu), should be 0~15\n"))
			return VMEDIA_ERR_NOT_SUP_ITEM;
		// The fields are checked here because set_dynamic only copies and sends; it serves both
		// dynamic records and knows nothing of their ranges.
		return set_dynamic(path_id, 0xF07E, value);
	}
	case 50: {
		const auto *d = static_cast<const VENDOR_VIDEOENC_DYNAMIC_GOP *>(value);
		if (refused(d->enable, 1, "invalid dynamic gop enable (%lu), should be 0~1\n") ||
		    refused(d->max_gop, kGopMax, "invalid dynamic gop max_gop (%lu), should be 0~4096\n") ||
		    refused(d->motion_sensitivity, 15, "invalid dynamic gop motion_sensitivity (%lu), should be 0~15\n"))
			return VMEDIA_ERR_NOT_SUP_ITEM;
		return set_dynamic(path_id, 0xF07F, value);
	}
	case 51: {
		if (refused(first_u32(value), 1, "invalid sei_signed_vdo_en (%lu), should be 0~1\n"))
			return VMEDIA_ERR_NOT_SUP_ITEM;
		if ((r = port_of(path_id, &port)) != 0)
			return r;
		// Twenty bytes are read from value although only the first word is checked, so a caller
		// passing a lone flag word would be too short. The entry gets the address of this local
		// copy.
		uint8_t copy[20];
		memcpy(copy, value, sizeof(copy));
		return vendor(port, 0xF080, addr_of(copy));
	}
	default: // 38: read only
		printf("vendor_videoenc_set not support item %d \n", item);
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
}

// A device of 0 counts as a missing id, while any other than kDev is a wrong one. As a single
// device is accepted, requests can use the constant kUnit instead of a unit taken from the path.
int check_device_id(uint32_t path_id)
{
	uint32_t dev = path_dev(path_id);
	if (dev == 0)
		return VMEDIA_ERR_NO_ID;
	return dev == kDev ? 0 : VMEDIA_ERR_BAD_ID;
}

} // namespace

extern "C" {

int vendor_videoenc_set(uint32_t path_id, uint32_t item, void *value)
{
	if (!flow_is_open())
		return VMEDIA_ERR_NOT_OPEN;
	if (!value)
		return VMEDIA_ERR_NULL;
	int r = check_device_id(path_id);
	if (r != 0)
		return r;
	// Stops numbers above the known range early; a gap within the range is caught by the default
	// case of set_item.
	if (item > VENDOR_VIDEOENC_ITEM_MAX) {
		printf("vendor_videoenc_set not support item %d \n", item);
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
	return set_item(path_id, item, value);
}

// The path is checked for each item, and out only for item 38, the one item that is read.
int vendor_videoenc_get(uint32_t path_id, uint32_t item, void *out)
{
	int r = check_device_id(path_id);
	if (r != 0)
		return r;
	uint32_t c = path_out(path_id);
	if (c == 0)
		return VMEDIA_ERR_NO_ID;
	if (c > kPortMax)
		return VMEDIA_ERR_BAD_PORT;
	// Other items report success without writing to out, so a caller cannot take 0 as proof of an
	// answer.
	if (item != 38)
		return 0;
	if (!out)
		return VMEDIA_ERR_NULL;
	// Reading into a local buffer first keeps the caller's memory unchanged when the read fails.
	// On success out receives kStructSize bytes, 24, and must have room for them.
	uint8_t buf[kStructSize] = {};
	if ((r = _mdx_get_struct_param(kUnit, out_port_code(c), kStructParam, buf, sizeof(buf))) != 0)
		return r;
	memcpy(out, buf, sizeof(buf));
	return 0;
}

} // extern "C"
