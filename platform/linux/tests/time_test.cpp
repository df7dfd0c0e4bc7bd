// Clocks and the kernel's calendar conversion.
#include "kstub_fixture.h"

#include "fixture_module.h"

using TimeTest = KstubTest;

// Months, weekdays (Sunday 0) and year days count from 0, years from 1900. So 951782400 gives mon
// 1, year 100 and yday 31 + 28 = 59. For -1 the day division has to round down: day -1 with 86399
// seconds left, 23:59:59.
TEST_F(TimeTest, CalendarConversion)
{
	struct Case {
		long long t;
		int sec, min, hour, mday, mon;
		long year;
		int wday, yday;
	} cases[] = {
		{ 0, 0, 0, 0, 1, 0, 70, 4, 0 },
		{ 951782400, 0, 0, 0, 29, 1, 100, 2, 59 },	/* 2000-02-29, a leap day */
		{ 1735689599, 59, 59, 23, 31, 11, 124, 2, 365 },	/* 2024-12-31 23:59:59 */
		{ -1, 59, 59, 23, 31, 11, 69, 3, 364 },
		{ 4102444800LL, 0, 0, 0, 1, 0, 200, 5, 0 },	/* 2100-01-01, no leap year */
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.t);
		fixture_tm tm{};
		fixture_localtime(c.t, &tm);
		EXPECT_EQ(tm.sec, c.sec);
		EXPECT_EQ(tm.min, c.min);
		EXPECT_EQ(tm.hour, c.hour);
		EXPECT_EQ(tm.mday, c.mday);
		EXPECT_EQ(tm.mon, c.mon);
		EXPECT_EQ(tm.year, c.year);
		EXPECT_EQ(tm.wday, c.wday);
		EXPECT_EQ(tm.yday, c.yday);
	}
}

TEST_F(TimeTest, WallClockMovesOnlyWhenTold)
{
	// One nanosecond short of the next second, so the smallest advance must carry.
	kstub_set_real_time(1700000000, 999999999);
	EXPECT_EQ(fixture_now(), 1700000000);
	kstub_advance_ns(1);
	EXPECT_EQ(fixture_now(), 1700000001);
}
