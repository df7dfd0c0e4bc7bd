/*
 * Opens and arms the watchdog device once, then feeds it through the same descriptor, which stays
 * open. If the open failed, the descriptor is still -1 and each later keep-alive prints an error.
 */
#include "watchdog.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/watchdog.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>

#include "timing.h"

namespace mon {

namespace {

int g_wdt_fd = -1;

// Must directly follow the failed call, because it reads errno.
void wdt_err(const char *what, int line)
{
	printf("err(%s,%d): %s\n", what, line, strerror(errno));
}

} // namespace

void wdt_init(const char *path)
{
	g_wdt_fd = open(path, O_WRONLY | O_CLOEXEC);
	if (g_wdt_fd < 0) {
		wdt_err("wdt_init", 301);
		return;
	}
	int options = WDIOS_ENABLECARD;
	if (ioctl(g_wdt_fd, WDIOC_SETOPTIONS, &options) < 0)
		wdt_err("wdt_enable", 289);
	int timeout = kWatchdogTimeoutS;
	if (ioctl(g_wdt_fd, WDIOC_SETTIMEOUT, &timeout) < 0)
		wdt_err("wdt_set_timeout", 274);
}

void wdt_keep_alive()
{
	int dummy = 0;
	if (ioctl(g_wdt_fd, WDIOC_KEEPALIVE, &dummy) < 0)
		wdt_err("wdt_keep_alive", 261);
}

} // namespace mon
