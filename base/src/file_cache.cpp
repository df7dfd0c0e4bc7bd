// Page-cache helpers for writers of large files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base_process.h"

int sync_file_cache(int fd)
{
	return fdatasync(fd);
}

namespace {

int drop_range(int fd, off_t offset, off_t length, int sync_first)
{
	if (sync_first && fdatasync(fd) < 0)
		return -1;
	return posix_fadvise(fd, offset, length, POSIX_FADV_DONTNEED) == 0 ? 0 : -1;
}

} // namespace

int drop_file_cache_range(int fd, int offset, int length, int sync_first)
{
	if (fd < 0 || length <= 0)
		return 0;
	return drop_range(fd, offset, length, sync_first);
}

int drop_file_cache(int fd, int sync_first)
{
	struct stat st;

	if (fd < 0 || fstat(fd, &st) < 0)
		return -1;
	if (st.st_size <= 0)
		return 0;
	// The whole file, whatever its size: taken as an int, a file of 2 GiB
	// or more would give a length of 0 or less and keep its pages.
	return drop_range(fd, 0, st.st_size, sync_first);
}
