/*
 * LD_PRELOAD shim of the VM suite: notes the time of every watchdog
 * keep-alive the supervisor makes (one line of monotonic milliseconds per
 * feed in $WDTRACE) and passes the call on to the real ioctl.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/watchdog.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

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
	if (req == WDIOC_KEEPALIVE && rc == 0 && getenv("WDTRACE")) {
		struct timespec ts;
		char line[32];
		clock_gettime(CLOCK_MONOTONIC, &ts);
		int n = snprintf(line, sizeof(line), "%ld\n", (long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
		int out = open(getenv("WDTRACE"), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
		if (out >= 0) {
			if (write(out, line, (size_t)n) < 0) {
			}
			close(out);
		}
	}
	return rc;
}
