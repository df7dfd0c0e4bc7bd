// coldplug: replays "add" for every device already present, by writing it
// into each device's "uevent" file under /sys. One walk, no threads.
//
// Paths are held in 512-byte buffers. A path that does not fit is never
// used: cut at the buffer's end it would name another file, and with it
// another device (a parent, or a sibling whose name is a prefix), so such an
// entry is skipped like one without a "uevent" file.
#ifndef COLDPLUG_COLDPLUG_H
#define COLDPLUG_COLDPLUG_H

#include <stddef.h>

namespace coldplug {

constexpr size_t path_size = 512; // bytes, with the terminating zero

// A path in a fixed buffer; appending what does not fit marks it cut.
struct path {
	char s[path_size];
	size_t len;
	bool cut;

	explicit path(const char *text = "") : len(0), cut(false)
	{
		s[0] = '\0';
		append(text);
	}
	path &append(const char *text);
	// Drops the last component with its '/'; false when there is none.
	bool drop_last();
};

struct options {
	bool verbose; // print each device path before it is triggered
	bool dry_run; // everything but the write
};

// The device path of a link: `devpath` holds the link's path below /sys
// ("/bus/platform/devices/foo"), `target` what the link reads
// ("../../../devices/platform/foo"). Each "../" prefix of the target
// climbs one component more than the link's own; the rest is appended.
// Returns 0 with `devpath` resolved ("/devices/platform/foo"), -1 when the
// target climbs above /sys or the result does not fit.
int resolve_link(path &devpath, const char *target);

// Triggers the device at sysfs path `sys_path` (beginning with "/sys"):
// 0 when it was triggered (or would have been, in a dry run; a uevent file
// that cannot be opened for writing is passed over silently), -1 when it
// has no writable "uevent" file or its path cannot be resolved.
int trigger_uevent(const options &opt, const char *sys_path);

// The whole walk: /sys/bus/*/devices/*, /sys/class/*/*, and /sys/block
// with its partitions on a system without /sys/class/block.
void walk(const options &opt);

void log_to_syslog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

} // namespace coldplug

#endif
