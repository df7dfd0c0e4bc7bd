// POSIX timers with thread notification: the C library starts a thread
// for each expiry and calls the record's callback there.
#include <signal.h>
#include <string.h>

#include "hvtimer.h"

namespace {

void expire(union sigval sv)
{
	hv_timer *t = static_cast<hv_timer *>(sv.sival_ptr);
	t->callback(t->arg);
}

struct timespec to_timespec(uint64_t ns)
{
	struct timespec ts;
	ts.tv_sec = (time_t)(ns / 1000000000u);
	ts.tv_nsec = (long)(ns % 1000000000u);
	return ts;
}

} // namespace

int hv_create_timer(hv_timer *t)
{
	if (!t || !t->callback)
		return -1;

	struct sigevent sev;
	memset(&sev, 0, sizeof(sev));
	sev.sigev_notify = SIGEV_THREAD;
	sev.sigev_notify_function = expire;
	sev.sigev_value.sival_ptr = t;
	return timer_create(CLOCK_MONOTONIC, &sev, &t->timer_id) == 0 ? 0 : -1;
}

int hv_set_timer(hv_timer *t, uint64_t first_ns, uint64_t interval_ns)
{
	if (!t)
		return -1;
	struct itimerspec its;
	its.it_value = to_timespec(first_ns);
	its.it_interval = to_timespec(interval_ns);
	return timer_settime(t->timer_id, 0, &its, nullptr) == 0 ? 0 : -1;
}
