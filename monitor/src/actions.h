// Recovery actions and what they need of the operating system. The system
// calls go through g_os so that tests can run the actions against a fake
// process table and clock.
#ifndef MONITOR_ACTIONS_H
#define MONITOR_ACTIONS_H

#include <sys/types.h>
#include <time.h>

namespace mon {

enum {
	ACTION_RESTART_MAIN = 1,
	ACTION_RESTART_MAIN_CHECKED = 2,
	ACTION_RESPAWN_OR_REBOOT = 3,
	ACTION_RESPAWN_OR_REBOOT_CHECKED = 4,
	ACTION_REPORT_EXCEPTION = 5,
};

struct monitor_os {
	int (*exists)(pid_t pid);	// signal 0 reaches it
	int (*kill)(pid_t pid, int sig);
	void (*sleep_ms)(int ms);
	void (*shell)(const char *command);
	void (*sync)(void);
	int (*reboot)(void);		// returns only on failure
	time_t (*now)(void);
	pid_t (*find_main)(void);	// lowest pid named exactly "main", or 0
	int (*runs_main)(pid_t pid);	// the process executes kMainProgram
};

// The main application the supervisor starts (action 3) and the only
// program whose non-root processes may claim supervision.
constexpr const char *kMainProgram = "/bin/main";

extern monitor_os g_os;
extern const monitor_os kRealOs;

// Runs action 1 to 5 for the event code; the action's result.
int run_action(int action, int code);

} // namespace mon

#endif
