// Timers on the virtual jiffies, GPIO chips and their interrupt lines.
#include <string>
#include <vector>

#include "kstub_fixture.h"

#include "gpio_fixture_module.h"

namespace {

// Tests timers, GPIO numbering and edge interrupts by moving virtual time and input levels by
// hand, then reading back what the module-side callbacks logged. TearDown stops the timers,
// empties the log and removes the chips before the base class checks for faults and leaks, since
// timer slots and log are statics that outlive a test.
class GpioStandIn : public KstubTest {
protected:
	void TearDown() override
	{
		for (int i = 0; i < 4; i++)
			fx_timer_del_sync(i);
		fx_fired(nullptr, 0);
		kstub_gpio_chip_remove(0);
		kstub_gpio_chip_remove(32);
		KstubTest::TearDown();
	}
	static std::vector<int> fired()
	{
		// As large as the module's log, so the count returned never exceeds the array.
		int ids[16];
		int n = fx_fired(ids, 16);
		return std::vector<int>(ids, ids + n);
	}
};

TEST_F(GpioStandIn, TimersRunDueInExpiryOrderInSoftirq)
{
	fx_timer_arm(0, 10, FX_NOTHING, 0);
	fx_timer_arm(1, 5, FX_NOTHING, 0);
	fx_timer_arm(2, 5, FX_REARM, 0);
	// Expiries are 10, 5 and 5 jiffies. Nothing is due at 4; at 5 timers 1 and 2 run, and 2
	// re-arms itself for 6.
	EXPECT_EQ(kstub_timers_advance(4), 0);
	EXPECT_EQ(kstub_timers_advance(1), 2);
	EXPECT_EQ(fired(), (std::vector<int>{ 1, 2 })) << "equal expiries run as armed";
	EXPECT_EQ(kstub_timers_advance(1), 1) << "a callback re-arms its own timer";
	EXPECT_EQ(fired(), (std::vector<int>{ 2 }));
	// Timer 0 is due at 10 and it is only 6 now, so it is still pending and the delete returns 1.
	EXPECT_EQ(fx_timer_del_sync(0), 1);
	EXPECT_EQ(kstub_timers_advance(10), 0);
	EXPECT_EQ(kstub_timers_pending(), 0);
	// Three expiries so far: 1, 2 and 2 again. The counter is never cleared, so the total holds
	// only if no timer expired earlier in the process.
	EXPECT_EQ(fx_softirq_seen(), 3);
	kstub_advance_ns(100000000);
	EXPECT_EQ(kstub_timers_pending(), 0);
	fx_timer_arm(3, 1, FX_NOTHING, 0);
	// The clock moves well past the one-jiffy expiry, yet the timer waits until kstub_timers_run()
	// runs it.
	kstub_advance_ns(100000000);
	EXPECT_EQ(fired(), std::vector<int>{}) << "only the timer calls run timers";
	EXPECT_EQ(kstub_timers_run(), 1);
}

TEST_F(GpioStandIn, SleepingCallsInTimersAreFaults)
{
	// Base 32 with 8 lines covers 32 to 39, so GPIO 33 below belongs to the sleeping chip.
	ASSERT_EQ(kstub_gpio_chip_add(32, 8, KSTUB_GPIO_SLEEPS), 0);
	fx_timer_arm(0, 1, FX_DEL_SELF, 0);
	fx_timer_arm(1, 2, FX_READ_CANSLEEP, 33);
	kstub_timers_advance(2);
	// Taking the faults also clears them; any left over would fail the test in TearDown. Their
	// order follows the expiries at 1 and 2.
	auto f = take_faults();
	ASSERT_EQ(f.size(), 2u);
	EXPECT_NE(f[0].find("del_timer_sync() from the timer's own callback"), std::string::npos);
	EXPECT_NE(f[1].find("gpio_get_value_cansleep()"), std::string::npos) << f[1];
	// The plain read of a sleeping chip warns in any context.
	fx_gpio_get(33);
	f = take_faults();
	ASSERT_EQ(f.size(), 1u);
	EXPECT_NE(f[0].find("whose chip sleeps"), std::string::npos);
}

TEST_F(GpioStandIn, NumbersRequestsAndInterruptMapping)
{
	ASSERT_EQ(kstub_gpio_chip_add(0, 8, KSTUB_GPIO_IRQ), 0);
	ASSERT_EQ(kstub_gpio_chip_add(32, 8, 0), 0);
	EXPECT_EQ(kstub_gpio_chip_add(4, 8, 0), -1) << "overlap";
	EXPECT_EQ(fx_gpio_request(100), -517) << "valid number, no chip yet";
	EXPECT_EQ(fx_gpio_request(600), -22);
	ASSERT_EQ(fx_gpio_request(3), 0);
	EXPECT_EQ(fx_gpio_request(3), -16);
	EXPECT_EQ(fx_gpio_to_irq(3), kstub_gpio_irq(3));
	// The chip at 32 was added without KSTUB_GPIO_IRQ, so its lines map to no interrupt.
	EXPECT_EQ(fx_gpio_to_irq(33), -6);
	fx_gpio_free(3);
	// Only this second free is a fault, hence exactly one is expected.
	fx_gpio_free(3);
	auto f = take_faults();
	ASSERT_EQ(f.size(), 1u);
	EXPECT_NE(f[0].find("not requested"), std::string::npos);
}

TEST_F(GpioStandIn, ThreadedInterruptsFireOnInputEdgesInProcessContext)
{
	ASSERT_EQ(kstub_gpio_chip_add(0, 8, KSTUB_GPIO_IRQ), 0);
	const unsigned irq = unsigned(kstub_gpio_irq(5));
	EXPECT_EQ(fx_request_irq(irq, 0), -22) << "a threaded line without a primary is one-shot";
	EXPECT_EQ(fx_request_irq(999, 1), -22);
	ASSERT_EQ(fx_request_irq(irq, 1), 0);
	EXPECT_EQ(fx_request_irq(irq, 1), -16);
	// The call counter carries over between tests, so compare against a starting value.
	int before = fx_irq_calls();
	ASSERT_EQ(fx_gpio_request(5), 0);
	ASSERT_EQ(fx_gpio_input(5), 0);
	kstub_gpio_set_input(5, 1);
	kstub_gpio_set_input(5, 1);	// no edge
	kstub_gpio_set_input(5, 0);
	EXPECT_EQ(fx_irq_calls() - before, 2);
	EXPECT_EQ(fx_irq_atomic(), 0);
	ASSERT_EQ(fx_gpio_output(5, 1), 0);
	// The input was last 0, so this would be a rising edge were the line still an input.
	kstub_gpio_set_input(5, 1);
	EXPECT_EQ(fx_irq_calls() - before, 2) << "an output line has no input edges";
	EXPECT_EQ(kstub_gpio_level(5), 1);
	fx_free_irq(irq);
	EXPECT_FALSE(kstub_irq_requested(irq));
	fx_gpio_free(5);
}

}  // namespace
