// The endless self-test against a job manager that completes each list
// when the test says: the ioctl blocks in the frame-end wait on its own
// thread, and the first run whose checksum differs ends it.
#include <atomic>
#include <thread>

#include "ai_fixture.h"

namespace ai_test {
namespace {

using AiSelfTestThreaded = AiTest;

TEST_F(AiSelfTestThreaded, AnEndlessTestRunsUntilTheFirstMismatch)
{
	kstub_set_autoadvance(0);	// the frame-end wait waits for the interrupt
	model_->set_auto_complete(false);
	Contig list(4096);
	for (int i = 0; i < 64; i++)
		list.va()[i] = uint8_t(i);
	uint32_t golden = ai_accel::Model::job_checksum(list.va(), 64);
	AI_TEST_PARAM tp = { golden, 0, list.pa(), 0, 2 };
	std::atomic<long> result{ 1 };
	struct kstub_file *f = node();
	long sleeps = kstub_sleep_count();
	std::thread runner([&] { result = kstub_dev_ioctl(f, AI_IOC_SELF_TEST, &tp); });

	for (int run = 1; run <= 6; run++) {
		ASSERT_EQ(kstub_wait_sleeping(1, sleeps + 1), 0) << "run " << run << " never waited";
		sleeps = kstub_sleep_count();
		if (run == 6)
			list.va()[10] ^= 0xFF;	// this run's output differs
		ASSERT_TRUE(model_->complete(ai_accel::JOBM, 0));
	}
	runner.join();
	EXPECT_EQ(result.load(), -EIO);
	EXPECT_EQ(logged("[AI test] run 2 pass"), 1);
	EXPECT_EQ(logged("[AI test] run 4 pass"), 1);
	EXPECT_EQ(logged("[AI test] run 3 pass"), 0);
	EXPECT_EQ(logged("[AI test] run 5 cmp fail!"), 1) << log_text();
	EXPECT_EQ(model_->starts(ai_accel::JOBM, 0), 6u);
	EXPECT_EQ(lldev_comm_srams_powered(), 0);
}

}  // namespace
}  // namespace ai_test
