// One-shot and re-armed expiries run the callback off the arming thread.
#include <gtest/gtest.h>

#include <pthread.h>
#include <semaphore.h>

#include "hvtimer.h"

namespace {

// State shared between a test body and its timer callback. A non-null rearm asks the next expiry
// to arm that timer once more.
struct probe {
	sem_t fired;
	pthread_t thread;
	int count;
	hv_timer *rearm;
};

void on_expiry(void *arg)
{
	probe *p = static_cast<probe *>(arg);
	p->thread = pthread_self();
	__atomic_add_fetch(&p->count, 1, __ATOMIC_SEQ_CST);
	if (p->rearm) {
		hv_timer *t = p->rearm;
		// Cleared before arming, because the next expiry runs on a new thread and may overlap this
		// one; finding null there ends the chain at two runs.
		p->rearm = nullptr;
		hv_set_timer(t, 1000000, 0);
	}
	sem_post(&p->fired);
}

void wait_fired(probe *p)
{
	// sem_timedwait takes an absolute CLOCK_REALTIME deadline, so the bound is added to the
	// current time.
	struct timespec ts;
	clock_gettime(CLOCK_REALTIME, &ts);
	ts.tv_sec += 30; // a bound for a stuck timer, not a guess
	ASSERT_EQ(sem_timedwait(&p->fired, &ts), 0);
}

} // namespace

TEST(HvTimer, RefusesMissingRecordOrCallback)
{
	EXPECT_EQ(hv_create_timer(nullptr), -1);
	hv_timer t = {};
	EXPECT_EQ(hv_create_timer(&t), -1);
	EXPECT_EQ(hv_set_timer(nullptr, 1, 0), -1);
}

TEST(HvTimer, OneShotRunsOnceOnAnotherThreadAndCanBeRearmedFromItsCallback)
{
	probe p = {};
	sem_init(&p.fired, 0, 0);
	hv_timer t = {};
	t.callback = on_expiry;
	t.arg = &p;
	p.rearm = &t;
	ASSERT_EQ(hv_create_timer(&t), 0);
	ASSERT_EQ(hv_set_timer(&t, 1000000, 0), 0);
	wait_fired(&p);
	EXPECT_FALSE(pthread_equal(p.thread, pthread_self()));
	wait_fired(&p);
	// 50 ms is fifty times the 1 ms delay, long enough for an unwanted third expiry to show in
	// count.
	struct timespec pause = {0, 50000000};
	nanosleep(&pause, nullptr);
	EXPECT_EQ(__atomic_load_n(&p.count, __ATOMIC_SEQ_CST), 2) << "one-shot: no further expiry";
	timer_delete(t.timer_id);
	sem_destroy(&p.fired);
}
