/*
 * Looks up processes through a proc-style directory tree, either by name or by executable. The
 * root is a parameter, so another directory can stand in for /proc.
 */
#include "proc_find.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace mon {

namespace {

bool all_digits(const char *s)
{
	if (!*s)
		return false;
	for (; *s; s++) {
		if (*s < '0' || *s > '9')
			return false;
	}
	return true;
}

} // namespace

pid_t find_process_named(const char *proc_root, const char *name, pid_t self)
{
	DIR *d = opendir(proc_root);
	if (!d)
		return 0;
	pid_t best = 0;
	struct dirent *de;
	while ((de = readdir(d)) != nullptr) {
		// Nine digits at most keep the number within a 32-bit int for atoi.
		if (!all_digits(de->d_name) || strlen(de->d_name) > 9)
			continue;
		pid_t pid = (pid_t)atoi(de->d_name);
		// With 40 already found, 75 is skipped unread while 12 is still examined.
		if (pid <= 0 || pid == self || (best && pid >= best))
			continue;
		char path[512];
		snprintf(path, sizeof(path), "%s/%s/comm", proc_root, de->d_name);
		int fd = open(path, O_RDONLY | O_CLOEXEC);
		// The process may have exited since the directory was read.
		if (fd < 0)
			continue;
		char comm[64];
		ssize_t n = read(fd, comm, sizeof(comm) - 1);
		close(fd);
		if (n <= 0)
			continue;
		comm[n] = '\0';
		// The kernel ends comm with a newline, which would defeat the exact comparison.
		if (comm[n - 1] == '\n')
			comm[n - 1] = '\0';
		if (strcmp(comm, name) == 0)
			best = pid;
	}
	closedir(d);
	return best;
}

int process_runs(const char *proc_root, pid_t pid, const char *path)
{
	if (pid <= 0 || !path)
		return 0;
	char link[512], exe[512];
	snprintf(link, sizeof(link), "%s/%d/exe", proc_root, (int)pid);
	ssize_t n = readlink(link, exe, sizeof(exe) - 1);
	if (n <= 0)
		return 0;
	// readlink does not terminate its result; one byte was kept free for this.
	exe[n] = '\0';
	return strcmp(exe, path) == 0;
}

} // namespace mon
