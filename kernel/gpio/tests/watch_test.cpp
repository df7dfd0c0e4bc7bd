// The input-pin half of gpio: watch slots, interrupt and polled pins,
// debounce on the virtual clock, and teardown with work in flight.
#include <algorithm>

#include "gpio_fixture.h"

namespace {

using Reports = std::vector<std::pair<int, int>>;

class WatchTest : public GpioTest {
protected:
	void SetUp() override
	{
		GpioTest::SetUp();
		ASSERT_EQ(load(), 0);
	}
	// Reports once the checks that wait for process context have run.
	Reports settled()
	{
		kstub_run_work();
		return reports();
	}
};

// One pin of each kind a watch can land on.
struct Pin {
	const char *name;
	unsigned gpio;
	bool polled;
};

class WatchPin : public WatchTest, public ::testing::WithParamInterface<Pin> {};

TEST_P(WatchPin, BouncingEdgeGivesOneReportAfterTheLastEdge)
{
	const Pin &p = GetParam();
	ASSERT_EQ(watch(p.gpio), 0);
	advance_ms(100);
	settled();	// a polled pin first reports its resting 0
	// 30 ms of bounce, then high for good.
	for (int level : { 1, 0, 1, 0, 1, 0, 1 }) {
		kstub_gpio_set_input(p.gpio, level);
		advance_ms(p.polled ? 20 : 4);
	}
	advance_ms(p.polled ? 20 : 40);
	EXPECT_EQ(settled(), Reports{}) << "reported before the debounce ended";
	advance_ms(p.polled ? 60 : 24);
	EXPECT_EQ(settled(), (Reports{ { 1, int(p.gpio) } }));
	advance_ms(200);
	EXPECT_EQ(settled(), Reports{});
}

TEST_P(WatchPin, ShortHighPulseIsNeverReportedHigh)
{
	const Pin &p = GetParam();
	ASSERT_EQ(watch(p.gpio), 0);
	advance_ms(100);
	settled();
	kstub_gpio_set_input(p.gpio, 1);
	advance_ms(p.polled ? 20 : 40);
	kstub_gpio_set_input(p.gpio, 0);
	advance_ms(200);
	// Only the low check may confirm the resting level.
	for (const auto &r : settled())
		EXPECT_EQ(r, std::make_pair(0, int(p.gpio)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, WatchPin,
			 ::testing::Values(Pin{ "interrupt", kIrqBase + 9, false },
					   Pin{ "sleeping", kSleepBase + 1, false },
					   Pin{ "polled", kPlainBase + 2, true }),
			 [](const ::testing::TestParamInfo<Pin> &i) { return i.param.name; });

TEST_F(WatchTest, PinWithoutInterruptIsPolledAndFirstReportsItsLowLevel)
{
	const unsigned g = kPlainBase + 5;
	ASSERT_EQ(watch(g), 0);
	EXPECT_EQ(kstub_printk_count("gpio not support irq\n"), 1) << kstub_printk_log();
	EXPECT_EQ(kstub_kthreads_live(), 1);
	unsigned long reads = kstub_gpio_reads(g);
	advance_ms(160);
	// Every 15 ms, rounded up to whole jiffies (16 ms at 250 Hz).
	EXPECT_GE(kstub_gpio_reads(g) - reads, 10u);
	EXPECT_EQ(reports(), (Reports{ { 0, int(g) } }));
	ASSERT_EQ(watch(kPlainBase + 6), 0);
	EXPECT_EQ(kstub_kthreads_live(), 1) << "one polling thread for every polled pin";
}

TEST_F(WatchTest, FailedInterruptRequestFallsBackToPolling)
{
	const unsigned g = kIrqBase + 11;
	ASSERT_EQ(kstub_fail_call("request_threaded_irq", 0), 0);
	ASSERT_EQ(watch(g), 0);
	EXPECT_EQ(kstub_printk_count("gpio not support irq\n"), 1);
	EXPECT_FALSE(kstub_irq_requested(kstub_gpio_irq(g)));
	advance_ms(120);
	EXPECT_EQ(reports(), (Reports{ { 0, int(g) } }));
	kstub_gpio_set_input(g, 1);
	advance_ms(120);
	EXPECT_EQ(reports(), (Reports{ { 1, int(g) } }));
}

TEST_F(WatchTest, FailedThreadStartKeepsThePinListedForTheNextOne)
{
	kstub_fail_alloc(1);	// the node succeeds, the thread's record fails
	EXPECT_EQ(watch(kPlainBase + 1), -1);
	EXPECT_EQ(kstub_printk_count("create gpio task failed\n"), 1);
	kstub_fail_alloc_off();
	EXPECT_EQ(kstub_kthreads_live(), 0);
	ASSERT_EQ(watch(kPlainBase + 2), 0);
	advance_ms(100);
	Reports r = reports();
	std::sort(r.begin(), r.end());
	EXPECT_EQ(r, (Reports{ { 0, int(kPlainBase + 1) }, { 0, int(kPlainBase + 2) } }));
}

TEST_F(WatchTest, InterruptNumberZeroLeavesThePinUnwatched)
{
	const unsigned g = kNoMapBase;
	ASSERT_EQ(watch(g), 0);
	EXPECT_EQ(kstub_printk_count("invalid gpio\n"), 1);
	EXPECT_EQ(kstub_gpio_requested(g), 1);
	EXPECT_EQ(kstub_kthreads_live(), 0);
	kstub_gpio_set_input(g, 1);
	advance_ms(100);
	EXPECT_EQ(reports(), Reports{});
	EXPECT_EQ(watch(g), 0) << "the slot holds it";
}

TEST_F(WatchTest, SlotsDuplicatesAndTheNinthPin)
{
	// Failures take no slot.
	EXPECT_EQ(watch(kLed[0]), -16);
	EXPECT_EQ(kstub_printk_count("gpio[1] invalid -16\n"), 1) << kstub_printk_log();
	EXPECT_EQ(watch(300), -517) << "a number without a chip";
	EXPECT_EQ(watch(kIrqBase + 9, 7), -1);
	EXPECT_EQ(gpio_watch_msg_cb(nullptr, nullptr, 8, 1), -1);
	for (unsigned i = 0; i < 8; i++)
		ASSERT_EQ(watch(kIrqBase + 9 + i), 0);
	EXPECT_EQ(watch(kIrqBase + 9), 0);
	EXPECT_EQ(kstub_printk_count("run out"), 0);
	EXPECT_EQ(watch(kIrqBase + 20), 0);
	EXPECT_EQ(kstub_printk_count("run out of gpio_irq array memory\n"), 1);
	EXPECT_EQ(kstub_gpio_requested(kIrqBase + 20), 0);
	for (unsigned i = 0; i < 8; i++)
		EXPECT_TRUE(kstub_irq_requested(kstub_gpio_irq(kIrqBase + 9 + i)));
}

TEST_F(WatchTest, SleepingChipIsCheckedInProcessContext)
{
	const unsigned g = kSleepBase + 3;
	ASSERT_EQ(watch(g), 0);
	kstub_gpio_set_input(g, 1);
	advance_ms(64);
	// The timer fired; reading the expander there would sleep in a softirq.
	EXPECT_EQ(reports(), Reports{});
	EXPECT_EQ(kstub_run_work(), 1);
	EXPECT_EQ(reports(), (Reports{ { 1, int(g) } }));
}

TEST_F(WatchTest, WatchArrivesOverTheBus)
{
	uint32_t w[2] = { 0, kIrqBase + 12 };
	ASSERT_GT(send(GPIO_WATCH_MSG, w, sizeof(w)), 0);
	EXPECT_TRUE(kstub_irq_requested(kstub_gpio_irq(kIrqBase + 12)));
	ASSERT_GT(send(GPIO_WATCH_MSG, w, 7), 0);
	kstub_gpio_set_input(kIrqBase + 12, 1);
	advance_ms(64);
	EXPECT_EQ(reports(), (Reports{ { 1, int(kIrqBase + 12) } }));
}

TEST_F(WatchTest, UnloadWithEverythingInFlight)
{
	for (int round = 0; round < 10; round++) {
		if (round) {
			ASSERT_EQ(load(), 0);
		}
		ASSERT_EQ(control(led(0x0201, LED_MODE_BLINK, 1, 0, 20)), 0);
		for (unsigned g : { kIrqBase + 9, kPlainBase, kSleepBase, kSleepBase + 1 })
			ASSERT_EQ(watch(g), 0);
		// A debounce pending, one expired with its check queued, a poll due.
		kstub_gpio_set_input(kSleepBase + 1, round % 2 == 0);
		advance_ms(64 + 4 * uint32_t(round % 3));
		kstub_gpio_set_input(kIrqBase + 9, round % 2 == 0);
		kstub_gpio_set_input(kSleepBase, round % 2 == 0);
		advance_ms(8);
		unload();
		EXPECT_EQ(kstub_timers_pending(), 0);
		EXPECT_EQ(kstub_kthreads_live(), 0);
		EXPECT_EQ(kstub_run_work(), 0) << "a queued check outlived the unload";
		for (unsigned g : { kIrqBase + 9, kSleepBase, kSleepBase + 1 })
			EXPECT_FALSE(kstub_irq_requested(kstub_gpio_irq(g)));
		reports();
	}
}

}  // namespace
