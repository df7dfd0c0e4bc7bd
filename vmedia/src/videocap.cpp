// Video capture parameters. Every item goes to the capture unit itself; the
// path form (control or port) only decides which table may serve it.
// Records are sent as the library's own copy.
#include "vendor_video.h"

#include <stddef.h>
#include <string.h>

#include "flow.h"
#include "log.h"
#include "names.h"

using namespace vmedia;

// These records cross to the driver as raw bytes whose count comes from sizeof, so a changed
// field, order or padding would shift what the driver reads. The checks stop the build when that
// happens.
static_assert(sizeof(VENDOR_VIDEOCAP_CCIR_INFO) == 16 && sizeof(VENDOR_VIDEOCAP_DVS_INFO) == 8);
static_assert(sizeof(VENDOR_VIDEOCAP_AE_PRESET) == 12 && sizeof(VENDOR_VIDEOCAP_GYRO_INFO) == 8);
static_assert(sizeof(VENDOR_VIDEOCAP_EVS_INFO) == 4 && sizeof(VENDOR_VIDEOCAP_TSEN_CFG) == 72);
static_assert(sizeof(VENDOR_VIDEOCAP_TSEN_OOC) == 24);
static_assert(sizeof(VENDOR_VIDEOCAP_SENSOR) == 180 && offsetof(VENDOR_VIDEOCAP_SENSOR, if_type) == 32 &&
	      offsetof(VENDOR_VIDEOCAP_SENSOR, cfg_b) == 52 && offsetof(VENDOR_VIDEOCAP_SENSOR, pinmux) == 68 &&
	      offsetof(VENDOR_VIDEOCAP_SENSOR, serial) == 84 && offsetof(VENDOR_VIDEOCAP_SENSOR, cfg_e) == 148 &&
	      offsetof(VENDOR_VIDEOCAP_SENSOR, cfg_f) == 164);
// The driver's sensor record holds the caller's blocks in another order: cfg_b sits at byte 52 of
// the caller's record but at 140 here, and if_type at 32 gives way to if_code at 136. That is why
// copy_sensor copies block by block and not the record as a whole.
static_assert(sizeof(vendor_videocap_sensor_ioc) == 188 && offsetof(vendor_videocap_sensor_ioc, serial) == 48 &&
	      offsetof(vendor_videocap_sensor_ioc, cfg_e) == 112 && offsetof(vendor_videocap_sensor_ioc, if_code) == 136 &&
	      offsetof(vendor_videocap_sensor_ioc, cfg_b) == 140 && offsetof(vendor_videocap_sensor_ioc, cfg_a) == 156 &&
	      offsetof(vendor_videocap_sensor_ioc, cfg_f) == 172);
static_assert(sizeof(VENDOR_VIDEOCAP_USER_PINMUX) == 16 && offsetof(VENDOR_VIDEOCAP_USER_PINMUX, entries) == 8);
static_assert(sizeof(vendor_videocap_pinmux_ioc) == 52 && VENDOR_VIDEOCAP_PINMUX_MAX == VENDOR_VIDEOCAP_PINMUX_IOC_MAX);
static_assert(sizeof(VENDOR_VIDEOCAP_PLUG_INFO) == 36);

namespace {

constexpr unit_range kUnits = {0x2000, 0x200D, 0x81};
constexpr flow_caller kSet = {"vendor_videocap_set", true};
constexpr flow_caller kGet = {"vendor_videocap_get", true};
constexpr int kDbg = MDX_DBG_VIDEOCAP;

// Names start at item 3, so kNames is indexed by id minus 3, and ids 0 to 2 have no name.
constexpr uint32_t kFirstNamed = 3;
// Entries must stay in item order, since the position is the only link to the id. The longest,
// KEEP_PINMUX_SETTING, has 19 characters and just fills kNameSize with its terminator; write_name
// would cut a longer one.
constexpr const char *kNames[] = {
	"MCLK_SRC_SYNC_SET", "BUILTIN_HDR",	   "DATA_LANE",	       "CCIR_INFO",	 "GET_PLUG",
	"GET_PLUG_INFO",     "SET_FPS",		   "AD_MAP",	       "AD_TYPE",	 "PDAF_MAP",
	"DVS_INFO",	     "ABORT",		   "SIE_MAP",	       "ENC_RATE",	 "AE_PRESET",
	"BP3_RATIO",	     "QUEUE_FLUSH_SCHEME", "CSI_ERR_CNT",      "SW_VD_SYNC",	 "PROBE_SENSOR",
	"MODE_TYPE",	     "PDAF_TYPE",	   "RESET_FC",	       "GYRO_INFO",	 "USER_PINMUX",
	"DEFAULT_CCIR_FMT",  "SSENIF_FORCE_DIS",   "KEEP_PINMUX_SETTING", "PDAF_PXLFMT", "EVS_INFO",
	"ADVANCE_PUSH",	     "TGE_CTRL",	   "TSEN_CFG",	       "TSEN_OOC",
};
// With 34 names from 3 the last id is 3 + 34 - 1 = 36, which must be TSEN_OOC. This catches a
// missing or extra name, but not two that are swapped.
static_assert(kFirstNamed + sizeof(kNames) / sizeof(kNames[0]) - 1 == VENDOR_VIDEOCAP_ITEM_TSEN_OOC);

// How vendor_videocap_set passes the value: plain sends its first 32-bit word, none sends 0
// whatever the caller gave, and record sends the address and size of a copy built by copy_record.
enum class kind { plain, none, record };

struct cap_item {
	uint32_t item;
	uint32_t param_id;
	kind how;
};

// Items accepted on a control path. No item stands in both tables, so a listed item sent with the
// other path form ends in VMEDIA_ERR_NOT_SUP_ITEM.
constexpr cap_item kControl[] = {
	{VENDOR_VIDEOCAP_ITEM_MCLK_SRC_SYNC_SET, 0x80001021, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_SET_FPS, 0x80001024, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_AD_MAP, 0x80001013, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_AD_TYPE, 0x8000102A, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_PDAF_MAP, 0x80001025, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_ABORT, 0x80001026, kind::none},
	{VENDOR_VIDEOCAP_ITEM_SIE_MAP, 0x8000102B, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_SW_VD_SYNC, 0x80001031, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_PROBE_SENSOR, 0x80001032, kind::record},
	{VENDOR_VIDEOCAP_ITEM_USER_PINMUX, 0x80001038, kind::record},
	{VENDOR_VIDEOCAP_ITEM_DEFAULT_CCIR_FMT, 0x80001039, kind::plain},
};

// Items accepted on a port path. A new row of kind::record also needs a case in copy_record, or
// the set fails there with VMEDIA_ERR_NOT_SUP_ITEM. The three items that vendor_videocap_get
// serves are in neither table.
constexpr cap_item kPort[] = {
	{VENDOR_VIDEOCAP_ITEM_BUILTIN_HDR, 0x8000101F, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_DATA_LANE, 0x80001020, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_CCIR_INFO, 0x80001012, kind::record},
	{VENDOR_VIDEOCAP_ITEM_DVS_INFO, 0x80001027, kind::record},
	{VENDOR_VIDEOCAP_ITEM_ENC_RATE, 0x8000102C, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_AE_PRESET, 0x8000102D, kind::record},
	{VENDOR_VIDEOCAP_ITEM_BP3_RATIO, 0x8000102E, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_QUEUE_FLUSH_SCHEME, 0x8000102F, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_MODE_TYPE, 0x80001034, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_PDAF_TYPE, 0x80001035, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_RESET_FC, 0x80001036, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_GYRO_INFO, 0x80001037, kind::record},
	{VENDOR_VIDEOCAP_ITEM_SSENIF_FORCE_DIS, 0x8000103A, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_KEEP_PINMUX_SETTING, 0x8000103B, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_PDAF_PXLFMT, 0x8000103C, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_EVS_INFO, 0x8000103D, kind::record},
	{VENDOR_VIDEOCAP_ITEM_ADVANCE_PUSH, 0x8000103F, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_TGE_CTRL, 0x80001040, kind::plain},
	{VENDOR_VIDEOCAP_ITEM_TSEN_CFG, 0x80001041, kind::record},
	{VENDOR_VIDEOCAP_ITEM_TSEN_OOC, 0x80001042, kind::record},
};

// Taking the array by reference keeps its length, so tables of different sizes share this search.
// The result points into the constant table and stays valid; null means the item is not listed.
template <size_t N>
const cap_item *find(const cap_item (&table)[N], uint32_t item)
{
	for (const cap_item &c : table)
		if (c.item == item)
			return &c;
	return nullptr;
}

// The library's copy of a record item, the largest record the driver takes.
union record_copy {
	VENDOR_VIDEOCAP_CCIR_INFO ccir;
	VENDOR_VIDEOCAP_DVS_INFO dvs;
	VENDOR_VIDEOCAP_AE_PRESET ae;
	VENDOR_VIDEOCAP_GYRO_INFO gyro;
	VENDOR_VIDEOCAP_EVS_INFO evs;
	VENDOR_VIDEOCAP_TSEN_CFG tsen_cfg;
	VENDOR_VIDEOCAP_TSEN_OOC tsen_ooc;
	vendor_videocap_sensor_ioc sensor;
	vendor_videocap_pinmux_ioc pinmux;
};

// Translates the caller's interface number into the driver's code. Several numbers share one: 5
// and 10 both give 2, while 8, 9 and 11 give 0. Since 0 is a real code, failure shows only in the
// return value, and *code is then left as it was.
int sensor_if_code(uint32_t if_type, uint32_t *code)
{
	switch (if_type) {
	case 5:
	case 10:
		*code = 2;
		return 0;
	case 6:
		*code = 1;
		return 0;
	case 7:
		*code = 3;
		return 0;
	case 8:
	case 9:
	case 11:
		*code = 0;
		return 0;
	default:
		CAP_ERR("set_if_cfg", "not support if_type = %d\r\n", if_type);
		return VMEDIA_ERR_INVALID;
	}
}

// Rebuilds the caller's sensor record in the driver's layout. An unsupported if_type stops the
// copy half way, so out may be sent only when the result is 0.
int copy_sensor(const VENDOR_VIDEOCAP_SENSOR &in, vendor_videocap_sensor_ioc &out)
{
	// The record lives in an uninitialized union on the caller's stack. Clearing it first gives
	// bytes that no copy below fills, such as gaps between blocks, a value of zero.
	memset(&out, 0, sizeof(out));
	memcpy(out.driver_name, in.driver_name, sizeof(out.driver_name));
	// The precision limits the print to the field's size, because the name may fill the array
	// without a terminator. The line comes before the if_type check, so a refused sensor still
	// shows up in the trace.
	VMEDIA_TRACE(kDbg, 2, "    driver_name(%.*s) if_type(%d)\n", static_cast<int>(sizeof(in.driver_name)),
		     in.driver_name, in.if_type);
	int r = sensor_if_code(in.if_type, &out.if_code);
	if (r != 0)
		return r;
	memcpy(out.pinmux, &in.pinmux, sizeof(out.pinmux));
	memcpy(out.serial, &in.serial, sizeof(out.serial));
	memcpy(out.cfg_e, in.cfg_e, sizeof(out.cfg_e));
	memcpy(out.cfg_b, in.cfg_b, sizeof(out.cfg_b));
	memcpy(out.cfg_a, in.cfg_a, sizeof(out.cfg_a));
	memcpy(out.cfg_f, in.cfg_f, sizeof(out.cfg_f));
	VMEDIA_TRACE(kDbg, 2, "    sensor_pinmux(0x%x) clk_lane_sel(0x%X)\n", in.pinmux.sensor_pinmux,
		     in.pinmux.clk_lane_sel);
	const uint32_t *m = in.serial.sen_2_serial_pin_map;
	VMEDIA_TRACE(kDbg, 2, "    sen_2_serial_pin_map[%d %d %d %d %d %d %d %d]\n", m[0], m[1], m[2], m[3], m[4],
		     m[5], m[6], m[7]);
	return 0;
}

// Turns the caller's count and pointer to pairs into one flat record that holds no pointer. With
// two entries {func 1, value 7} and {func 2, value 9} the result is count 2, func {1, 2} and value
// {7, 9}, with the remaining slots zero.
int copy_pinmux(const VENDOR_VIDEOCAP_USER_PINMUX &in, vendor_videocap_pinmux_ioc &out)
{
	// The limit has to be tested before the loop, since count is what bounds the writes into the
	// fixed arrays of out.
	if (in.count > VENDOR_VIDEOCAP_PINMUX_MAX) {
		CAP_ERR("vendor_videocap_set", "Only support max %d items.\r\n", VENDOR_VIDEOCAP_PINMUX_MAX);
		return VMEDIA_ERR_INVALID;
	}
	// A null entries pointer is refused even when count is 0, although the loop would then read
	// nothing.
	if (!in.entries) {
		CAP_ERR("vendor_videocap_set", "p_sen_cfg_ext null!\r\n");
		return VMEDIA_ERR_INVALID;
	}
	memset(&out, 0, sizeof(out));
	out.count = in.count;
	for (uint32_t i = 0; i < in.count; i++) {
		out.func[i] = in.entries[i].func;
		out.value[i] = in.entries[i].value;
		VMEDIA_TRACE(kDbg, 2, "    [%d]func=0x%X, value=0x%X\n", i, out.func[i], out.value[i]);
	}
	return 0;
}

// Makes the library's copy of a record item; *size is the bytes sent.
int copy_record(uint32_t item, const void *value, record_copy &c, uint32_t *size)
{
	// The item picks the type that value is read as, so the caller must pass a record of at least
	// that size. *size is set before the contents are checked and means something only when the
	// result is 0.
	switch (item) {
	case VENDOR_VIDEOCAP_ITEM_PROBE_SENSOR:
		*size = sizeof(c.sensor);
		return copy_sensor(*static_cast<const VENDOR_VIDEOCAP_SENSOR *>(value), c.sensor);
	case VENDOR_VIDEOCAP_ITEM_USER_PINMUX:
		*size = sizeof(c.pinmux);
		return copy_pinmux(*static_cast<const VENDOR_VIDEOCAP_USER_PINMUX *>(value), c.pinmux);
	case VENDOR_VIDEOCAP_ITEM_CCIR_INFO:
		*size = sizeof(c.ccir);
		memcpy(&c.ccir, value, *size);
		VMEDIA_TRACE(kDbg, 2, "    field_sel(%d) fmt(%d) interlace(%d) mux_data_index(%d)\n", c.ccir.field_sel,
			     c.ccir.fmt, c.ccir.interlace, c.ccir.mux_data_index);
		return 0;
	case VENDOR_VIDEOCAP_ITEM_DVS_INFO:
		*size = sizeof(c.dvs);
		memcpy(&c.dvs, value, *size);
		// Cleared in the copy, so the driver gets 0 here whatever the caller left in the field,
		// and the caller's own record stays unchanged.
		c.dvs.reserved = 0;
		VMEDIA_TRACE(kDbg, 2, "    en(%d) exp_time(%d) gain_ratio(%d)\n", c.dvs.en, c.dvs.exp_time,
			     c.dvs.gain_ratio);
		return 0;
	case VENDOR_VIDEOCAP_ITEM_AE_PRESET:
		*size = sizeof(c.ae);
		memcpy(&c.ae, value, *size);
		VMEDIA_TRACE(kDbg, 2, "    en(%d) exp_time(%d) gain_ratio(%d)\n", c.ae.en, c.ae.exp_time,
			     c.ae.gain_ratio);
		return 0;
	case VENDOR_VIDEOCAP_ITEM_GYRO_INFO:
		*size = sizeof(c.gyro);
		memcpy(&c.gyro, value, *size);
		VMEDIA_TRACE(kDbg, 2, "    en(%d) data_num(%d)\n", c.gyro.en, c.gyro.data_num);
		return 0;
	case VENDOR_VIDEOCAP_ITEM_EVS_INFO:
		*size = sizeof(c.evs);
		memcpy(&c.evs, value, *size);
		VMEDIA_TRACE(kDbg, 2, "    max_out_pixel_cnt(%d)\n", c.evs.max_out_pixel_cnt);
		return 0;
	case VENDOR_VIDEOCAP_ITEM_TSEN_CFG:
		*size = sizeof(c.tsen_cfg);
		memcpy(&c.tsen_cfg, value, *size);
		VMEDIA_TRACE(kDbg, 2, "    len(%d) id(%d)\n", c.tsen_cfg.len, c.tsen_cfg.id);
		for (int i = 0; i < 16; i++)
			VMEDIA_TRACE(kDbg, 2, "    tx_data[%d] = 0x%X\n", i, c.tsen_cfg.tx_data[i]);
		return 0;
	case VENDOR_VIDEOCAP_ITEM_TSEN_OOC:
		*size = sizeof(c.tsen_ooc);
		memcpy(&c.tsen_ooc, value, *size);
		c.tsen_ooc.reserved = 0;
		VMEDIA_TRACE(kDbg, 2, "    buf_pa(0x%llX) pack_bus_sel(%d) lofs(%d) id(%d)\n",
			     static_cast<unsigned long long>(c.tsen_ooc.buf_pa), c.tsen_ooc.pack_bus_sel,
			     c.tsen_ooc.lofs, c.tsen_ooc.id);
		return 0;
	default:
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
}

// Shared entry check of set and get: an unopened library is reported before the path is looked at.
// *dest may be used only when the result is 0.
int checked_unit(uint32_t path_id, uint32_t *dest)
{
	if (!flow_is_open())
		return VMEDIA_ERR_NOT_OPEN;
	uint32_t unit;
	int r = check_device(path_id, kUnits, &unit);
	*dest = dest_of(unit, kPortUnit);
	return r;
}

} // namespace

extern "C" {

// buf must have room for kNameSize bytes; write_name skips a null one. An unknown id writes
// "error" and prints a warning as well as returning an error.
int vendor_videocap_param_cvt_name(uint32_t id, void *buf)
{
	char *out = static_cast<char *>(buf);
	if (id >= kFirstNamed && id <= VENDOR_VIDEOCAP_ITEM_TSEN_OOC) {
		write_name(out, kNameSize, kNames[id - kFirstNamed]);
		return 0;
	}
	write_name(out, kNameSize, "error");
	CAP_WRN("vendor_videocap_param_cvt_name", "unknown param_id(%d)\r\n", id);
	return VMEDIA_ERR_NOT_SUP;
}

// Checks run in a fixed order: null value, library open, device, then the item in the table for
// the path form. The first failure is returned, and nothing has been sent by then.
int vendor_videocap_set(uint32_t path_id, uint32_t item, void *value)
{
	if (!value)
		return VMEDIA_ERR_NULL;
	char name[kNameSize];
	// The result is ignored, as name is filled either way. An unknown item therefore prints its
	// warning even with tracing off, and is refused later by the table lookup.
	vendor_videocap_param_cvt_name(item, name);
	VMEDIA_TRACE(kDbg, 2, "vendor_videocap_set(%s):\n", name);
	VMEDIA_TRACE(kDbg, 3, "    id(0x%x) param(0x%X)\n", path_id, first_u32(value));
	uint32_t dest;
	int r = checked_unit(path_id, &dest);
	if (r != 0)
		return r;
	const cap_item *c = path_is_ctrl(path_id) ? find(kControl, item) : find(kPort, item);
	if (!c)
		return VMEDIA_ERR_NOT_SUP_ITEM;
	switch (c->how) {
	case kind::plain:
		return flow_set(kSet, dest, c->param_id, first_u32(value));
	// ABORT takes no argument, yet value must still be non-null to get past the first check.
	case kind::none:
		return flow_set(kSet, dest, c->param_id, 0);
	case kind::record:
		break;
	}
	record_copy copy;
	uint32_t size = 0;
	if ((r = copy_record(item, value, copy, &size)) != 0)
		return r;
	return flow_set(kSet, dest, c->param_id, addr_of(&copy), size);
}

// Works on control paths only; a port path is refused before the item is looked at.
int vendor_videocap_get(uint32_t path_id, uint32_t item, void *out)
{
	if (!out)
		return VMEDIA_ERR_NULL;
	uint32_t dest;
	int r = checked_unit(path_id, &dest);
	if (r != 0)
		return r;
	char name[kNameSize];
	vendor_videocap_param_cvt_name(item, name);
	VMEDIA_TRACE(kDbg, 3, "vendor_videocap_get(%s):\n", name);
	// This shows what the caller's buffer held before the call, not the answer, and out is read
	// only when the debug level is above 3.
	VMEDIA_TRACE(kDbg, 3, "    id(0x%x) param(0x%X)\n", path_id, first_u32(out));
	if (!path_is_ctrl(path_id))
		return VMEDIA_ERR_NOT_SUP_ITEM;
	switch (item) {
	case VENDOR_VIDEOCAP_ITEM_GET_PLUG:
	case VENDOR_VIDEOCAP_ITEM_CSI_ERR_CNT: {
		uint32_t param_id = item == VENDOR_VIDEOCAP_ITEM_GET_PLUG ? 0x80001022 : 0x80001030;
		if ((r = flow_get_u32(kGet, dest, param_id, out)) != 0)
			return r;
		VMEDIA_TRACE(kDbg, 3, "    value(%d)\n", first_u32(out));
		return 0;
	}
	case VENDOR_VIDEOCAP_ITEM_GET_PLUG_INFO: {
		auto *info = static_cast<VENDOR_VIDEOCAP_PLUG_INFO *>(out);
		// The driver's answer goes straight into the caller's record, so out must have room for
		// all 36 bytes of VENDOR_VIDEOCAP_PLUG_INFO.
		if ((r = flow_get(kGet, dest, 0x80001023, addr_of(info), sizeof(*info))) != 0)
			return r;
		VMEDIA_TRACE(kDbg, 3, "    size(%dx%d) fps(%d) interlace(%d)\n", info->width, info->height, info->fps,
			     info->interlace);
		return 0;
	}
	default:
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
}

int vendor_videocap_set_lite(uint32_t, uint32_t, void *value)
{
	if (!value)
		return VMEDIA_ERR_NULL;
	CAP_ERR("vendor_videocap_set_lite", "Not Ready!\r\n");
	return VMEDIA_ERR_NOT_READY;
}

} // extern "C"
