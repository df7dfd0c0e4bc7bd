// Main-application commands, stream reports, the time zone and the two
// silence checks.
#include "fixture.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "base_time.h"
#include "supervision.h"
#include "timing.h"

using namespace mon;

namespace {

int cmd(const sender_cred *who, const char *word, int32_t pid)
{
	auto p = cmd_payload(word, pid);
	return on_main_cmd(p.data(), (uint32_t)p.size(), who);
}

int report(int32_t v)
{
	auto p = i32s({v});
	return on_stream_report(p.data(), 4, nullptr);
}

} // namespace

TEST_F(Monitor, MainCommands)
{
	EXPECT_EQ(cmd(&root_, "OMRA_START_DONE", 0), 0);
	EXPECT_EQ(main_pid(), 0) << "pid 0 changes nothing";

	EXPECT_EQ(cmd(&root_, "OMRA_START", 0), 0);
	EXPECT_NE(start_time(), -1);
	EXPECT_EQ(cmd(&root_, "OMRA_START_DONE", 1234), 0);
	EXPECT_EQ(main_pid(), 1234);
	EXPECT_EQ(start_time(), -1);

	EXPECT_EQ(cmd(&root_, "OMRA_MAIN_ALIVE", 99), 0);
	EXPECT_EQ(alive_seen_for_test(), 0) << "another pid zeroes the counter only";
	EXPECT_EQ(cmd(&root_, "OMRA_MAIN_ALIVE", 1234), 0);
	EXPECT_EQ(alive_seen_for_test(), 1);

	// Only exact words act.
	EXPECT_EQ(cmd(&root_, "OMRA_START_DONE_X", 55), 0);
	EXPECT_EQ(cmd(&root_, "OMRA_START_DON", 55), 0);
	EXPECT_EQ(main_pid(), 1234);

	std::vector<uint8_t> short_cmd(67, 0);
	EXPECT_EQ(on_main_cmd(short_cmd.data(), 67, &root_), -1);

	EXPECT_EQ(cmd(&root_, "OMRA_NO_RESTART", 0), 0);
	EXPECT_EQ(main_pid(), -1);
	EXPECT_EQ(cmd(&root_, "OMRA_START_DONE", 4321), 0);
	EXPECT_EQ(main_pid(), -1) << "no-restart mode ignores every later command";
	EXPECT_EQ(main_alive_check(), 0);
	EXPECT_EQ(stream_check(), 0);
}

// Taking over supervision, or ending it, is for root (and the kernel) and
// for a process of the main application's program naming itself: any
// process can name its own pid, and the supervised one is trusted later.
TEST_F(Monitor, SupervisionIsClaimedOnlyByRootOrTheMainProgramItself)
{
	world_.runs_main = {2000, 2100};
	struct {
		sender_cred who;
		const char *word;
		int32_t pid;
		bool accepted;
	} cases[] = {
		{{true, 3000, 0}, "OMRA_START_DONE", 2500, true},	// root names anyone
		{{true, 0, 0}, "OMRA_START_DONE", 2500, true},		// the kernel
		{{true, 2000, 1001}, "OMRA_START_DONE", 2000, true},	// the main program itself
		{{true, 3000, 1001}, "OMRA_START_DONE", 3000, false},	// itself, another program
		{{true, 2000, 1001}, "OMRA_START_DONE", 2100, false},	// the main program, another pid
		{{true, 1000, 1001}, "OMRA_START_DONE", 2000, false},	// the supervised one hands over
		{{false, 0, 0}, "OMRA_START_DONE", 2000, false},	// no credentials
		{{true, 3000, 1001}, "OMRA_NO_RESTART", 3000, false},
		{{true, 2000, 1001}, "OMRA_NO_RESTART", 1000, false},
		{{true, 2000, 1001}, "OMRA_NO_RESTART", 2000, true},
		{{true, 3000, 0}, "OMRA_NO_RESTART", 0, true},
	};
	for (const auto &c : cases) {
		supervision_reset_for_test();
		set_main_pid(1000);
		testing::internal::CaptureStdout();
		int r = cmd(&c.who, c.word, c.pid);
		std::string out = testing::internal::GetCapturedStdout();
		SCOPED_TRACE(std::string(c.word) + " named " + std::to_string(c.pid) + " from pid " +
			     std::to_string(c.who.pid) + " uid " + std::to_string(c.who.uid));
		EXPECT_EQ(r, c.accepted ? 0 : -1);
		pid_t want = !c.accepted ? 1000 : strcmp(c.word, "OMRA_NO_RESTART") == 0 ? -1 : c.pid;
		EXPECT_EQ(main_pid(), want);
		if (!c.accepted) {
			std::string line = "Monitor: refuse msg(38) from pid " +
					   (c.who.known ? std::to_string(c.who.pid) + " uid " + std::to_string(c.who.uid)
							: std::string("-1 uid -1")) + ".\n";
			EXPECT_EQ(out, line);
		}
	}
	// The other words keep their rule: the supervised process may send them.
	supervision_reset_for_test();
	set_main_pid(1000);
	sender_cred supervised = {true, 1000, 1001};
	EXPECT_EQ(cmd(&supervised, "OMRA_START", 0), 0);
	EXPECT_EQ(cmd(&supervised, "OMRA_MAIN_ALIVE", 1000), 0);
}

TEST_F(Monitor, UnterminatedCommandWordIsBounded)
{
	std::vector<uint8_t> p(68, 'A');
	EXPECT_EQ(on_main_cmd(p.data(), 68, &root_), 0);
	EXPECT_EQ(main_pid(), 0);
}

TEST_F(Monitor, MainAliveLostAfter37PassesAndEveryPassAfter)
{
	EXPECT_EQ(main_alive_check(), 0) << "nobody supervised";
	cmd(&root_, "OMRA_START_DONE", 42);
	for (int i = 0; i < 50; i++)
		EXPECT_EQ(main_alive_check(), 0) << "alive never seen";
	cmd(&root_, "OMRA_MAIN_ALIVE", 42);
	for (int i = 1; i <= 36; i++)
		ASSERT_EQ(main_alive_check(), 0) << i;
	EXPECT_EQ(main_alive_check(), EVENT_MAIN_ALIVE_LOST);
	EXPECT_EQ(main_alive_check(), EVENT_MAIN_ALIVE_LOST);
	cmd(&root_, "OMRA_MAIN_ALIVE", 42);
	EXPECT_EQ(main_alive_check(), 0);
}

TEST_F(Monitor, StreamReports)
{
	cmd(&root_, "OMRA_START_DONE", 42);
	// The bits start at 3, so the first report of any value zeroes.
	stream_check();
	report(1);
	EXPECT_EQ(stream_counter_for_test(), 0);
	EXPECT_EQ(stream_bits_for_test(), 0);

	struct {
		std::vector<int32_t> reports;	// after that first report
		bool zeroed;	// the counter back at 0 after the last report
	} cases[] = {
		{{1, 1, 1}, false},
		{{1, 2}, true},
		{{3}, true},
		{{2, 0}, false},
		{{0, 0, 3}, true},
		{{6}, false},		// only the low two bits count
	};
	for (const auto &c : cases) {
		supervision_reset_for_test();
		cmd(&root_, "OMRA_START_DONE", 42);
		report(0);
		for (size_t i = 0; i < c.reports.size(); i++) {
			stream_check();
			EXPECT_EQ(report(c.reports[i]), 0);
		}
		stream_check();
		if (c.zeroed)
			EXPECT_EQ(stream_counter_for_test(), kPassUs);
		else
			EXPECT_GT(stream_counter_for_test(), kPassUs);
	}
	EXPECT_EQ(report(-2), -1);
	std::vector<uint8_t> five(5, 0);
	EXPECT_EQ(on_stream_report(five.data(), 5, nullptr), -1);
}

TEST_F(Monitor, StreamCheckRaisesPartialOrLostAndStopsOnMinusOne)
{
	cmd(&root_, "OMRA_START_DONE", 42);
	report(0);	// zeroes the bits and the counter
	report(1);	// bit 0: one stream runs
	for (int i = 1; i <= 36; i++)
		ASSERT_EQ(stream_check(), 0);
	EXPECT_EQ(stream_check(), EVENT_STREAM_PARTIAL);

	supervision_reset_for_test();
	cmd(&root_, "OMRA_START_DONE", 42);
	report(0);
	for (int i = 1; i <= 36; i++)
		ASSERT_EQ(stream_check(), 0);
	EXPECT_EQ(stream_check(), EVENT_STREAM_LOST);
	EXPECT_EQ(stream_check(), EVENT_STREAM_LOST);

	EXPECT_EQ(report(-1), 0);
	EXPECT_EQ(stream_counter_for_test(), 0);
	for (int i = 0; i < 40; i++)
		ASSERT_EQ(stream_check(), 0);
	report(3);
	EXPECT_EQ(stream_check(), 0) << "disabled for good";
}

TEST_F(Monitor, TimeZoneFromTheFirst128Characters)
{
	std::vector<uint8_t> tz(129, 'x');
	memcpy(tz.data(), "UTC0", 4);
	EXPECT_EQ(on_timezone(tz.data(), 129, nullptr), 0);
	ASSERT_NE(getenv("TZ"), nullptr);
	EXPECT_EQ(strlen(getenv("TZ")), 128u);

	std::vector<uint8_t> cet(129, 0);
	memcpy(cet.data(), "CET-1", 5);
	EXPECT_EQ(on_timezone(cet.data(), 129, nullptr), 0);
	EXPECT_STREQ(getenv("TZ"), "CET-1");
	EXPECT_EQ(timezone, -3600);
	EXPECT_EQ(on_timezone(cet.data(), 128, nullptr), -1);
	unsetenv("TZ");
	tzset();
}

TEST_F(Monitor, StartTimeoutOnceAfterMoreThan120Seconds)
{
	cmd(&root_, "OMRA_START", 0);
	long t0 = start_time();
	start_timeout_check(t0 + kStartTimeoutS);
	EXPECT_EQ(start_time(), t0);
	testing::internal::CaptureStdout();
	start_timeout_check(t0 + kStartTimeoutS + 1);
	start_timeout_check(t0 + kStartTimeoutS + 2);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "main start timeout.\n");
	EXPECT_EQ(start_time(), -1);
}

// The check pass adds while bus callbacks reset: with one atomic
// read-modify-write per update no reset is lost, and under TSan the
// counters show no data race.
namespace {
void *pass_loop(void *)
{
	for (int i = 0; i < 20000; i++) {
		main_alive_check();
		stream_check();
	}
	return nullptr;
}
} // namespace

TEST_F(Monitor, CountersSurviveConcurrentResets)
{
	cmd(&root_, "OMRA_START_DONE", 42);
	cmd(&root_, "OMRA_MAIN_ALIVE", 42);
	pthread_t t;
	ASSERT_EQ(pthread_create(&t, nullptr, pass_loop, nullptr), 0);
	for (int i = 0; i < 20000; i++) {
		cmd(&root_, "OMRA_MAIN_ALIVE", 42);
		report(3);
	}
	pthread_join(t, nullptr);
	// A reset after the last pass leaves 0; none can be overwritten by a
	// stale sum, so one more pass can never find the limit exceeded.
	cmd(&root_, "OMRA_MAIN_ALIVE", 42);
	EXPECT_EQ(main_alive_check(), 0);
	EXPECT_EQ(alive_counter_for_test(), kPassUs);
}
