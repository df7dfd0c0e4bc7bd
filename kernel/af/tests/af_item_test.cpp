// The item interface as a process reaches it: the ISP driver's AF ioctl
// family on "/dev/crv_isp", records of the item-size table's lengths.
#include "af_fixture.h"

#include <array>

namespace {

// Record lengths of every item, as the item list gives them.
uint32_t item_size(uint32_t item)
{
	switch (item) {
	case 0: return 4;
	case 1: return 400;
	case 2: return 260;
	case 3: return 528;
	case 10: return 8;
	case 36: return 20;
	case 37: return 16;
	case 39: return 68;
	case 40: return 260;
	case 43: return 20;
	default: return item >= 31 && item <= 48 ? 8 : 0;
	}
}

class AfItem : public AfTest {
protected:
	void SetUp() override
	{
		AfTest::SetUp();
		ASSERT_EQ(load(), 0);
	}
};

TEST_F(AfItem, VersionAndSizeTableNeedNoId)
{
	unload();
	ASSERT_EQ(load(0x04), 0);	// id 0 not active
	uint32_t v = 0;
	EXPECT_EQ(get(AF_ITEM_VERSION, &v), 0);
	EXPECT_EQ(v, 0x01000000u);
	struct af_item_size_table t;
	memset(&t, 0x5A, sizeof(t));
	EXPECT_EQ(get(AF_ITEM_SIZE_TABLE, &t), 0);
	for (uint32_t i = 0; i < 49; i++) {
		EXPECT_EQ(t.entry[i].item, i);
		EXPECT_EQ(t.entry[i].size, item_size(i)) << i;
	}
	EXPECT_EQ(t.entry[49].item, 0u);
	EXPECT_EQ(t.entry[49].size, 0u);
	EXPECT_EQ(t.entry[3].size, 528u);
}

// Every item in every direction copies exactly its record both ways;
// item 49 and items beyond the table are refused, a command with neither
// direction bit too.
TEST_F(AfItem, EveryItemCopiesItsRecordLengthAndNoMore)
{
	constexpr size_t kGuard = 32;
	for (uint32_t item = 0; item <= 50; item++) {
		for (uint32_t dir : { 3u, 2u, 1u, 0u }) {
			SCOPED_TRACE(testing::Message() << "item " << item << " dir " << dir);
			uint32_t size = item < 50 ? item_size(item) : 0;
			std::vector<uint8_t> rec(size + kGuard, 0xA5);
			if (size >= 4)
				memset(rec.data(), 0, 4);	// id 0
			if (item == AF_ITEM_RLD_CONFIG || item == AF_ITEM_RLD_DTSI)
				rec[4] = 0;	// an empty path: the file does not open
			long copies = kstub_user_copies();
			// the size field says 8 for every item: it is not looked at
			long ret = ioctl(af_cmd(dir, item), rec.data());
			long expect = item >= 50 ? -5 : dir == 0 ? -515 : item == 49 ? -5 : 0;
			EXPECT_EQ(ret, expect);
			for (size_t i = size; i < rec.size(); i++)
				ASSERT_EQ(rec[i], 0xA5) << "byte " << i << " beyond the record";
			long copied = kstub_user_copies() - copies;
			if (item >= 50 || dir == 0) {
				EXPECT_EQ(copied, 0) << "nothing copied";
			}
		}
	}
	EXPECT_EQ(logged("af_ioctl:item(50) out of range\r\n"), 4);
	// 49 has a record of 0 bytes, but no handler
	EXPECT_EQ(logged("aft_api_get_cmd:aft_get_tab(49) NULL!!\r\n"), 2);
	EXPECT_EQ(logged("aft_api_set_cmd:aft_set_tab(49) NULL!!\r\n"), 1);
}

TEST_F(AfItem, RefusalsChangeNothingAndSayWhy)
{
	struct Case {
		uint32_t cmd;
		uint32_t id;
		long ret;
		std::vector<const char *> lines;
	} cases[] = {
		{ af_cmd(3, 31), 1, -5, { "aft_api_get_cmd:item(31) id(1) not valid\r\n",
					  "af_ioctl:get command ERROR, (3 31)\n" } },
		{ af_cmd(2, 36), 6, -5, { "aft_api_get_cmd:item(36) id(6) not valid\r\n",
					  "af_ioctl:get command ERROR, (2 36)\n" } },
		{ af_cmd(1, 31), 9, -5, { "aft_api_set_cmd:id(9) not valid\r\n",
					  "af_ioctl:set command ERROR, (1 31)\n" } },
		{ af_cmd(3, 49), 0, -5, { "aft_api_get_cmd:aft_get_tab(49) NULL!!\r\n",
					  "af_ioctl:get command ERROR, (3 49)\n" } },
		{ af_cmd(1, 49), 0, -5, { "aft_api_set_cmd:aft_set_tab(49) NULL!!\r\n",
					  "af_ioctl:set command ERROR, (1 49)\n" } },
		{ af_cmd(0, 31), 0, -515, { "af_ioctl:only support read/write!\n" } },
		{ af_cmd(3, 200), 0, -5, { "af_ioctl:item(200) out of range\r\n" } },
		// set items 0 and 1 take their first word as an id like any other
		{ af_cmd(1, 0), 0x01000000, -5, { "aft_api_set_cmd:id(16777216) not valid\r\n" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.cmd);
		kstub_printk_clear();
		uint32_t r[ISP_AF_IOC_BUF_SIZE / 4] = { c.id, 0xDEADBEEF };	// room for any record
		EXPECT_EQ(ioctl(c.cmd, r), c.ret);
		EXPECT_EQ(r[0], c.id);
		EXPECT_EQ(r[1], 0xDEADBEEFu) << "the record is left as sent";
		for (const char *l : c.lines)
			EXPECT_EQ(logged(l), 1) << l << log();
	}
	EXPECT_EQ(get_u32(0, AF_ITEM_ENABLE), 1u) << "nothing changed";
}

// The module's messages by debug level: the ioctl entry's above 0, the
// dispatchers' and the out-of-range line above 1.
TEST_F(AfItem, MessagesFollowTheDebugLevel)
{
	for (int level : { 0, 1, 2 }) {
		ASSERT_EQ(proc_write("dbglevel", std::to_string(level) + "\n"), 2);
		kstub_printk_clear();
		struct af_item_u32 r = { 1, 0 };
		EXPECT_EQ(get(AF_ITEM_ENABLE, &r), -5);
		EXPECT_EQ(get(200, &r), -5);
		EXPECT_EQ(logged("af_ioctl:get command ERROR"), level > 0 ? 1 : 0) << level;
		EXPECT_EQ(logged("not valid"), level > 1 ? 1 : 0) << level;
		EXPECT_EQ(logged("out of range"), level > 1 ? 1 : 0) << level;
	}
}

TEST_F(AfItem, FailedUserCopiesReturnFaultCodes)
{
	struct Case {
		uint32_t cmd;
		long fail_after;	// which copy of the call fails
		const char *line;
		bool ran;		// the item's handler ran
	} cases[] = {
		{ af_cmd(3, AF_ITEM_MAX_COUNT), 0, "af_ioctl:copy_from_user ERROR, (3 38)\n", false },
		{ af_cmd(3, AF_ITEM_MAX_COUNT), 1, "af_ioctl:copy_to_user ERROR, (3 38)\n", true },
		{ af_cmd(1, AF_ITEM_MAX_COUNT), 0, "af_ioctl:copy_from_user ERROR, (1 38)\n", false },
	};
	for (const Case &c : cases) {
		kstub_printk_clear();
		struct af_item_u32 r = { 0, 77 };
		kstub_user_fail_after(c.fail_after);
		EXPECT_EQ(ioctl(c.cmd, &r), -14);
		kstub_user_fail_after(-1);
		EXPECT_EQ(logged(c.line), 1) << log();
		EXPECT_EQ(get_u32(0, AF_ITEM_MAX_COUNT), 200u) << "a set that did not copy changes nothing";
	}
}

// Parameter items write the id's parameters, which a search takes up when
// it starts; they read back what was written.
TEST_F(AfItem, ParameterItemsRoundTripAndWaitForTheNextSearch)
{
	struct Case {
		uint32_t item;
		uint32_t value;
	} words[] = { { AF_ITEM_ENABLE, 0 }, { AF_ITEM_ALG_METHOD, 2 }, { AF_ITEM_SHOT_MODE, 1 },
		      { AF_ITEM_SEARCH_DIR, 1 }, { AF_ITEM_SKIP_FRAME, 3 }, { AF_ITEM_MAX_COUNT, 77 },
		      { AF_ITEM_DBG_MSG, 0x4 } };
	for (auto w : words) {
		EXPECT_EQ(set_u32(2, w.item, w.value), 0);
		EXPECT_EQ(get_u32(2, w.item), w.value) << w.item;
	}
	struct af_item_thres t = { 2, 11, 61, 81, 33 }, tr = { 2, 0, 0, 0, 0 };
	ASSERT_EQ(set(AF_ITEM_THRES, &t), 0);
	ASSERT_EQ(get(AF_ITEM_THRES, &tr), 0);
	EXPECT_EQ(memcmp(&t, &tr, sizeof(t)), 0);
	struct af_item_step s = { 2, -7, 0, 9 }, sr = { 2, 0, 0, 0 };
	ASSERT_EQ(set(AF_ITEM_STEP_SIZE, &s), 0);
	ASSERT_EQ(get(AF_ITEM_STEP_SIZE, &sr), 0);
	EXPECT_EQ(memcmp(&s, &sr, sizeof(s)), 0);
	struct af_item_win_weight w = {}, wr = {};
	w.id = wr.id = 2;
	for (int i = 0; i < 64; i++)
		w.weight[i] = (uint8_t)i;
	ASSERT_EQ(set(AF_ITEM_WIN_WEIGHT, &w), 0);
	ASSERT_EQ(get(AF_ITEM_WIN_WEIGHT, &wr), 0);
	EXPECT_EQ(memcmp(&w, &wr, sizeof(w)), 0);

	AF_INFO *info = af_get_info(2);
	EXPECT_EQ(info->thres_rough, 20u) << "the record keeps the running search's values";
	EXPECT_EQ(info->max_search_cnt, 200u);
	crv_afalg_load_param(2);	// what a search start does
	EXPECT_EQ(info->thres_rough, 11u);
	EXPECT_EQ(info->thres_restart, 33u);
	EXPECT_EQ(info->step_rough, -7);
	EXPECT_EQ(info->max_search_cnt, 77u);
	EXPECT_EQ(info->win_weight[63], 63u);
	EXPECT_EQ(info->div_factor, 20u * ((1 + 2016) / 32)) << "weights summing to 2016";
	EXPECT_EQ(get_u32(0, AF_ITEM_ALG_METHOD), 0u) << "id 0's parameters are its own";
}

TEST_F(AfItem, RecordItemsActAtOnce)
{
	AF_INFO *info = af_get_info(0);
	struct Res {
		uint32_t value, cls, blk, div;
	} res[] = { { 0, 2, 32400, 8 },    { 2, 2, 32400, 8 },     { 3, 3, 46656, 12 },
		    { 4, 4, 57600, 16 },   { 5, 5, 76800, 20 },    { 6, 6, 90000, 24 },
		    { 7, 7, 90000, 24 },   { 8, 8, 129600, 32 },   { 9, 9, 140625, 40 },
		    { 11, 11, 140625, 40 }, { 12, 12, 187500, 48 }, { 100, 12, 187500, 48 } };
	for (auto r : res) {
		ASSERT_EQ(set_u32(0, AF_ITEM_RESOLUTION, r.value), 0);
		EXPECT_EQ(get_u32(0, AF_ITEM_RESOLUTION), r.cls) << r.value;
		EXPECT_EQ(info->blk_pixel_num, r.blk) << r.value;
		EXPECT_EQ(info->div, r.div) << r.value;
		EXPECT_EQ(info->div_factor, 40u) << "not recomputed until the next load";
	}
	struct Rec {
		uint32_t item;
		uint32_t AF_INFO::*field;
	} recs[] = { { AF_ITEM_NIGHT_MODE, &AF_INFO::night_mode }, { AF_ITEM_ALG_CMD, &AF_INFO::alg_cmd },
		     { AF_ITEM_VA_OPT, &AF_INFO::va_opt }, { AF_ITEM_BACKLASH_COMP_STS, &AF_INFO::bl } };
	// the two prints of va_opt and backlash compensation ignore the debug level
	ASSERT_EQ(proc_write("dbglevel", "0\n"), 2);
	kstub_printk_clear();
	for (auto r : recs) {
		ASSERT_EQ(set_u32(0, r.item, 2), 0);
		EXPECT_EQ(info->*r.field, 2u) << r.item;
		EXPECT_EQ(get_u32(0, r.item), 2u) << r.item;
		info->*r.field = r.item == AF_ITEM_VA_OPT ? 1 : 0;
	}
	EXPECT_EQ(logged("va_opt = 2\r\n"), 1);
	EXPECT_EQ(logged("backlash_comp_enable = 2\r\n"), 1);

	// The execution status fills the second word only.
	info->exec_sts = AF_EXEC_DONE;
	struct af_item_exec_sts e = { 0, 99, { 7, 8, 9 } };
	ASSERT_EQ(get(AF_ITEM_EXEC_STS, &e), 0);
	EXPECT_EQ(e.status, 1u);
	EXPECT_EQ(e.reserved[0], 7u);
	EXPECT_EQ(e.reserved[2], 9u);

	// The focus table of the last frame.
	frames(0, 1);
	ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
	frames(0, 2);
	struct af_item_va_table va = {};
	ASSERT_EQ(get(AF_ITEM_VA_TABLE, &va), 0);
	EXPECT_EQ(va.va[0], crv_isp_sim_sharpness(0, crv_isp_sim_lens_position(0)));
	EXPECT_EQ(memcmp(va.va, info->va_tab, sizeof(va.va)), 0);
}

TEST_F(AfItem, ReTriggerOfOneClearsTheStatusAndTheAeWait)
{
	AF_INFO *info = af_get_info(0);
	AF_PARAM *p = af_get_param(0);
	info->exec_sts = AF_EXEC_DONE;
	info->ae_wait_cnt = 7;
	ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 2), 0);
	EXPECT_EQ(*p->re_trigger, 2u);
	EXPECT_EQ(info->exec_sts, 1u);
	EXPECT_EQ(info->ae_wait_cnt, 7u);
	ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
	EXPECT_EQ(*p->re_trigger, 1u);
	EXPECT_EQ(info->exec_sts, 0u);
	EXPECT_EQ(info->ae_wait_cnt, 0u);
	struct af_item_exec_sts e = {};
	ASSERT_EQ(get(AF_ITEM_EXEC_STS, &e), 0);
	EXPECT_EQ(e.status, 0u) << "until the next search ends";
}

} // namespace
