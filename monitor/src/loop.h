// The main loop and the check pass.
//
// The main thread waits on the bus socket for at most a second, feeds the
// watchdog after every return of the wait, and then either raises the
// bus-idle event or takes one bus message. The check pass runs on the
// check timer's own thread and re-arms the timer when it is done, so a
// pass starts one period after the previous pass ended.
#ifndef MONITOR_LOOP_H
#define MONITOR_LOOP_H

namespace mon {

struct bus_port {
	int fd;			// readable when a message waits
	int (*receive)(void);	// takes one message and runs its callbacks
};

// One iteration: 0 to go on, -1 when the wait failed (the loop ends).
// An interrupted wait is retried: ending here would stop the feeding and
// let the watchdog reset the device.
int loop_once(const bus_port *bus);

// The check pass, then the re-arm; the timer callback.
void check_pass(void *arg);
// Creates the check timer and arms it; a timer that cannot be created
// leaves the supervisor without checks.
void check_timer_start();

} // namespace mon

#endif
