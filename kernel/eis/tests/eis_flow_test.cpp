// The flow and the client in their own threads, as on the camera: the flow
// queues a message per frame and waits for that frame's table; the client
// takes the messages and returns the tables. Waits block for real here
// (no auto-advance): a wake-up that gets lost leaves a thread asleep, and
// the stand-in turns that into a fault instead of a hang.
#include <thread>

#include "eis_fixture.h"

namespace {

class EisFlow : public EisTest {
protected:
	void SetUp() override
	{
		EisTest::SetUp();
		kstub_set_autoadvance(0);
		ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	}
	// Runs the flow's fetch in a thread; join() gives its outcome.
	struct FlowFetch {
		Fetched f;
		std::thread t;
		FlowFetch(uint64_t count, uint32_t timeout_ms)
			: t([this, count, timeout_ms] { f = fetch(count, timeout_ms); })
		{
		}
		Fetched join()
		{
			t.join();
			return f;
		}
	};
};

TEST_F(EisFlow, EveryTableReachesItsFrameOverManyFrames)
{
	constexpr uint64_t kFrames = 300;
	int client_errors = 0, flow_errors = 0;
	std::thread client([&] {
		for (;;) {
			EIS_MSG_RECORD rec;
			int r = get_msg(1000, &rec);
			if (r == EIS_MSG_RES_IDLE)
				return;
			if (r != EIS_MSG_RES_OK) {
				client_errors++;
				continue;
			}
			uint64_t f = msg_count(rec);
			// Both table sizes the stabilisation engine produces.
			if (put_table(f, f % 2 ? 432 : 17680, (uint32_t)f) != 0)
				client_errors++;
		}
	});
	std::thread flow([&] {
		for (uint64_t f = 1; f <= kFrames; f++) {
			if (trigger(f) != 0)
				flow_errors++;
			Fetched got = fetch(f, 1000);
			if (got.ret != 0 || got.lut != table(f, f % 2 ? 432 : 17680) || got.extra != f)
				flow_errors++;
		}
	});
	flow.join();
	ASSERT_EQ(ctrl(EIS_TSK_IDLE), 0);
	client.join();
	EXPECT_EQ(flow_errors, 0);
	EXPECT_EQ(client_errors, 0);
	EXPECT_EQ(pools(), kAllFree);
}

TEST_F(EisFlow, TableArrivingDuringTheWaitIsDelivered)
{
	FlowFetch w(5, 1000);
	ASSERT_EQ(kstub_wait_sleepers(1), 0);
	// Another frame's table wakes the flow, which looks again and waits on.
	long slept = kstub_sleep_count();
	ASSERT_EQ(put_table(4), 0);
	ASSERT_EQ(kstub_wait_sleeping(1, slept + 1), 0);
	EXPECT_EQ(kstub_printk_count("retry[0]"), 1);
	ASSERT_EQ(put_table(5), 0);
	Fetched got = w.join();
	EXPECT_EQ(got.ret, 0);
	EXPECT_EQ(got.lut, table(5, 432));
	EXPECT_EQ(pools(), (EisPools{ 0, 10, 1, 9 })) << "frame 4's table is still queued";
}

TEST_F(EisFlow, TableThatNeverArrivesCostsTwoWaitsAndMinus73)
{
	FlowFetch w(9, 1000);
	ASSERT_EQ(kstub_wait_sleepers(1), 0);
	long slept = kstub_sleep_count();
	ASSERT_EQ(put_table(1), 0);
	ASSERT_EQ(kstub_wait_sleeping(1, slept + 1), 0);
	ASSERT_EQ(put_table(2), 0);
	EXPECT_EQ(w.join().ret, -73);
	EXPECT_EQ(kstub_printk_count("retry[0]"), 1);
	EXPECT_EQ(kstub_printk_count("WRN:_eis_tsk_get_output() [0]No data for count=9 (0)"), 1);
	EXPECT_EQ(kstub_printk_count("idx gyro_in("), 2) << "the history after each miss";
	EXPECT_EQ(pools(), (EisPools{ 0, 10, 2, 8 }));
}

TEST_F(EisFlow, WaitRunsOutAfterItsTimeOut)
{
	FlowFetch w(3, 200);
	ASSERT_EQ(kstub_wait_sleepers(1), 0);
	long slept = kstub_sleep_count();
	kstub_advance_ns(199 * 1000000LL);
	ASSERT_EQ(kstub_wait_sleeping(1, slept + 1), 0) << "not yet";
	kstub_advance_ns(1000000LL);
	EXPECT_EQ(w.join().ret, -85);
}

TEST_F(EisFlow, CloseDuringTheWaitGivesMinus86)
{
	FlowFetch w(3, 1000);
	ASSERT_EQ(kstub_wait_sleepers(1), 0);
	ASSERT_EQ(ctrl(EIS_TSK_CLOSE), 0);
	EXPECT_EQ(w.join().ret, -86);
}

TEST_F(EisFlow, EventAndDebugCommandReachAWaitingFetch)
{
	for (int round = 0; round < 2; round++) {
		EIS_MSG_RECORD rec;
		int result = 0;
		std::thread c([&] { result = get_msg(1000, &rec); });
		ASSERT_EQ(kstub_wait_sleepers(1), 0);
		if (round == 0) {
			ASSERT_EQ(vdoprc_eis_event(0x12345678), 0);
			c.join();
			uint32_t v;
			memcpy(&v, rec.msg + 24, 4);
			EXPECT_EQ(result, EIS_MSG_RES_EVENT);
			EXPECT_EQ(v, 0x12345678u);
		} else {
			ASSERT_EQ(kstub_proc_write(kCmd, "dbg 5 7\n", 8), 8);
			c.join();
			int32_t a, b;
			memcpy(&a, rec.msg + 24, 4);
			memcpy(&b, rec.msg + 28, 4);
			EXPECT_EQ(result, EIS_MSG_RES_DBG_CMD);
			EXPECT_EQ(a, 5);
			EXPECT_EQ(b, 7);
		}
	}
}

TEST_F(EisFlow, SeveralClientsWaitAtOnceEachWithItsOwnRecord)
{
	EIS_MSG_RECORD rec[3];
	int result[3];
	std::thread c[3];
	for (int i = 0; i < 3; i++)
		c[i] = std::thread([&, i] { result[i] = get_msg(1000, &rec[i]); });
	ASSERT_EQ(kstub_wait_sleepers(3), 0);
	for (uint64_t f = 1; f <= 3; f++)
		ASSERT_EQ(trigger(f), 0);
	// Wake-ups of queued messages may merge into one flag bit: a waiter
	// left without one runs into its time-out.
	kstub_advance_ns(1000 * 1000000LL);
	uint64_t seen = 0;
	for (int i = 0; i < 3; i++) {
		c[i].join();
		if (result[i] == EIS_MSG_RES_OK)
			seen |= 1ull << msg_count(rec[i]);
		else
			EXPECT_TRUE(result[i] == EIS_MSG_RES_TIMEOUT || result[i] == EIS_MSG_RES_ERROR)
				<< result[i];
	}
	EXPECT_NE(seen, 0u);
	// Whoever lost a race finds the message on its next fetch.
	EIS_MSG_RECORD more;
	while (get_msg(0, &more) == EIS_MSG_RES_OK)
		seen |= 1ull << msg_count(more);
	EXPECT_EQ(seen, 0xEull);
	EXPECT_EQ(pools(), kAllFree);
}

// The client reopens the task while the flow keeps queueing: the pools are
// rebuilt under the lock, and no node ends up on two lists.
TEST_F(EisFlow, ReopeningWhileTheFlowQueuesKeepsThePoolsWhole)
{
	int stop = 0;
	std::thread flow([&] {
		for (uint64_t f = 1; !__atomic_load_n(&stop, __ATOMIC_SEQ_CST); f++) {
			trigger(f);
			fetch(f, 0);
		}
	});
	for (int i = 0; i < 200; i++) {
		ASSERT_EQ(ctrl(EIS_TSK_CLOSE), 0);
		ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
		put_table(i);
		EIS_MSG_RECORD rec;
		get_msg(0, &rec);
	}
	__atomic_store_n(&stop, 1, __ATOMIC_SEQ_CST);
	flow.join();
	EisPools p = pools();
	EXPECT_EQ(p.msg_used + p.msg_free, 10) << p;
	EXPECT_EQ(p.out_used + p.out_free, 10) << p;
	ASSERT_EQ(ctrl(EIS_TSK_CLOSE), 0);
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	EXPECT_EQ(pools(), kAllFree);
}

} // namespace
