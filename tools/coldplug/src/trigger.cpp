// Triggering one sysfs entry: the uevent check, the device path and the
// "add" write.
#include "coldplug.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace coldplug {

int trigger_uevent(const options &opt, const char *sys_path)
{
	path uevent(sys_path);
	uevent.append("/uevent");
	struct stat st;
	if (uevent.cut || stat(uevent.s, &st) != 0 || !(st.st_mode & S_IWUSR))
		return -1;

	// The device path is the sysfs path without its "/sys".
	path dev(sys_path + 4);
	if (lstat(sys_path, &st) != 0)
		return -1;
	if (S_ISLNK(st.st_mode)) {
		path link("/sys");
		link.append(dev.s);
		char target[path_size];
		ssize_t n = readlink(link.s, target, sizeof(target));
		// A target that fills the buffer may have been cut.
		if (link.cut || n <= 0 || static_cast<size_t>(n) >= sizeof(target))
			return -1;
		target[n] = '\0';
		if (resolve_link(dev, target) != 0)
			return -1;
	}

	if (opt.verbose)
		printf("%s\n", dev.s);
	if (opt.dry_run)
		return 0;

	path file("/sys");
	file.append(dev.s).append("/uevent");
	if (file.cut)
		return -1;
	int fd = open(file.s, O_WRONLY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	if (write(fd, "add", 3) < 0)
		log_to_syslog(LOG_INFO, "%s: error on triggering %s: %s\n", "trigger_uevent",
			      file.s, strerror(errno));
	close(fd);
	return 0;
}

} // namespace coldplug
