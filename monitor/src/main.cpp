// monitor: the device's supervisor daemon. Start-up, then the main loop
// until the bus wait fails.
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bus.h"
#include "event_table.h"
#include "log_ring.h"
#include "loop.h"
#include "recovery.h"
#include "send.h"
#include "sender.h"
#include "tmp_files.h"
#include "watchdog.h"

using namespace mon;

// Detaches from the caller, sets up the bus, event table and log ring, then loops. Exit code 255
// means the ring could not be created.
int main()
{
	pid_t pid = fork();
	if (pid < 0) {
		printf("monitor: fork error");
		exit(1);
	}
	if (pid > 0)
		exit(0);

	// setsid fails for a process group leader, which a freshly forked child is not.
	if (setsid() < 0)
		exit(1);
	if (chdir("/") != 0) {
		// Nothing of ours depends on the working directory.
	}
	// Files created later get exactly the mode they ask for.
	umask(0);
	prctl(PR_SET_NAME, "Monitor", 0, 0, 0);
	if (!freopen("/dev/null", "r+", stdout))
		exit(1);

	g_handler = msgbus_create_handler(MONITOR_UID);
	if (!g_handler) {
		printf("Monitor: create event handler failed.\n");
		return -1;
	}
	printf("Monitor: create event handler ok.\n");
	bus_attach_protocol();
	event_table_init();
	bus_attach_recovery();

	if (log_ring_create(LOG_SHM_KEY, LOG_SEM_KEY) < 0) {
		msgbus_destroy_handler(g_handler);
		return 255;
	}

	int fd = msgbus_get_sockfd(g_handler);
	enable_sender_creds(fd);
	// Set before the check timer starts, because a check pass may send a heartbeat probe.
	g_send = bus_send;
	check_timer_start();

	int ready = tmp_create("monitor_ready");
	if (ready < 0)
		printf("Fail to create file /tmp/monitor_ready");
	else
		close(ready);

	// Started last, directly before the loop that has to feed it.
	wdt_init("/dev/watchdog");

	bus_port bus = {fd, bus_receive};
	while (loop_once(&bus) == 0) {
	}
	log_ring_remove();
	msgbus_destroy_handler(g_handler);
	return 0;
}
