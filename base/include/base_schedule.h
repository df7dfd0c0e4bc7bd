/*
 * Weekly arming schedules of libbase.
 *
 * The text form is one string per weekday, Monday first, each holding up to
 * six quoted periods "HHMM-HHMM"; anything between the quotes' periods is
 * ignored. The parsed form is indexed like the C library's weekday (0 is
 * Sunday) with minutes from midnight; a period is armed for the minutes m
 * with start <= m < end, and a period {0, 0} never matches. The checks use
 * the local time of the process (TZ).
 */
#ifndef BASE_SCHEDULE_H
#define BASE_SCHEDULE_H

#include <stdint.h>
#include "base_export.h"

BASE_BEGIN_DECLS

#define ARMING_DAYS 7
#define ARMING_PERIODS 6
#define ARMING_DAY_TEXT 338

typedef struct arming_schedule_text {
	char day[ARMING_DAYS][ARMING_DAY_TEXT]; /* Monday ... Sunday */
} arming_schedule_text;

typedef struct arming_period {
	int32_t start; /* minute of the day */
	int32_t end;
} arming_period;

typedef struct arming_schedule {
	int32_t reserved; /* set to 0 by the parser, read by nobody */
	arming_period day[ARMING_DAYS][ARMING_PERIODS]; /* 0 Sunday ... 6 Saturday */
} arming_schedule;

BASE_API int transform_arming_schedule(const arming_schedule_text *text, arming_schedule *out);
BASE_API int check_arming_schedule(const arming_schedule *schedule);
BASE_API int check_arming_schedule_remain(const arming_schedule *schedule, int *seconds);
BASE_API int integer_in_range(int value, int low, int high);

BASE_END_DECLS

#endif
