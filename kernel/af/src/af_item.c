// SPDX-License-Identifier: GPL-2.0
/*
 * The item interface: af_ioctl is the ioctl entry of the module
 * descriptor, called by the ISP driver for every command of its AF family
 * in the calling process's context. Only the item number (bits 0 to 7)
 * and the direction bits (31 read, 30 write) of the command count; the
 * record's length always comes from the item-size table. An item beyond
 * the table is refused before anything is copied.
 *
 * A handler's own failure (a refused UI value, a file that does not load)
 * shows only in its message: the call still returns 0.
 */
#include <linux/kernel.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include "af_int.h"

#define AF_IOC_READ		0x80000000u
#define AF_IOC_WRITE		0x40000000u

// The entry is placed at the index of its own item number, so the order of the lines below does
// not matter, and the number is stored in it as well for whoever reads the table through
// AF_ITEM_SIZE_TABLE.
#define SZ(item, size)	[item] = { item, size }
// A size of 0 marks an item without a record: af_ioctl then copies nothing and the id check is
// skipped.
const struct af_item_size_table aft_item_size_tab = { {
	SZ(AF_ITEM_VERSION, sizeof(u32)),
	SZ(AF_ITEM_SIZE_TABLE, sizeof(struct af_item_size_table)),
	SZ(AF_ITEM_RLD_CONFIG, sizeof(struct af_item_cfg)),
	SZ(AF_ITEM_RLD_DTSI, sizeof(struct af_item_dtsi)),
	SZ(4, 0), SZ(5, 0), SZ(6, 0), SZ(7, 0), SZ(8, 0), SZ(9, 0),
	SZ(AF_ITEM_OPERATION, sizeof(struct af_item_u32)),
	SZ(11, 0), SZ(12, 0), SZ(13, 0), SZ(14, 0), SZ(15, 0), SZ(16, 0), SZ(17, 0),
	SZ(18, 0), SZ(19, 0), SZ(20, 0), SZ(21, 0), SZ(22, 0), SZ(23, 0), SZ(24, 0),
	SZ(25, 0), SZ(26, 0), SZ(27, 0), SZ(28, 0), SZ(29, 0), SZ(30, 0),
	SZ(AF_ITEM_ENABLE, sizeof(struct af_item_u32)),
	SZ(AF_ITEM_ALG_METHOD, sizeof(struct af_item_u32)),
	SZ(AF_ITEM_SHOT_MODE, sizeof(struct af_item_u32)),
	SZ(AF_ITEM_SEARCH_DIR, sizeof(struct af_item_u32)),
	SZ(AF_ITEM_SKIP_FRAME, sizeof(struct af_item_u32)),
	SZ(AF_ITEM_THRES, sizeof(struct af_item_thres)),
	SZ(AF_ITEM_STEP_SIZE, sizeof(struct af_item_step)),
	SZ(AF_ITEM_MAX_COUNT, sizeof(struct af_item_u32)),
	SZ(AF_ITEM_WIN_WEIGHT, sizeof(struct af_item_win_weight)),
	SZ(AF_ITEM_VA_TABLE, sizeof(struct af_item_va_table)),
	SZ(AF_ITEM_RETRIGGER, sizeof(struct af_item_u32)),
	SZ(AF_ITEM_DBG_MSG, sizeof(struct af_item_u32)),
	SZ(AF_ITEM_EXEC_STS, sizeof(struct af_item_exec_sts)),
	SZ(AF_ITEM_RESOLUTION, sizeof(struct af_item_u32)),
	SZ(AF_ITEM_NIGHT_MODE, sizeof(struct af_item_u32)),
	SZ(AF_ITEM_ALG_CMD, sizeof(struct af_item_u32)),
	SZ(AF_ITEM_VA_OPT, sizeof(struct af_item_u32)),
	SZ(AF_ITEM_BACKLASH_COMP_STS, sizeof(struct af_item_u32)),
	[AF_ITEM_MAX] = { 0, 0 },
} };
#undef SZ

_Static_assert(sizeof(struct af_item_size_table) == 400, "item-size table");
_Static_assert(sizeof(struct af_item_dtsi) == 528, "device-tree item record");
// af_ioctl copies a record into the driver's buffer without comparing lengths, so this assertion
// is the bound. A new record larger than af_item_dtsi has to be asserted here in its place.
_Static_assert(sizeof(struct af_item_dtsi) <= ISP_AF_IOC_BUF_SIZE,
	       "the driver's buffer holds the largest record");
// The record holds a pointer, so its size is pinned for 64-bit builds only.
_Static_assert(sizeof(AF_INFO) == 3040 || sizeof(void *) != 8, "AF_INFO layout");

typedef void (*aft_fn)(void *buf);

/* Items that change nothing: a get returns the record as it came. */
static void aft_none(void *buf)
{
}

static u32 item_id(const void *buf)
{
	return ((const struct af_item_u32 *)buf)->id;
}

// The result is used without a null test: id_valid has passed before a handler runs, and
// af_flow_init binds the record before it sets the parameter block that id_valid looks for.
static AF_INFO *item_info(const void *buf)
{
	return af_get_info(item_id(buf));
}

static AF_PARAM *item_param(const void *buf)
{
	return af_get_param(item_id(buf));
}

static u32 *item_value(void *buf)
{
	return &((struct af_item_u32 *)buf)->value;
}

static void get_version(void *buf)
{
	*(u32 *)buf = af_get_version();
}

static void get_size_table(void *buf)
{
	memcpy(buf, &aft_item_size_tab, sizeof(aft_item_size_tab));
}

static void get_operation(void *buf)
{
	*item_value(buf) = af_ui_get_info(item_id(buf), AF_UI_OPERATION);
}

// The mode reaches the record's proc_mode when af_flow_process handles an operation trigger and
// reads the value back with af_ui_get_info.
static void set_operation(void *buf)
{
	af_ui_set_info(item_id(buf), AF_UI_OPERATION, *item_value(buf));
}

/* The one-word parameters, through the id's parameter block. */
#define PARAM_ITEM(field)						\
static void get_##field(void *buf)					\
{									\
	*item_value(buf) = *item_param(buf)->field;			\
}									\
static void set_##field(void *buf)					\
{									\
	*item_param(buf)->field = *item_value(buf);			\
}
// A set changes the parameter block, not the AF_INFO field of the same name; the record keeps its
// own copy until the parameters are loaded into it again.
PARAM_ITEM(enable)
PARAM_ITEM(alg_method)
PARAM_ITEM(shot_mode)
PARAM_ITEM(search_dir)
PARAM_ITEM(skip_frame)
PARAM_ITEM(max_search_cnt)
PARAM_ITEM(dbg_msg)
#undef PARAM_ITEM

static void get_thres(void *buf)
{
	struct af_item_thres *r = buf;
	// The word order rough, fine, final, restart is shared with the "thres" key of the
	// configuration file and the 16 data bytes of the device-tree child, so an index changed here
	// must change for both loaders too.
	u32 *t = item_param(buf)->thres;

	r->rough = t[0];
	r->fine = t[1];
	r->final = t[2];
	r->restart = t[3];
}

static void set_thres(void *buf)
{
	struct af_item_thres *r = buf;
	u32 *t = item_param(buf)->thres;

	t[0] = r->rough;
	t[1] = r->fine;
	t[2] = r->final;
	t[3] = r->restart;
}

static void get_step_size(void *buf)
{
	struct af_item_step *r = buf;
	s32 *s = item_param(buf)->step_size;

	r->rough = s[0];
	r->fine = s[1];
	r->final = s[2];
}

static void set_step_size(void *buf)
{
	struct af_item_step *r = buf;
	s32 *s = item_param(buf)->step_size;

	s[0] = r->rough;
	s[1] = r->fine;
	s[2] = r->final;
}

static void get_win_weight(void *buf)
{
	// The weights are 8 rows of 8 bytes, as the configuration loader fills them: row 2, column 3
	// is byte 8 * 2 + 3 = 19.
	memcpy(((struct af_item_win_weight *)buf)->weight, item_param(buf)->win_weight, AF_WIN_NUM);
}

static void set_win_weight(void *buf)
{
	memcpy(item_param(buf)->win_weight, ((struct af_item_win_weight *)buf)->weight, AF_WIN_NUM);
}

static void get_va_table(void *buf)
{
	// Copies 64 words, 256 bytes. The sizeof does not evaluate its operand, so the record is
	// looked up only once.
	memcpy(((struct af_item_va_table *)buf)->va, item_info(buf)->va_tab,
	       sizeof(item_info(buf)->va_tab));
}

// A value of 1 makes af_flow_process call af_wait_ae on its next frames, until that clears the
// word. Any other value is stored but starts no wait, so writing 0 during the wait drops the
// pending restart.
static void set_retrigger(void *buf)
{
	AF_INFO *info = item_info(buf);
	u32 value = *item_value(buf);

	if (value == 1) {
		// The old status and wait count are cleared ahead of the request. With a count of 50 left
		// from an earlier wait, af_wait_ae would start the search at once and report a time-out
		// although AE is still busy.
		info->exec_sts = 0;
		info->ae_wait_cnt = 0;
	}
	*item_param(buf)->re_trigger = value;
}

static void get_exec_sts(void *buf)
{
	((struct af_item_exec_sts *)buf)->status = item_info(buf)->exec_sts;
}

static void get_resolution(void *buf)
{
	*item_value(buf) = item_info(buf)->resolution;
}

/* Block pixels and divisor of each resolution class 2 to 12. */
static const struct {
	u32 blk_pixel_num;
	u32 div;
} af_resolution_tab[13] = {
	[2] = { 32400, 8 },
	[3] = { 46656, 12 },
	[4] = { 57600, 16 },
	[5] = { 76800, 20 },
	[6] = { 90000, 24 },
	[7] = { 90000, 24 },
	[8] = { 129600, 32 },
	[9] = { 140625, 40 },
	[10] = { 140625, 40 },
	[11] = { 140625, 40 },
	[12] = { 187500, 48 },
};

// The class is clamped before it indexes the table, whose entries 0 and 1 are zero-filled and
// would give a divisor of 0. A request of 0 becomes class 2 (32400 pixels, divisor 8), and 15
// becomes class 12 (187500, 48).
static void set_resolution(void *buf)
{
	AF_INFO *info = item_info(buf);
	u32 class = clamp(*item_value(buf), 2u, 12u);

	/* div_factor follows at the next parameter load */
	info->resolution = class;
	info->blk_pixel_num = af_resolution_tab[class].blk_pixel_num;
	info->div = af_resolution_tab[class].div;
}

// Unlike the parameter items, these act on the working record itself and need no parameter load.
// Writing alg_cmd, for instance, decides whether af_flow_process calls the search on the next
// frame, which it does for RUN and HOLD.
#define RECORD_ITEM(field)						\
static void get_##field(void *buf)					\
{									\
	*item_value(buf) = item_info(buf)->field;			\
}									\
static void set_##field(void *buf)					\
{									\
	item_info(buf)->field = *item_value(buf);			\
}
RECORD_ITEM(night_mode)
RECORD_ITEM(alg_cmd)
RECORD_ITEM(va_opt)
RECORD_ITEM(bl)
#undef RECORD_ITEM

static void set_va_opt_print(void *buf)
{
	set_va_opt(buf);
	printk("va_opt = %d\r\n", item_info(buf)->va_opt);
}

static void set_bl_print(void *buf)
{
	set_bl(buf);
	printk("backlash_comp_enable = %d\r\n", item_info(buf)->bl);
}

static void aft_api_set_config(void *buf)
{
	struct af_item_cfg *r = buf;
	ISP_CFG_FILE *f;

	// The path comes from user space and may lack a terminator; one that fills the array loses its
	// last byte.
	r->path[sizeof(r->path) - 1] = '\0';
	// The lock is taken before the open, because aft_cfg_open builds the module-wide section map
	// that aft_cfg_load then reads. A second load between the two would replace it with the map of
	// another file.
	aft_load_lock();
	f = aft_cfg_open(r->path);
	if (!f) {
		aft_load_unlock();
		AF_WRN("aft_api_set_config:load cfg fail!\r\n");
		return;
	}
	aft_cfg_load(f, item_param(buf));
	aft_cfg_close(f);
	aft_load_unlock();
	// Reached once the file has opened, even if some of its keys were missing or short. After a
	// failed open the previous name and parameters stay.
	strscpy(item_info(buf)->cfg_name, r->path, sizeof(item_info(buf)->cfg_name));
}

// Takes no lock here: aft_dtsi_load takes aft_load_lock itself, and a kernel mutex is not
// recursive, so holding it around the call would deadlock.
static void aft_api_set_dtsi(void *buf)
{
	struct af_item_dtsi *r = buf;

	r->node[sizeof(r->node) - 1] = '\0';
	r->file[sizeof(r->file) - 1] = '\0';
	if (aft_dtsi_load(r->node, r->file, r->spare, item_param(buf)))
		AF_WRN("aft_api_set_dtsi:load dtsi fail! \r\n");
}

// Item 10 is left out of the ranges because AF_ITEM_OPERATION has real handlers.
#define NONE_4_TO_30							\
	[4 ... 9] = aft_none, [11 ... 30] = aft_none

// NULL and aft_none differ: a NULL entry is refused with -5, while aft_none lets the call succeed
// without doing anything.
static const aft_fn aft_get_tab[AF_ITEM_NUM] = {
	[AF_ITEM_VERSION] = get_version,
	[AF_ITEM_SIZE_TABLE] = get_size_table,
	[AF_ITEM_RLD_CONFIG] = aft_none,
	[AF_ITEM_RLD_DTSI] = aft_none,
	NONE_4_TO_30,
	[AF_ITEM_OPERATION] = get_operation,
	[AF_ITEM_ENABLE] = get_enable,
	[AF_ITEM_ALG_METHOD] = get_alg_method,
	[AF_ITEM_SHOT_MODE] = get_shot_mode,
	[AF_ITEM_SEARCH_DIR] = get_search_dir,
	[AF_ITEM_SKIP_FRAME] = get_skip_frame,
	[AF_ITEM_THRES] = get_thres,
	[AF_ITEM_STEP_SIZE] = get_step_size,
	[AF_ITEM_MAX_COUNT] = get_max_search_cnt,
	[AF_ITEM_WIN_WEIGHT] = get_win_weight,
	[AF_ITEM_VA_TABLE] = get_va_table,
	[AF_ITEM_RETRIGGER] = aft_none,
	[AF_ITEM_DBG_MSG] = get_dbg_msg,
	[AF_ITEM_EXEC_STS] = get_exec_sts,
	[AF_ITEM_RESOLUTION] = get_resolution,
	[AF_ITEM_NIGHT_MODE] = get_night_mode,
	[AF_ITEM_ALG_CMD] = get_alg_cmd,
	[AF_ITEM_VA_OPT] = get_va_opt,
	[AF_ITEM_BACKLASH_COMP_STS] = get_bl,
	[AF_ITEM_MAX] = NULL,
};

// Items that can only be read have aft_none here, so setting them returns 0 and changes nothing.
static const aft_fn aft_set_tab[AF_ITEM_NUM] = {
	[AF_ITEM_VERSION] = aft_none,
	[AF_ITEM_SIZE_TABLE] = aft_none,
	[AF_ITEM_RLD_CONFIG] = aft_api_set_config,
	[AF_ITEM_RLD_DTSI] = aft_api_set_dtsi,
	NONE_4_TO_30,
	[AF_ITEM_OPERATION] = set_operation,
	[AF_ITEM_ENABLE] = set_enable,
	[AF_ITEM_ALG_METHOD] = set_alg_method,
	[AF_ITEM_SHOT_MODE] = set_shot_mode,
	[AF_ITEM_SEARCH_DIR] = set_search_dir,
	[AF_ITEM_SKIP_FRAME] = set_skip_frame,
	[AF_ITEM_THRES] = set_thres,
	[AF_ITEM_STEP_SIZE] = set_step_size,
	[AF_ITEM_MAX_COUNT] = set_max_search_cnt,
	[AF_ITEM_WIN_WEIGHT] = set_win_weight,
	[AF_ITEM_VA_TABLE] = aft_none,
	[AF_ITEM_RETRIGGER] = set_retrigger,
	[AF_ITEM_DBG_MSG] = set_dbg_msg,
	[AF_ITEM_EXEC_STS] = aft_none,
	[AF_ITEM_RESOLUTION] = set_resolution,
	[AF_ITEM_NIGHT_MODE] = set_night_mode,
	[AF_ITEM_ALG_CMD] = set_alg_cmd,
	[AF_ITEM_VA_OPT] = set_va_opt_print,
	[AF_ITEM_BACKLASH_COMP_STS] = set_bl_print,
	[AF_ITEM_MAX] = NULL,
};

/* An item with a record names an initialised id in its first word. */
static bool id_valid(u32 item, const void *buf, u32 *id)
{
	*id = item_id(buf);
	// The range is tested before the id is used for the lookup. The id is stored for the caller
	// even when it is refused, so that the message can show it.
	return *id < AF_ID_MAX && af_get_param(*id);
}

int aft_api_get_cmd(u32 item, void *buf)
{
	u32 id = 0;

	if (item >= AF_ITEM_NUM || !aft_get_tab[item]) {
		AF_WRN("aft_api_get_cmd:aft_get_tab(%d) NULL!!\r\n", item);
		return -5;
	}
	/* the version, the size table and the items without a record name no id */
	if (item != AF_ITEM_VERSION && item != AF_ITEM_SIZE_TABLE &&
	    aft_item_size_tab.entry[item].size && !id_valid(item, buf, &id)) {
		AF_WRN("aft_api_get_cmd:item(%d) id(%d) not valid\r\n", item, id);
		return -5;
	}
	aft_get_tab[item](buf);
	return 0;
}

int aft_api_set_cmd(u32 item, void *buf)
{
	u32 id = 0;

	if (item >= AF_ITEM_NUM || !aft_set_tab[item]) {
		AF_WRN("aft_api_set_cmd:aft_set_tab(%d) NULL!!\r\n", item);
		return -5;
	}
	// The version and the size table are not exempt here as they are for a get: their first word
	// is checked as an id too.
	if (aft_item_size_tab.entry[item].size && !id_valid(item, buf, &id)) {
		AF_WRN("aft_api_set_cmd:id(%d) not valid\r\n", id);
		return -5;
	}
	aft_set_tab[item](buf);
	return 0;
}

s32 af_ioctl(s32 cmd, void __user *arg, void *kbuf)
{
	// The cast keeps the shift unsigned, since a command with bit 31 set is negative as s32.
	// 0x80000020 gives item 32 and dir 2; dir is used only in the messages.
	u32 item = (u32)cmd & 0xFF, dir = (u32)cmd >> 30, size;
	int ret;

	// The mask still allows items up to 255, so this must come before the size table is indexed.
	if (item >= AF_ITEM_NUM) {
		AF_WRN("af_ioctl:item(%d) out of range\r\n", item);
		return -5;
	}
	if (!kbuf)
		return -5;
	size = aft_item_size_tab.entry[item].size;

	// Read is tested first, so a command with both direction bits set is handled as a get and
	// never reaches the set handler.
	if ((u32)cmd & AF_IOC_READ) {
		// A get copies the record in first because its first word names the id, and because an
		// aft_none item hands the same bytes back.
		if (copy_from_user(kbuf, arg, size)) {
			AF_ERR("af_ioctl:copy_from_user ERROR, (%u %u)\n", dir, item);
			return -14;
		}
		ret = aft_api_get_cmd(item, kbuf);
		if (ret) {
			AF_ERR("af_ioctl:get command ERROR, (%u %u)\n", dir, item);
			return ret;
		}
		// A refused get has already returned, so the caller's record is overwritten only after a
		// handler has run.
		if (copy_to_user(arg, kbuf, size)) {
			AF_ERR("af_ioctl:copy_to_user ERROR, (%u %u)\n", dir, item);
			return -14;
		}
		return 0;
	}
	if ((u32)cmd & AF_IOC_WRITE) {
		if (copy_from_user(kbuf, arg, size)) {
			AF_ERR("af_ioctl:copy_from_user ERROR, (%u %u)\n", dir, item);
			return -14;
		}
		ret = aft_api_set_cmd(item, kbuf);
		if (ret)
			AF_ERR("af_ioctl:set command ERROR, (%u %u)\n", dir, item);
		return ret;
	}
	// Reached when neither direction bit is set; nothing has been copied by then.
	AF_ERR("af_ioctl:only support read/write!\n");
	return -515;
}
