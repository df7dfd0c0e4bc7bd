/*
 * LD_PRELOAD shim of the supervisor suites: notes every watchdog keep-alive
 * and every select call and return of the process it is loaded into, one
 * line each in $WDTRACE:
 *   <monotonic ms> <pid> F              keep-alive (WDIOC_KEEPALIVE)
 *   <monotonic ms> <pid> S <timeout ms> select called (-1: no time-out)
 *   <monotonic ms> <pid> R <result>     select returned
 * and passes the calls on. From these the suites check that the main loop
 * feeds the watchdog after every return of its select, whatever the load,
 * rather than measuring gaps against a clock. Children inherit the shim;
 * the pid tells their lines apart.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/watchdog.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

static void note(const char *what, long value, int with_value)
{
	const char *path = getenv("WDTRACE");
	struct timespec ts;
	char line[64];
	int n, out, saved = errno;

	if (!path) {
		errno = saved;
		return;
	}
	clock_gettime(CLOCK_MONOTONIC, &ts);
	if (with_value)
		n = snprintf(line, sizeof(line), "%ld %d %s %ld\n",
			     (long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000, (int)getpid(), what, value);
	else
		n = snprintf(line, sizeof(line), "%ld %d %s\n",
			     (long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000, (int)getpid(), what);
	out = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	if (out >= 0) {
		if (write(out, line, (size_t)n) < 0) {
		}
		close(out);
	}
	errno = saved;
}

int ioctl(int fd, unsigned long req, ...)
{
	static int (*real)(int, unsigned long, void *);
	va_list ap;
	void *arg;

	va_start(ap, req);
	arg = va_arg(ap, void *);
	va_end(ap);
	if (!real)
		real = (int (*)(int, unsigned long, void *))dlsym(RTLD_NEXT, "ioctl");
	int rc = real(fd, req, arg);
	if (req == WDIOC_KEEPALIVE && rc == 0)
		note("F", 0, 0);
	return rc;
}

int select(int nfds, fd_set *rd, fd_set *wr, fd_set *ex, struct timeval *tv)
{
	static int (*real)(int, fd_set *, fd_set *, fd_set *, struct timeval *);

	if (!real)
		real = (int (*)(int, fd_set *, fd_set *, fd_set *, struct timeval *))dlsym(RTLD_NEXT,
											  "select");
	note("S", tv ? (long)tv->tv_sec * 1000 + tv->tv_usec / 1000 : -1, 1);
	int rc = real(nfds, rd, wr, ex, tv);
	note("R", rc, 1);
	return rc;
}
