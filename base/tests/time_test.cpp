// Clock, settings and the RTC paths that leave the host clock alone: the
// RTC nodes point at fixtures in a temporary folder, and no case reaches a
// call that sets the time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "base_settings.h"
#include "base_time.h"
#include "rtc_nodes.h"

namespace {

class RtcNodes : public ::testing::Test {
protected:
	void SetUp() override
	{
		char tmpl[] = "/tmp/base_rtc_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir_ = tmpl;
		missing_ = dir_ + "/missing";
		for (auto &n : base_rtc_nodes)
			n = missing_.c_str();
	}
	void TearDown() override
	{
		base_rtc_nodes[0] = "/dev/rtc";
		base_rtc_nodes[1] = "/dev/rtc0";
		base_rtc_nodes[2] = "/dev/misc/rtc";
		std::string cmd = "rm -rf " + dir_;
		ASSERT_EQ(system(cmd.c_str()), 0);
	}
	std::string dir_, missing_;
};

int g_get_calls, g_get_result;
int fake_get(struct tm *tm)
{
	g_get_calls++;
	tm->tm_year = 120;
	tm->tm_mday = 1;
	return g_get_result;
}
int fake_set(struct tm *) { return 0; }
int other_get(struct tm *) { return 1; }

} // namespace

TEST(Clock, MicrosecondsFollowTheMonotonicClock)
{
	struct timespec a, b;
	clock_gettime(CLOCK_MONOTONIC, &a);
	uint64_t us = omra_get_us();
	clock_gettime(CLOCK_MONOTONIC, &b);
	uint64_t lo = (uint64_t)a.tv_sec * 1000000 + a.tv_nsec / 1000;
	uint64_t hi = (uint64_t)b.tv_sec * 1000000 + b.tv_nsec / 1000;
	EXPECT_GE(us, lo);
	EXPECT_LE(us, hi);
}

TEST(Clock, UptimeMatchesProc)
{
	FILE *f = fopen("/proc/uptime", "r");
	ASSERT_NE(f, nullptr);
	double up = 0;
	ASSERT_EQ(fscanf(f, "%lf", &up), 1);
	fclose(f);
	EXPECT_NEAR((double)get_sys_uptime(), up, 2.0);
}

TEST(Settings, DefaultsThenStoredValues)
{
	EXPECT_EQ(get_max_framerate(), 30);
	EXPECT_EQ(get_rtsp_client_stream_num(), 0);
	EXPECT_EQ(get_rtsp_client_ip_num(), 0);
	EXPECT_EQ(get_msg_sync_handler_cb(), nullptr);

	EXPECT_EQ(set_max_framerate(25), 0);
	set_rtsp_client_stream_info(3, 7);
	int token;
	set_msg_sync_handler_cb(&token);
	EXPECT_EQ(get_max_framerate(), 25);
	EXPECT_EQ(g_max_framerate, 25);
	EXPECT_EQ(get_rtsp_client_stream_num(), 3);
	EXPECT_EQ(get_rtsp_client_ip_num(), 7);
	EXPECT_EQ(get_msg_sync_handler_cb(), &token);
	set_max_framerate(30);
	set_rtsp_client_stream_info(0, 0);
	set_msg_sync_handler_cb(nullptr);
}

// One sequence, because a registration cannot be undone: first without
// callbacks, then with a get function that fails, then refused
// registrations that must keep it.
TEST_F(RtcNodes, WithoutDeviceTheTimeIsLeftAloneUnlessGetSucceeds)
{
	EXPECT_EQ(omra_hwclock_s(), 0);

	EXPECT_EQ(omra_rtc_time_callback_init(nullptr), -1);
	rtc_time_callback no_get = {fake_set, nullptr};
	EXPECT_EQ(omra_rtc_time_callback_init(&no_get), -1);
	rtc_time_callback no_set = {nullptr, fake_get};
	EXPECT_EQ(omra_rtc_time_callback_init(&no_set), -1);
	EXPECT_EQ(omra_hwclock_s(), 0);
	EXPECT_EQ(g_get_calls, 0);

	rtc_time_callback cb = {fake_set, fake_get};
	ASSERT_EQ(omra_rtc_time_callback_init(&cb), 0);
	g_get_result = 1;
	EXPECT_EQ(omra_hwclock_s(), 0);
	EXPECT_EQ(g_get_calls, 1);

	// A refused record keeps the earlier functions.
	rtc_time_callback half = {fake_set, nullptr};
	EXPECT_EQ(omra_rtc_time_callback_init(&half), -1);
	EXPECT_EQ(omra_hwclock_s(), 0);
	EXPECT_EQ(g_get_calls, 2);
	(void)other_get;
}

TEST_F(RtcNodes, NodeThatIsNoRtcFailsTheReadAndTriesInOrder)
{
	// A plain file opens but refuses the RTC ioctl: -1, the time untouched.
	std::string plain = dir_ + "/rtc0";
	int fd = open(plain.c_str(), O_CREAT | O_WRONLY, 0600);
	ASSERT_GE(fd, 0);
	close(fd);
	base_rtc_nodes[1] = plain.c_str();
	int before = g_get_calls;
	EXPECT_EQ(omra_hwclock_s(), -1);
	EXPECT_EQ(g_get_calls, before) << "the callback is only for boards without a node";
}
