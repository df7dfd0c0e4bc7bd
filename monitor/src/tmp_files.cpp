/*
 * Builds paths under one switchable folder and opens, creates or removes files there. The two
 * functions that open for writing pass O_NOFOLLOW, so open fails when the name itself is a
 * symbolic link.
 */
#include "tmp_files.h"

#include <fcntl.h>
#include <unistd.h>

namespace mon {

const char *g_tmp_dir = "/tmp";

const char *tmp_path(char *buf, size_t cap, const char *name)
{
	snprintf(buf, cap, "%s/%s", g_tmp_dir, name);
	return buf;
}

int tmp_create(const char *name)
{
	char path[256];
	return open(tmp_path(path, sizeof(path), name), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
}

FILE *tmp_append(const char *name)
{
	char path[256];
	int fd = open(tmp_path(path, sizeof(path), name),
		      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
	if (fd < 0)
		return nullptr;
	FILE *f = fdopen(fd, "a");
	// fdopen takes over the descriptor only on success, so a failure must close it here.
	if (!f)
		close(fd);
	return f;
}

int tmp_remove(const char *name)
{
	char path[256];
	return unlink(tmp_path(path, sizeof(path), name));
}

FILE *tmp_read(const char *name)
{
	char path[256];
	return fopen(tmp_path(path, sizeof(path), name), "re");
}

} // namespace mon
