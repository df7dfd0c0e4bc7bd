// coldplug: the command line, the system log and the walk over /sys.
#include "coldplug.h"

#include <dirent.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace coldplug {

namespace {

const char usage_text[] =
	"Usage: coldplug OPTIONS\n"
	"  -v                     print the list of devices while running\n"
	"  -n                     do not actually trigger the events\n"
	"  -h                     print this text\n"
	"\n";

enum skip { skip_dot = 0, skip_dot_and_device = 1 };

bool skipped(const char *name, skip rule)
{
	return name[0] == '.' || (rule == skip_dot_and_device && strcmp(name, "device") == 0);
}

// Calls fn(entry path) for every entry of dir that the rule keeps, in the
// order the file system returns them. A directory that cannot be opened
// has no entries; an entry whose path does not fit is passed over.
template <typename F>
void for_each_entry(const char *dir, skip rule, F fn)
{
	DIR *d = opendir(dir);
	if (!d)
		return;
	while (dirent *e = readdir(d)) {
		if (skipped(e->d_name, rule))
			continue;
		path p(dir);
		p.append("/").append(e->d_name);
		if (!p.cut)
			fn(p.s);
	}
	closedir(d);
}

} // namespace

void walk(const options &opt)
{
	for_each_entry("/sys/bus", skip_dot, [&](const char *bus) {
		path devices(bus);
		devices.append("/devices");
		if (!devices.cut)
			for_each_entry(devices.s, skip_dot,
				       [&](const char *dev) { trigger_uevent(opt, dev); });
	});
	for_each_entry("/sys/class", skip_dot, [&](const char *cls) {
		for_each_entry(cls, skip_dot_and_device,
			       [&](const char *dev) { trigger_uevent(opt, dev); });
	});

	// Block devices have a class of their own on every kernel that has
	// /sys/class/block; only older ones keep them under /sys/block alone.
	struct stat st;
	if (stat("/sys/class/block", &st) == 0)
		return;
	for_each_entry("/sys/block", skip_dot, [&](const char *disk) {
		if (trigger_uevent(opt, disk) != 0)
			return;
		for_each_entry(disk, skip_dot_and_device,
			       [&](const char *part) { trigger_uevent(opt, part); });
	});
}

void log_to_syslog(int level, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	vsyslog(level, format, ap);
	va_end(ap);
}

} // namespace coldplug

int main(int argc, char **argv)
{
	coldplug::options opt{};
	openlog("coldplug", LOG_CONS | LOG_PID, LOG_DAEMON);
	int c;
	while ((c = getopt(argc, argv, "vnh")) != -1) {
		switch (c) {
		case 'v':
			opt.verbose = true;
			break;
		case 'n':
			opt.dry_run = true;
			break;
		case 'h':
			fputs(coldplug::usage_text, stdout);
			closelog();
			return 0;
		default: // getopt has named the bad option
			closelog();
			return 0;
		}
	}
	coldplug::walk(opt);
	closelog();
	return 0;
}
