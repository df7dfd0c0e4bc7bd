// Video process parameters: on-screen objects named by a path byte go to
// the media library's OSG setters; the other items are one flow request on
// the control or the port path (item 24 a chain of four).
#include "vendor_video.h"

#include <stddef.h>
#include <string.h>

#include "flow.h"
#include "log.h"
#include "names.h"

using namespace vmedia;

// The sizes of these records go out with the request, through the size column of kControl and
// kPort, so a struct that grew would change what the driver is sent.
static_assert(sizeof(VENDOR_VIDEOPROC_SLICE_MODE) == 17);
static_assert(sizeof(VENDOR_VIDEOPROC_VSP_CFG) == 632 && offsetof(VENDOR_VIDEOPROC_VSP_CFG, mode) == 68 &&
	      offsetof(VENDOR_VIDEOPROC_VSP_CFG, level) == 72 && offsetof(VENDOR_VIDEOPROC_VSP_CFG, size) == 612);
static_assert(sizeof(VENDOR_VIDEOPROC_DRE_CFG) == 184 && sizeof(VENDOR_VIDEOPROC_CLEAR_WIN) == 20);
static_assert(sizeof(VENDOR_VIDEOPROC_PAIR) == 8);
// set_src_path copies the first 12 bytes as one block, which is right only while op starts at 12.
static_assert(sizeof(VENDOR_VIDEOPROC_SRC_PATH) == 32 && offsetof(VENDOR_VIDEOPROC_SRC_PATH, op) == 12 &&
	      offsetof(VENDOR_VIDEOPROC_SRC_PATH, param) == 16);

namespace {

constexpr unit_range kUnits = {0x2400, 0x247F, 0x91};
constexpr flow_caller kSet = {"vendor_videoproc_set", false};
constexpr flow_caller kGet = {"vendor_videoproc_get", false};
constexpr int kDbg = MDX_DBG_VIDEOPROC;
constexpr uint32_t kInPortCode = 0x80; // in-port 1

const char *item_name(uint32_t item)
{
	// The index is the item number, so the nullptr entries hold places and must not be dropped:
	// THERMAL_INFO is entry 25 because of the six before it.
	static constexpr const char *names[] = {
		"HEIGHT_ALIGN", "IN_DEPT", "DMA_ABORT", "SLICE_MODE", "USER_CROP_TRIG", "DIS_SCALERATIO",
		"DIS_SUBSAMPLE", "STRIP", "OUT_ONEBUF_MAX", "LINEOFFSET_ALIGN", "VSP_CFG", "DRE_CFG",
		"EIS_FUNC", "VPE_CLEAR_WIN", nullptr, "AI_CB", "ISP_AI_START", "ISP_AI_STOP", "ISP_CB",
		nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "THERMAL_INFO",
	};
	// Numbers past the table and the nullptr gaps both end up as "error"; item 24 is such a gap,
	// though it is a supported item.
	const char *n = item < sizeof(names) / sizeof(names[0]) ? names[item] : nullptr;
	return n ? n : "error";
}

// Both entry points call this before any check, so refused calls leave a trace too.
void entry_trace(const char *fn, uint32_t item, uint32_t path_id)
{
	char name[kNameSize];
	write_name(name, sizeof(name), item_name(item));
	VMEDIA_TRACE(kDbg, 2, "%s(%s):\n", fn, name);
	VMEDIA_TRACE(kDbg, 2, "    path_id(0x%x) ", path_id);
}

// Descriptor, value, device: -21, -37, -30, -31.
int open_unit(uint32_t path_id, const void *value, uint32_t *unit)
{
	// Null is refused for every item at this point, so the trace functions, the OSG setters and
	// send can read through value without testing it.
	if (!flow_is_open())
		return VMEDIA_ERR_NOT_OPEN;
	if (!value)
		return VMEDIA_ERR_NULL;
	return check_device(path_id, kUnits, unit);
}

bool names_osg(uint32_t b)
{
	// This range must match the four bands of osg_object, which does not check its lower and upper
	// ends.
	return b >= 0x81 && b <= 0xE0;
}

// Each band of path bytes has its own base, with the position in the band added. 0x81 to 0xA0
// starts at 0x10000, 0xA1 to 0xC0 at 0x20000, 0xC1 to 0xD0 at 0x40000 and 0xD1 to 0xE0 at 0x80000.
// Byte 0xC5 gives 0x40000 + 4 = 0x40004.
uint32_t osg_object(uint32_t b)
{
	if (b <= 0xA0)
		return 0x10000 + (b - 0x81);
	if (b <= 0xC0)
		return 0x20000 + (b - 0xA1);
	if (b <= 0xD0)
		return 0x40000 + (b - 0xC1);
	return 0x80000 + (b - 0xD1);
}

struct osg_target {
	uint32_t unit, port, object;
};

// The on-screen object a path names, if any: (0, 0, 0) when none.
int osg_target_of(uint32_t path_id, uint32_t unit, osg_target *t)
{
	// The object may sit in either byte, and the other byte then names the port. In-byte 0x83 with
	// out-byte 2 gives object 0x10002 on out-port 2; out-byte 0x83 needs in-byte 1 and gives the
	// same object on the in-port.
	uint32_t b = path_in(path_id), c = path_out(path_id);
	*t = {0, 0, 0};
	if (names_osg(b)) {
		// Zero in the port byte is reported apart from a port out of range: VMEDIA_ERR_NO_ID
		// against VMEDIA_ERR_BAD_PORT.
		if (c == 0)
			return VMEDIA_ERR_NO_ID;
		if (c > kPortMax)
			return VMEDIA_ERR_BAD_PORT;
		*t = {unit, out_port_code(c), osg_object(b)};
	} else if (names_osg(c)) {
		if (b == 0)
			return VMEDIA_ERR_NO_ID;
		// In-port 1 is the one in-port accepted, which is why the target can use the constant
		// kInPortCode.
		if (b != 1)
			return VMEDIA_ERR_BAD_PORT;
		*t = {unit, kInPortCode, osg_object(c)};
	}
	return 0;
}

int osg_set(uint32_t item, const osg_target &t, uint32_t unit, void *value)
{
	switch (item) {
	case VENDOR_VIDEOPROC_ITEM_VPE_MASK:
		return _mdx_osg_set_vpe_mask(t.unit, t.port, t.object, value);
	case VENDOR_VIDEOPROC_ITEM_VPE_MOSAIC:
		return _mdx_osg_set_vpe_mosaic(t.unit, t.port, t.object, value);
	case VENDOR_VIDEOPROC_ITEM_IME_FISHEYE:
		// This setter gets the checked unit instead of t.unit. The two differ when the path names
		// no object: t.unit is then 0, while unit still names the device.
		return _mdx_osg_set_ime_fisheye(unit, t.port, t.object, value);
	case VENDOR_VIDEOPROC_ITEM_VPROC_POLYGON_MASK:
		return _mdx_osg_set_vproc_polygon_mask(t.unit, t.port, t.object, value);
	// The caller lets in just the range from VPE_MASK to VPE_POLYGON_MASK, so the last item is
	// handled here without a case of its own.
	default:
		return _mdx_osg_set_vpe_polygon_mask(t.unit, t.port, t.object, value);
	}
}

uint32_t u32_at(const void *value, size_t off)
{
	// Works on a byte offset, so a word inside a larger caller record can be picked out, as
	// OUT_WORD does.
	return first_u32(static_cast<const uint8_t *>(value) + off);
}

// An item of the control or the port path: its parameter, its value (0
// bytes: the plain u32 at value_at; else the caller's record of that size,
// sent by address), and its trace line.
struct vproc_item {
	uint32_t item;
	uint32_t port_code; // control path only
	uint32_t param_id;
	// This also chooses the way of sending: 0 makes send pass a number, anything else an address
	// with this length.
	uint32_t size;
	// Has an effect when size is 0; rows with a record leave it 0.
	uint32_t value_at;
	// Called before send with the caller's pointer, so it may read as much of value as the item's
	// own type covers. The lambdas capture nothing, which lets them convert to this plain function
	// pointer.
	void (*trace)(const void *value);
};

void trace_u32(const char *fmt, const void *value)
{
	VMEDIA_TRACE(kDbg, 2, fmt, first_u32(value));
}

// Items accepted when path_is_ctrl holds. The port comes from the row: kInPortCode for settings of
// in-port 1, kPortUnit for the others.
constexpr vproc_item kControl[] = {
	{VENDOR_VIDEOPROC_ITEM_IN_DEPT, kInPortCode, 0x80001035, 0, 0, [](const void *v) { trace_u32("depth(%d) \n", v); }},
	{VENDOR_VIDEOPROC_ITEM_DMA_ABORT, kPortUnit, 0x80001037, 0, 0, [](const void *v) { trace_u32("abort(%d) \n", v); }},
	{VENDOR_VIDEOPROC_ITEM_SLICE_MODE, kPortUnit, 0x80001039, sizeof(VENDOR_VIDEOPROC_SLICE_MODE), 0,
	 [](const void *v) {
		 VMEDIA_TRACE(kDbg, 2, "cnt(%d) \n", static_cast<const VENDOR_VIDEOPROC_SLICE_MODE *>(v)->cnt);
	 }},
	{VENDOR_VIDEOPROC_ITEM_DIS_SCALERATIO, kInPortCode, 0x8000103B, 0, 0, [](const void *v) { trace_u32("ratio(%d) \n", v); }},
	{VENDOR_VIDEOPROC_ITEM_DIS_SUBSAMPLE, kInPortCode, 0x8000103C, 0, 0,
	 [](const void *v) { trace_u32("subsample(%d) \n", v); }},
	{VENDOR_VIDEOPROC_ITEM_STRIP, kPortUnit, 0x8000103D, 0, 0, [](const void *v) { trace_u32("strip(%d) \n", v); }},
	{VENDOR_VIDEOPROC_ITEM_VSP_CFG, kPortUnit, 0x8000103F, sizeof(VENDOR_VIDEOPROC_VSP_CFG), 0,
	 [](const void *v) {
		 const auto *c = static_cast<const VENDOR_VIDEOPROC_VSP_CFG *>(v);
		 VMEDIA_TRACE(kDbg, 2, "frm_num(%d) mode(%d) level(%d) size(%d,%d)\n", c->frm_num, c->mode, c->level,
			      c->size, c->size);
	 }},
	{VENDOR_VIDEOPROC_ITEM_EIS_FUNC, kPortUnit, 0x80001040, 0, 0, [](const void *v) { trace_u32("func(%d) \n", v); }},
	{VENDOR_VIDEOPROC_ITEM_AI_CB, kPortUnit, 0x80001045, 8, 0,
	 [](const void *v) { VMEDIA_TRACE(kDbg, 2, "ai_cb(0x%lx) \n", static_cast<unsigned long>(addr_of(v))); }},
	{VENDOR_VIDEOPROC_ITEM_ISP_AI_START, kPortUnit, 0x80001046, sizeof(VENDOR_VIDEOPROC_PAIR), 0,
	 [](const void *v) {
		 const auto *p = static_cast<const VENDOR_VIDEOPROC_PAIR *>(v);
		 VMEDIA_TRACE(kDbg, 2, "(%d,%d) \n", p->first, p->second);
	 }},
	{VENDOR_VIDEOPROC_ITEM_ISP_AI_STOP, kPortUnit, 0x80001047, sizeof(VENDOR_VIDEOPROC_PAIR), 0,
	 [](const void *v) {
		 const auto *p = static_cast<const VENDOR_VIDEOPROC_PAIR *>(v);
		 VMEDIA_TRACE(kDbg, 2, "(%d,%d) \n", p->first, p->second);
	 }},
	{VENDOR_VIDEOPROC_ITEM_THERMAL_INFO, kPortUnit, 0x8000104A, 0, 0, [](const void *v) { trace_u32("strip(%d) \n", v); }},
};

// Items for paths that name an out-port. The port is taken from the path, so port_code stays 0. An
// item belongs to one table, and asking for it with the other form of path ends as not supported.
// The OUT_WORD row sends the u32 at bytes 8 to 11 of the caller's buffer and traces nothing.
constexpr vproc_item kPort[] = {
	{VENDOR_VIDEOPROC_ITEM_HEIGHT_ALIGN, 0, 0x80001033, 0, 0, [](const void *v) { trace_u32("h_align(%d) \n", v); }},
	{VENDOR_VIDEOPROC_ITEM_USER_CROP_TRIG, 0, 0x8000103A, 0, 0, [](const void *v) { trace_u32("tigger(%d)\n", v); }},
	{VENDOR_VIDEOPROC_ITEM_OUT_ONEBUF_MAX, 0, 0x8000103E, 0, 0, [](const void *v) { trace_u32("max(0x%08x) \n", v); }},
	{VENDOR_VIDEOPROC_ITEM_LINEOFFSET_ALIGN, 0, 0x80001034, 0, 0, [](const void *v) { trace_u32("loff(%d) \n", v); }},
	{VENDOR_VIDEOPROC_ITEM_DRE_CFG, 0, 0x80001041, sizeof(VENDOR_VIDEOPROC_DRE_CFG), 0,
	 [](const void *v) {
		 const auto *d = static_cast<const VENDOR_VIDEOPROC_DRE_CFG *>(v);
		 VMEDIA_TRACE(kDbg, 2, "mode(%d) level(%d)\n", d->mode, d->level);
	 }},
	{VENDOR_VIDEOPROC_ITEM_VPE_CLEAR_WIN, 0, 0x80001042, sizeof(VENDOR_VIDEOPROC_CLEAR_WIN), 0,
	 [](const void *v) {
		 const auto *w = static_cast<const VENDOR_VIDEOPROC_CLEAR_WIN *>(v);
		 VMEDIA_TRACE(kDbg, 2, "color(0x%08x) rect(%d,%d,%d,%d)\n", w->color, w->x, w->y, w->w, w->h);
	 }},
	{VENDOR_VIDEOPROC_ITEM_OUT_WORD, 0, 0x80001043, 0, 8, [](const void *) {}},
};

template <size_t N>
const vproc_item *find(const vproc_item (&table)[N], uint32_t item)
{
	// A linear search; the order of the rows does not matter as long as an item appears once in a
	// table.
	for (const vproc_item &p : table)
		if (p.item == item)
			return &p;
	return nullptr;
}

int send(const vproc_item &p, uint32_t dest, void *value)
{
	// A plain value is read here and travels in the request itself; a record is passed as the
	// caller's own address, so it must stay valid during the call.
	if (p.size == 0)
		return flow_set(kSet, dest, p.param_id, u32_at(value, p.value_at));
	return flow_set(kSet, dest, p.param_id, addr_of(value), p.size);
}

// Item 24: four sets to dest 0, each sent only when the ioctl before it
// succeeded.
int set_src_path(const VENDOR_VIDEOPROC_SRC_PATH &s)
{
	// Just the low byte of the source path is linked: 0x24000103 would give 3.
	const uint32_t link[2] = {s.src_path & 0xFF, 0};
	const uint32_t op[4] = {s.op, 0, 0, 0};
	// param starts at offset 16 of a 32-byte struct, so it fills at most 16 of these 24 bytes and
	// the rest stay zero.
	uint8_t param[24] = {};
	memcpy(param, s.param, sizeof(s.param));
	uint8_t head[24] = {};
	// The 12 bytes before op are sent as they lie in the struct, followed by 12 zero bytes.
	memcpy(head, &s, 12);
	const struct {
		uint32_t param_id;
		const void *rec;
		uint32_t size;
	} chain[] = {
		{0x101F, link, sizeof(link)},
		{0x1010, op, sizeof(op)},
		{0x80001031, param, sizeof(param)},
		{0x80001049, head, sizeof(head)},
	};
	int r = 0;
	int32_t rv = 0;
	// A failing step ends the loop with its r kept, and steps already sent are not undone.
	// flow_result then gets the r and rv held when the loop ended.
	for (const auto &c : chain)
		if ((r = flow_ioctl(VENDOR_FLOW_PARAM_SET, 0, c.param_id, addr_of(c.rec), c.size, &rv)) != 0)
			break;
	return flow_result(kSet, r, rv);
}

int set_port_item(uint32_t path_id, uint32_t unit, uint32_t item, void *value)
{
	uint32_t c = path_out(path_id);
	// This item is handled ahead of the table because it needs several requests. Its out-port is
	// checked for range but not passed on, since the chain goes to dest 0.
	if (item == VENDOR_VIDEOPROC_ITEM_SRC_PATH) {
		const auto *s = static_cast<const VENDOR_VIDEOPROC_SRC_PATH *>(value);
		VMEDIA_TRACE(kDbg, 2, "src_path(%08x) op(%d) depth(%d)\n", s->src_path, s->op, s->depth);
		if (c < 1 || c > kPortMax)
			return VMEDIA_ERR_BAD_PORT;
		return set_src_path(*s);
	}
	const vproc_item *p = find(kPort, item);
	if (!p) {
		printf("vendor_videoproc_set not support item %d \n", item);
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
	// An odd value is refused before the trace and the port check, so 3 on a bad port reports the
	// value and not the port.
	if (item == VENDOR_VIDEOPROC_ITEM_LINEOFFSET_ALIGN && first_u32(value) % 2 != 0) {
		printf("%s: should multiple 2\r\n", "vendor_videoproc_set");
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
	p->trace(value);
	// A control path does not get this far; the test catches an out-byte of 0 or one above
	// kPortMax before it is turned into a port code.
	if (c < 1 || c > kPortMax)
		return VMEDIA_ERR_BAD_PORT;
	return send(*p, dest_of(unit, out_port_code(c)), value);
}

} // namespace

extern "C" {

int vendor_videoproc_set(uint32_t path_id, uint32_t item, void *value)
{
	entry_trace("vendor_videoproc_set", item, path_id);
	uint32_t unit;
	int r = open_unit(path_id, value, &unit);
	if (r != 0)
		return r;
	osg_target target;
	// Runs for every item, not just the OSG ones, so a path with an object byte and a bad port
	// byte fails here whatever was asked for. A path without an object passes with a zero target.
	if ((r = osg_target_of(path_id, unit, &target)) != 0)
		return r;
	// Tested before the path form, so OSG items never reach the tables.
	if (item >= VENDOR_VIDEOPROC_ITEM_VPE_MASK && item <= VENDOR_VIDEOPROC_ITEM_VPE_POLYGON_MASK)
		return osg_set(item, target, unit, value);
	if (!path_is_ctrl(path_id))
		return set_port_item(path_id, unit, item, value);
	const vproc_item *p = find(kControl, item);
	if (!p) {
		printf("vendor_videoproc_set not support item %d \n", item);
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
	p->trace(value);
	return send(*p, dest_of(unit, p->port_code), value);
}

int vendor_videoproc_get(uint32_t path_id, uint32_t item, void *out)
{
	entry_trace("vendor_videoproc_get", item, path_id);
	uint32_t unit;
	int r = open_unit(path_id, out, &unit);
	if (r != 0)
		return r;
	// One item can be read, and on a control path alone; the device and out have been checked by
	// then.
	if (item != VENDOR_VIDEOPROC_ITEM_ISP_CB || !path_is_ctrl(path_id)) {
		printf("vendor_videoproc_get not support item %d \n", item);
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
	// The result lands in a local buffer first, so out is written after success and keeps its old
	// content when flow_get fails.
	uint8_t cb[8] = {};
	if ((r = flow_get(kGet, dest_of(unit, kPortUnit), 0x80001048, addr_of(cb), sizeof(cb))) != 0)
		return r;
	uint64_t v;
	memcpy(&v, cb, sizeof(v));
	VMEDIA_TRACE(kDbg, 2, "ai_cb(0x%lx) \n", static_cast<unsigned long>(v));
	// A byte copy, so out needs room for 8 bytes but no particular alignment.
	memcpy(out, cb, sizeof(cb));
	return 0;
}

} // extern "C"
