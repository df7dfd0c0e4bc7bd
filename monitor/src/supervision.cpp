/*
 * Keeps the state of the supervised main process in atomics that the bus callbacks and the
 * periodic checks share. Heartbeats and stream reports zero the silence counters, while each check
 * pass adds five seconds and returns an event code once the total exceeds 180 seconds. Neither
 * check counts until a positive main pid is stored, and both only report: acting on the code is
 * left to the caller.
 */
#include "supervision.h"

#include <atomic>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "base_time.h"
#include "msgbus_wire.h"
#include "payload.h"
#include "timing.h"

namespace mon {

namespace {

std::atomic<int> g_main_pid{0};
std::atomic<long> g_start_time{-1};
std::atomic<int> g_alive_seen{0};
std::atomic<long> g_alive_us{0};
std::atomic<int> g_stream_enabled{1};
// Starts with both bits set, so the first report of 0 or more completes the pair and restarts the
// silence count.
std::atomic<int> g_stream_bits{3};
std::atomic<long> g_stream_us{0};

} // namespace

const char *g_console_path = "/dev/console";

pid_t main_pid() { return g_main_pid.load(); }
void set_main_pid(pid_t pid) { g_main_pid.store(pid); }
long start_time() { return g_start_time.load(); }

int on_main_cmd(const void *payload, uint32_t len, const sender_cred *who)
{
	if (len != sizeof(main_cmd))
		return invalid_msg();

	main_cmd cmd = read_payload<main_cmd>(payload);
	// The extra byte ends a name that fills its whole field, so strcmp below stays in bounds.
	char word[MAIN_CMD_NAME_LEN + 1];
	memcpy(word, cmd.name, MAIN_CMD_NAME_LEN);
	word[MAIN_CMD_NAME_LEN] = '\0';
	pid_t pid = cmd.pid;

	const bool claim = strcmp(word, "OMRA_START_DONE") == 0 || strcmp(word, "OMRA_NO_RESTART") == 0;
	if (claim ? !sender_may_claim(who, MAIN_CMD_MSG, pid) : !sender_trusted(who, MAIN_CMD_MSG, pid))
		return -1;

	// -1 is final for this function: later commands that pass the sender check are dropped with 0,
	// so a late OMRA_START_DONE cannot bring supervision back.
	if (g_main_pid.load() == -1) {
		printf("Monitor: ignore <%s, %d> because omra_no_restart.\n", word, pid);
		return 0;
	}
	// Exact words: the comparison stops at the record's terminating zero.
	if (strcmp(word, "ENABLE_PRINT") == 0) {
		if (freopen(g_console_path, "r+", stdout))
			setvbuf(stdout, nullptr, _IOLBF, 0);
		printf("Monitor: enable print.\n");
	} else if (strcmp(word, "OMRA_NO_RESTART") == 0) {
		printf("Monitor: receive OMRA_NO_RESTART. (uptime:%ld)\n", get_sys_uptime());
		g_main_pid.store(-1);
	} else if (strcmp(word, "OMRA_START") == 0) {
		long up = get_sys_uptime();
		g_start_time.store(up);
		printf("Monitor: receive OMRA_START. (uptime:%d)\n", (int)up);
	} else if (strcmp(word, "OMRA_START_DONE") == 0) {
		printf("Monitor: receive OMRA_START_DONE. pid:%d\n", pid);
		if (pid != 0) {
			g_main_pid.store(pid);
			g_start_time.store(-1);
		}
	} else if (strcmp(word, "OMRA_MAIN_ALIVE") == 0) {
		if (pid == g_main_pid.load())
			g_alive_seen.store(1);
		g_alive_us.store(0);
	}
	return 0;
}

int on_stream_report(const void *payload, uint32_t len, const sender_cred *)
{
	if (len != sizeof(stream_report))
		return invalid_msg();
	int32_t report = read_payload<stream_report>(payload).report;
	if (report < -1)
		return invalid_msg();
	if (report == -1) {
		g_stream_enabled.store(0);
		g_stream_us.store(0);
		printf("Monitor: receive msg stop check stream.\n");
		return 0;
	}
	// fetch_or returns the bits from before, so the report is or-ed in again to get the new set.
	// With 1 stored and a report of 2 this gives 3, and bits and counter return to 0; one bit
	// alone leaves the counter running.
	int bits = g_stream_bits.fetch_or(report & 3) | (report & 3);
	if (bits == 3) {
		g_stream_bits.store(0);
		g_stream_us.store(0);
	}
	return 0;
}

int on_timezone(const void *payload, uint32_t len, const sender_cred *)
{
	if (len != sizeof(timezone_setting))
		return invalid_msg();
	timezone_setting setting = read_payload<timezone_setting>(payload);
	char tz[TIMEZONE_LEN];
	memcpy(tz, setting.tz, TIMEZONE_LEN - 1);
	tz[TIMEZONE_LEN - 1] = '\0';
	if (setenv("TZ", tz, 1) != 0)
		printf("setenv TZ error.\n");
	tzset();
	return 0;
}

int stream_check()
{
	if (g_main_pid.load() <= 0 || !g_stream_enabled.load())
		return 0;
	// fetch_add returns the old value, hence the second addition. Pass 36 gives exactly 180000000
	// and stays quiet; pass 37 gives 185000000 and returns an event.
	long now = g_stream_us.fetch_add(kPassUs) + kPassUs;
	if (now <= kSilenceLimitUs)
		return 0;
	return (g_stream_bits.load() & 1) ? EVENT_STREAM_PARTIAL : EVENT_STREAM_LOST;
}

int main_alive_check()
{
	// Nothing is counted until the supervised pid has sent its first OMRA_MAIN_ALIVE, so a process
	// that is still starting cannot trip this check.
	if (g_main_pid.load() <= 0 || !g_alive_seen.load())
		return 0;
	long now = g_alive_us.fetch_add(kPassUs) + kPassUs;
	return now > kSilenceLimitUs ? EVENT_MAIN_ALIVE_LOST : 0;
}

void start_timeout_check(long now)
{
	long start = g_start_time.load();
	if (start != -1 && now - start > kStartTimeoutS) {
		printf("main start timeout.\n");
		// Dropping the pending start makes the message appear once per OMRA_START.
		g_start_time.store(-1);
	}
}

void reset_supervision_counters()
{
	// The main pid, the pending start and the stream bits are left as they are.
	g_alive_us.store(0);
	g_alive_seen.store(0);
	g_stream_us.store(0);
}

#ifdef MONITOR_TEST_SEAMS
void supervision_reset_for_test()
{
	g_main_pid.store(0);
	g_start_time.store(-1);
	g_alive_seen.store(0);
	g_alive_us.store(0);
	g_stream_enabled.store(1);
	g_stream_bits.store(3);
	g_stream_us.store(0);
}

long alive_counter_for_test() { return g_alive_us.load(); }
long stream_counter_for_test() { return g_stream_us.load(); }
int stream_bits_for_test() { return g_stream_bits.load(); }
int alive_seen_for_test() { return g_alive_seen.load(); }
#endif

} // namespace mon
