/*
 * Reading the host's files for modules that read configuration files. A
 * test maps a device path prefix ("/mnt/sd") to a directory of its own
 * (kstub_fs_map), so a module's fixed paths reach the test's files; paths
 * are compared with repeated slashes collapsed, as the kernel's lookup
 * treats them.
 */
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"

#define KSTUB_FS_MAPS 4

static pthread_mutex_t map_lock = PTHREAD_MUTEX_INITIALIZER;
static struct {
	char prefix[256];
	char dir[512];
} maps[KSTUB_FS_MAPS];

static void collapse(const char *in, char *out, size_t cap)
{
	size_t n = 0;

	for (; *in && n + 1 < cap; in++)
		if (*in != '/' || n == 0 || out[n - 1] != '/')
			out[n++] = *in;
	out[n] = 0;
}

int kstub_fs_map(const char *prefix, const char *dir)
{
	int i, ret = -1;

	pthread_mutex_lock(&map_lock);
	for (i = 0; i < KSTUB_FS_MAPS; i++) {
		if (!maps[i].prefix[0]) {
			collapse(prefix, maps[i].prefix, sizeof(maps[i].prefix));
			snprintf(maps[i].dir, sizeof(maps[i].dir), "%s", dir);
			ret = 0;
			break;
		}
	}
	pthread_mutex_unlock(&map_lock);
	return ret;
}

void kstub_fs_unmap_all(void)
{
	pthread_mutex_lock(&map_lock);
	memset(maps, 0, sizeof(maps));
	pthread_mutex_unlock(&map_lock);
}

/* The host path a module's path names: mapped, or the path itself. */
static void host_path(const char *path, char *out, size_t cap)
{
	char p[1024];
	int i;

	collapse(path, p, sizeof(p));
	pthread_mutex_lock(&map_lock);
	for (i = 0; i < KSTUB_FS_MAPS; i++) {
		size_t n = strlen(maps[i].prefix);

		if (n && !strncmp(p, maps[i].prefix, n) && (p[n] == '/' || !p[n])) {
			snprintf(out, cap, "%s%s", maps[i].dir, p + n);
			pthread_mutex_unlock(&map_lock);
			return;
		}
	}
	pthread_mutex_unlock(&map_lock);
	snprintf(out, cap, "%s", path);
}

struct file *filp_open(const char *path, int flags, unsigned short mode)
{
	char hp[1536];

	struct {
		struct file file;
		struct inode inode;
	} *f;
	struct stat st;
	int fd;

	kstub_check_may_sleep("filp_open()");
	host_path(path, hp, sizeof(hp));
	fd = open(hp, flags, mode);
	if (fd < 0)
		return (struct file *)(long)-errno;
	if (fstat(fd, &st)) {
		close(fd);
		return (struct file *)(long)-EIO;
	}
	f = calloc(1, sizeof(*f));
	f->inode.i_mode = st.st_mode;
	f->inode.i_size = st.st_size;
	f->file.f_inode = &f->inode;
	f->file.f_flags = (unsigned int)flags;
	f->file.host_fd = fd;
	return &f->file;
}

int filp_close(struct file *filp, void *id)
{
	(void)id;
	close(filp->host_fd);
	free(filp);	/* the inode lives in the same block */
	return 0;
}

long kernel_read(struct file *file, void *buf, unsigned long count, long long *pos)
{
	ssize_t n;

	kstub_check_may_sleep("kernel_read()");
	n = pread(file->host_fd, buf, count, *pos);
	if (n < 0)
		return -errno;
	*pos += n;
	return n;
}
