#include "actions.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/reboot.h>
#include <unistd.h>

#include "base_process.h"
#include "exception_file.h"
#include "msgbus_wire.h"
#include "proc_find.h"
#include "recovery.h"
#include "send.h"
#include "supervision.h"
#include "timing.h"
#include "tmp_files.h"

namespace mon {

namespace {

int real_exists(pid_t pid) { return kill(pid, 0) == 0; }
int real_kill(pid_t pid, int sig) { return kill(pid, sig); }
void real_sleep_ms(int ms) { usleep((useconds_t)ms * 1000u); }
// The check pass runs on a timer thread that blocks every signal, and a
// child keeps the mask of the thread that started it: without this the
// main application restarted from there could never be sent SIGTERM.
void real_shell(const char *command)
{
	sigset_t none, old;
	sigemptyset(&none);
	pthread_sigmask(SIG_SETMASK, &none, &old);
	omra_system(command);
	pthread_sigmask(SIG_SETMASK, &old, nullptr);
}
void real_sync() { sync(); }
int real_reboot() { return reboot(RB_AUTOBOOT); }
time_t real_now() { return time(nullptr); }
pid_t real_find_main() { return find_process_named("/proc", "main", getpid()); }
int real_runs_main(pid_t pid) { return process_runs("/proc", pid, kMainProgram); }

// SIGKILL, then poll until the process has gone; false when it is still
// there after the kill wait.
bool kill_and_wait(pid_t pid)
{
	g_os.kill(pid, SIGKILL);
	for (int waited = 0; waited < kKillWaitMs; waited += kKillPollMs) {
		if (!g_os.exists(pid))
			return true;
		g_os.sleep_ms(kKillPollMs);
	}
	return !g_os.exists(pid);
}

void reset_after_restart()
{
	reset_supervision_counters();
	recovery_reset_modules();
}

void respawn()
{
	set_main_pid(0);
	char command[64];
	snprintf(command, sizeof(command), "%s &", kMainProgram);
	g_os.shell(command);
	reset_after_restart();
}

int report_exception(int code)
{
	record_exception(code, 0, 0);
	return monitor_send(EXCEPTION_REPORT_MSG, nullptr, 0);
}

int restart_main(int code)
{
	pid_t pid = main_pid();
	if (pid <= 0)
		return -1;
	// Silence on the bus restarts the application only once it has died.
	if (code == EVENT_BUS_IDLE && g_os.exists(pid))
		return -1;

	record_exception(code, 1, 0);
	if (!kill_and_wait(pid))
		return 0;

	set_main_pid(0);
	int fd = tmp_create("main_restart");
	if (fd < 0)
		printf("Fail to create file /tmp/main_restart");
	else
		close(fd);
	g_os.shell("/etc/init.d/main start &");
	reset_after_restart();
	return 0;
}

int respawn_or_reboot(int code)
{
	record_exception(code, 0, 1);

	pid_t pid = main_pid();
	if (pid <= 0) {
		pid = g_os.find_main();
		if (pid <= 0) {
			respawn();
			return 0;
		}
	}
	if (kill_and_wait(pid)) {
		respawn();
		return 0;
	}

	printf("Monitor: event(%d) happened, restart system.\n", code);
	fflush(stdout);
	g_os.sleep_ms(1000);
	// Buffered writes (the exception file among them) must reach storage
	// before the reset.
	g_os.sync();
	g_os.reboot();
	printf("Monitor: reboot fail!");
	fflush(stdout);
	return -1;
}

// Actions 2 and 4: an outside program asked within the last day that this
// event only be reported.
int one_day_rule(int code, int (*otherwise)(int))
{
	FILE *f = tmp_read("exception_reboot");
	if (!f) {
		printf("Fail to open file /tmp/exception_reboot");
	} else {
		bool recent = reboot_request_within_day(f, code, g_os.now());
		fclose(f);
		if (recent)
			return report_exception(code);
	}
	return otherwise(code);
}

} // namespace

const monitor_os kRealOs = {real_exists, real_kill, real_sleep_ms, real_shell,
			    real_sync, real_reboot, real_now, real_find_main, real_runs_main};
monitor_os g_os = kRealOs;

int run_action(int action, int code)
{
	switch (action) {
	case ACTION_RESTART_MAIN:
		return restart_main(code);
	case ACTION_RESTART_MAIN_CHECKED:
		return one_day_rule(code, restart_main);
	case ACTION_RESPAWN_OR_REBOOT:
		return respawn_or_reboot(code);
	case ACTION_RESPAWN_OR_REBOOT_CHECKED:
		return one_day_rule(code, respawn_or_reboot);
	case ACTION_REPORT_EXCEPTION:
		return report_exception(code);
	default:
		return -1;
	}
}

} // namespace mon
