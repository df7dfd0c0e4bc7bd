// gpio on the real kernel, driven as a bus client would drive it through
// libmsgbus (LED_CONTROL_MSG, GPIO_WATCH_MSG, listening on
// GPIO_CHANGE_MSG), over the VM suite's test chip: LEDs on 200-203 (LED 3
// active-low, LED 1 on by default), interrupt inputs from 208, inputs
// without interrupts from 216, a sleeping bank from 224.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "msg_box.h"
#include "led_request.h"
#include "msgbus_wire.h"

namespace {

constexpr const char *kLevels = "/sys/module/gpio_testchip/parameters/levels";
constexpr const char *kInput = "/sys/module/gpio_testchip/parameters/input";
constexpr unsigned kBase = 200, kLed1 = 200, kLed2 = 201, kLed3 = 202, kLed4 = 203;

std::vector<std::pair<int, int>> g_reports;

int on_change(msgbus_handler *, void *p, uint32_t len, uint32_t)
{
	gpio_change c{};
	if (len == sizeof(c)) {
		std::memcpy(&c, p, sizeof(c));
		g_reports.emplace_back(c.level, c.gpio);
	}
	return 0;
}

long long now_ms()
{
	timespec ts{};
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Receives for ms milliseconds.
void pump(int ms)
{
	long long end = now_ms() + ms;
	for (long long left = ms; left > 0; left = end - now_ms()) {
		pollfd p{ msg_get_fd(), POLLIN, 0 };
		if (poll(&p, 1, int(left)) > 0)
			msg_recv_handler(p.fd);
	}
}

std::string levels()
{
	char buf[64] = {};
	int fd = open(kLevels, O_RDONLY);
	EXPECT_GE(fd, 0);
	ssize_t n = read(fd, buf, sizeof(buf) - 1);
	close(fd);
	EXPECT_GE(n, 32);
	return std::string(buf, n > 0 ? size_t(n) : 0);
}

int level(unsigned gpio) { return levels()[gpio - kBase] - '0'; }

// Lit LEDs as a mask, bit n for LED n + 1.
unsigned lit()
{
	std::string l = levels();
	unsigned m = 0;
	if (l[kLed1 - kBase] == '1')
		m |= 1;
	if (l[kLed2 - kBase] == '1')
		m |= 2;
	if (l[kLed3 - kBase] == '0')
		m |= 4;
	if (l[kLed4 - kBase] == '1')
		m |= 8;
	return m;
}

void drive(unsigned gpio, const char *seq)
{
	std::string s = std::to_string(gpio) + " " + seq;
	int fd = open(kInput, O_WRONLY);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(write(fd, s.data(), s.size()), ssize_t(s.size()));
	close(fd);
}

void send_led(const led_msg &m)
{
	ASSERT_EQ(msg_send(LED_CONTROL_MSG, &m, sizeof(m)), 0);
}

void watch(uint32_t gpio)
{
	gpio_watch w{ 0, gpio };
	ASSERT_EQ(msg_send(GPIO_WATCH_MSG, &w, sizeof(w)), 0);
}

// Waits up to ms for a report; the reports seen meanwhile stay queued.
bool wait_report(int level, int gpio, int ms)
{
	long long end = now_ms() + ms;
	do {
		for (auto it = g_reports.begin(); it != g_reports.end(); ++it) {
			if (*it == std::make_pair(level, gpio)) {
				g_reports.erase(it);
				return true;
			}
		}
		pump(20);
	} while (now_ms() < end);
	return false;
}

std::vector<std::pair<int, int>> take_reports(int gpio)
{
	std::vector<std::pair<int, int>> mine, rest;
	for (auto &r : g_reports)
		(r.second == gpio ? mine : rest).push_back(r);
	g_reports.swap(rest);
	return mine;
}

class Bus : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		static bool joined;
		if (joined)
			return;
		joined = true;
		ASSERT_EQ(msg_box_init(0x6601), 0);
		ASSERT_EQ(msg_attach_handler(GPIO_CHANGE_MSG, on_change), 0);
		pump(300);	// the kernel's answer to our probe names ids 37 and 39
	}
};

using Led = Bus;
using Watch = Bus;

TEST_F(Led, LoadLevelsAndSteadyRequests)
{
	EXPECT_EQ(lit(), 0x1u) << levels();
	EXPECT_EQ(level(kLed3), 1) << "active-low LED off is a high pin";
	send_led(led((209u << 8) | kLed2, LED_MODE_ON, 0));	// 209 is no LED: refused
	pump(50);
	EXPECT_EQ(lit(), 0x1u);
	send_led(led((kLed3 << 8) | kLed2, LED_MODE_ON, 1));
	pump(50);
	EXPECT_EQ(lit(), 0x6u) << levels();
	EXPECT_EQ(level(kLed3), 0);
	send_led(led((kLed3 << 8) | kLed2, LED_MODE_OFF, 1));
	pump(50);
	EXPECT_EQ(lit(), 0x1u) << "off falls back to the saved default";
}

// The step table in kernel ticks at the kernel's own HZ: a 1-second blink
// lasts about a second whatever HZ is.
TEST_F(Led, TimedBlinkLastsItsTotalAndFallsBack)
{
	long long start = now_ms();
	send_led(led(kLed2, LED_MODE_BLINK, 1, 1000, 100));
	unsigned changes = 0, last = lit();
	long long ended = 0;
	while (now_ms() - start < 3000) {
		unsigned m = lit();
		if (m != last)
			changes++;
		last = m;
		if (m == 0x1u && now_ms() - start > 300) {
			ended = now_ms() - start;
			break;
		}
		usleep(10000);
	}
	EXPECT_GE(changes, 4u);
	ASSERT_NE(ended, 0) << "never fell back";
	EXPECT_GE(ended, 900);
	EXPECT_LE(ended, 2000);
}

TEST_F(Led, SwitchLightsOneAtATimeAndPriorityHolds)
{
	send_led(led((kLed4 << 16) | (kLed3 << 8) | kLed2, LED_MODE_SWITCH, 3, 0, 50));
	unsigned seen = 0;
	for (int i = 0; i < 60; i++) {
		unsigned m = lit();
		EXPECT_LE(__builtin_popcount(m), 1) << levels();
		seen |= m;
		usleep(10000);
	}
	EXPECT_EQ(seen, 0xeu);
	send_led(led(kLed1, LED_MODE_ON, 2));	// lower: refused
	pump(100);
	EXPECT_NE(lit(), 0x1u);
	send_led(led((kLed4 << 16) | (kLed3 << 8) | kLed2, LED_MODE_OFF, 3));
	pump(50);
	EXPECT_EQ(lit(), 0x1u);
}

TEST_F(Watch, BouncingInterruptInputIsReportedOnce)
{
	watch(208);
	pump(100);
	drive(208, "1010101");
	EXPECT_TRUE(wait_report(1, 208, 2000));
	pump(300);
	EXPECT_TRUE(take_reports(208).empty());
	drive(208, "0");
	EXPECT_TRUE(wait_report(0, 208, 2000));
}

TEST_F(Watch, InputWithoutInterruptIsPolled)
{
	watch(216);
	// Both stored levels start high: the first poll reports the low pin.
	EXPECT_TRUE(wait_report(0, 216, 2000));
	drive(216, "1");
	EXPECT_TRUE(wait_report(1, 216, 2000));
}

TEST_F(Watch, SleepingBankIsReadWhereSleepingIsAllowed)
{
	watch(224);
	pump(100);
	drive(224, "101");
	EXPECT_TRUE(wait_report(1, 224, 2000));
	pump(200);
	EXPECT_TRUE(take_reports(224).empty());
}

// Three pins are watched by now: five more fill the slots, the ninth is
// refused (the suite checks the kernel's line), a repeat is no new slot,
// nor is an LED's pin, which the kernel refuses as busy.
TEST_F(Watch, SlotsFillUp)
{
	watch(kLed1);
	for (unsigned g = 209; g <= 214; g++)
		watch(g);
	watch(209);
	pump(100);
	drive(209, "1");
	EXPECT_TRUE(wait_report(1, 209, 2000));
	drive(214, "1");
	pump(300);
	EXPECT_TRUE(take_reports(214).empty());
}

// The load/unload loop of the suite: leaves LEDs blinking and watches set.
TEST(Cycle, BlinkAndWatch)
{
	ASSERT_EQ(msg_box_init(0x6602), 0);
	pump(200);
	send_led(led((kLed3 << 8) | kLed2, LED_MODE_PULSE, 1, 0, 20, 200, 2));
	for (unsigned g : { 208u, 216u, 224u })
		watch(g);
	pump(50);
}

}  // namespace
