// gpio and kmsgbus loaded on the kernel stand-in over three test chips,
// with a bus client that takes GPIO_CHANGE_MSG. Everything left behind
// (timers, threads, requested pins, interrupts) fails the test.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bus_frame.h"
#include "led_request.h"
#include "kstub_fixture.h"

struct msgbus_handler;
extern "C" int gpio_control_msg_cb(msgbus_handler *h, void *payload, uint32_t len, uint32_t src);
extern "C" int gpio_watch_msg_cb(msgbus_handler *h, void *payload, uint32_t len, uint32_t src);

// The chips: LEDs and interrupt inputs, inputs without interrupts, an
// expander whose access sleeps, and one whose interrupt mapping fails.
constexpr unsigned kIrqBase = 1, kPlainBase = 64, kSleepBase = 96, kNoMapBase = 112;
// GPIO numbers equal to their lit-mask bits keep single-LED sets readable.
constexpr unsigned kLed[4] = { 1, 2, 4, 8 };	// LED 3 is active-low

class GpioTest : public KstubTest {
protected:
	void SetUp() override
	{
		KstubTest::SetUp();
		ASSERT_EQ(kstub_gpio_chip_add(kIrqBase, 32, KSTUB_GPIO_IRQ), 0);
		ASSERT_EQ(kstub_gpio_chip_add(kPlainBase, 16, 0), 0);
		ASSERT_EQ(kstub_gpio_chip_add(kSleepBase, 8, KSTUB_GPIO_IRQ | KSTUB_GPIO_SLEEPS), 0);
		ASSERT_EQ(kstub_gpio_chip_add(kNoMapBase, 8, KSTUB_GPIO_IRQ_ZERO), 0);
		ASSERT_EQ(kstub_module_load("kmsgbus"), 0);
		bus_loaded_ = true;
		params({ "1", "2", "4", "8" }, { "0", "0", "1", "0" }, { "1", "0", "0", "0" });
		int err = 0;
		peer_ = kstub_nl_open(MSGBUS_NETLINK_PROTO, 4242, 0, 1, &err);
		ASSERT_NE(peer_, nullptr) << err;
		auto adv = mid_payload({ GPIO_CHANGE_MSG });
		ASSERT_GT(send(NEIGHBOR_ADVERTISE_MSG, adv.data(), uint16_t(adv.size()), 1u), 0);
	}
	void TearDown() override
	{
		if (gpio_loaded_)
			unload();
		EXPECT_EQ(kstub_timers_pending(), 0);
		EXPECT_EQ(kstub_kthreads_live(), 0);
		for (unsigned g = 0; g < 128; g++)
			EXPECT_NE(kstub_gpio_requested(g), 1) << "GPIO " << g << " left requested";
		kstub_run_work();
		if (peer_)
			kstub_nl_close(peer_);
		if (bus_loaded_)
			kstub_module_unload("kmsgbus");
		for (unsigned b : { kIrqBase, kPlainBase, kSleepBase, kNoMapBase })
			kstub_gpio_chip_remove(b);
		kstub_fail_calls_off();
		EXPECT_EQ(kstub_set_hz(250), 0);
		KstubTest::TearDown();
	}

	static void params(std::vector<std::string> gpio, std::vector<std::string> low,
			   std::vector<std::string> on)
	{
		for (int i = 0; i < 4; i++) {
			std::string n = "LED_" + std::to_string(i + 1);
			ASSERT_EQ(kstub_param_set("gpio", (n + "_GPIO").c_str(), gpio[i].c_str()), 0);
			ASSERT_EQ(kstub_param_set("gpio", (n + "_ACTIVE_LOW").c_str(), low[i].c_str()), 0);
			ASSERT_EQ(kstub_param_set("gpio", (n + "_DEFAULT_ON").c_str(), on[i].c_str()), 0);
		}
	}
	int load()
	{
		int r = kstub_module_load("gpio");
		gpio_loaded_ = r == 0;
		return r;
	}
	void unload()
	{
		kstub_module_unload("gpio");
		gpio_loaded_ = false;
	}

	int send(uint16_t mid, const void *p, uint16_t len, uint32_t groups = 0)
	{
		auto d = bus_datagram(kstub_nl_portid(peer_), mid, p, len);
		return kstub_nl_send(peer_, 0, groups, d.data(), d.size());
	}
	int control(const led_msg &m)
	{
		led_msg copy = m;
		return gpio_control_msg_cb(nullptr, &copy, sizeof(copy), 4242);
	}
	int watch(uint32_t gpio, uint32_t len = 8)
	{
		uint32_t w[3] = { 0, gpio, 0 };
		return gpio_watch_msg_cb(nullptr, w, len, 4242);
	}

	// Lit LEDs as a mask (bit n for LED n + 1), active-low taken into account.
	static unsigned lit()
	{
		unsigned m = 0;
		for (int i = 0; i < 4; i++) {
			int level = kstub_gpio_level(kLed[i]);
			if (level == (i == 2 ? 0 : 1))
				m |= 1u << i;
		}
		return m;
	}

	// Moves the clock ms milliseconds, a jiffy at a time, running timers
	// and letting a polling thread finish its round after each jiffy.
	static void advance_ms(uint32_t ms)
	{
		for (uint32_t j = 0; j < ms * uint32_t(kstub_hz()) / 1000; j++) {
			bool thread = kstub_kthreads_live() > 0;
			long c = kstub_sleep_count();
			kstub_timers_advance(1);
			if (thread) {
				ASSERT_EQ(kstub_wait_sleeping(1, c + 1), 0);
			}
		}
	}

	// GPIO_CHANGE_MSG reports received so far, as {level, gpio}.
	std::vector<std::pair<int, int>> reports()
	{
		std::vector<std::pair<int, int>> r;
		uint8_t buf[MSGBUS_MAX_MSG_LEN + 64];
		uint32_t src = 0, group = 0;
		int n;
		while ((n = kstub_nl_recv(peer_, buf, sizeof(buf), &src, &group)) >= 0) {
			BusFrame f;
			if (!bus_parse(buf, size_t(n), &f) || f.hdr.mid != GPIO_CHANGE_MSG)
				continue;
			EXPECT_TRUE(f.crc_ok);
			EXPECT_EQ(f.payload.size(), sizeof(gpio_change));
			gpio_change c{};
			std::memcpy(&c, f.payload.data(), sizeof(c));
			r.emplace_back(c.level, c.gpio);
		}
		return r;
	}

	kstub_nl_peer *peer_ = nullptr;
	bool bus_loaded_ = false;
	bool gpio_loaded_ = false;
};
