// The two queues and the task state, single-threaded: what the flow and the
// client see at the edges (full pools, drops, wrong frames, time-outs,
// too-small buffers, close) and that every node is back where it belongs.
#include "eis_fixture.h"

namespace {

using EisQueue = EisTest;

// A full message queue keeps the old frames and refuses the new one, the reverse of the table
// queue, which drops its oldest entry.
TEST_F(EisQueue, MessagesQueueInOrderAndTheEleventhIsRefused)
{
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	for (uint64_t f = 1; f <= 11; f++)
		EXPECT_EQ(trigger(f), 0) << "the flow never sees a full queue";
	// Fields are messages used, messages free, tables used, tables free; both pools hold 10 nodes.
	EXPECT_EQ(pools(), (EisPools{ 10, 0, 0, 10 }));
	EIS_MSG_RECORD rec;
	for (uint64_t f = 1; f <= 10; f++) {
		ASSERT_EQ(get_msg(0, &rec), EIS_MSG_RES_OK);
		EXPECT_EQ(msg_count(rec), f);
	}
	EXPECT_EQ(get_msg(0), EIS_MSG_RES_ERROR) << "frame 11 was refused, not queued";
	// An empty queue answers ERROR at once for a wait of 0, but TIMEOUT once a nonzero wait has
	// run out.
	EXPECT_EQ(get_msg(40), EIS_MSG_RES_TIMEOUT);
	EXPECT_EQ(pools(), kAllFree);
}

TEST_F(EisQueue, MessageBodyPassesUnread)
{
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	// The first 8 bytes of a record carry the frame count, so the body fills the rest.
	uint8_t body[EIS_MSG_SIZE - 8];
	// 13 is odd, so the byte pattern repeats only after 256 bytes and a shifted copy would not
	// compare equal.
	for (size_t i = 0; i < sizeof(body); i++)
		body[i] = (uint8_t)(i * 13);
	ASSERT_EQ(vdoprc_eis_trigger(0x1122334455667788ull, body, sizeof(body)), 0);
	EIS_MSG_RECORD rec;
	ASSERT_EQ(get_msg(0, &rec), EIS_MSG_RES_OK);
	EXPECT_EQ(msg_count(rec), 0x1122334455667788ull);
	EXPECT_EQ(memcmp(rec.msg + 8, body, sizeof(body)), 0);
}

// The refusal takes a different form per caller: a result code for the message fetch, 0 plus a log
// line for the trigger, 0 for a table, and a negative value for the flow's reads.
TEST_F(EisQueue, NotOpenRefusesEverySide)
{
	EXPECT_EQ(get_msg(100), EIS_MSG_RES_NOT_OPEN);
	EXPECT_EQ(trigger(1), 0);
	EXPECT_EQ(kstub_printk_count("ERR:_eis_tsk_trigger_proc() vendor_eis NOT opened!"), 1);
	EXPECT_EQ(put_table(1), 0) << "ignored";
	EXPECT_EQ(fetch(1, 0).ret, -5);
	EIS_PATH_INFO pi = { 0, 1, 2, 3 };
	EXPECT_EQ(vdoprc_eis_path_info(&pi), -5);
	EXPECT_EQ(ctrl(EIS_TSK_IDLE), -EFAULT);
	EXPECT_EQ(ctrl(EIS_TSK_CLOSE), -EFAULT);
	EXPECT_EQ(kstub_printk_count("already close or not open yet!"), 2);
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	EXPECT_EQ(pools(), kAllFree) << "nothing queued while closed";
}

TEST_F(EisQueue, TablesReachTheirFrameWithLengthAndExtra)
{
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	ASSERT_EQ(put_table(5, 432, 0xabc), 0);
	ASSERT_EQ(put_table(6, 17680, 0xdef), 0);
	ASSERT_EQ(put_table(7, 0), 0) << "an empty table is a table";
	// Frame 6 is fetched before frame 5: tables are found by frame number, not by queue order.
	Fetched b = fetch(6, 0);
	ASSERT_EQ(b.ret, 0);
	EXPECT_EQ(b.lut, table(6, 17680));
	EXPECT_EQ(b.extra, 0xdefu);
	Fetched a = fetch(5, 0, 432);
	ASSERT_EQ(a.ret, 0) << "a buffer of exactly the table's size";
	EXPECT_EQ(a.lut, table(5, 432));
	EXPECT_EQ(a.extra, 0xabcu);
	EXPECT_EQ(fetch(7, 0).lut.size(), 0u);
	EXPECT_EQ(fetch(5, 0).ret, -73) << "delivered once";
	EXPECT_EQ(pools(), kAllFree);
}

TEST_F(EisQueue, EleventhTableDropsTheOldestWithItsDropLine)
{
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	// Frames 100 to 110 are 11 tables for 10 nodes, so storing 110 takes the node of 100.
	for (uint64_t f = 100; f <= 110; f++)
		ASSERT_EQ(put_table(f), 0);
	EXPECT_EQ(kstub_printk_count("DROP out[0]"), 1);
	EXPECT_NE(std::string(kstub_printk_log()).find("         100           1"), std::string::npos)
		<< kstub_printk_log();
	EXPECT_EQ(pools(), (EisPools{ 0, 10, 10, 0 }));
	EXPECT_EQ(fetch(100, 0).ret, -73) << "dropped";
	for (uint64_t f = 101; f <= 110; f++)
		EXPECT_EQ(fetch(f, 0).lut, table(f, 432)) << f;
	EXPECT_EQ(pools(), kAllFree);
}

TEST_F(EisQueue, OversizedTableIsRefusedWithoutTakingANode)
{
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	EXPECT_EQ(put_table(3, EIS_LUT_MAX_SIZE + 1), 0) << "refusals show only in the log";
	EXPECT_EQ(kstub_printk_count("ERR:_eis_tsk_put_out() lut2d_buf(18681) > (18680) overflow!"), 1);
	EXPECT_EQ(put_table(4, EIS_LUT_MAX_SIZE), 0) << "the largest table is fine";
	// The last argument is the path id; path 1 is refused before a node is used.
	EXPECT_EQ(put_out(5, nullptr, 0, 0, 1), 0);
	EXPECT_EQ(kstub_printk_count("ERR:_eis_tsk_put_out() path id(1) error"), 1);
	// Of the three puts just frame 4 holds a node.
	EXPECT_EQ(pools(), (EisPools{ 0, 10, 1, 9 }));
	EXPECT_EQ(fetch(3, 0).ret, -73);
	EXPECT_EQ(fetch(5, 0).ret, -73);
	EXPECT_EQ(fetch(4, 0).lut.size(), (size_t)EIS_LUT_MAX_SIZE);
}

TEST_F(EisQueue, TooSmallFlowBufferGivesMinus10AndFreesTheNode)
{
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	ASSERT_EQ(put_table(9, 17680), 0);
	// The node is released even though the copy is refused, so a retry with a larger buffer finds
	// nothing and gets -73.
	EXPECT_EQ(fetch(9, 0, 432).ret, -10);
	EXPECT_EQ(kstub_printk_count("ERR:_eis_tsk_get_output() [0]buf_size(432) < lut2d(17680)"), 1);
	EXPECT_EQ(pools(), kAllFree);
	EXPECT_EQ(fetch(9, 0).ret, -73) << "the table went with its node";
}

TEST_F(EisQueue, TableThatNeverArrivesTimesOutWithTheHistory)
{
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	// A table for another frame is queued on purpose: it must neither satisfy nor shorten the wait
	// for frame 2.
	ASSERT_EQ(put_table(1), 0);
	int64_t t0 = kstub_monotonic_ns();
	EXPECT_EQ(fetch(2, 80).ret, -85);
	// The equality is exact because the clock is the stub's: the wait must advance it by precisely
	// 80 ms.
	EXPECT_EQ(kstub_monotonic_ns() - t0, 80 * 1000000LL);
	// The time-out prints the counters: one table in, none delivered, no messages either way.
	EXPECT_EQ(kstub_printk_count("idx gyro_in(0) gyro_out(0) 2dlut_in(1) 2dlut_out(0)"), 1);
	EXPECT_EQ(kstub_printk_count("[0]gyro in=0 out=0  2dlut in=1 out=0"), 1);
	EXPECT_EQ(fetch(2, 0).ret, -73) << "no time-out: nothing to wait for";
	EXPECT_EQ(fetch(1, 0).ret, 0);
	EXPECT_EQ(fetch(1, 0).ret, -73) << "delivered once";
	// The zeroed request also lacks a buffer, so -5 for path 1 shows that the path is checked
	// before the buffer, which gives -33.
	EIS_OUT_REQUEST bad = {};
	bad.path_id = 1;
	EXPECT_EQ(vdoprc_eis_output(&bad), -5);
	bad.path_id = 0;
	EXPECT_EQ(vdoprc_eis_output(&bad), -33) << "no buffer";
}

TEST_F(EisQueue, CloseCountsOpensAndTheLastOneClearsThePathInfo)
{
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	// With offset 8, value0 reads back as 100 + 8 = 108, while value1 and value2 come back
	// unchanged.
	EIS_PATH_INFO set = { 0, 100, 200, 300 };
	ASSERT_EQ(ioctl(EIS_IOC_SET_PATH_INFO, &set), 0);
	ASSERT_EQ(set_offset(8), 0);
	ASSERT_EQ(trigger(1), 0);
	// First of two closes for two opens: the task must stay usable.
	EXPECT_EQ(ctrl(EIS_TSK_CLOSE), 0);
	EIS_PATH_INFO got = {};
	ASSERT_EQ(vdoprc_eis_path_info(&got), 0) << "still open once";
	EXPECT_EQ(got.value0, 108u) << "offset added to a nonzero value0";
	EXPECT_EQ(got.value1, 200u);
	EXPECT_EQ(got.value2, 300u);
	EXPECT_EQ(ctrl(EIS_TSK_CLOSE), 0);
	EXPECT_EQ(vdoprc_eis_path_info(&got), -5);
	// The message from trigger(1) still holds its node after the last close.
	EXPECT_EQ(pools(), (EisPools{ 1, 9, 0, 10 })) << "queued nodes stay until the next open";
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	EXPECT_EQ(pools(), kAllFree) << "the first open rebuilds the pools";
	got = {};
	ASSERT_EQ(vdoprc_eis_path_info(&got), 0);
	EXPECT_EQ(got.value0, 0u) << "zeroed by the last close; 0 stays 0 whatever the offset";
	// Reading a wrong path fails with -33, whereas setting one below returns 0 and shows up in the
	// log alone.
	got.path_id = 1;
	EXPECT_EQ(vdoprc_eis_path_info(&got), -33);
	EXPECT_EQ(kstub_printk_count("ERR:_eis_tsk_get_path_info() path id(1) error"), 1);
	set.path_id = 2;
	ASSERT_EQ(ioctl(EIS_IOC_SET_PATH_INFO, &set), 0);
	EXPECT_EQ(kstub_printk_count("ERR:_eis_tsk_set_path_info() path id(2) error"), 1);
	got.path_id = 0;
	ASSERT_EQ(vdoprc_eis_path_info(&got), 0);
	// The refused set still carried 200 in value1, so 0 here proves it did not land in path 0.
	EXPECT_EQ(got.value1, 0u) << "a wrong path stores nothing";
}

TEST_F(EisQueue, IdleEventAndDebugCommandEndAFetch)
{
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	EIS_MSG_RECORD rec;
	ASSERT_EQ(ctrl(EIS_TSK_IDLE), 0);
	// Unlike an event or a debug command, an idle request raised with no fetch waiting is kept,
	// and ends the next fetch.
	EXPECT_EQ(get_msg(1000, &rec), EIS_MSG_RES_IDLE);

	// Raised while no fetch waits: dropped by the next fetch.
	EXPECT_EQ(vdoprc_eis_event(77), 0);
	EXPECT_EQ(get_msg(0), EIS_MSG_RES_ERROR);
	ASSERT_EQ(kstub_proc_write(kCmd, "dbg 1 2\n", 8), 8);
	EXPECT_EQ(get_msg(0), EIS_MSG_RES_ERROR);

	// A queued message wins over a pending idle request; the request stays.
	ASSERT_EQ(ctrl(EIS_TSK_IDLE), 0);
	// Queued after the idle request, yet delivered first; the second fetch then gets IDLE.
	ASSERT_EQ(trigger(4), 0);
	ASSERT_EQ(get_msg(0, &rec), EIS_MSG_RES_OK);
	EXPECT_EQ(get_msg(0), EIS_MSG_RES_IDLE);
}

// The task is never opened here, so the two 0 results show that the id and pointer were accepted,
// not that anything was queued.
TEST_F(EisQueue, PluginOperationsRefuseNullAndUnknownIds)
{
	EIS_PLUGIN_OPS *ops = vdoprc_eis_ops();
	ASSERT_NE(ops, nullptr);
	uint8_t msg[EIS_MSG_SIZE] = {};
	uint32_t ev = 1;
	// Ids belong to one direction: 6 with a valid pointer is refused by get, and 9 is accepted by
	// set but refused by get.
	struct Case {
		bool set;
		int id;
		void *arg;
		int want;
	} cases[] = {
		{ true, 6, nullptr, -33 }, { true, 9, nullptr, -33 }, { true, 1, msg, -33 },
		{ true, 7, msg, -33 }, { true, 8, msg, 0 }, { true, 9, &ev, 0 },
		{ false, 1, nullptr, -33 }, { false, 7, nullptr, -33 }, { false, 6, msg, -33 },
		{ false, 0, msg, -33 }, { false, 9, msg, -33 },
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.set ? ops->set(c.id, c.arg) : ops->get(c.id, c.arg), c.want)
			<< (c.set ? "set " : "get ") << c.id;
}

} // namespace
