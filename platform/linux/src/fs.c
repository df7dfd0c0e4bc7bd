/* Reading the host's files for modules that read configuration files. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"

struct file *filp_open(const char *path, int flags, unsigned short mode)
{
	struct {
		struct file file;
		struct inode inode;
	} *f;
	struct stat st;
	int fd;

	kstub_check_may_sleep("filp_open()");
	fd = open(path, flags, mode);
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
