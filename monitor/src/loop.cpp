/*
 * Drives the supervisor from two sides: bus waiting on the main thread and periodic checks on a
 * timer. Both report faults through raise_event. A failed wait is the only thing that ends the
 * loop.
 */
#include "loop.h"

#include <errno.h>
#include <stdio.h>
#include <sys/select.h>

#include "base_time.h"
#include "event_table.h"
#include "hvtimer.h"
#include "recovery.h"
#include "supervision.h"
#include "timing.h"
#include "watchdog.h"

namespace mon {

namespace {

hv_timer g_check_timer;

} // namespace

int loop_once(const bus_port *bus)
{
	int ready;
	do {
		// select changes the set and may change the timeout, so both are rebuilt for each try.
		fd_set rd;
		FD_ZERO(&rd);
		FD_SET(bus->fd, &rd);
		struct timeval tv = {kBusWaitS, 0};
		ready = select(bus->fd + 1, &rd, nullptr, nullptr, &tv);
	} while (ready < 0 && errno == EINTR);
	if (ready < 0) {
		printf("monitor: select error, abort.\n");
		return -1;
	}

	wdt_keep_alive();
	start_timeout_check(get_sys_uptime());
	if (ready == 0)
		raise_event(EVENT_BUS_IDLE);
	else
		bus->receive();
	return 0;
}

void check_pass(void *)
{
	int code;
	if ((code = stream_check()) != 0)
		raise_event(code);
	// The check has released the module lock by the time the event is raised; a restart action
	// takes that lock to reset the counters.
	if ((code = module_heartbeat_check()) != 0)
		raise_event(code);
	if ((code = main_alive_check()) != 0)
		raise_event(code);
	hv_set_timer(&g_check_timer, kCheckPeriodNs, 0);
}

void check_timer_start()
{
	g_check_timer.callback = check_pass;
	g_check_timer.arg = nullptr;
	if (hv_create_timer(&g_check_timer) == 0)
		hv_set_timer(&g_check_timer, kCheckPeriodNs, 0);
}

} // namespace mon
