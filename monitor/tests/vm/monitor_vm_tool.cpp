// The supervisor's counterpart in the VM suite and the demo: a main
// application that does the handshake and heartbeats, one-shot senders,
// a bus listener, a log-ring reader, and the real-RTC checks.
//
//   vm_tool main [--print] [--silent-after S] [--exit-after S]   (also: no arguments)
//   vm_tool send cmd WORD PID|self | send ints MID N... | send tz STRING
//   vm_tool log LEVEL TEXT [COUNT]
//   vm_tool listen MID SECONDS
//   vm_tool ring [hold]          (hold: keeps the semaphore until stdin ends)
//   vm_tool remove-ring          (removes the shared memory and the semaphore)
//   vm_tool zombie-main          (parent never reaps its /bin/main child)
//   vm_tool idle                 (sleeps; run under another name as a decoy)
//   vm_tool rtc
#include <errno.h>
#include <fcntl.h>
#include <linux/rtc.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/select.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "base_time.h"
#include "bus_neighbors.h"
#include "msg_box.h"
#include "msgbus.h"
#include "msgbus_wire.h"

namespace {

double now_s()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Takes what waits on the bus for up to seconds (neighbour answers among
// it: a fresh handler knows nobody until it has received them).
void service(double seconds)
{
	int fd = msg_get_fd();
	double end = now_s() + seconds;
	for (;;) {
		double left = end - now_s();
		if (left <= 0)
			return;
		fd_set rd;
		FD_ZERO(&rd);
		FD_SET(fd, &rd);
		struct timeval tv = {(time_t)left, (suseconds_t)((left - (time_t)left) * 1e6)};
		if (select(fd + 1, &rd, nullptr, nullptr, &tv) > 0)
			msg_recv_handler(fd);
	}
}

// The supervisor must have answered this handler's probe before anything
// is sent to it: on a busy machine that can take a while, so the tool
// waits for the answer (a generous bound) instead of a fixed time.
constexpr double kSupervisorWaitS = 30;

bool join_bus()
{
	if (msg_box_init(100000u + (uint32_t)getpid()) != 0) {
		printf("vm_tool: cannot join the bus\n");
		return false;
	}
	int fd = msg_get_fd();
	double end = now_s() + kSupervisorWaitS;
	while (!bus_knows(g_msg_box_handler, MONITOR_UID, MAIN_CMD_MSG) && now_s() < end) {
		fd_set rd;
		FD_ZERO(&rd);
		FD_SET(fd, &rd);
		struct timeval tv = {0, 100000};
		if (select(fd + 1, &rd, nullptr, nullptr, &tv) > 0)
			msg_recv_handler(fd);
	}
	if (!bus_knows(g_msg_box_handler, MONITOR_UID, MAIN_CMD_MSG))
		printf("vm_tool: no supervisor on the bus\n");
	return true;
}

int send_cmd(const char *word, int32_t pid)
{
	main_cmd cmd = {};
	strncpy(cmd.name, word, MAIN_CMD_NAME_LEN - 1);
	cmd.pid = pid;
	return msg_send(MAIN_CMD_MSG, &cmd, sizeof(cmd));
}

// SIGUSR1 stops the heartbeats, SIGUSR2 the stream reports: the process
// stays alive and on the bus, only silent. SIGHUP makes it send
// OMRA_NO_RESTART for itself.
volatile sig_atomic_t g_no_alive, g_no_stream, g_no_restart;
void on_usr1(int) { g_no_alive = 1; }
void on_usr2(int) { g_no_stream = 1; }
void on_hup(int) { g_no_restart = 1; }

int run_main(int argc, char **argv)
{
	signal(SIGUSR1, on_usr1);
	signal(SIGUSR2, on_usr2);
	signal(SIGHUP, on_hup);
	bool print = false;
	double silent_after = -1, exit_after = -1;
	for (int i = 2; i < argc; i++) {
		if (!strcmp(argv[i], "--print"))
			print = true;
		else if (!strcmp(argv[i], "--silent-after") && i + 1 < argc)
			silent_after = atof(argv[++i]);
		else if (!strcmp(argv[i], "--exit-after") && i + 1 < argc)
			exit_after = atof(argv[++i]);
	}
	if (!join_bus())
		return 1;
	pid_t me = getpid();
	if (print)
		send_cmd("ENABLE_PRINT", me);
	send_cmd("OMRA_START", me);
	service(0.2);
	send_cmd("OMRA_START_DONE", me);
	printf("main: pid %d running, heartbeat every second\n", me);
	fflush(stdout);
	double start = now_s();
	bool first = true;
	for (;;) {
		double t = now_s() - start;
		if (exit_after >= 0 && t >= exit_after)
			return 0;
		if (g_no_restart == 1) {
			g_no_restart = 2;
			send_cmd("OMRA_NO_RESTART", me);
		}
		bool talk = silent_after < 0 || t < silent_after;
		if (talk && !g_no_alive) {
			send_cmd("OMRA_MAIN_ALIVE", me);
			if (first)
				printf("main: pid %d first heartbeat sent\n", me);
			first = false;
		}
		if (talk && !g_no_stream) {
			int32_t both = 3;
			msg_send(STREAM_REPORT_MSG, &both, 4);
		}
		service(1.0);
	}
}

int run_send(int argc, char **argv)
{
	if (argc < 3 || !join_bus())
		return 2;
	int rc;
	if (!strcmp(argv[2], "cmd") && argc == 5) {
		rc = send_cmd(argv[3], strcmp(argv[4], "self") ? atoi(argv[4]) : (int32_t)getpid());
	} else if (!strcmp(argv[2], "ints") && argc >= 4) {
		int32_t v[8];
		int n = 0;
		for (int i = 4; i < argc && n < 8; i++)
			v[n++] = atoi(argv[i]);
		rc = msg_send((uint16_t)atoi(argv[3]), v, (uint32_t)n * 4);
	} else if (!strcmp(argv[2], "tz") && argc == 4) {
		char tz[129] = {};
		strncpy(tz, argv[3], 128);
		rc = msg_send(TIMEZONE_MSG, tz, sizeof(tz));
	} else {
		return 2;
	}
	service(0.2);
	printf("send: %d\n", rc);
	return rc == 0 ? 0 : 1;
}

int run_log(int argc, char **argv)
{
	if (argc < 4 || !join_bus())
		return 2;
	int count = argc > 4 ? atoi(argv[4]) : 1;
	for (int i = 0; i < count; i++) {
		msg_push_log(atoi(argv[2]), "vm_tool", 1, "%s", argv[3]);
		if (i % 50 == 49)
			service(0.05);	// lets the supervisor keep up
	}
	service(0.2);
	return 0;
}

int on_listen(msgbus_handler *, void *payload, uint32_t len, uint32_t src)
{
	printf("got src=%u len=%u", src, len);
	for (uint32_t i = 0; i + 4 <= len && i < 16; i += 4) {
		uint32_t w;
		memcpy(&w, static_cast<uint8_t *>(payload) + i, 4);
		printf(" %u", w);
	}
	printf("\n");
	fflush(stdout);
	return 0;
}

int run_listen(int argc, char **argv)
{
	if (argc != 4 || msg_box_init(100000u + (uint32_t)getpid()) != 0)
		return 2;
	msg_attach_handler((uint16_t)atoi(argv[2]), on_listen);
	printf("listening\n");
	fflush(stdout);
	service(atof(argv[3]));
	return 0;
}

int run_ring(int argc, char **argv)
{
	bool hold = argc > 2 && !strcmp(argv[2], "hold");
	int sem = semget(444347, 1, 0);
	int shm = shmget(444348, 0, 0);
	if (sem < 0 || shm < 0) {
		printf("ring: no ring (%s)\n", strerror(errno));
		return 1;
	}
	const char *area = static_cast<const char *>(shmat(shm, nullptr, SHM_RDONLY));
	if (area == (const char *)-1)
		return 1;
	struct sembuf take = {0, -1, SEM_UNDO}, give = {0, 1, SEM_UNDO};
	if (semop(sem, &take, 1) != 0)
		return 1;
	uint32_t off = 0, entries = 0;
	while (off < 65535 && area[off]) {
		size_t n = strnlen(area + off, 65535 - off);
		if (argc <= 2)
			printf("ring: %.*s\n", (int)n, area + off);
		off += (uint32_t)n + 1;
		entries++;
	}
	printf("ring: %u entries, %u bytes\n", entries, off);
	if (hold) {
		printf("ring: held\n");
		fflush(stdout);
		char c;
		while (read(0, &c, 1) > 0) {
		}
	}
	fflush(stdout);
	semop(sem, &give, 1);
	shmdt(area);
	return 0;
}

int run_remove_ring()
{
	int shm = shmget(444348, 0, 0), sem = semget(444347, 1, 0);
	if (shm >= 0)
		shmctl(shm, IPC_RMID, nullptr);
	if (sem >= 0)
		semctl(sem, 0, IPC_RMID);
	return 0;
}

int run_zombie_main()
{
	// An ignored SIGCHLD (inherited through exec) would reap the child.
	signal(SIGCHLD, SIG_DFL);
	pid_t child = fork();
	if (child == 0) {
		execl("/bin/main", "main", "main", (char *)nullptr);
		_exit(127);
	}
	printf("zombie-main: child %d\n", child);
	fflush(stdout);
	for (;;)
		pause();
}

int run_rtc()
{
	// The guest runs in UTC unless told otherwise; the RTC holds local time.
	time_t base = time(nullptr);
	uint32_t target = (uint32_t)(base + 86400 * 30);
	if (omra_set_time(target) != 0) {
		printf("rtc: omra_set_time failed\n");
		return 1;
	}
	time_t after = time(nullptr);
	int fd = open("/dev/rtc0", O_RDONLY);
	struct rtc_time rt = {};
	if (fd < 0 || ioctl(fd, RTC_RD_TIME, &rt) != 0) {
		printf("rtc: cannot read /dev/rtc0\n");
		return 1;
	}
	close(fd);
	struct tm want;
	time_t t = target;
	localtime_r(&t, &want);
	printf("rtc: system %ld, rtc %04d-%02d-%02d %02d:%02d:%02d\n", (long)after, rt.tm_year + 1900,
	       rt.tm_mon + 1, rt.tm_mday, rt.tm_hour, rt.tm_min, rt.tm_sec);
	if (after < (time_t)target || after > (time_t)target + 5 || rt.tm_year != want.tm_year ||
	    rt.tm_mday != want.tm_mday || rt.tm_hour != want.tm_hour)
		return 1;

	// Knock the system clock off by a day, then load it back from the RTC.
	struct timespec off = {(time_t)target - 86400, 0};
	clock_settime(CLOCK_REALTIME, &off);
	int rc = omra_hwclock_s();
	time_t back = time(nullptr);
	printf("rtc: omra_hwclock_s %d, system %ld\n", rc, (long)back);
	if (rc != 0 || back < (time_t)target || back > (time_t)target + 10)
		return 1;
	// Leave the guest near its real time for what follows.
	omra_set_time((uint32_t)base + 5);
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	setvbuf(stdout, nullptr, _IOLBF, 0);
	// Installed as /bin/main, it is started without arguments.
	if (argc < 2)
		return run_main(argc, argv);
	const char *mode = argv[1];
	if (!strcmp(mode, "main"))
		return run_main(argc, argv);
	if (!strcmp(mode, "send"))
		return run_send(argc, argv);
	if (!strcmp(mode, "log"))
		return run_log(argc, argv);
	if (!strcmp(mode, "listen"))
		return run_listen(argc, argv);
	if (!strcmp(mode, "ring"))
		return run_ring(argc, argv);
	if (!strcmp(mode, "remove-ring"))
		return run_remove_ring();
	if (!strcmp(mode, "zombie-main"))
		return run_zombie_main();
	if (!strcmp(mode, "idle")) {
		for (;;)
			pause();
	}
	if (!strcmp(mode, "rtc"))
		return run_rtc();
	return 2;
}
