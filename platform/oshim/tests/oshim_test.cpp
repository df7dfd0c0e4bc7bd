// The OS-wrapper stand-in on the kernel stand-in: every driver test rests
// on these semantics (flag wait modes, time-outs, suspended tasks,
// contiguous memory records, cache directions, perf marks).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "kstub.h"
#include "kstub_fixture.h"

#include "oshim_test_api.h"

namespace {

constexpr uint32_t kWaitOr = 2;	// leaves the bits set
constexpr uint32_t kWaitClr = 3;	// clears the bits that ended the wait
constexpr int kTimeout = -85;
constexpr int kSysErr = -5;

class OshimTest : public KstubTest {
protected:
	void SetUp() override
	{
		KstubTest::SetUp();
		kstub_set_autoadvance(0);
		ASSERT_EQ(vos_flag_create(&flag_, nullptr, "FLG_TEST"), 0);
	}
	void TearDown() override
	{
		// Destroying the group must succeed here, so a test may not destroy flag_ itself.
		EXPECT_EQ(vos_flag_destroy(flag_), 0);
		kstub_set_autoadvance(0);
		KstubTest::TearDown();
	}
	uint32_t flag_ = 0;
};

TEST_F(OshimTest, FlagGroupStartsClearAndWaitModesDecideWhatStaysSet)
{
	uint32_t seen = 0xdead;

	EXPECT_NE(flag_, 0u);
	// Zero ticks make this a poll: it returns 0 even when no bit is set, so only seen tells
	// whether anything was there.
	EXPECT_EQ(vos_flag_wait_timeout(&seen, flag_, ~0u, kWaitOr, 0), 0);
	EXPECT_EQ(seen, 0u) << "a new group has every bit clear";

	ASSERT_EQ(vos_flag_set(flag_, 0x1 | 0x4 | 0x100), 0);
	// Only awaited bits are reported; mode 2 leaves them set.
	EXPECT_EQ(vos_flag_wait(&seen, flag_, 0x5, kWaitOr), 0);
	EXPECT_EQ(seen, 0x5u);
	EXPECT_EQ(vos_flag_wait(&seen, flag_, 0x5, kWaitOr), 0);
	EXPECT_EQ(seen, 0x5u);
	// Mode 3 clears exactly the bits that ended the wait.
	EXPECT_EQ(vos_flag_wait(&seen, flag_, 0x4, kWaitClr), 0);
	EXPECT_EQ(seen, 0x4u);
	EXPECT_EQ(vos_flag_wait_timeout(&seen, flag_, ~0u, kWaitOr, 0), 0);
	// 0x105 was set and the clearing wait took 0x4, which leaves 0x101.
	EXPECT_EQ(seen, 0x101u);
	EXPECT_EQ(vos_flag_clr(flag_, 0x1), 0);
	EXPECT_EQ(vos_flag_wait_timeout(&seen, flag_, ~0u, kWaitOr, 0), 0);
	EXPECT_EQ(seen, 0x100u);
}

TEST_F(OshimTest, TimedWaitEndsWithMinus85AfterItsTicks)
{
	uint32_t seen = 1;

	kstub_set_autoadvance(1);
	// 250 ticks a second make a tick 4 ms. One millisecond has to round up, since 0 ticks would
	// turn the wait into a poll.
	EXPECT_EQ(vos_util_msec_to_tick(1000), 250u);
	EXPECT_EQ(vos_util_msec_to_tick(1), 1u) << "a short time-out still waits a tick";
	int64_t t0 = kstub_monotonic_ns();
	EXPECT_EQ(vos_flag_wait_timeout(&seen, flag_, 0x2, kWaitClr, vos_util_msec_to_tick(100)),
		  kTimeout);
	EXPECT_EQ(seen, 0u);
	// 100 ms is exactly 25 ticks, so no rounding blurs the comparison.
	EXPECT_EQ(kstub_monotonic_ns() - t0, 100 * 1000000LL);
	// A bit set other than the awaited ones does not end the wait.
	vos_flag_set(flag_, 0x1);
	EXPECT_EQ(vos_flag_wait_timeout(&seen, flag_, 0x2, kWaitClr, 25), kTimeout);
}

TEST_F(OshimTest, RefusesBadIdsModesAndArguments)
{
	uint32_t seen, id;
	// The ids lie just outside 1..64 and at the top of the range, the modes 0, 1 and 4 lie around
	// the valid 2 and 3, and the last case awaits no bits.
	struct Case {
		uint32_t id, bits, mode;
	} cases[] = {
		{ 0, 1, kWaitOr }, { 65, 1, kWaitOr }, { 0xffffffff, 1, kWaitClr },
		{ flag_, 1, 0 }, { flag_, 1, 1 }, { flag_, 1, 4 }, { flag_, 0, kWaitOr },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(vos_flag_wait_timeout(&seen, c.id, c.bits, c.mode, 0), kSysErr)
			<< c.id << " " << c.bits << " " << c.mode;
		// The untimed wait must refuse the same input at once; if a bad argument got through, it
		// could block for good.
		EXPECT_EQ(vos_flag_wait(&seen, c.id, c.bits, c.mode), kSysErr);
	}
	EXPECT_EQ(vos_flag_set(0, 1), kSysErr);
	EXPECT_EQ(vos_flag_wait_timeout(nullptr, flag_, 1, kWaitOr, 0), kSysErr);
	EXPECT_EQ(vos_flag_create(nullptr, nullptr, "x"), kSysErr);
	// A destroyed group's id is refused until the slot is handed out again.
	ASSERT_EQ(vos_flag_create(&id, nullptr, "gone"), 0);
	ASSERT_EQ(vos_flag_destroy(id), 0);
	// The slot's lock stays set up after destroy, so this call gets as far as the used check and
	// is refused there.
	EXPECT_EQ(vos_flag_set(id, 1), kSysErr);
	EXPECT_EQ(vos_flag_destroy(id), kSysErr);
}

TEST_F(OshimTest, GroupTableRunsOutAndRecovers)
{
	uint32_t ids[64];
	int n = 0;

	// The bound protects ids should the table hold more than expected; normally the loop ends on
	// the failed create, which also logs the warning counted below.
	while (n < 64 && vos_flag_create(&ids[n], nullptr, "fill") == 0)
		n++;
	EXPECT_EQ(n, 63) << "64 slots, one taken by the fixture";
	EXPECT_GE(kstub_printk_count("no free flag group"), 1);
	for (int i = 0; i < n; i++)
		EXPECT_EQ(vos_flag_destroy(ids[i]), 0);
	ASSERT_EQ(vos_flag_create(&ids[0], nullptr, "again"), 0);
	vos_flag_destroy(ids[0]);
}

TEST_F(OshimTest, SetIsAllowedInHardInterruptsAndWaitIsNot)
{
	uint32_t seen;

	kstub_hardirq_enter();
	// Setting bits takes the group's lock with interrupts saved and never sleeps, which is what
	// makes it usable here.
	EXPECT_EQ(vos_flag_set(flag_, 0x8), 0);
	kstub_hardirq_exit();
	EXPECT_EQ(kstub_fault_count(), 0u);

	kstub_set_autoadvance(1);
	// vk_spinlock_t is void on this side, so the lock's real size is unknown and a roomy buffer
	// stands in for it.
	unsigned char lock[256] = {};
	vk_spin_lock_init(lock);
	unsigned long irq = _vk_spin_lock_irqsave(lock);
	EXPECT_EQ(kstub_irq_depth(), 1);
	// The wait still runs to its time-out; the misuse appears only as a recorded fault.
	EXPECT_EQ(vos_flag_wait_timeout(&seen, flag_, 0x10, kWaitClr, 10), kTimeout);
	vk_spin_unlock_irqrestore(lock, irq);
	EXPECT_EQ(kstub_irq_depth(), 0);
	EXPECT_GE(take_faults().size(), 1u) << "sleeping under an irqsave spinlock";
}

// Threaded: waiters block until another thread sets a bit.
TEST_F(OshimTest, SetWakesABlockedWaiterAndAClearingWaitConsumesTheBitOnce)
{
	uint32_t seen[2] = {};
	int ret[2] = {};
	std::thread a([&] { ret[0] = vos_flag_wait_timeout(&seen[0], flag_, 0x2, kWaitClr, 50); });
	std::thread b([&] { ret[1] = vos_flag_wait_timeout(&seen[1], flag_, 0x2, kWaitClr, 50); });
	// Both threads must be asleep before the bit is set, or one could find it on its first check
	// and no wake-up would be tested.
	ASSERT_EQ(kstub_wait_sleepers(2), 0);
	vos_flag_set(flag_, 0x2);
	// One of them takes the bit; the other sleeps again until its time-out.
	ASSERT_EQ(kstub_wait_sleepers(1), 0);
	// Autoadvance is off, so time moves by hand: 50 ticks of 4 ms are 200 ms, which brings the
	// loser to its time-out.
	kstub_advance_ns(200 * 1000000LL);
	a.join();
	b.join();
	// Either thread may win, so the results are counted, not tied to a thread.
	EXPECT_EQ((ret[0] == 0) + (ret[1] == 0), 1);
	EXPECT_EQ((ret[0] == kTimeout) + (ret[1] == kTimeout), 1);
	// A timed-out wait leaves its seen at 0, so the two values together are just the one bit.
	EXPECT_EQ(seen[0] | seen[1], 0x2u);
}

TEST_F(OshimTest, DestroyEndsAWaitWithAnError)
{
	uint32_t id, seen = 7;
	int ret = 0;

	ASSERT_EQ(vos_flag_create(&id, nullptr, "dying"), 0);
	std::thread w([&] { ret = vos_flag_wait(&seen, id, 0x1, kWaitClr); });
	// If the destroy came first, the wait would return the same error without having slept, and
	// the wake-up would go untested.
	ASSERT_EQ(kstub_wait_sleepers(1), 0);
	vos_flag_destroy(id);
	w.join();
	EXPECT_EQ(ret, kSysErr);
	EXPECT_EQ(seen, 0u);
}

TEST_F(OshimTest, SemaphoreBlocksUntilSignalled)
{
	uint32_t sem;
	int got = 0;

	ASSERT_EQ(vos_sem_create(&sem, 1, "SEM_TEST"), 0);
	// The count of 1 lets this first wait through at once; the thread's wait then finds 0 and
	// blocks.
	EXPECT_EQ(vos_sem_wait(sem), 0);
	std::thread t([&] {
		vos_sem_wait(sem);
		__atomic_store_n(&got, 1, __ATOMIC_SEQ_CST);
	});
	ASSERT_EQ(kstub_wait_sleepers(1), 0);
	EXPECT_EQ(__atomic_load_n(&got, __ATOMIC_SEQ_CST), 0);
	EXPECT_EQ(vos_sem_sig(sem), 0);
	t.join();
	EXPECT_EQ(got, 1);
	// This brings the count back to 1 with nobody waiting, so the semaphore is idle when
	// destroyed.
	EXPECT_EQ(vos_sem_sig(sem), 0);
	EXPECT_EQ(vos_sem_destroy(sem), 0);
	EXPECT_EQ(vos_sem_wait(sem), kSysErr);
	EXPECT_EQ(vos_sem_sig(0), kSysErr);
}

// Shared between a test and its task thread. It lives on the test's stack, so the task must be
// destroyed before the test returns. In the flag group, 0x1 means the body is running and 0x2 asks
// it to look at stop.
struct TaskState {
	uint32_t flag;
	int runs;
	int stop;
};

int task_body(void *arg)
{
	auto *s = static_cast<TaskState *>(arg);
	uint32_t seen;

	vos_task_enter();
	__atomic_add_fetch(&s->runs, 1, __ATOMIC_SEQ_CST);
	vos_flag_set(s->flag, 0x1);	// running
	// A request made between this check and the wait is not lost, because the bit stays set in the
	// group until the wait takes it.
	while (!__atomic_load_n(&s->stop, __ATOMIC_SEQ_CST))
		vos_flag_wait(&seen, s->flag, 0x2, kWaitClr);	// owner's stop request
	return 0;
}

TEST_F(OshimTest, TaskRunsOnlyAfterResumeAndDestroyWaitsForItsEnd)
{
	TaskState s = { flag_, 0, 0 };
	uint32_t seen;

	struct task_struct *t = vos_task_create(task_body, &s, "vos_test_tsk", 0, 8192);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(kstub_kthreads_live(), 1);
	EXPECT_EQ(vos_flag_wait_timeout(&seen, flag_, 0x1, kWaitOr, 0), 0);
	EXPECT_EQ(seen, 0u) << "a created task is suspended";
	EXPECT_EQ(__atomic_load_n(&s.runs, __ATOMIC_SEQ_CST), 0);
	// Priority 10 less 20 gives nice -10.
	EXPECT_EQ(vos_task_set_priority(t, 10), 0);
	EXPECT_EQ(kstub_task_nice(t), -10);

	ASSERT_EQ(vos_task_resume(t), 0);
	// The body raises runs before it sets this bit, so the count is already final when the wait
	// returns.
	EXPECT_EQ(vos_flag_wait(&seen, flag_, 0x1, kWaitClr), 0);
	EXPECT_EQ(s.runs, 1);
	// stop has to be set before the bit. The other way round, the task could consume 0x2, still
	// read stop as 0 and sleep again, and the destroy would wait for it forever.
	__atomic_store_n(&s.stop, 1, __ATOMIC_SEQ_CST);
	vos_flag_set(flag_, 0x2);
	EXPECT_EQ(vos_task_destroy(t), 0);
	EXPECT_EQ(kstub_kthreads_live(), 0);
}

TEST_F(OshimTest, TaskNeverResumedEndsWithoutRunning)
{
	TaskState s = { flag_, 0, 0 };

	struct task_struct *t = vos_task_create(task_body, &s, "vos_idle_tsk", 0, 8192);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(vos_task_destroy(t), 0);
	EXPECT_EQ(s.runs, 0);
	EXPECT_EQ(kstub_kthreads_live(), 0);
	EXPECT_EQ(vos_task_create(nullptr, nullptr, "x", 0, 8192), nullptr);
	EXPECT_EQ(vos_task_resume(nullptr), kSysErr);
	EXPECT_EQ(vos_task_destroy(nullptr), kSysErr);
}

TEST_F(OshimTest, ReadOnlyFileGivesSizeAndContent)
{
	// mkstemp writes the chosen name into this array, so it cannot be a string literal.
	char path[] = "/tmp/oshim_test_XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	const char text[] = "focus 12 34\nstep 5\n";
	ASSERT_EQ(write(fd, text, sizeof(text) - 1), (ssize_t)sizeof(text) - 1);
	close(fd);

	int h = vos_file_open(path, 0, 0);
	ASSERT_GT(h, 0);
	struct vos_stat st = {};
	EXPECT_EQ(vos_file_fstat(h, &st), 0);
	EXPECT_EQ(st.st_size, sizeof(text) - 1);
	char buf[64] = {};
	EXPECT_EQ(vos_file_read(h, buf, 6), 6);
	// The text is 19 bytes and the first read took 6, so this one carries on from the stored
	// position and gets 13.
	EXPECT_EQ(vos_file_read(h, buf + 6, sizeof(buf)), (int)sizeof(text) - 1 - 6);
	// The zeroed buffer supplies the terminator, which was not written to the file.
	EXPECT_STREQ(buf, text);
	EXPECT_EQ(vos_file_read(h, buf, 8), 0) << "end of file";
	EXPECT_EQ(vos_file_close(h), 0);
	EXPECT_EQ(vos_file_close(h), kSysErr);
	EXPECT_EQ(vos_file_read(h, buf, 1), kSysErr);
	EXPECT_EQ(vos_file_open(path, 1 /* O_WRONLY */, 0), -1) << "read-only files";
	unlink(path);
	EXPECT_EQ(vos_file_open(path, 0, 0), -1);
}

TEST_F(OshimTest, ContiguousBlockRecordsAddressesAndReleases)
{
	struct vos_mem_info info;
	long pages = kstub_pages_live();

	EXPECT_EQ(vos_mem_init_info(&info, 2, 4096, 0), kSysErr);
	EXPECT_EQ(vos_mem_init_info(&info, 1, 0, 0), kSysErr);
	ASSERT_EQ(vos_mem_init_info(&info, 1, 10000, 0), 0);
	void *h = vos_mem_alloc_contiguous(&info);
	ASSERT_NE(h, nullptr);
	auto *va = reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(info.va));
	ASSERT_NE(va, nullptr);
	EXPECT_EQ(info.va % 4096, 0u);
	EXPECT_EQ(info.pa, vos_cpu_get_phy_addr(va));
	EXPECT_EQ(va[9999], 0) << "zeroed";
	memset(va, 0xa5, 10000);
	// The count rises by one for the whole block, although 10000 bytes span three 4096-byte pages.
	EXPECT_EQ(kstub_pages_live(), pages + 1);
	EXPECT_EQ(vos_mem_release_contiguous(h), 0);
	EXPECT_EQ(kstub_pages_live(), pages);
	EXPECT_EQ(vos_mem_release_contiguous(nullptr), kSysErr);

	kstub_fail_alloc(1);	// the block after the record
	// info still holds its type and size from the first allocation, so the failure comes from the
	// allocator and not from the argument checks.
	EXPECT_EQ(vos_mem_alloc_contiguous(&info), nullptr);
	kstub_fail_alloc_off();
	EXPECT_EQ(kstub_pages_live(), pages);
}

TEST_F(OshimTest, CacheSyncTakesTheThreeDirectionsOnly)
{
	unsigned char buf[64];

	for (uint32_t dir : { 0u, 5u, 6u })
		EXPECT_EQ(vos_cpu_dcache_sync(buf, sizeof(buf), dir), 0) << dir;
	for (uint32_t dir : { 1u, 2u, 3u, 4u, 7u })
		EXPECT_EQ(vos_cpu_dcache_sync(buf, sizeof(buf), dir), kSysErr) << dir;
	EXPECT_EQ(vos_cpu_dcache_sync(nullptr, 64, 0), kSysErr);
	EXPECT_EQ(vos_cpu_get_phy_addr(nullptr), 0u);
}

TEST_F(OshimTest, PerfMarksAndDelaysFollowTheClock)
{
	uint32_t t0, t1;

	vos_perf_mark(&t0);
	vos_util_delay_ms(3);
	vos_util_delay_us(250);
	vos_perf_mark(&t1);
	// 3 ms and 250 us add up to 3250 us; an exact match needs a clock that moves only by the
	// delays.
	EXPECT_EQ(vos_perf_duration(t0, t1), 3250u);
	// 0x100 steps lead up to the wrap and 0x100 follow it.
	EXPECT_EQ(vos_perf_duration(0xffffff00u, 0x100u), 0x200u) << "32-bit marks wrap";

	// The polling delay spins: fine under a spinlock, unlike the sleeping ones.
	unsigned char lock[256] = {};
	vk_spin_lock_init(lock);
	unsigned long irq = _vk_spin_lock_irqsave(lock);
	vos_util_delay_us_polling(1500);
	EXPECT_EQ(kstub_fault_count(), 0u);
	// Sleeping here is deliberate and must add exactly one fault, after the spin has added none.
	vos_util_delay_us(10);
	vk_spin_unlock_irqrestore(lock, irq);
	EXPECT_EQ(take_faults().size(), 1u);
}

TEST_F(OshimTest, CharacterDeviceRegionComesAndGoes)
{
	uint32_t dev = 0;
	int before = kstub_chrdev_regions();

	ASSERT_EQ(vos_alloc_chrdev_region(&dev, 1, "oshim_test"), 0);
	// The major number sits above the 20 minor bits, and a dynamically allocated one is not 0.
	EXPECT_NE(dev >> 20, 0u);
	EXPECT_EQ(kstub_chrdev_regions(), before + 1);
	vos_unregister_chrdev_region(dev, 1);
	EXPECT_EQ(kstub_chrdev_regions(), before);
	EXPECT_EQ(vos_alloc_chrdev_region(nullptr, 1, "x"), kSysErr);
}

} // namespace
