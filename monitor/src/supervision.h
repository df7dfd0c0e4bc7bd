// Supervision of the main application: the process id it reported, its
// heartbeats and stream reports, and the two checks that turn silence into
// events.
//
// The counters are advanced by the check pass on the timer thread and
// zeroed by bus callbacks on the main thread. They are atomics updated
// with one read-modify-write each, so a reset that lands while a pass
// adds cannot be lost (a lost reset would kill a healthy application).
#ifndef MONITOR_SUPERVISION_H
#define MONITOR_SUPERVISION_H

#include <stdint.h>
#include <sys/types.h>

#include "sender.h"

namespace mon {

enum {
	EVENT_STREAM_PARTIAL = 107,
	EVENT_STREAM_LOST = 108,
	EVENT_MAIN_FAULT = 109,
	EVENT_BUS_IDLE = 110,
	EVENT_MAIN_ALIVE_LOST = 114,
};

// Main pid: 0 nobody supervised, > 0 supervised, -1 no-restart mode.
pid_t main_pid();
void set_main_pid(pid_t pid);
// Uptime noted at OMRA_START, -1 when no start is pending.
long start_time();

// Bus callbacks (main thread); 0, or -1 for a payload of the wrong size
// or a sender that may not command the supervisor.
int on_main_cmd(const void *payload, uint32_t len, const sender_cred *who);
int on_stream_report(const void *payload, uint32_t len, const sender_cred *who);
int on_timezone(const void *payload, uint32_t len, const sender_cred *who);

// Periodic checks (timer thread): 0 or an event code.
int stream_check();
int main_alive_check();

// Main loop: "main start timeout." once the pending start is older than
// the limit at uptime now.
void start_timeout_check(long now);

// Actions 1 and 3 start a new main process: counters and flags back to 0.
void reset_supervision_counters();

// Where "ENABLE_PRINT" sends standard output.
extern const char *g_console_path;

#ifdef MONITOR_TEST_SEAMS
// Tests only (monitor_logic_test); the installed program has none of it.
// Back to the start-up state, and the counters.
void supervision_reset_for_test();
long alive_counter_for_test();
long stream_counter_for_test();
int stream_bits_for_test();
int alive_seen_for_test();
#endif

} // namespace mon

#endif
