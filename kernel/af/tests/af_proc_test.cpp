// /proc "medial/vendor/af": the command lines of "cmd" with their limits
// and reports, the message buffer, "dbglevel", "help" and "info".
#include "af_fixture.h"

namespace {

// Tests of the text interface. SetUp loads the module with the default arguments, so each test
// starts from fresh settings and an empty message buffer. Commands go in through the proc entries,
// and their effect is checked through the item calls, the log or the text read back.
class AfProc : public AfTest {
protected:
	void SetUp() override
	{
		AfTest::SetUp();
		ASSERT_EQ(load(), 0);
	}
	// Returns what the write returned. Lines need their closing newline, because the last
	// character of a write is dropped before the line is split into words.
	long cmd(const std::string &line) { return proc_write("cmd", line); }
};

// Values outside an item's range are moved to the nearest limit, not refused. "w thres 0 5 50 200"
// stores 10, 60 and 100, while the fourth word, the restart threshold, keeps its 60 because the
// command does not carry it.
TEST_F(AfProc, WriteCommandsLimitTheirValues)
{
	struct Case {
		std::string line;
		uint32_t item;
		std::vector<uint32_t> value;	// the item's words after the id
	} cases[] = {
		{ "w max_search_cnt 0 50\n", AF_ITEM_MAX_COUNT, { 90 } },
		{ "w max_search_cnt 0 1000\n", AF_ITEM_MAX_COUNT, { 600 } },
		{ "w max_search_cnt 0 0x100\n", AF_ITEM_MAX_COUNT, { 256 } },
		{ "w max_search_cnt 0 99999999999\n", AF_ITEM_MAX_COUNT, { 600 } },
		{ "w thres 0 5 50 200\n", AF_ITEM_THRES, { 10, 60, 100, 60 } },
		{ "w thres 0 -5 70 90\n", AF_ITEM_THRES, { 10, 70, 90, 60 } },
		{ "w step_size 0 1 1 1\n", AF_ITEM_STEP_SIZE, { 3, 2, 1 } },
		{ "w step_size 0 20 20 20\n", AF_ITEM_STEP_SIZE, { 9, 6, 3 } },
		{ "w step_size 0 -9 4 2\n", AF_ITEM_STEP_SIZE, { 3, 4, 2 } },
		{ "w alg_method 0 9\n", AF_ITEM_ALG_METHOD, { 4 } },
		{ "w alg_method 0 2\n", AF_ITEM_ALG_METHOD, { 2 } },
		{ "w shot_mode 0 5\n", AF_ITEM_SHOT_MODE, { 1 } },
		{ "w search_dir 0 7\n", AF_ITEM_SEARCH_DIR, { 1 } },
		{ "w skip_frame 0 99\n", AF_ITEM_SKIP_FRAME, { 8 } },
		{ "w skip_frame 0 010\n", AF_ITEM_SKIP_FRAME, { 8 } },	// octal
		{ "w skip_frame 0 x5\n", AF_ITEM_SKIP_FRAME, { 0 } },	// not a number: 0
		{ "w enable 0 5\n", AF_ITEM_ENABLE, { 1 } },
		{ "w enable 0 0\n", AF_ITEM_ENABLE, { 0 } },
		{ "w dbg_msg 0 0x7\n", AF_ITEM_DBG_MSG, { 7 } },
		{ "w dbg_msg 0 0\n", AF_ITEM_DBG_MSG, { 0 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.line);
		// Clearing per line makes the error count belong to this line alone. It also leaves only
		// the log of the last case, "w dbg_msg 0 0", for the check after the loop.
		kstub_printk_clear();
		EXPECT_EQ(cmd(c.line), (long)c.line.size());
		EXPECT_EQ(logged("[AF_ERR]"), 0) << log();
		// Word 0 is the id, so the zeroed record asks for id 0 and the values start at word 1.
		uint32_t rec[8] = { 0 };
		ASSERT_EQ(get(c.item, rec), 0);
		for (size_t i = 0; i < c.value.size(); i++)
			EXPECT_EQ(rec[1 + i], c.value[i]) << i;
	}
	EXPECT_EQ(logged("AF dbg_msg === 0\n"), 1);
	// The weight 40 is cut to 15, and the single value given goes to all 64 cells.
	ASSERT_EQ(cmd("w win_weight 0 40\n"), 18);
	struct af_item_win_weight w = {};
	ASSERT_EQ(get(AF_ITEM_WIN_WEIGHT, &w), 0);
	for (int i = 0; i < 64; i++)
		ASSERT_EQ(w.weight[i], 15) << i;
	// re_trigger is 0 or 1, and leaves the status and the AE wait alone
	AF_INFO *info = af_get_info(0);
	// Set by hand to a finished search, so that a command which started the status afresh would be
	// noticed.
	info->exec_sts = AF_EXEC_DONE;
	ASSERT_EQ(cmd("w re_trigger 0 3\n"), 17);
	EXPECT_EQ(*af_get_param(0)->re_trigger, 1u);
	EXPECT_EQ(info->exec_sts, (uint32_t)AF_EXEC_DONE);
	// The read adds a newline of its own after the buffered text, hence the two at the end.
	EXPECT_EQ(proc_read("cmd"), "AF retrigger...\n\n");
}

TEST_F(AfProc, IdsAboveFiveAreFiveAndInactiveIdsAreReported)
{
	// Id 9 becomes 5, which the default load leaves inactive. The write still returns its 13
	// characters.
	EXPECT_EQ(cmd("w enable 9 1\n"), 13);
	EXPECT_EQ(logged("af_proc_set_cmd_enable:af id 5 is not active"), 1);
	EXPECT_EQ(logged("[AF_ERR]"), 0) << "not a failure";
	unload();
	// 0x3F has the six low bits set, so ids 0 to 5 are all active and the same line now reaches id
	// 5.
	ASSERT_EQ(load(0x3F), 0);
	EXPECT_EQ(cmd("w enable 9 1\n"), 13);
	EXPECT_EQ(get_u32(5, AF_ITEM_ENABLE), 1u);
	// A line without its newline loses its last character: the id word is
	// empty and reads as 0.
	ASSERT_EQ(cmd("w enable 2 0\n"), 13);
	// Id 2 has just been disabled, so the answer "enable" can only come from another id.
	ASSERT_EQ(cmd("r enable 2"), 10);
	EXPECT_EQ(proc_read("cmd"), "AF is enable\n\n") << "id 0's";
}

// A command that fails is visible only in the log: the write returns the full length either way,
// so a caller cannot tell from the result.
TEST_F(AfProc, BadLinesAreReportedAndTheWriteStillSucceeds)
{
	struct Case {
		std::string line;
		std::vector<const char *> lines;
	} cases[] = {
		{ "r\n", { "[AF_ERR]: => r is not in r_cmd_list!\r\n", "[AF_ERR]: fail to execute: r \r\n" } },
		{ "w nosuch 0 1\n", { "[AF_ERR]: => w nosuch 0 1 is not in w_cmd_list!\r\n",
				      "[AF_ERR]: fail to execute: w nosuch 0 1 \r\n" } },
		{ "x y\n", { "[AF_ERR]: =>x y is not legal command!\r\n", "[AF_ERR]: fail to execute: x y \r\n" } },
		{ "r enable\n", { "[AF_ERR]: fail to execute: r enable \r\n" } },
		{ "w thres 0 20 80\n", { "[AF_ERR]: fail to execute: w thres 0 20 80 \r\n" } },
		// two blanks make an empty word: it is the id (0), and "0" the value
		{ "w max_search_cnt  0 100\n", {} },
		{ "w rld_cfg 0 \n", { "[AF_ERR]: fail to execute: w rld_cfg 0  \r\n" } },
		{ "x", { "af_proc_command_write:command is too short or long!\r\n",
			 "[AF_ERR]: fail to execute: \r\n" } },
		{ std::string(257, 'r'), { "af_proc_command_write:command is too short or long!\r\n" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.line.substr(0, 20));
		// Without this, the error lines of earlier cases would be counted again, and each line
		// must appear exactly once.
		kstub_printk_clear();
		EXPECT_EQ(cmd(c.line), (long)c.line.size());
		for (const char *l : c.lines)
			EXPECT_EQ(logged(l), 1) << l << log();
	}
	// Checks the two-blank line, which logs nothing to look for. Its value is the word "0", raised
	// to the lower limit 90; had the blanks been merged, the count would be 100.
	EXPECT_EQ(get_u32(0, AF_ITEM_MAX_COUNT), 90u);
	// the lines reach the log whatever the debug level
	ASSERT_EQ(proc_write("dbglevel", "0\n"), 2);
	kstub_printk_clear();
	EXPECT_EQ(cmd("r\n"), 2);
	// One line says that the command is not in the list, the other that it failed to execute.
	EXPECT_EQ(logged("[AF_ERR]"), 2);
	// The copy from user space fails, so the report carries an empty command, yet the write still
	// returns 10.
	EXPECT_EQ(kstub_proc_write("medial/vendor/af/cmd", kstub_user_bad_ptr(), 10), 10)
		<< "a faulting line";
	EXPECT_EQ(logged("[AF_ERR]: fail to execute: \r\n"), 1);
}

TEST_F(AfProc, ReadCommandsFillTheMessageBufferUntilCmdIsRead)
{
	struct Case {
		std::string line, out;
	} cases[] = {
		{ "r enable 0\n", "AF is enable\n" },
		{ "r enable 1\n", "" },	// not active: nothing
		{ "r alg_method 0\n", "AF algorithm method: 0\n" },
		{ "r shot_mode 0\n", "AF shot mode: 0\n" },
		{ "r search_dir 0\n", "AF search direction: Wide2Tele\n" },
		{ "r skip_frame 0\n", "AF skip frame: 1\n" },
		{ "r thres 0\n", "AF thres criterion: 20, 80, 95\n" },
		{ "r step_size 0\n", "AF step size: 6, 3, 1\n" },
		{ "r max_search_cnt 0\n", "AF max search count: 200\n" },
		{ "r win_weight 0\n", "AF 8x8 window weight: 1, 1, 1, 1, 1, 1, 1, 1\n" },
	};
	std::string all;
	for (const Case &c : cases) {
		EXPECT_EQ(cmd(c.line), (long)c.line.size());
		all += c.out;
	}
	// The ten commands leave 223 characters, below the limit of 255, so nothing is cut here and
	// the texts simply follow one another in command order.
	EXPECT_EQ(proc_read("cmd"), all.substr(0, 255) + "\n");
	EXPECT_EQ(proc_read("cmd"), "\n") << "read once, then empty";
	ASSERT_EQ(cmd("w search_dir 0 1\n"), 17);
	ASSERT_EQ(cmd("r search_dir 0\n"), 15);
	EXPECT_EQ(proc_read("cmd"), "AF search direction: Tele2Wide\n\n");

	// More than the buffer holds: the first 255 characters, then nothing
	// until "cmd" is read.
	std::string expect;
	// Each line is 45 characters long. Five make 225, so the sixth is cut after 30 and the buffer
	// is full at 255.
	for (int i = 0; i < 6; i++) {
		ASSERT_EQ(cmd("r win_weight 0\n"), 15);
		expect += "AF 8x8 window weight: 1, 1, 1, 1, 1, 1, 1, 1\n";
	}
	// The command itself succeeds and returns its length, though its text finds no room and is
	// lost.
	ASSERT_EQ(cmd("r enable 0\n"), 11);
	EXPECT_EQ(proc_read("cmd"), expect.substr(0, 255) + "\n");
	ASSERT_EQ(cmd("r enable 0\n"), 11);
	EXPECT_EQ(proc_read("cmd"), "AF is enable\n\n");
}

TEST_F(AfProc, FocusTableOfTheFirstRecord)
{
	ISP_VA_RSLT va = {};
	// Cell i holds i in plane 0 and 1000 i in plane 1, so the table must show 1001 i. A missing
	// plane or two swapped cells would change the output.
	for (int i = 0; i < 64; i++) {
		va.va[0][i] = (uint32_t)i;
		va.va[1][i] = (uint32_t)i * 1000;
	}
	crv_isp_sim_set_stats(0, &va, nullptr);
	ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
	// The statistics get into the record only when frames are processed, so these must run before
	// the table is asked for.
	frames(0, 2);
	struct af_item_win_weight w = {};
	for (int i = 0; i < 64; i++)
		w.weight[i] = i < 8 ? 2 : 1;
	ASSERT_EQ(set(AF_ITEM_WIN_WEIGHT, &w), 0);
	// The weights were set after the last frame, so the test loads the parameters itself instead
	// of running another one.
	crv_afalg_load_param(0);
	ASSERT_EQ(cmd("r va_data 0\n"), 12);
	std::string out = proc_read("cmd");
	std::string expect = "\n         0      1      2      3      4      5      6      7\n";
	uint32_t sum = 0, wsum = 0;
	char line[128];
	for (int r = 0; r < 8; r++) {
		int n = snprintf(line, sizeof(line), "%2d ", r);
		for (int c = 0; c < 8; c++) {
			uint32_t v = 1001u * (uint32_t)(8 * r + c);
			n += snprintf(line + n, sizeof(line) - n, " %6u", v);
			sum += v;
			// Only the first row weighs 2. The plain sum is 1001 x 2016 = 2018016, and the
			// weighted one is larger by that row's 1001 x 28 = 28028.
			wsum += v * (r == 0 ? 2 : 1);
		}
		expect += std::string(line) + "\n";
	}
	expect += "VA = " + std::to_string(sum) + ", " + std::to_string(wsum) + " (with weighting)\n";
	EXPECT_EQ(out, expect);
	EXPECT_EQ(proc_read("cmd"), "\n") << "the request is taken with the table";
}

TEST_F(AfProc, DebugLevel)
{
	EXPECT_EQ(proc_read("dbglevel"), "0: fatal; 1: err; 2: wrn; 3: msg; 4: ind; 5: func \naf_debug_level = 3 \n");
	// Leaves a message unread, to show below that a write to "dbglevel" discards it.
	ASSERT_EQ(cmd("r enable 0\n"), 11);
	EXPECT_EQ(proc_write("dbglevel", "5\n"), 2);
	EXPECT_EQ(proc_read("dbglevel"), "0: fatal; 1: err; 2: wrn; 3: msg; 4: ind; 5: func \naf_debug_level = 5 \n");
	EXPECT_EQ(proc_read("cmd"), "set dbglevel 5 \n\n") << "the write empties the buffer first";
	// Unlike "cmd", this entry passes the failure on: -22 is -EINVAL. The reason is left in the
	// message buffer, to be read from "cmd".
	EXPECT_EQ(proc_write("dbglevel", "1 2\n"), -22);
	EXPECT_EQ(proc_read("cmd"), "wrong argument:2\n");
	EXPECT_EQ(proc_write("dbglevel", "x"), 1);
	EXPECT_EQ(logged("af_proc_dbglevel_write:command is too short or long \n"), 1);
	EXPECT_EQ(proc_write("dbglevel", "-1\n"), 3);
	EXPECT_EQ(af_debug_level, -1) << "no limit";
}

TEST_F(AfProc, HelpAndInfo)
{
	std::string hy69(69, '-'), hy94(94, '-');
	std::string help = "1. 'cat /proc/medial/vendor/af/info' will show all the AF info\r\n"
			   "2. 'echo r/w xxx > /proc/medial/vendor/af/cmd' can input command for some debug purpose\r\n"
			   "The currently support input command are below:\r\n" +
			   hy69 + "\r\n AF proc r/w function list\r\n" + hy69 + "\r\n";
	// The whole help text is compared, so both tables must follow the module's order and wording.
	// A command added or moved there has to be changed here too.
	const char *reads[][2] = { { "enable", "Get AF enable/disable, param: [id]" },
				   { "alg_method", "Get AF alg method, param: [id]" },
				   { "shot_mode", "Get AF shot mode, param: [id]" },
				   { "search_dir", "Get AF search direction, param: [id]" },
				   { "skip_frame", "Get AF skip frame, param: [id]" },
				   { "thres", "Get AF thres, param: [id]" },
				   { "step_size", "Get AF step size, param: [id]" },
				   { "max_search_cnt", "Get AF max count, param: [id]" },
				   { "win_weight", "Get AF window weight, param: [id]" },
				   { "va_data", "Get VA statistics, param: [id]" } };
	const char *writes[][2] = { { "enable", "Set AF enable/disable, param: [id] [enable]" },
				    { "alg_method", "Set AF alg method, param: [id] [value]" },
				    { "shot_mode", "Set AF shot mode, param: [id] [value]" },
				    { "search_dir", "Set AF search direction, param: [id] [value]" },
				    { "skip_frame", "Set AF skip frame, param: [id] [value]" },
				    { "thres", "Set AF thres, param: [id] [value1] [value2] [value3]" },
				    { "step_size", "Set AF step size, param: [id] [value1] [value2] [value3]" },
				    { "max_search_cnt", "Set AF max count, param: [id] [value]" },
				    { "win_weight", "Set AF window weight, param: [id] [value]" },
				    { "re_trigger", "Set AF retrigger, param: [id] [trigger]" },
				    { "dbg_msg", "Set AF debug message, param: [id] [value]" },
				    { "rld_cfg", "Set AF config file, param: [id] [path]" } };
	char line[400];
	for (auto &r : reads) {
		// Names are padded to 14 characters, the length of "max_search_cnt", so that the colons
		// line up.
		snprintf(line, sizeof(line), "r %-14s : %s\r\n", r[0], r[1]);
		help += line;
	}
	for (auto &w : writes) {
		snprintf(line, sizeof(line), "w %-14s : %s\r\n", w[0], w[1]);
		help += line;
	}
	EXPECT_EQ(proc_read("help"), help);

	std::string weights;
	for (int r = 0; r < 8; r++)
		weights += " 1, 1, 1, 1, 1, 1, 1, 1,\n";
	// The state before any search: there is no motor section yet, and the settings are the load
	// defaults.
	std::string info = hy94 + "\r\nCRV_AF v1.0.0.0\n" + hy94 + "\r\n" +
			   "[CRV_AF SETTING]\n"
			   " search method      : AF_STEP_SEARCH\n"
			   " shot mode          : AF_MODE_SINGLE\n"
			   " rough threshold    :  20, step:  6\n"
			   " fine threshold     :  80, step:  3\n"
			   " final threshold    :  95, step:  1\n"
			   " restart threshold  :  60\n"
			   " max search counter : 200 times\n"
			   " AF weighting\n" + weights +
			   " day/night mode     : DAY\n"
			   "[STATUS]\n"
			   " AF enable : 1\n"
			   " AF state  : AF_STE_INIT\n"
			   " AF config : null\n";
	EXPECT_EQ(proc_read("info"), info);
	// once a search ran: the motor, the state, a method of another name
	ASSERT_EQ(set_u32(0, AF_ITEM_ALG_METHOD, 4), 0);
	ASSERT_EQ(set_u32(0, AF_ITEM_NIGHT_MODE, 1), 0);
	ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
	// The frames take up the new settings and the motor, and bring the search into its rough
	// stage.
	frames(0, 3);
	std::string now = proc_read("info");
	EXPECT_NE(now.find(" search method      : AF_RATIO_SEARCH\n"), std::string::npos) << now;
	EXPECT_NE(now.find(" day/night mode     : NIGHT\n"), std::string::npos);
	EXPECT_NE(now.find(" AF state  : AF_STE_ROUGH_STAGE\n"), std::string::npos);
	EXPECT_NE(now.find("[MOTOR]\n motor name: sim_vcm\n"), std::string::npos);
	// No stage has the number 9, so the name falls back to UNKNOWN. The state is put back before
	// the fixture tears down.
	af_get_info(0)->state = 9;
	EXPECT_NE(proc_read("info").find(" AF state  : AF_STE_UNKNOWN\n"), std::string::npos);
	af_get_info(0)->state = 0;
}

// Losing the proc entries must not cost the module itself: it loads, and id 0 stays valid.
TEST_F(AfProc, CreationFailuresLeaveNoEntries)
{
	unload();
	struct Case {
		const char *call;
		// Counted from 0 in the order of creation: info, cmd, dbglevel, help. Changing that order
		// in the module shifts these cases.
		long nth;
		const char *line;
	} cases[] = { { "proc_mkdir", 0, "af_proc_create:fail to create AF proc root!\r\n" },
		      { "proc_create", 0, "af_proc_create:fail to create proc info!\r\n" },
		      { "proc_create", 1, "af_proc_create:fail to create proc command!\r\n" },
		      { "proc_create", 2, "af_proc_create:fail to create proc dbglevel \n" },
		      { "proc_create", 3, "af_proc_create:fail to create proc help!\r\n" } };
	for (const Case &c : cases) {
		kstub_printk_clear();
		kstub_fail_call(c.call, c.nth);
		ASSERT_EQ(load(), 0) << "the module loads all the same";
		// Switched off right after the load, so that the failure cannot reach the unload or the
		// next round.
		kstub_fail_calls_off();
		EXPECT_EQ(logged(c.line), 1) << log();
		// The directory itself must be gone, which also covers the entries created before the one
		// that failed.
		EXPECT_FALSE(kstub_proc_exists("medial/vendor/af"));
		EXPECT_TRUE(af_get_valid(0));
		unload();
	}
	crv_isp_sim_fail_vmem(1);	// the records come first, then the buffer
	ASSERT_EQ(load(), 0);
	EXPECT_EQ(logged("af_alloc_msg_buf:fail to allocate AF message buffer!\n"), 1);
	EXPECT_FALSE(kstub_proc_exists("medial/vendor/af"));
}

} // namespace
