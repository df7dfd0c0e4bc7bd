// gpio on the real kernel, driven as a bus client would drive it through
// libmsgbus (LED_CONTROL_MSG, GPIO_WATCH_MSG, listening on
// GPIO_CHANGE_MSG), over the VM suite's test chip: LEDs on 200-203 (LED 3
// active-low, LED 1 on by default), interrupt inputs from 208, inputs
// without interrupts from 216, a sleeping bank from 224.
//
// The module handles a request inside the sender's system call, so the
// LEDs are set once msg_send returns. What happens later (timed modes,
// reports) is waited for with a generous bound, and what the LEDs did in
// between is read from the chip's change counters, never sampled in time:
// the guest runs on a machine that may be busy.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bus_neighbors.h"
#include "led_request.h"
#include "msg_box.h"
#include "msgbus_wire.h"

namespace {

constexpr const char *kLevels = "/sys/module/gpio_testchip/parameters/levels";
constexpr const char *kInput = "/sys/module/gpio_testchip/parameters/input";
constexpr const char *kChanges = "/sys/module/gpio_testchip/parameters/changes";
constexpr int kWaitMs = 20000;	// conditions end the waits early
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

// How often the chip's output gpio changed its level since the load.
unsigned changes(unsigned gpio)
{
	char buf[512] = {};
	int fd = open(kChanges, O_RDONLY);
	EXPECT_GE(fd, 0);
	ssize_t n = read(fd, buf, sizeof(buf) - 1);
	close(fd);
	EXPECT_GT(n, 0);
	unsigned v = 0;
	const char *p = buf;
	for (unsigned i = 0; i <= gpio - kBase && *p; i++) {
		char *end;
		v = static_cast<unsigned>(strtoul(p, &end, 10));
		p = end;
	}
	return v;
}

// Receives until the kernel handler's answer to our probe has named the
// LED and watch ids: sends go nowhere before.
bool know_the_kernel()
{
	long long end = now_ms() + kWaitMs;
	while (!(bus_knows(g_msg_box_handler, KERNEL_UID, LED_CONTROL_MSG) &&
		 bus_knows(g_msg_box_handler, KERNEL_UID, GPIO_WATCH_MSG)) &&
	       now_ms() < end)
		pump(20);
	return bus_knows(g_msg_box_handler, KERNEL_UID, LED_CONTROL_MSG) &&
	       bus_knows(g_msg_box_handler, KERNEL_UID, GPIO_WATCH_MSG);
}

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
		ASSERT_TRUE(know_the_kernel());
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
// of 100-ms steps lights at once, toggles nine times and falls back after
// its ten steps, never before a second has passed.
TEST_F(Led, TimedBlinkLastsItsTotalAndFallsBack)
{
	unsigned before = changes(kLed2);
	long long start = now_ms();
	send_led(led(kLed2, LED_MODE_BLINK, 1, 1000, 100));
	EXPECT_EQ(lit(), 0x2u) << "on at once";
	long long ended = 0;
	while (now_ms() - start < kWaitMs) {
		if (lit() == 0x1u) {
			ended = now_ms() - start;
			break;
		}
		usleep(10000);
	}
	ASSERT_NE(ended, 0) << "never fell back";
	EXPECT_GE(ended, 900);
	EXPECT_EQ(changes(kLed2) - before, 10u) << "on, nine toggles, and off at the end";
}

TEST_F(Led, SwitchLightsOneAtATimeAndPriorityHolds)
{
	const unsigned leds[] = {kLed2, kLed3, kLed4};
	unsigned before[3];
	for (int i = 0; i < 3; i++)
		before[i] = changes(leds[i]);
	send_led(led((kLed4 << 16) | (kLed3 << 8) | kLed2, LED_MODE_SWITCH, 3, 0, 50));
	// Every LED of the set gets its turn: lit and put out again, twice.
	long long end = now_ms() + kWaitMs;
	bool rounds = false;
	while (!rounds && now_ms() < end) {
		EXPECT_LE(__builtin_popcount(lit()), 1) << levels();
		rounds = true;
		for (int i = 0; i < 3; i++)
			rounds = rounds && changes(leds[i]) - before[i] >= 4;
		usleep(10000);
	}
	EXPECT_TRUE(rounds) << "a LED of the set was never lit twice";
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
	EXPECT_TRUE(wait_report(1, 208, kWaitMs));
	pump(300);
	EXPECT_TRUE(take_reports(208).empty());
	drive(208, "0");
	EXPECT_TRUE(wait_report(0, 208, kWaitMs));
}

TEST_F(Watch, InputWithoutInterruptIsPolled)
{
	watch(216);
	// Both stored levels start high: the first poll reports the low pin.
	EXPECT_TRUE(wait_report(0, 216, kWaitMs));
	drive(216, "1");
	EXPECT_TRUE(wait_report(1, 216, kWaitMs));
}

TEST_F(Watch, SleepingBankIsReadWhereSleepingIsAllowed)
{
	watch(224);
	pump(100);
	drive(224, "101");
	EXPECT_TRUE(wait_report(1, 224, kWaitMs));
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
	EXPECT_TRUE(wait_report(1, 209, kWaitMs));
	drive(214, "1");
	pump(300);
	EXPECT_TRUE(take_reports(214).empty());
}

// The load/unload loop of the suite: leaves LEDs blinking and watches set.
TEST(Cycle, BlinkAndWatch)
{
	ASSERT_EQ(msg_box_init(0x6602), 0);
	ASSERT_TRUE(know_the_kernel());
	send_led(led((kLed3 << 8) | kLed2, LED_MODE_PULSE, 1, 0, 20, 200, 2));
	for (unsigned g : { 208u, 216u, 224u })
		watch(g);
	pump(50);
}

}  // namespace
