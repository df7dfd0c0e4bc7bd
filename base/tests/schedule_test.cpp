// Arming schedules on a fixed clock in UTC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base_schedule.h"
#include "clock_seam.h"

namespace {

// Drives the schedule parser and its queries against a clock the tests set by hand. SetUp() pins
// the zone to UTC and points base_wall_clock at fixed_clock(), so a query sees the moment at()
// last stored in g_now, and TearDown() puts time() back. Texts go in by a Monday-first index and
// come out by weekday with Sunday as 0, so text day 0 is read back as out.day[1].
time_t g_now;
time_t fixed_clock(time_t *t)
{
	if (t)
		*t = g_now;
	return g_now;
}

constexpr time_t kMonday = 1704067200; // 2024-01-01 00:00:00 UTC, a Monday

struct ScheduleTest : testing::Test {
	arming_schedule_text text{};
	arming_schedule out{};
	void SetUp() override
	{
		// localtime_r() need not reread TZ, so tzset() has to follow the change.
		setenv("TZ", "UTC", 1);
		tzset();
		base_wall_clock = fixed_clock;
	}
	void TearDown() override { base_wall_clock = time; }
	// Day 0 is the Monday itself: at(0, 12, 30, 20) gives kMonday + 45020.
	void at(int day, int h, int m, int s) { g_now = kMonday + day * 86400 + h * 3600 + m * 60 + s; }
};

TEST_F(ScheduleTest, ParsesQuotedPeriodsIntoWeekdays)
{
	strcpy(text.day[0], "[\"0800-1200\",\"1300-1800\"]");
	strcpy(text.day[6], "[\"2200-2400\"]");
	strcpy(text.day[2], "[\"0000-0100\",\"0100-0200\",\"0200-0300\",\"0300-0400\",\"0400-0500\","
			    "\"0500-0600\",\"0600-0700\"]");
	// A nonzero value beforehand shows that the transform clears the field.
	out.reserved = 77;
	ASSERT_EQ(transform_arming_schedule(&text, &out), 0);
	EXPECT_EQ(out.reserved, 0);
	// Bounds are minutes of the day: 0800 is 8 * 60 = 480, and 2400 becomes 1440, one past the
	// last minute.
	EXPECT_EQ(out.day[1][0].start, 480);
	EXPECT_EQ(out.day[1][0].end, 720);
	EXPECT_EQ(out.day[1][1].start, 780);
	EXPECT_EQ(out.day[1][1].end, 1080);
	EXPECT_EQ(out.day[1][2].start, 0);
	EXPECT_EQ(out.day[0][0].start, 1320); // Sunday is weekday 0
	EXPECT_EQ(out.day[0][0].end, 1440);
	EXPECT_EQ(out.day[3][5].start, 300); // a seventh period is ignored
	EXPECT_EQ(out.day[4][0].end, 0);
}

TEST_F(ScheduleTest, ParseFailures)
{
	// The rows fail in turn on colons inside the times, a period that is too short, and a letter
	// among the digits.
	struct row {
		int day;
		const char *text;
		const char *printed;
	} rows[] = {
		{0, "[\"8:00-12:00\"]", "arming_schedule parse error\nparse_rec_plan_section day monday failed\n"},
		{6, "[\"12\"]", "arming_schedule parse error\nparse_rec_plan_section day sunday failed\n"},
		{3, "\"0800-12x0\"", "arming_schedule parse error\nparse_rec_plan_section day thursday failed\n"},
	};
	for (const row &r : rows) {
		arming_schedule_text t{};
		strcpy(t.day[r.day], r.text);
		testing::internal::CaptureStdout();
		EXPECT_EQ(transform_arming_schedule(&t, &out), -1) << r.text;
		EXPECT_EQ(testing::internal::GetCapturedStdout(), r.printed);
	}
	testing::internal::CaptureStdout();
	EXPECT_EQ(transform_arming_schedule(nullptr, &out), -1);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Parameter p_ppd_arming_schedule should not be NULL.\n");
}

TEST_F(ScheduleTest, UnterminatedDayStaysInsideItsField)
{
	arming_schedule_text t;
	// With every byte set to x, no field holds a terminating NUL.
	memset(&t, 'x', sizeof(t));
	// The count of 11 covers both quotes and leaves out the literal's NUL.
	memcpy(t.day[0], "\"0800-1200\"", 11);
	memcpy(t.day[0] + ARMING_DAY_TEXT - 5, "\"0900", 5); // cut at the field's end
	testing::internal::CaptureStdout();
	EXPECT_EQ(transform_arming_schedule(&t, &out), -1);
	testing::internal::GetCapturedStdout();
	// A period parsed before the failure stays in out.
	EXPECT_EQ(out.day[1][0].start, 480);
}

TEST_F(ScheduleTest, ArmedAndSecondsToTheNextChange)
{
	strcpy(text.day[0], "[\"0800-1200\",\"1300-1800\"]");
	ASSERT_EQ(transform_arming_schedule(&text, &out), 0);
	// At 12:30:20 the next start is 13:00, so 30 * 60 - 20 = 1780 seconds remain.
	struct row {
		int day, h, m, s;
		int armed, seconds;
	} rows[] = {
		{0, 12, 30, 20, 0, 1780},
		{0, 9, 0, 0, 1, 10800},
		{0, 8, 0, 0, 1, 14400},   // start minute is armed
		{0, 11, 59, 59, 1, 1},
		{0, 12, 0, 0, 0, 3600},    // end minute is not
		{0, 19, 0, 30, 0, 5 * 3600 - 30}, // nothing later today: to midnight
		{1, 10, 0, 0, 0, 14 * 3600}, // a day with no period
	};
	for (const row &r : rows) {
		at(r.day, r.h, r.m, r.s);
		// Starts at -1, which no row expects, so a query that leaves it unwritten fails.
		int secs = -1;
		EXPECT_EQ(check_arming_schedule_remain(&out, &secs), r.armed) << r.h << ":" << r.m;
		EXPECT_EQ(secs, r.seconds) << r.h << ":" << r.m;
		EXPECT_EQ(check_arming_schedule(&out), r.armed);
	}
	testing::internal::CaptureStdout();
	EXPECT_EQ(check_arming_schedule(nullptr), 0);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Parameter p_ppd_arming_schedule should not be NULL.");
}

TEST(Schedule, IntegerInRange)
{
	EXPECT_EQ(integer_in_range(5, 0, 10), 1);
	EXPECT_EQ(integer_in_range(0, 0, 10), 1);
	EXPECT_EQ(integer_in_range(10, 0, 10), 1);
	EXPECT_EQ(integer_in_range(11, 0, 10), 0);
	// Both limits are inclusive, and reversed limits accept nothing.
	EXPECT_EQ(integer_in_range(5, 10, 0), 0);
}

} // namespace
