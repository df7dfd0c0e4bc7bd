// The LED half of gpio: loading, timed modes on the virtual clock, and
// priorities with fallback to the saved steady states.
#include "gpio_fixture.h"

namespace {

class LedTest : public GpioTest {};

TEST_F(LedTest, LoadDrivesOffLevelsAndLightsTheDefaultOnLedsInParameterOrder)
{
	params({ "1", "2", "260", "8" }, { "0", "0", "1", "0" }, { "1", "0", "1", "2" });
	ASSERT_EQ(load(), 0);
	// 260's low byte is GPIO 4; DEFAULT_ON counts only when exactly 1.
	EXPECT_NE(kstub_printk_count("LED_1_GPIO[1] LED_2_GPIO[2] LED_3_GPIO[4] LED_4_GPIO[8] \n"),
		  0)
		<< kstub_printk_log();
	EXPECT_EQ(kstub_printk_count("default on s_gpio[260] \n"), 1) << kstub_printk_log();
	EXPECT_EQ(lit(), 0x5u);
	EXPECT_EQ(kstub_gpio_level(4), 0) << "active-low LED lit by a low pin";
	for (unsigned g : kLed) {
		EXPECT_EQ(kstub_gpio_requested(g), 1);
		EXPECT_EQ(kstub_gpio_is_output(g), 1);
	}
	unload();
	EXPECT_NE(kstub_printk_count("gpio_exit()-"), 0);
	EXPECT_EQ(lit(), 0x5u) << "levels are left as they are";
}

TEST_F(LedTest, LoadFailureReleasesThePinsRequestedSoFar)
{
	// GPIO 200 has no chip: the kernel defers it; 2 and 2 collide; 97 is
	// on the sleeping chip.
	struct Case {
		std::vector<std::string> gpio;
		const char *line;
	} cases[] = {
		{ { "1", "2", "200", "8" }, "gpio_request return -517\n" },
		{ { "1", "2", "2", "0" }, "gpio_request return -16\n" },
		// An expander's pin cannot be driven from the LED timer.
		{ { "1", "2", "97", "8" }, "gpio 97 sleeps to drive, no LED\n" },
	};
	for (const auto &c : cases) {
		params(c.gpio, { "0", "0", "0", "0" }, { "1", "1", "0", "0" });
		kstub_printk_clear();
		EXPECT_EQ(load(), -1);
		EXPECT_EQ(kstub_printk_count(c.line), 1) << kstub_printk_log();
		for (unsigned g : { 1u, 2u, 8u })
			EXPECT_EQ(kstub_gpio_requested(g), 0) << g;
	}
	params({ "1", "2", "4", "8" }, { "0", "0", "0", "0" }, { "0", "0", "0", "0" });
	EXPECT_EQ(load(), 0) << "a failed load leaves nothing that blocks the next";
}

// Lit-LED masks sampled at 50 ms, 150 ms, ... after the request.
struct Timeline {
	const char *name;
	led_msg msg;
	const char *masks;
};

class LedTimeline : public GpioTest, public ::testing::WithParamInterface<Timeline> {};

// The same milliseconds at the target's 100 Hz and Debian's 250 Hz.
TEST_P(LedTimeline, FollowsTheStepTable)
{
	const Timeline &t = GetParam();
	for (int hz : { 100, 250 }) {
		ASSERT_EQ(kstub_set_hz(hz), 0);
		ASSERT_EQ(load(), 0);
		ASSERT_EQ(control(t.msg), 0);
		advance_ms(48);
		std::string seen;
		for (size_t i = 0; t.masks[i]; i++) {
			seen += "0123456789abcdef"[lit()];
			advance_ms(100);
		}
		EXPECT_EQ(seen, t.masks) << t.name << " at " << hz << " Hz";
		unload();
		EXPECT_EQ(kstub_timers_pending(), 0) << "unload with the LED timer armed";
	}
}

// LED 1 is on by default (the slot-0 state); LED 3 is active-low.
INSTANTIATE_TEST_SUITE_P(
	Modes, LedTimeline,
	::testing::Values(
		// Toggles every step, off at 900 ms, the saved LED 1 back at 1000 ms.
		Timeline{ "blink", led(0x2, LED_MODE_BLINK, 1, 1000, 100), "2020202020111" },
		Timeline{ "blink without end", led(0x4, LED_MODE_BLINK, 1, 0, 100), "40404040404040" },
		Timeline{ "blink shorter than a step runs one step", led(0x8, LED_MODE_BLINK, 1, 50, 100),
			  "811" },
		Timeline{ "blink of one step", led(0x8, LED_MODE_BLINK, 1, 100, 100), "811" },
		// One LED at a time in byte order, over and over.
		Timeline{ "switch", led(0x040201, LED_MODE_SWITCH, 1, 0, 100), "1241241241" },
		Timeline{ "switch ending", led(0x0802, LED_MODE_SWITCH, 1, 500, 100), "282821" },
		// Two flashes at the start of every second.
		Timeline{ "pulse", led(0x8, LED_MODE_PULSE, 1, 0, 100, 1000, 2), "80800000008080000000" },
		Timeline{ "pulse period of two steps", led(0x2, LED_MODE_PULSE, 1, 0, 100, 200, 3),
			  "20202020" }),
	[](const ::testing::TestParamInfo<Timeline> &i) {
		std::string n;
		for (const char *p = i.param.name; *p; p++)
			n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
		return n;
	});

// One request of a scenario: its result, the lit LEDs after it and an
// optional log line it must print.
struct Step {
	led_msg msg;
	int result;
	unsigned lit;
	const char *line = nullptr;
	uint32_t wait_ms = 0;	// clock moved after the request
};

struct Scenario {
	const char *name;
	std::vector<Step> steps;
};

class LedPriority : public GpioTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(LedPriority, Scenario)
{
	ASSERT_EQ(load(), 0);
	const Scenario &s = GetParam();
	for (size_t i = 0; i < s.steps.size(); i++) {
		const Step &st = s.steps[i];
		kstub_printk_clear();
		EXPECT_EQ(control(st.msg), st.result) << s.name << " step " << i;
		advance_ms(st.wait_ms);
		EXPECT_EQ(lit(), st.lit) << s.name << " step " << i;
		if (st.line) {
			EXPECT_EQ(kstub_printk_count(st.line), 1)
				<< s.name << " step " << i << ": " << kstub_printk_log();
		}
	}
}

constexpr const char *kRefused = "higher than the new one";

INSTANTIATE_TEST_SUITE_P(
	Requests, LedPriority,
	::testing::Values(
		Scenario{ "lower priority refused, equal one falls back",
			  { { led(0x2, LED_MODE_ON, 3), 0, 0x2 },
			    { led(0x2, LED_MODE_OFF, 2), 0, 0x2, kRefused },
			    { led(0x2, LED_MODE_OFF, 3), 0, 0x1 } } },
		Scenario{ "timed request falls back to the highest saved state",
			  { { led(0x4, LED_MODE_ON, 2), 0, 0x4 },
			    { led(0x8, LED_MODE_BLINK, 4, 200, 100), 0, 0x8 },
			    // Refused, but saved: the blink's end brings it back.
			    { led(0x2, LED_MODE_ON, 3), 0, 0x2, kRefused, 200 },
			    { led(0x1, LED_MODE_ON, 0), 0, 0x1 } } },
		Scenario{ "priority 5 is saved in slot 0 and runs as 0",
			  { { led(0x4, LED_MODE_ON, 5), 0, 0x4 },
			    { led(0x8, LED_MODE_ON, 0), 0, 0x8 },
			    // Off of priority 5 turns off without a fallback.
			    { led(0x8, LED_MODE_OFF, 5), 0, 0x0 } } },
		Scenario{ "a fallback to a priority-5 state runs as 0",
			  { { led(0x4, LED_MODE_ON, 5), 0, 0x4 },
			    { led(0x2, LED_MODE_ON, 3), 0, 0x2 },
			    { led(0x2, LED_MODE_OFF, 3), 0, 0x4 },
			    { led(0x8, LED_MODE_ON, 1), 0, 0x8 } } },
		Scenario{ "priority above 5 is carried out, never saved",
			  { { led(0x2, LED_MODE_ON, 7), 0, 0x2, "led_msg invalid" },
			    // It runs with its own priority: a lower one is refused.
			    { led(0x4, LED_MODE_ON, 4), 0, 0x2, kRefused },
			    // Its off falls back past it to the saved default (slot
			    // 4 holds the refused on of priority 4).
			    { led(0x2, LED_MODE_OFF, 7), 0, 0x4, "led_msg invalid" },
			    { led(0x4, LED_MODE_OFF, 4), 0, 0x1 },
			    // A timed one ends in the saved states, not in itself.
			    { led(0x8, LED_MODE_BLINK, 9, 200, 100), 0, 0x1, "led_msg invalid", 200 },
			    { led(0x2, LED_MODE_ON, 0), 0, 0x2 } } },
		Scenario{ "mode 6 is refused and never blocks a fallback",
			  { { led(0x2, 6, 4), 0, 0x1, "invalid led control mode[6]" },
			    { led(0x4, LED_MODE_BLINK, 1, 100, 100), 0, 0x1, nullptr, 200 } } },
		Scenario{ "invalid timed requests leave the running one alone",
			  { { led(0x2, LED_MODE_BLINK, 1, 0, 100), 0, 0x2 },
			    { led(0x4, LED_MODE_BLINK, 4, 500, 0), -1, 0x2,
			      "delta_msec 0 not support led blink" },
			    { led(0x4, LED_MODE_SWITCH, 4, 0, 0), -1, 0x2,
			      "delta_msec 0 not support led switch" },
			    { led(0x4, LED_MODE_PULSE, 4, 0, 100, 0, 2), -1, 0x2,
			      "invalid pulse parameters" },
			    { led(0x4, LED_MODE_PULSE, 4, 0, 100, 1000, 0), -1, 0x2,
			      "invalid pulse parameters" },
			    // Still priority 1 and still blinking.
			    { led(0x2, LED_MODE_ON, 1), 0, 0x2, nullptr, 100 },
			    // The refused steady ones were never saved in slot 4.
			    { led(0x2, LED_MODE_OFF, 3), 0, 0x2 } } },
		Scenario{ "sets naming an unconfigured GPIO are refused",
			  { { led(0x0902, LED_MODE_ON, 4), -1, 0x1, "gpio 9 not in cfg" },
			    { led(0x2, LED_MODE_ON, 0), 0, 0x2 } } },
		Scenario{ "off with nothing saved leaves all dark",
			  { { led(0x1, LED_MODE_OFF, 0), 0, 0x0 },
			    { led(0x2, LED_MODE_BLINK, 0, 100, 100), 0, 0x0, nullptr, 200 },
			    { led(0x4, LED_MODE_ON, 0), 0, 0x4 } } }),
	[](const ::testing::TestParamInfo<Scenario> &i) { return "s" + std::to_string(i.index); });

TEST_F(LedTest, MalformedMessagesAreRefused)
{
	ASSERT_EQ(load(), 0);
	led_msg m = led(0x2, LED_MODE_ON, 0);
	EXPECT_EQ(gpio_control_msg_cb(nullptr, nullptr, 24, 1), -1);
	EXPECT_EQ(kstub_printk_count("mbuf is null"), 1);
	EXPECT_EQ(gpio_control_msg_cb(nullptr, &m, 23, 1), -1);
	EXPECT_EQ(gpio_control_msg_cb(nullptr, &m, 25, 1), -1);
	EXPECT_EQ(kstub_printk_count("mlen is wrong"), 2);
	EXPECT_EQ(lit(), 0x1u);
}

TEST_F(LedTest, RequestsArriveOverTheBus)
{
	ASSERT_EQ(load(), 0);
	led_msg m = led(0x0402, LED_MODE_SWITCH, 2, 0, 200);
	ASSERT_GT(send(LED_CONTROL_MSG, &m, sizeof(m)), 0);
	EXPECT_EQ(lit(), 0x2u);
	advance_ms(200);
	EXPECT_EQ(lit(), 0x4u);
	unload();
	// Detached: the bus no longer reaches the module.
	m = led(0x2, LED_MODE_ON, 4);
	send(LED_CONTROL_MSG, &m, sizeof(m));
	EXPECT_EQ(lit(), 0x4u);
}

TEST_F(LedTest, StepsFollowTheKernelTick)
{
	ASSERT_EQ(load(), 0);
	// 10 ms is 2.5 jiffies at 250 Hz: the kernel rounds up to 3 (12 ms).
	ASSERT_EQ(control(led(0x2, LED_MODE_BLINK, 0, 0, 10)), 0);
	advance_ms(8);
	EXPECT_EQ(lit(), 0x2u);
	advance_ms(4);
	EXPECT_EQ(lit(), 0x0u);
	EXPECT_EQ(kstub_set_hz(100), -1) << "the rate stays while a timer is armed";
	unload();
	// At 100 Hz a step below one tick still takes a whole tick.
	ASSERT_EQ(kstub_set_hz(100), 0);
	ASSERT_EQ(load(), 0);
	ASSERT_EQ(control(led(0x2, LED_MODE_BLINK, 0, 0, 5)), 0);
	advance_ms(10);
	EXPECT_EQ(lit(), 0x0u);
	advance_ms(10);
	EXPECT_EQ(lit(), 0x2u);
}

TEST_F(LedTest, LoadUnloadCyclesWhileBlinking)
{
	for (int i = 0; i < 20; i++) {
		ASSERT_EQ(load(), 0);
		ASSERT_EQ(control(led(0x040201, i % 2 ? LED_MODE_SWITCH : LED_MODE_PULSE, 1, 0, 20,
				      60, 1)),
			  0);
		advance_ms(4 * uint32_t(i));
		unload();
		ASSERT_EQ(kstub_timers_pending(), 0);
	}
}

}  // namespace
