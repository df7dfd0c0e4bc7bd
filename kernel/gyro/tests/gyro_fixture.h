// The gyro drivers on the kernel stand-in with the modelled controller 2
// and sensor behind them: crv_gyro_spi probed on a platform device whose
// register window is the SPI controller model, whose interrupt line the
// model raises and whose clock runs at 24 MHz, the ICM-42607 model on the
// bus, and the stand-ins the modules link against (OS wrapper, SoC
// services, gyro aggregation).
//
// The stand-in runs the handler at the next point where a thread could
// take the interrupt (the end of a register access, an unlock), service()
// takes it on the calling thread. serve_while() plays the hardware for a
// call that sleeps on another thread (a DMA chunk): whenever that thread
// sleeps it finishes a held DMA and takes the interrupt.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "crv_gyro_spi.h"
#include "gyro_spi_model.h"
#include "kstub.h"
#include "kstub_fixture.h"

// The sensor driver's kind of frame: n transfers of two 7-byte OPs reading
// the gyroscope (0x91) and the accelerometer (0x8B), microsecond timing.
inline SPI_GYRO_INFO sensor_info(uint32_t n, uint32_t interval_us = 100,
				 SPI_GYRO_EVENT_CB cb = nullptr)
{
	SPI_GYRO_INFO info;
	memset(&info, 0, sizeof(info));
	info.uiSyncMode = SPI_GYRO_SYNC_MODE1;
	SPI_GYRO_TG tg = {};
	tg.uiOpInterval = 1;
	tg.uiTransferInterval = interval_us;
	tg.uiTransferCount = n;
	tg.uiOpCount = 2;
	tg.uiOpLength[0] = 7;
	tg.uiOpLength[1] = 7;
	info.tgEven = tg;
	info.tgOdd = tg;
	info.uiOp[0][0] = 0x91;
	info.uiOp[1][0] = 0x8B;
	info.pEventCb = cb;
	return info;
}

class GyroSpiTest : public KstubTest {
protected:
	static constexpr uint32_t kRate = 24000000;
	static constexpr uint32_t kGyro = SPI_ID_3;

	void SetUp() override
	{
		KstubTest::SetUp();
		kstub_set_autoadvance(1);
		ledger_ = kstub_ledger_text();
		ASSERT_EQ(kstub_module_load("oshim"), 0);
		load_providers();
		ASSERT_EQ(kstub_module_load("crv_gyro_spi"), 0);
		spi.attach(&icm);
		spi.set_phys_map([](uint64_t pa, size_t len) { return model_phys(pa, len); });
		add_device();
		if (probe_at_setup_) {
			ASSERT_EQ(probe_result(), 0);
		}
		kstub_printk_clear();
	}
	void TearDown() override
	{
		remove_device();
		kstub_module_unload("crv_gyro_spi");
		unload_providers();
		kstub_module_unload("oshim");
		EXPECT_EQ(spi.error(), "") << "the controller model saw a misuse";
		EXPECT_EQ(kstub_ledger_text(), ledger_) << "resources left behind";
		kstub_set_autoadvance(0);
		KstubTest::TearDown();
	}

	// Stand-ins the modules need besides oshim (the sensor test adds imu_hub).
	virtual void load_providers() {}
	virtual void unload_providers() {}

	// The platform device (gyro_fixture.cpp).
	void add_device();
	void remove_device();
	int probe_result();
	// Memory the controller reaches by DMA (contiguous, in the physical map).
	static void *model_phys(uint64_t pa, size_t len);
	static __u32 *dma_buf(size_t words);
	static void free_dma_buf(void *p);

	int service() { return spi.service(); }

	// Runs fn on a thread of its own (a process) while this thread plays the
	// hardware: each time that thread goes to sleep, a held DMA finishes and
	// the interrupt is taken here. Returns fn's result.
	int serve_while(std::function<int()> fn)
	{
		std::atomic<bool> done{ false };
		int ret = 0;
		long seen = kstub_sleep_count();
		std::thread t([&] {
			ret = fn();
			done = true;
		});
		auto bound = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(60); };
		auto limit = bound();
		while (!done) {
			if (kstub_sleepers() > 0 && kstub_sleep_count() > seen) {
				seen = kstub_sleep_count();
				if (spi.dma_active())
					spi.complete_dma();
				service();
				limit = bound();
			} else if (std::chrono::steady_clock::now() > limit) {
				ADD_FAILURE() << "the call neither slept nor returned";
				break;
			} else {
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			}
		}
		t.join();
		return ret;
	}

	// printk lines since the last clear that contain needle.
	int logged(const char *needle) { return kstub_printk_count(needle); }

	gyro_model::SpiCtrlModel spi{ kRate };
	gyro_model::Icm42607Model icm;
	bool probe_at_setup_ = true;
	uint32_t rate_property_ = kRate;	// "current_rate" (0: none)
	struct kstub_pdev *pdev_ = nullptr;
	struct kstub_regs *regs_ = nullptr;
	unsigned int irq_ = 0;
	std::string ledger_;
};

// With the gyro aggregation stand-in loaded too (the sensor driver's tests).
class GyroHubTest : public GyroSpiTest {
protected:
	void load_providers() override { ASSERT_EQ(kstub_module_load("imu_hub"), 0); }
	void unload_providers() override { kstub_module_unload("imu_hub"); }
};
