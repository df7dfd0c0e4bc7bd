// The gyro drivers across threads (run under ThreadSanitizer too): the
// engine's interrupt on one thread against a thread that pops the record
// queue, and against the aggregation module's per-frame fetch, which waits
// for its batch while the interrupt writes it.
#include <atomic>

#include "gyro_fixture.h"
#include "imu_hub.h"
#include "imu_hub_drive.h"

using namespace gyro_model;

class GyroThreadedTest : public GyroHubTest {
protected:
	void SetUp() override
	{
		GyroHubTest::SetUp();
		kstub_set_autoadvance(0);
	}
};

// The interrupt queues while another thread pops: every record arrives
// once, in order. The interrupt thread keeps at most a few frames ahead.
TEST_F(GyroThreadedTest, InterruptAgainstAPoppingThread)
{
	constexpr uint32_t kFrames = 150, kPerFrame = 80;
	ASSERT_EQ(spi_open(kGyro), 0);
	SPI_GYRO_INFO info = sensor_info(kPerFrame / 2, 50);
	ASSERT_EQ(spi_startGyro(kGyro, &info), 0);
	std::atomic<uint32_t> popped{ 0 };
	std::atomic<bool> bad{ false };
	std::thread popper([&] {
		uint32_t next = 0;
		auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (next < kFrames * kPerFrame && std::chrono::steady_clock::now() < limit) {
			if (!spi_getGyroQueueCount(kGyro)) {
				std::this_thread::yield();
				continue;
			}
			SPI_GYRO_DATA d;
			if (spi_getGyroData(kGyro, &d) != 0)
				continue;
			if (d.uiFrameCnt != next / kPerFrame || d.uiOpSeq != next % kPerFrame)
				bad = true;
			popped = ++next;
		}
	});
	std::thread irq([&] {
		for (uint32_t f = 0; f < kFrames; f++) {
			while (f * kPerFrame > popped + 4 * kPerFrame)
				std::this_thread::yield();
			spi.run_frame();
		}
	});
	irq.join();
	popper.join();
	EXPECT_EQ(popped.load(), kFrames * kPerFrame);
	EXPECT_FALSE(bad.load());
	ASSERT_EQ(spi_stopGyro(kGyro), 0);
	ASSERT_EQ(spi_close(kGyro), 0);
}

// The aggregation module fetches each frame while the interrupt brings its
// batch: the fetch sleeps until data ready, then reads what the interrupt
// published. Each frame runs up to its sync-end transfer, waits for the
// fetch to sleep, and runs on.
TEST_F(GyroThreadedTest, FetchAgainstTheBatchInterrupt)
{
	constexpr uint32_t kFrames = 100, kN = 60, kTrig = 6, kPeriod = 33333;
	ASSERT_EQ(kstub_module_load("crv_gyro_icm42607"), 0);
	GYRO_FREE_RUN_PARAM p = { kPeriod, kN, kTrig, 0 };
	ASSERT_EQ(imu_hub_start(&p), 0);
	auto *b = new imu_hub_batch;
	// The first batch and its fetch, which only names the frame.
	ASSERT_TRUE(spi.run_frame());
	ASSERT_EQ(imu_hub_fetch(1, b), 0);

	std::atomic<uint32_t> fetched{ 1 }, go{ 0 };
	std::atomic<int> failures{ 0 };
	std::thread fetcher([&] {
		for (uint32_t f = 1; f < kFrames; f++) {
			while (go < f)
				std::this_thread::yield();
			if (imu_hub_fetch(f + 1, b) != 0 || b->gs_ret != 0 || b->count != kN) {
				failures++;
			} else {
				uint32_t k0 = f * kN - kTrig;
				for (uint32_t i = 0; i < kN; i++) {
					Sample s = generated_sample(k0 + i);
					if (b->x[i] != s.g[0] || b->z[i] != s.g[2] || b->ay[i] != s.a[1])
						failures++;
				}
			}
			fetched = f + 1;
		}
	});
	for (uint32_t f = 1; f < kFrames; f++) {
		spi.run_frame(kN - 1 - kTrig);	// up to the sync-end transfer
		long sleeps = kstub_sleep_count();
		go = f;
		if (kstub_wait_sleeping(1, sleeps + 1) != 0) {
			ADD_FAILURE() << "the fetch of frame " << f << " did not wait for its batch";
			go = kFrames;
			break;
		}
		spi.run_frame();
		while (fetched < f + 1)
			std::this_thread::yield();
	}
	fetcher.join();
	EXPECT_EQ(failures.load(), 0);
	EXPECT_EQ(imu_hub_stop(), 0);
	delete b;
	kstub_module_unload("crv_gyro_icm42607");
}
