// Audio unit parameters: the checks of each item, then one flow request.
#include "vendor_audio.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <iterator>

#include "flow.h"
#include "log.h"
#include "names.h"

using namespace vmedia;

// Carries out the vendor calls on the audio units by turning an item and a path into one request
// to the flow driver. A public function traces the item and the path and rejects a null pointer;
// the unit's code then checks descriptor, device id and port, and from unit and port code builds
// the destination. The item picks the driver's parameter number. Single words mostly travel by
// value, records by address and size. The layouts asserted below are shared with the driver, so a
// member that moves breaks the exchange.
static_assert(sizeof(VENDOR_AUDIO_EXT) == 56 && offsetof(VENDOR_AUDIO_EXT, bit_width) == 40 &&
	      offsetof(VENDOR_AUDIO_EXT, tdm_ch) == 52);
static_assert(sizeof(VENDOR_AUDIOCAP_ALC_CONFIG) == 16 && sizeof(VENDOR_AUDIOCAP_LB_CONFIG) == 8);
// The driver's record is one word longer than the caller's 16 bytes: cap_set puts a zero word in
// front of the four values, which makes 20.
static_assert(sizeof(vendor_audiocap_alc_ioc) == 20);
static_assert(sizeof(VENDOR_AUDIOOUT_ALLOC) == 24 && sizeof(VENDOR_AUDIOOUT_CHN_STATE) == 12);
static_assert(offsetof(VENDOR_AUDIO_FRAME, size) == 20 && offsetof(VENDOR_AUDIO_FRAME, addr) == 24 &&
	      offsetof(VENDOR_AUDIO_FRAME, info0) == 40 && offsetof(VENDOR_AUDIO_FRAME, channel_mode) == 44 &&
	      offsetof(VENDOR_AUDIO_FRAME, info1) == 48 && offsetof(VENDOR_AUDIO_FRAME, info2) == 64 &&
	      offsetof(VENDOR_AUDIO_FRAME, id) == 72 && offsetof(VENDOR_AUDIO_FRAME, sign2) == 80 &&
	      offsetof(VENDOR_AUDIO_FRAME, ref_size) == 100 && offsetof(VENDOR_AUDIO_FRAME, ref_phy_addr) == 104 &&
	      offsetof(VENDOR_AUDIO_FRAME, info3) == 144 && offsetof(VENDOR_AUDIO_FRAME, in_word) == 160);
static_assert(sizeof(vendor_audio_frame_ioc) == 32 && offsetof(vendor_audio_frame_ioc, buf) == 8 &&
	      offsetof(vendor_audio_frame_ioc, word) == 16);
// _IOWR encodes the size of the record in the request number, so a change to
// vendor_audio_frame_ioc would silently turn the pull into a different request.
static_assert(VENDOR_AUDIO_FRAME_PULL == _IOWR('I', 12, vendor_audio_frame_ioc));

namespace {

constexpr unit_range kCapUnits = {0x1000, 0x1001, 0x131};
constexpr unit_range kOutUnits = {0x1100, 0x1103, 0x133};
constexpr unit_range kEncUnits = {0x1200, 0x120F, 0x137};
constexpr unit_range kDecUnits = {0x1300, 0x130F, 0x147};
// Ports count from 1, so these are the highest valid port numbers as well as the number of ports.
constexpr uint32_t kCapPortMax = 2, kEncPortMax = 2, kDecPortMax = 2;
constexpr uint32_t kAlcGainMax = 31;
constexpr uint32_t kExtNameMax = 30; // characters of drv_name sent

// The position in a name table is the item id, because cvt_name indexes it directly. A new name
// has to go in at the index of its item, or the traces show the wrong one.
constexpr const char *kCapNames[] = {
	"EXT",	  "DEFAULT_SETTING", "NG_TH", "AGC_CONFIG", "ALC_EN",	  "VOLUME",	"REC_SRC", "PREPWR",
	"LB_CONFIG", "FRAME",	     "ABORT", "GAIN_LVL",   "TDM_CH",	  "ALC_CONFIG", "MONO_EXPAND",
};
constexpr const char *kOutNames[] = {
	"EXT",	   "FILTER", "WAIT_PUSH", "PRELOAD_DONE", "DONE_SIZE", "NEEDED",
	"ALLOC",   "CHN_STATE", "VOLUME", "PREPWR",	  "ABORT",
};
constexpr const char *kEncNames[] = {"BS_RESERVED_SIZE", "AAC_VER", "DATA_QUEUE_NUM"};
constexpr const char *kDecNames[] = {"CODEC_HEADER", "RAW_BLOCK_SIZE"};

template <size_t N>
int cvt_name(const char *const (&names)[N], uint32_t id, char *buf, int size)
{
	// The id is unsigned, so this one comparison covers the whole range. With the three encoder
	// names, id 2 gives "DATA_QUEUE_NUM" and id 3 gives "error" with VMEDIA_ERR_NOT_SUP.
	if (id < N) {
		write_name(buf, size, names[id]);
		return 0;
	}
	write_name(buf, size, "error");
	printf("unknown param_id(%d)\r\n", id);
	return VMEDIA_ERR_NOT_SUP;
}

// The entry lines of a set or get: "name(item):" and the path.
template <size_t N>
void entry_trace(int module, unsigned above, const char *fn, const char *const (&names)[N], uint32_t item,
		 uint32_t path_id)
{
	// The name is looked up outside the trace macro, so an unknown item prints its "unknown
	// param_id" line at whatever trace level is set. The result is ignored here, since the set or
	// get code refuses the item later with its own code.
	char name[kNameSize];
	cvt_name(names, item, name, sizeof(name));
	VMEDIA_TRACE(module, above, "%s(%s):\n", fn, name);
	VMEDIA_TRACE(module, above, "    path_id(0x%x) ", path_id);
}

// Descriptor, then device: -21, -30, -31.
int open_unit(uint32_t path_id, const unit_range &range, uint32_t *unit)
{
	if (!flow_is_open())
		return VMEDIA_ERR_NOT_OPEN;
	return check_device(path_id, range, unit);
}

// Descriptor, device and control path; dest is the unit itself.
int control_dest(uint32_t path_id, const unit_range &range, uint32_t *dest)
{
	uint32_t unit;
	int r = open_unit(path_id, range, &unit);
	// The path form is judged only once the device has passed, so a wrong device id is reported in
	// preference to a wrong path form.
	if (r == 0 && !path_is_ctrl(path_id))
		r = VMEDIA_ERR_BAD_PORT;
	*dest = dest_of(unit, kPortUnit);
	return r;
}

// Descriptor, the port (1 to max) in the given path byte, then device.
int port_unit(uint32_t path_id, uint32_t port, uint32_t max, const unit_range &range, uint32_t *unit)
{
	if (!flow_is_open())
		return VMEDIA_ERR_NOT_OPEN;
	// The port is tested before the device, the reverse of control_dest: a path with both wrong
	// yields VMEDIA_ERR_BAD_PORT.
	if (port < 1 || port > max)
		return VMEDIA_ERR_BAD_PORT;
	return check_device(path_id, range, unit);
}

// The output's out-port 1: descriptor, a port byte 1 to 0x80, device, then
// port 1 itself.
int out_port1_unit(uint32_t path_id, uint32_t *unit)
{
	uint32_t port = path_out(path_id);
	if (!flow_is_open())
		return VMEDIA_ERR_NOT_OPEN;
	// Two steps decide which error wins. Port byte 0x81 is refused before the device is looked at;
	// port byte 3 first lets check_device report a bad device and only then yields
	// VMEDIA_ERR_BAD_PORT.
	if (port == 0 || port > 0x80)
		return VMEDIA_ERR_BAD_PORT;
	int r = check_device(path_id, kOutUnits, unit);
	if (r == 0 && port != 1)
		r = VMEDIA_ERR_BAD_PORT;
	return r;
}

// Builds the record that is sent from a zeroed copy, so bytes behind the end of the name reach the
// driver as zeros and not as the caller's leftovers.
VENDOR_AUDIO_EXT ext_record(const VENDOR_AUDIO_EXT &in)
{
	VENDOR_AUDIO_EXT out{};
	// An empty name means an all-zero record: bit width, clock ratio and the other members that
	// the caller filled in are not sent.
	if (in.drv_name[0] == 0)
		return out;
	memcpy(out.drv_name, in.drv_name, strnlen(in.drv_name, kExtNameMax));
	// One copy takes reserved and everything behind it up to the end of the 56-byte record, which
	// includes bit_width and tdm_ch. A member added after reserved is carried along without a
	// change here.
	memcpy(out.reserved, in.reserved, sizeof(out) - offsetof(VENDOR_AUDIO_EXT, reserved));
	return out;
}

// The plain items of a unit's control path.
struct plain_item {
	uint32_t item;
	uint32_t param_id;
	// The format must take exactly one %u, because the callers pass the value as its only
	// argument.
	const char *trace;
	bool sign_extend;
};

// cap_set searches this table before its switch, so an item listed here never reaches a case
// there. The order of the rows does not matter.
constexpr plain_item kCapPlain[] = {
	{VENDOR_AUDIOCAP_ITEM_ALC_EN, 0x1901F, "enable(%u)\n", true},
	{VENDOR_AUDIOCAP_ITEM_REC_SRC, 0x19020, "src(%u)\n", false},
	{VENDOR_AUDIOCAP_ITEM_PREPWR, 0x19021, "enable(%u)\n", true},
	{VENDOR_AUDIOCAP_ITEM_ABORT, 0x19023, "abort(%u)\n", false},
	{VENDOR_AUDIOCAP_ITEM_GAIN_LVL, 0x19024, "level(%u)\n", false},
	{VENDOR_AUDIOCAP_ITEM_TDM_CH, 0x19025, "tdm_ch(%u)\n", false},
	{VENDOR_AUDIOCAP_ITEM_MONO_EXPAND, 0x19027, "mono_expand(%u)\n", false},
};
constexpr plain_item kOutPlain[] = {
	{VENDOR_AUDIOOUT_ITEM_WAIT_PUSH, 0x1800C, "enable(%u)\n", false},
	{VENDOR_AUDIOOUT_ITEM_PREPWR, 0x18012, "enable(%u)\n", true},
	{VENDOR_AUDIOOUT_ITEM_ABORT, 0x18013, "enable(%u)\n", false},
};

// A null result is not an error in itself; it tells the caller that the item needs handling of its
// own.
template <size_t N>
const plain_item *find_plain(const plain_item (&table)[N], uint32_t item)
{
	for (const plain_item &p : table)
		if (p.item == item)
			return &p;
	return nullptr;
}

uint64_t plain_value(const plain_item &p, uint32_t v)
{
	// Without the flag the 32-bit value is widened with zeros: 0xFFFFFFFF is sent as
	// 0x00000000FFFFFFFF.
	return p.sign_extend ? sign_extended(v) : v;
}

int cap_set(uint32_t path_id, uint32_t item, void *value)
{
	const flow_caller who = {"vendor_audiocap_set", false};
	constexpr int dbg = MDX_DBG_AUDIOCAP;
	// The first word is read before the item is known, so even for the record items value must
	// point to at least four readable bytes.
	uint32_t v = first_u32(value);
	uint32_t dest, unit;
	int r;
	if (const plain_item *p = find_plain(kCapPlain, item)) {
		if ((r = control_dest(path_id, kCapUnits, &dest)) != 0)
			return r;
		VMEDIA_TRACE(dbg, 2, p->trace, v);
		return flow_set(who, dest, p->param_id, plain_value(*p, v));
	}
	switch (item) {
	case VENDOR_AUDIOCAP_ITEM_EXT: {
		if ((r = control_dest(path_id, kCapUnits, &dest)) != 0)
			return r;
		VENDOR_AUDIO_EXT ext = ext_record(*static_cast<const VENDOR_AUDIO_EXT *>(value));
		VMEDIA_TRACE(dbg, 2, "drv_name(%s) bit_width(%u) bit_clk_ratio(%u) op_mode(%u) tdm_ch(%u)\n",
			     ext.drv_name, ext.bit_width, ext.bit_clk_ratio, ext.op_mode, ext.tdm_ch);
		return flow_set(who, dest, 0x1901B, addr_of(&ext), sizeof(ext));
	}
	case VENDOR_AUDIOCAP_ITEM_DEFAULT_SETTING:
	case VENDOR_AUDIOCAP_ITEM_NG_TH:
	case VENDOR_AUDIOCAP_ITEM_VOLUME: {
		// These three items belong to an out-port and not to the unit. A control path carries 0xFF
		// in its out-port byte, which is above kCapPortMax, so it is refused with
		// VMEDIA_ERR_BAD_PORT.
		uint32_t port = path_out(path_id);
		if ((r = port_unit(path_id, port, kCapPortMax, kCapUnits, &unit)) != 0)
			return r;
		dest = dest_of(unit, out_port_code(port));
		if (item == VENDOR_AUDIOCAP_ITEM_DEFAULT_SETTING) {
			VMEDIA_TRACE(dbg, 2, "default_setting(%u)\n", v);
			return flow_set(who, dest, 0x1901C, v);
		}
		if (item == VENDOR_AUDIOCAP_ITEM_NG_TH) {
			VMEDIA_TRACE(dbg, 2, "ng_threshold(%u)\n", v);
			// This parameter goes by address and size although it is a single word, unlike the
			// default setting above, which goes by value.
			return flow_set(who, dest, 0x1901D, addr_of(&v), sizeof(v));
		}
		VMEDIA_TRACE(dbg, 2, "volume(%u)\n", v);
		// The media library is given the new volume as well, under the same unit, port code and
		// parameter number, before the driver's answer is known.
		_mdx_audiocap_vstrm_param_set_by_vendor(unit, out_port_code(port), 0x19001, v);
		return flow_set(who, dest, 0x19001, v);
	}
	case VENDOR_AUDIOCAP_ITEM_LB_CONFIG: {
		if ((r = control_dest(path_id, kCapUnits, &dest)) != 0)
			return r;
		VENDOR_AUDIOCAP_LB_CONFIG lb;
		memcpy(&lb, value, sizeof(lb));
		VMEDIA_TRACE(dbg, 2, "enable(%u) lb_channel(%u)\n", lb.enable, lb.lb_channel);
		return flow_set(who, dest, 0x19022, addr_of(&lb), sizeof(lb));
	}
	case VENDOR_AUDIOCAP_ITEM_ALC_CONFIG: {
		if ((r = control_dest(path_id, kCapUnits, &dest)) != 0)
			return r;
		const auto *alc = static_cast<const VENDOR_AUDIOCAP_ALC_CONFIG *>(value);
		// Both gains may be 0 to 31. A value of 32 refuses the whole record before a request is
		// made.
		if (alc->max_gain > kAlcGainMax || alc->min_gain > kAlcGainMax)
			return VMEDIA_ERR_INVALID;
		vendor_audiocap_alc_ioc rec = {0, alc->decay_time, alc->attack_time, alc->max_gain, alc->min_gain};
		VMEDIA_TRACE(dbg, 2, "decay_time(%u) attack_time(%u) max_gain(%u) min_gain(%u)\n", rec.decay_time,
			     rec.attack_time, rec.max_gain, rec.min_gain);
		return flow_set(who, dest, 0x19026, addr_of(&rec), sizeof(rec));
	}
	default:
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
}

// Fills the caller's frame record from the driver's frame buffer.
void fill_frame(VENDOR_AUDIO_FRAME &f, const uint8_t *buf)
{
	// The fields sit at fixed byte offsets, so they are copied out with memcpy, which needs no
	// alignment of buf. The highest read, info3 at 232, ends at byte 240; buf must be at least
	// that long.
	auto u32_at = [buf](size_t off) {
		uint32_t v;
		memcpy(&v, buf + off, sizeof(v));
		return v;
	};
	auto u64_at = [buf](size_t off) {
		uint64_t v;
		memcpy(&v, buf + off, sizeof(v));
		return v;
	};
	f.sign = VENDOR_AUDIO_FRAME_SIGN;
	f.size = u32_at(88);
	// The addresses start at byte 72 and end no later than byte 88, where the size word read above
	// begins.
	memcpy(f.addr, buf + 72, sizeof(f.addr));
	f.info0 = u32_at(92);
	// Only the driver's value 1 stays 1; all others, 0 included, are reported as 2.
	f.channel_mode = u32_at(96) == 1 ? 1 : 2;
	f.info1 = u32_at(100);
	f.info2 = u64_at(112);
	// The driver's id keeps its low half; its second half moves by 0x1000.
	uint64_t id = u64_at(8);
	// An id of 0x00010002 keeps 0x0002 and turns 0x0001 into 0x1001, giving 0x10010002. The mask
	// drops a carry out of the second half, and bits 32 and up of the driver's id are lost.
	f.id = (id & 0xFFFF) | (((id >> 16) + 0x1000) & 0xFFFF) << 16;
	f.sign2 = VENDOR_AUDIO_FRAME_SIGN;
	f.ref_size = u32_at(228);
	f.ref_phy_addr = u64_at(128);
	f.info3 = u64_at(232);
}

int cap_get_frame(uint32_t path_id, VENDOR_AUDIO_FRAME *frame)
{
	uint32_t unit;
	if (!flow_is_open())
		return VMEDIA_ERR_NOT_OPEN;
	int r = check_device(path_id, kCapUnits, &unit);
	if (r != 0)
		return r;
	uint32_t port = path_out(path_id);
	// The device is checked before the port here, and port 0 has a code of its own,
	// VMEDIA_ERR_NO_ID. That is why port_unit, which answers VMEDIA_ERR_BAD_PORT for 0, is not
	// used.
	if (port == 0)
		return VMEDIA_ERR_NO_ID;
	if (port > kCapPortMax)
		return VMEDIA_ERR_BAD_PORT;
	uint8_t buf[VENDOR_AUDIO_FRAME_BUF_SIZE] = {};
	vendor_audio_frame_ioc ioc{};
	ioc.dest = dest_of(unit, out_port_code(port));
	ioc.buf = addr_of(buf);
	// The caller's record is input as well as output: in_word has to be set before the call.
	ioc.word = frame->in_word;
	if (ioctl(_mdx_common_get_fd(), VENDOR_AUDIO_FRAME_PULL, &ioc) != 0)
		// A failed pull is never a frame, even when no driver code came back.
		return ioc.rv < 0 ? ioc.rv : VMEDIA_ERR_SYS;
	// The ioctl can succeed and still carry a non-zero rv. In that case the code is not passed on,
	// whatever its sign.
	if (ioc.rv != 0)
		return VMEDIA_ERR_SYS;
	// The caller's record is written only after both checks, so a failed pull leaves it as it was.
	fill_frame(*frame, buf);
	VMEDIA_TRACE(MDX_DBG_AUDIOCAP, 3, "aud frame phyaddr(0x%lx) size(%u) ref frame phyaddr(0x%lx) size(%u)\n",
		     static_cast<unsigned long>(frame->addr[0]), frame->size,
		     static_cast<unsigned long>(frame->ref_phy_addr), frame->ref_size);
	return 0;
}

int out_set(uint32_t path_id, uint32_t item, void *value)
{
	const flow_caller who = {"vendor_audioout_set", false};
	constexpr int dbg = MDX_DBG_AUDIOOUT;
	uint32_t v = first_u32(value);
	uint32_t unit;
	int r;
	if (item == VENDOR_AUDIOOUT_ITEM_VOLUME) {
		if ((r = out_port1_unit(path_id, &unit)) != 0)
			return r;
		VMEDIA_TRACE(dbg, 2, "vol(%u)\n", v);
		// The library call takes 0 as its port argument, while the driver request below goes to
		// the code of out-port 1.
		_mdx_audioout_vstrm_param_set_by_vendor(unit, 0, 0x18001, v);
		return flow_set(who, dest_of(unit, out_port_code(1)), 0x18001, v);
	}
	const plain_item *p = find_plain(kOutPlain, item);
	// An unknown item is refused before the descriptor is tested, so it yields
	// VMEDIA_ERR_NOT_SUP_ITEM even while the device is closed.
	if (!p && item != VENDOR_AUDIOOUT_ITEM_EXT && item != VENDOR_AUDIOOUT_ITEM_ALLOC)
		return VMEDIA_ERR_NOT_SUP_ITEM;
	// The control items trace before the path form is checked.
	if ((r = open_unit(path_id, kOutUnits, &unit)) != 0)
		return r;
	const uint32_t dest = dest_of(unit, kPortUnit);
	// Both records live at function level because they are filled for the trace and sent only
	// after the path check. Just the one that matches the item holds data.
	VENDOR_AUDIO_EXT ext;
	VENDOR_AUDIOOUT_ALLOC alloc;
	if (p) {
		VMEDIA_TRACE(dbg, 2, p->trace, v);
	} else if (item == VENDOR_AUDIOOUT_ITEM_EXT) {
		ext = ext_record(*static_cast<const VENDOR_AUDIO_EXT *>(value));
		VMEDIA_TRACE(dbg, 2, "bit_width(%u) bit_clk_ratio(%u) op_mode(%u) tdm_ch(%u)\n", ext.bit_width,
			     ext.bit_clk_ratio, ext.op_mode, ext.tdm_ch);
	} else {
		memcpy(&alloc, value, sizeof(alloc));
		VMEDIA_TRACE(dbg, 2, "mem.pa(0x%lx) mem.va(0x%lx) mem.size(0x%lx)\n",
			     static_cast<unsigned long>(alloc.pa), static_cast<unsigned long>(alloc.va),
			     static_cast<unsigned long>(alloc.size));
	}
	if (!path_is_ctrl(path_id))
		return VMEDIA_ERR_BAD_PORT;
	if (p)
		return flow_set(who, dest, p->param_id, plain_value(*p, v));
	if (item == VENDOR_AUDIOOUT_ITEM_EXT)
		return flow_set(who, dest, 0x1800A, addr_of(&ext), sizeof(ext));
	return flow_set(who, dest, 0x18010, addr_of(&alloc), sizeof(alloc));
}

int out_get(uint32_t path_id, uint32_t item, void *out)
{
	const flow_caller who = {"vendor_audioout_get", false};
	constexpr int dbg = MDX_DBG_AUDIOOUT;
	uint32_t unit, dest;
	int r;
	switch (item) {
	case VENDOR_AUDIOOUT_ITEM_PRELOAD_DONE:
	case VENDOR_AUDIOOUT_ITEM_DONE_SIZE:
	case VENDOR_AUDIOOUT_ITEM_NEEDED: {
		if ((r = control_dest(path_id, kOutUnits, &dest)) != 0)
			return r;
		// The three items must stay consecutive and in this order. Their names stand at positions
		// 3, 4 and 5 of kOutNames, which gives 0x1800D, 0x1800E and 0x1800F.
		uint32_t param_id = 0x1800D + (item - VENDOR_AUDIOOUT_ITEM_PRELOAD_DONE);
		if ((r = flow_get_u32(who, dest, param_id, out)) != 0)
			return r;
		VMEDIA_TRACE(dbg, 2, "value(%u)\n", first_u32(out));
		return 0;
	}
	case VENDOR_AUDIOOUT_ITEM_CHN_STATE: {
		if ((r = out_port1_unit(path_id, &unit)) != 0)
			return r;
		// The state is read into a local record first, so out changes only when the request
		// succeeds.
		VENDOR_AUDIOOUT_CHN_STATE st{};
		r = flow_get(who, dest_of(unit, out_port_code(1)), 0x18011, addr_of(&st), sizeof(st));
		if (r != 0)
			return r;
		memcpy(out, &st, sizeof(st));
		VMEDIA_TRACE(dbg, 2, "total(%u) busy(%u) free(%u)\n", st.total, st.busy, st.free);
		return 0;
	}
	default:
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
}

} // namespace

extern "C" {

// Ids count separately for each unit: id 0 is "EXT" for capture and output but "CODEC_HEADER" for
// the decoder, so the id must go to the converter of its own unit.
int _vendor_audiocap_param_cvt_name(uint32_t id, char *buf, int size)
{
	return cvt_name(kCapNames, id, buf, size);
}

int _vendor_audioout_param_cvt_name(uint32_t id, char *buf, int size)
{
	return cvt_name(kOutNames, id, buf, size);
}

int _vendor_audioenc_param_cvt_name(uint32_t id, char *buf, int size)
{
	return cvt_name(kEncNames, id, buf, size);
}

int _vendor_audiodec_param_cvt_name(uint32_t id, char *buf, int size)
{
	return cvt_name(kDecNames, id, buf, size);
}

int vendor_audiocap_set(uint32_t path_id, uint32_t item, void *value)
{
	if (!value)
		return VMEDIA_ERR_NULL;
	entry_trace(MDX_DBG_AUDIOCAP, 2, "vendor_audiocap_set", kCapNames, item, path_id);
	return cap_set(path_id, item, value);
}

int vendor_audiocap_get(uint32_t path_id, uint32_t item, void *out)
{
	if (!out)
		return VMEDIA_ERR_NULL;
	entry_trace(MDX_DBG_AUDIOCAP, 3, "vendor_audiocap_get", kCapNames, item, path_id);
	// The frame is the one capture item that can be read. Other items, also those that
	// vendor_audiocap_set accepts, are refused.
	if (item != VENDOR_AUDIOCAP_ITEM_FRAME)
		return VMEDIA_ERR_NOT_SUP_ITEM;
	return cap_get_frame(path_id, static_cast<VENDOR_AUDIO_FRAME *>(out));
}

int vendor_audioout_set(uint32_t path_id, uint32_t item, void *value)
{
	// The trace comes before the null check here, so a call with a null value still shows up in
	// the log; vendor_audiocap_set does it the other way round.
	entry_trace(MDX_DBG_AUDIOOUT, 2, "vendor_audioout_set", kOutNames, item, path_id);
	if (!value)
		return VMEDIA_ERR_NULL;
	return out_set(path_id, item, value);
}

int vendor_audioout_get(uint32_t path_id, uint32_t item, void *out)
{
	entry_trace(MDX_DBG_AUDIOOUT, 2, "vendor_audioout_get", kOutNames, item, path_id);
	if (!out)
		return VMEDIA_ERR_NULL;
	return out_get(path_id, item, out);
}

int vendor_audioenc_set(uint32_t path_id, uint32_t item, void *value)
{
	const flow_caller who = {"vendor_audioenc_set", false};
	if (!value)
		return VMEDIA_ERR_NULL;
	entry_trace(MDX_DBG_AUDIOENC, 2, who.name, kEncNames, item, path_id);
	// AAC_VER has a name in kEncNames but cannot be set through this call.
	if (item != VENDOR_AUDIOENC_ITEM_BS_RESERVED_SIZE && item != VENDOR_AUDIOENC_ITEM_DATA_QUEUE_NUM) {
		printf("vendor_audioenc_set not support item %d \n", item);
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
	uint32_t port = path_out(path_id), unit;
	int r = port_unit(path_id, port, kEncPortMax, kEncUnits, &unit);
	if (r != 0)
		return r;
	uint32_t v = first_u32(value);
	if (item == VENDOR_AUDIOENC_ITEM_BS_RESERVED_SIZE)
		VMEDIA_TRACE(MDX_DBG_AUDIOENC, 2, "reserved_size(%u)\n", v);
	else
		VMEDIA_TRACE(MDX_DBG_AUDIOENC, 2, "queue_num(%u)\n", v);
	uint32_t param_id = item == VENDOR_AUDIOENC_ITEM_BS_RESERVED_SIZE ? 0xF00E : 0xF010;
	return flow_set(who, dest_of(unit, out_port_code(port)), param_id, v);
}

int vendor_audioenc_get(uint32_t, uint32_t, void *)
{
	return 0;
}

int vendor_audiodec_set(uint32_t path_id, uint32_t item, void *value)
{
	const flow_caller who = {"vendor_audiodec_set", false};
	entry_trace(MDX_DBG_AUDIODEC, 2, who.name, kDecNames, item, path_id);
	if (!value)
		return VMEDIA_ERR_NULL;
	if (item != VENDOR_AUDIODEC_ITEM_RAW_BLOCK_SIZE) {
		printf("vendor_audiodec_set not support item %d \n", item);
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
	// The decoder is addressed by its in-port, bits 15 to 8 of the path, where the encoder uses
	// the out-port: VMEDIA_PATH(0x1300, 2, 1) selects decoder port 2.
	uint32_t port = path_in(path_id), unit;
	int r = port_unit(path_id, port, kDecPortMax, kDecUnits, &unit);
	if (r != 0)
		return r;
	uint32_t v = first_u32(value);
	VMEDIA_TRACE(MDX_DBG_AUDIODEC, 2, "block_size(%u)\n", v);
	return flow_set(who, dest_of(unit, in_port_code(port)), 0x08000A0A, v);
}

int vendor_audiodec_get(uint32_t, uint32_t, void *)
{
	return 0;
}

} // extern "C"
