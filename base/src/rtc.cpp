// System time and the real-time clock. The RTC keeps local time, so every
// conversion goes through the local time zone.
#include <errno.h>
#include <fcntl.h>
#include <linux/rtc.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include "base_time.h"
#include "rtc_nodes.h"

pthread_mutex_t date_mutex = PTHREAD_MUTEX_INITIALIZER;

const char *base_rtc_nodes[BASE_RTC_MAX_NODES] = {"/dev/rtc", "/dev/rtc0", "/dev/misc/rtc"};

namespace {

// Guarded by date_mutex.
rtc_time_callback g_rtc_cb;

class date_lock {
public:
	date_lock() { pthread_mutex_lock(&date_mutex); }
	~date_lock() { pthread_mutex_unlock(&date_mutex); }
	date_lock(const date_lock &) = delete;
	date_lock &operator=(const date_lock &) = delete;
};

int open_rtc(int flags)
{
	for (const char *node : base_rtc_nodes) {
		if (!node)
			continue;
		int fd = open(node, flags | O_CLOEXEC);
		if (fd >= 0)
			return fd;
	}
	return -1;
}

void tm_to_rtc(const struct tm &tm, struct rtc_time *rt)
{
	*rt = {};
	rt->tm_sec = tm.tm_sec;
	rt->tm_min = tm.tm_min;
	rt->tm_hour = tm.tm_hour;
	rt->tm_mday = tm.tm_mday;
	rt->tm_mon = tm.tm_mon;
	rt->tm_year = tm.tm_year;
	rt->tm_wday = tm.tm_wday;
	rt->tm_yday = tm.tm_yday;
	rt->tm_isdst = tm.tm_isdst;
}

void rtc_to_tm(const struct rtc_time &rt, struct tm *tm)
{
	*tm = {};
	tm->tm_sec = rt.tm_sec;
	tm->tm_min = rt.tm_min;
	tm->tm_hour = rt.tm_hour;
	tm->tm_mday = rt.tm_mday;
	tm->tm_mon = rt.tm_mon;
	tm->tm_year = rt.tm_year;
	tm->tm_wday = rt.tm_wday;
	tm->tm_yday = rt.tm_yday;
}

} // namespace

int omra_set_time(uint32_t seconds)
{
	date_lock lock;
	struct timespec ts = {(time_t)seconds, 0};

	if (clock_settime(CLOCK_REALTIME, &ts) < 0)
		return -1;

	time_t t = (time_t)seconds;
	struct tm tm;
	localtime_r(&t, &tm);
	tm.tm_isdst = 0;

	int fd = open_rtc(O_WRONLY);
	if (fd >= 0) {
		struct rtc_time rt;
		tm_to_rtc(tm, &rt);
		int rc = ioctl(fd, RTC_SET_TIME, &rt);
		close(fd);
		return rc < 0 ? -1 : 0;
	}
	if (g_rtc_cb.set_time)
		g_rtc_cb.set_time(&tm);
	return 0;
}

int omra_hwclock_s(void)
{
	date_lock lock;

	tzset();
	struct timezone tz = {(int)(timezone / 60), 0};
	struct tm tm;

	int fd = open_rtc(O_RDONLY);
	if (fd >= 0) {
		struct rtc_time rt = {};
		int rc = ioctl(fd, RTC_RD_TIME, &rt);
		close(fd);
		if (rc < 0)
			return -1;
		rtc_to_tm(rt, &tm);
	} else {
		if (!g_rtc_cb.get_time)
			return 0;
		tm = {};
		if (g_rtc_cb.get_time(&tm) != 0)
			return 0;
	}

	tm.tm_isdst = -1;
	time_t t = mktime(&tm);
	if (t == (time_t)-1)
		return -1;

	// The C library refuses a time and a zone in one settimeofday call
	// (EINVAL), so the zone goes first on its own; the time set right after
	// it overrides the kernel's one-time shift of a clock kept in local time.
	settimeofday(nullptr, &tz);
	struct timeval tv = {t, 0};
	return settimeofday(&tv, nullptr) < 0 ? -1 : 0;
}

int omra_rtc_time_callback_init(const rtc_time_callback *cb)
{
	if (!cb || !cb->set_time || !cb->get_time)
		return -1;
	date_lock lock;
	g_rtc_cb = *cb;
	return 0;
}
