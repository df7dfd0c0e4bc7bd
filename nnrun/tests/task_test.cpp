// The task service: entry checks, the ring, stopping with waiters, restarts,
// and producers racing a stop (run under ThreadSanitizer too).
#include "fixture.h"

#include <pthread.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class TaskTest : public StandinTest {
protected:
	void SetUp() override
	{
		StandinTest::SetUp();
		write_yolo(net);
	}
	void TearDown() override
	{
		// The gate opens first because a worker still held behind it could not finish and let the
		// service stop. The two counts come after the stop, when media memory and networks must
		// all have been given back.
		ai_standin_open_gate();
		nnrun_ctx_deinit();
		EXPECT_EQ(medial_standin_live_count(), 0);
		EXPECT_EQ(ai_standin_open_count(), 0);
		StandinTest::TearDown();
	}
	yolo_net net;
};

// Refusals come in layers: a service that is not running, a type that is refused as a bad
// parameter, a type out of range or a null parameter, and an unknown network id, which is turned
// away before a network is opened.
TEST_F(TaskTest, EntryRefusals)
{
	NNRUN_LOAD_PARAM p = {net.id, 0, 0};
	EXPECT_EQ(nnrun_proc_task(TASK_LOAD, &p), -1);
	EXPECT_EQ(test_log_count("nnrun thread not running."), 1);

	ASSERT_EQ(nnrun_ctx_init(0x3), 0);
	for (uint32_t type : {3u, 4u, 5u, 7u, 9u, 10u, 11u, 12u, 14u, 16u, 17u, 18u, 19u, 20u}) {
		test_log_clear();
		EXPECT_EQ(nnrun_proc_task(type, &p), -1) << type;
		EXPECT_EQ(test_log_count("invalid task param."), 1) << type;
	}
	test_log_clear();
	EXPECT_EQ(nnrun_proc_task(21, &p), -1);
	EXPECT_EQ(nnrun_proc_task(TASK_LOAD, nullptr), -1);
	EXPECT_EQ(test_log_count("invalid task type/param."), 2);

	NNRUN_LOAD_PARAM bad = {44, 0, 0};
	EXPECT_EQ(nnrun_proc_task(TASK_LOAD, &bad), -1);
	EXPECT_EQ(ai_standin_calls(AI_CALL_NET_OPEN), 0);
}

TEST_F(TaskTest, InitTwiceStartsOneWorker)
{
	ASSERT_EQ(nnrun_ctx_init(0x3), 0);
	pthread_t first = g_nnrun_ctx.thread;
	ASSERT_EQ(nnrun_ctx_init(0x3), 0);
	// pthread_t is opaque, so handles are compared with pthread_equal. The second init succeeds
	// but keeps the first worker.
	EXPECT_TRUE(pthread_equal(first, g_nnrun_ctx.thread));
	EXPECT_EQ(test_log_count("libnnrun version: 2.0.0.3665-eb679e5-dirty"), 1);
	EXPECT_EQ(test_log_level("libnnrun version"), 3);
	EXPECT_EQ(test_log_count("nnrun ctx already inited."), 1);
	char name[32] = {0};
	pthread_getname_np(first, name, sizeof(name));
	EXPECT_STREQ(name, "nnrun_thread");
	NNRUN_LOAD_PARAM p = {net.id, 0, 0};
	EXPECT_EQ(nnrun_proc_task(TASK_LOAD, &p), 0);
	EXPECT_EQ(nnrun_proc_task(TASK_LOAD, &p), 0) << "a loaded network loads again";
	EXPECT_EQ(p.input_width, net.width);
}

TEST_F(TaskTest, FailedWorkerSetupRefusesTasksUntilRestarted)
{
	ai_standin_fail(AI_CALL_DEV_INIT, 1);
	ASSERT_EQ(nnrun_ctx_init(0x3), 0);
	// Init returns 0 even though the worker's setup failed, so the state is what tells. It is read
	// straight after init, which therefore must not return before the worker has settled.
	EXPECT_EQ(g_nnrun_ctx.state, NNRUN_STATE_STOPPED);
	NNRUN_LOAD_PARAM p = {net.id, 0, 0};
	EXPECT_EQ(nnrun_proc_task(TASK_LOAD, &p), -1);
	EXPECT_EQ(test_log_count("nnrun thread not running."), 1);
	// The stopped service still has to be taken down before init can start a new worker.
	EXPECT_EQ(nnrun_ctx_deinit(), 0);
	ASSERT_EQ(nnrun_ctx_init(0x3), 0);
	EXPECT_EQ(nnrun_proc_task(TASK_LOAD, &p), 0);
}

// Reads the flag under the mutex because another thread sets it, and an unlocked poll would be a
// data race.
bool stop_requested()
{
	pthread_mutex_lock(&g_nnrun_ctx.mutex);
	bool stop = g_nnrun_ctx.stop;
	pthread_mutex_unlock(&g_nnrun_ctx.mutex);
	return stop;
}

// Holds the worker inside the open of a load task run by another thread.
struct held_load {
	explicit held_load(uint32_t id) : param{id, 0, 0}
	{
		// The gate closes before the thread starts, or the load could slip through the open. The
		// constructor returns once the worker is blocked there, so the tests can count on one task
		// being in progress.
		ai_standin_close_gate(AI_CALL_NET_OPEN);
		thread = std::thread([this] { result = nnrun_proc_task(TASK_LOAD, &param); });
		EXPECT_EQ(ai_standin_wait_blocked(1, 30000), 0);
	}
	void join()
	{
		if (thread.joinable())
			thread.join();
	}
	~held_load() { join(); }
	NNRUN_LOAD_PARAM param;
	// 99 is not a value the service returns, so a result that was never delivered cannot pass for
	// 0 or -1.
	std::atomic<int> result{99};
	std::thread thread;
};

TEST_F(TaskTest, FourthTaskIsRefusedWhileThreeAreIn)
{
	// The running load holds one place and the two added tasks hold two more, which makes the
	// fourth one too many.
	ASSERT_EQ(nnrun_ctx_init(0x3), 0);
	held_load running(net.id);
	NNRUN_LOAD_PARAM p1 = {net.id, 0, 0}, p2 = {net.id, 0, 0}, p3 = {net.id, 0, 0};
	int32_t r1 = 7, r2 = 7, r3 = 7;
	// task_add only queues and returns the slot number. The answer is written through the result
	// pointer, so r1 and p1 must stay alive until task_wait has returned.
	int s1 = task_add(TASK_LOAD, &r1, &p1);
	int s2 = task_add(TASK_LOAD, &r2, &p2);
	ASSERT_GE(s1, 0);
	ASSERT_GE(s2, 0);
	test_log_clear();
	EXPECT_EQ(task_add(TASK_LOAD, &r3, &p3), -1);
	EXPECT_EQ(test_log_count("task is full, add new task fail."), 1);
	ai_standin_open_gate();
	running.join();
	EXPECT_EQ(running.result, 0);
	ASSERT_EQ(task_wait(s1), 0);
	ASSERT_EQ(task_wait(s2), 0);
	EXPECT_EQ(r1, 0);
	EXPECT_EQ(r2, 0);
	// Slots are numbered 0 to 3, so 4 is just past the end.
	EXPECT_EQ(task_wait(4), -1);
}

// A slot whose caller has not collected its answer yet is not handed to
// the next request, so that request's post cannot be taken by the wrong
// waiter.
TEST_F(TaskTest, SlotStaysTakenUntilItsWaiterCollects)
{
	ASSERT_EQ(nnrun_ctx_init(0x3), 0);
	NNRUN_LOAD_PARAM p[4] = {{net.id, 0, 0}, {net.id, 0, 0}, {net.id, 0, 0}, {net.id, 0, 0}};
	int32_t r[4] = {7, 7, 7, 7};
	int s[4];
	for (int i = 0; i < 3; i++) {
		s[i] = task_add(TASK_LOAD, &r[i], &p[i]);
		ASSERT_EQ(s[i], i);
		pthread_mutex_lock(&g_nnrun_ctx.mutex);
		// task_add does not wake the worker, so the test signals it and then waits for the ring to
		// drain. The answer in the slot stays uncollected meanwhile.
		pthread_cond_signal(&g_nnrun_ctx.cond);
		pthread_mutex_unlock(&g_nnrun_ctx.mutex);
		while (!task_is_empty())
			sched_yield();
	}
	// Slots 1 and 2 are collected but 0 is left out on purpose. The next task takes slot 3, after
	// which the tail wraps round to 0.
	ASSERT_EQ(task_wait(s[1]), 0);
	ASSERT_EQ(task_wait(s[2]), 0);
	s[3] = task_add(TASK_LOAD, &r[3], &p[3]);
	ASSERT_EQ(s[3], 3);
	pthread_mutex_lock(&g_nnrun_ctx.mutex);
	pthread_cond_signal(&g_nnrun_ctx.cond);
	pthread_mutex_unlock(&g_nnrun_ctx.mutex);
	while (!task_is_empty())
		sched_yield();
	// the ring is empty and its tail is back on slot 0, whose waiter is late
	test_log_clear();
	int32_t late = 7;
	NNRUN_LOAD_PARAM q = {net.id, 0, 0};
	EXPECT_EQ(task_add(TASK_LOAD, &late, &q), -1);
	EXPECT_EQ(test_log_count("task is full"), 1);
	ASSERT_EQ(task_wait(s[0]), 0);
	ASSERT_EQ(task_wait(s[3]), 0);
	for (int32_t v : r)
		EXPECT_EQ(v, 0);
	EXPECT_EQ(nnrun_proc_task(TASK_LOAD, &q), 0) << "slot 0 is free again";
}

TEST_F(TaskTest, DeinitAnswersWaitersAndTheServiceRestarts)
{
	ASSERT_EQ(nnrun_ctx_init(0x3), 0);
	held_load running(net.id);
	NNRUN_LOAD_PARAM p1 = {net.id, 0, 0}, p2 = {net.id, 0, 0};
	int32_t r1 = 7, r2 = 7;
	int s1 = task_add(TASK_LOAD, &r1, &p1), s2 = task_add(TASK_LOAD, &r2, &p2);
	ASSERT_GE(s1, 0);
	ASSERT_GE(s2, 0);
	std::atomic<int> w1{99}, w2{99};
	std::thread t1([&] { w1 = task_wait(s1); });
	std::thread t2([&] { w2 = task_wait(s2); });
	std::thread stopper([] { nnrun_ctx_deinit(); });
	// The gate may open only once the stop has been requested. Otherwise the worker could go on to
	// run the two queued loads, and their results would be 0 instead of -1.
	while (!stop_requested())
		sched_yield();
	ai_standin_open_gate();
	stopper.join();
	t1.join();
	t2.join();
	running.join();
	EXPECT_EQ(running.result, 0) << "the running task delivers its own result";
	// The wait itself succeeds. The refusal is in the task's result, which deinit sets to -1 for
	// work that was not started.
	EXPECT_EQ(w1, 0);
	EXPECT_EQ(w2, 0);
	EXPECT_EQ(r1, -1);
	EXPECT_EQ(r2, -1);
	EXPECT_EQ(medial_standin_live_count(), 0);

	ASSERT_EQ(nnrun_ctx_init(0x3), 0);
	NNRUN_LOAD_PARAM again = {net.id, 0, 0};
	EXPECT_EQ(nnrun_proc_task(TASK_LOAD, &again), 0);
}

// Producers keep submitting while two threads stop the service: every call
// returns (0 or -1), nothing is left waiting, and the service starts again.
TEST_F(TaskTest, ProducersRacingTwoDeinits)
{
	for (int round = 0; round < 3; round++) {
		ASSERT_EQ(nnrun_ctx_init(0x3), 0);
		std::atomic<bool> go{true};
		std::atomic<int> done{0}, bad{0};
		std::vector<std::thread> producers;
		for (int t = 0; t < 6; t++)
			producers.emplace_back([&, t] {
				// Odd threads load the network written in SetUp and even ones another id, so two
				// different loads mix. Six producers also outnumber the three places, so -1 is an
				// ordinary answer here.
				NNRUN_LOAD_PARAM p = {t % 2 ? net.id : static_cast<uint32_t>(NNRUN_NET_PCLS), 0, 0};
				while (go) {
					int r = nnrun_proc_task(TASK_LOAD, &p);
					if (r != 0 && r != -1)
						bad++;
					done++;
				}
			});
		// Holds the stop back until calls are really flowing, so that the two deinits meet
		// requests in flight.
		while (done < 50)
			sched_yield();
		std::thread s1([] { nnrun_ctx_deinit(); });
		std::thread s2([] { nnrun_ctx_deinit(); });
		s1.join();
		s2.join();
		// The producers run on past the stop, so calls made to a stopped service are covered as
		// well.
		go = false;
		for (std::thread &p : producers)
			p.join();
		EXPECT_EQ(bad, 0);
		EXPECT_EQ(g_nnrun_ctx.inited, 0);
		EXPECT_EQ(medial_standin_live_count(), 0);
	}
}

} // namespace
