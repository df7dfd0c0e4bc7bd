// Arming schedules: parsing the weekday texts and checking the local time.
#include "base_schedule.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "clock_seam.h"

// Turns seven weekday texts into periods in minutes since midnight, then tells whether the local
// time lies in one. transform_arming_schedule fills the table through parse_day, and the checks
// read the row of the current weekday. They get the time through this pointer, so another clock
// can stand in.
time_t (*base_wall_clock)(time_t *) = time;

namespace {

static_assert(sizeof(arming_schedule_text) == 2366, "text layout");
static_assert(sizeof(arming_schedule) == 340, "schedule layout");

const char kNullMessage[] = "Parameter p_ppd_arming_schedule should not be NULL.";

bool parse_day(const char *s, size_t size, arming_period *periods)
{
	// The day's text is bounded by its field even without a terminator.
	const char *end = static_cast<const char *>(memchr(s, '\0', size));
	if (!end)
		end = s + size;
	int n = 0;
	const char *p = s;
	while (n < ARMING_PERIODS) {
		const char *q = static_cast<const char *>(memchr(p, '"', static_cast<size_t>(end - p)));
		if (!q)
			break;
		// Steps past each quote, or the same one would be found again. A closing quote has no
		// digit after it and is skipped: "0800-1200","1300-1730" gives 480 to 720 and 780 to 1050.
		p = q + 1;
		if (p >= end || !isdigit(static_cast<unsigned char>(*p)))
			continue;
		// Copied so the scan cannot run past the field.
		char period[16] = {};
		size_t left = static_cast<size_t>(end - p);
		memcpy(period, p, left < sizeof(period) - 1 ? left : sizeof(period) - 1);
		int h1, m1, h2, m2;
		if (sscanf(period, "%02d%02d-%02d%02d", &h1, &m1, &h2, &m2) != 4) {
			printf("arming_schedule parse error\n");
			return false;
		}
		periods[n].start = h1 * 60 + m1;
		periods[n].end = h2 * 60 + m2;
		n++;
	}
	return true;
}

} // namespace

int integer_in_range(int value, int low, int high)
{
	return low <= value && value <= high ? 1 : 0;
}

int transform_arming_schedule(const arming_schedule_text *text, arming_schedule *out)
{
	if (!text) {
		printf("%s\n", kNullMessage);
		return -1;
	}
	if (!out)
		return -1;
	// Unused periods stay 0 to 0, which no minute matches.
	memset(out, 0, sizeof(*out));
	static const char *const names[ARMING_DAYS] = {"monday", "tuesday", "wednesday", "thursday",
						      "friday", "saturday", "sunday"};
	for (int d = 0; d < ARMING_DAYS; d++) {
		// The texts start on Monday but tm_wday on Sunday: text 0 goes to row 1, text 6 to row 0.
		int weekday = (d + 1) % ARMING_DAYS;
		if (!parse_day(text->day[d], ARMING_DAY_TEXT, out->day[weekday])) {
			printf("parse_rec_plan_section day %s failed\n", names[d]);
			return -1;
		}
	}
	return 0;
}

int check_arming_schedule_remain(const arming_schedule *schedule, int *seconds)
{
	if (!schedule) {
		printf("%s", kNullMessage);
		return 0;
	}
	time_t now = base_wall_clock(nullptr);
	struct tm tm;
	localtime_r(&now, &tm);
	int m = tm.tm_hour * 60 + tm.tm_min;
	const arming_period *day = schedule->day[tm.tm_wday];
	for (int i = 0; i < ARMING_PERIODS; i++) {
		if (day[i].start <= m && m < day[i].end) {
			// At 08:10:20 in 480 to 720, m is 490 and 230 * 60 - 20 = 13780 seconds remain. The
			// end minute itself is outside.
			if (seconds)
				*seconds = (day[i].end - m) * 60 - tm.tm_sec;
			return 1;
		}
	}
	if (seconds) {
		// Only today's later starts count; without one the wait runs to midnight. At 12:30:15 with
		// a start at 780, d is 30 and the result 1785.
		int d = 1440 - m;
		for (int i = 0; i < ARMING_PERIODS; i++)
			if (day[i].start > m && day[i].start - m < d)
				d = day[i].start - m;
		*seconds = d * 60 - tm.tm_sec;
	}
	return 0;
}

int check_arming_schedule(const arming_schedule *schedule)
{
	return check_arming_schedule_remain(schedule, nullptr);
}
