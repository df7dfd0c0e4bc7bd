/*
 * Clocks that only tests move, the calendar conversion of the kernel, and
 * the sleeping calls (which advance the monotonic clock instead of
 * waiting).
 */
#include <sched.h>
#include <stdint.h>

#include "internal.h"

static int64_t real_ns;		/* wall clock, ns since the epoch */
static int64_t mono_ns;

void kstub_set_real_time(int64_t seconds, long nanoseconds)
{
	__atomic_store_n(&real_ns, seconds * 1000000000LL + nanoseconds, __ATOMIC_RELAXED);
}

void kstub_advance_ns(int64_t ns)
{
	__atomic_add_fetch(&real_ns, ns, __ATOMIC_RELAXED);
	__atomic_add_fetch(&mono_ns, ns, __ATOMIC_RELAXED);
	kstub_sched_wake_all();	/* sleepers with a deadline look at the clock */
}

int64_t kstub_monotonic_ns(void) { return __atomic_load_n(&mono_ns, __ATOMIC_RELAXED); }

long long ktime_get_real_seconds(void)
{
	int64_t ns = __atomic_load_n(&real_ns, __ATOMIC_RELAXED);

	return ns >= 0 ? ns / 1000000000LL : -((-ns + 999999999LL) / 1000000000LL);
}

/*
 * The poll clock: with a step set, every read of the monotonic clock by
 * module code moves it on by that much, so a busy-wait poll that reads
 * the time on each pass ends its time-out without real waiting.
 */
static int64_t clock_step_ns;

void kstub_set_clock_step_ns(int64_t ns) { __atomic_store_n(&clock_step_ns, ns, __ATOMIC_RELAXED); }

static int64_t mono_read(void)
{
	int64_t step = __atomic_load_n(&clock_step_ns, __ATOMIC_RELAXED);

	if (step)
		return __atomic_add_fetch(&mono_ns, step, __ATOMIC_RELAXED) - step;
	return kstub_monotonic_ns();
}

long long ktime_get_seconds(void) { return mono_read() / 1000000000LL; }
long long ktime_get(void) { return mono_read(); }
unsigned long long ktime_get_ns(void) { return (unsigned long long)mono_read(); }
long long ktime_get_raw(void) { return mono_read(); }
unsigned long long ktime_get_raw_ns(void) { return (unsigned long long)mono_read(); }

struct kstub_timespec64 {
	long long tv_sec;
	long tv_nsec;
};

void ktime_get_real_ts64(struct kstub_timespec64 *ts)
{
	int64_t ns = __atomic_load_n(&real_ns, __ATOMIC_RELAXED);

	ts->tv_sec = ktime_get_real_seconds();
	ts->tv_nsec = (long)(ns - ts->tv_sec * 1000000000LL);
}

static int is_leap(long long year)
{
	return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

/* As the kernel's: broken-down UTC of totalsecs + offset, years since 1900. */
void time64_to_tm(long long totalsecs, int offset, struct kstub_tm *result)
{
	static const int mdays[2][12] = {
		{ 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 },
		{ 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 },
	};
	long long secs = totalsecs + offset;
	long long days = secs / 86400, rem = secs % 86400, year = 1970;
	int m = 0;

	if (rem < 0) {
		rem += 86400;
		days--;
	}
	result->tm_hour = (int)(rem / 3600);
	rem %= 3600;
	result->tm_min = (int)(rem / 60);
	result->tm_sec = (int)(rem % 60);
	result->tm_wday = (int)(((4 + days) % 7 + 7) % 7);	/* 1970-01-01 was a Thursday */
	while (days < 0) {
		year--;
		days += is_leap(year) ? 366 : 365;
	}
	while (days >= (is_leap(year) ? 366 : 365)) {
		days -= is_leap(year) ? 366 : 365;
		year++;
	}
	result->tm_year = (long)(year - 1900);
	result->tm_yday = (int)days;
	while (days >= mdays[is_leap(year)][m]) {
		days -= mdays[is_leap(year)][m];
		m++;
	}
	result->tm_mon = m;
	result->tm_mday = (int)days + 1;
}

void msleep(unsigned int msecs)
{
	kstub_check_may_sleep("msleep()");
	kstub_advance_ns((int64_t)msecs * 1000000LL);
	sched_yield();
}

void usleep_range(unsigned long min, unsigned long max)
{
	(void)max;
	kstub_check_may_sleep("usleep_range()");
	kstub_advance_ns((int64_t)min * 1000LL);
	sched_yield();
}

void udelay(unsigned long usecs) { kstub_advance_ns((int64_t)usecs * 1000LL); }
void mdelay(unsigned long msecs) { kstub_advance_ns((int64_t)msecs * 1000000LL); }
void cpu_relax(void) { sched_yield(); }

void schedule(void)
{
	kstub_check_may_sleep("schedule()");
	sched_yield();
}

int cond_resched(void)
{
	kstub_check_may_sleep("cond_resched()");
	sched_yield();
	return 0;
}

void yield(void)
{
	kstub_check_may_sleep("yield()");
	sched_yield();
}

long schedule_timeout(long timeout)
{
	kstub_check_may_sleep("schedule_timeout()");
	sched_yield();
	return timeout > 0 ? 0 : timeout;
}

long schedule_timeout_uninterruptible(long timeout) { return schedule_timeout(timeout); }
