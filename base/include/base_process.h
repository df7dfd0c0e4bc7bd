/*
 * Shell commands and the page cache.
 *
 * omra_system is system() without the exit status: it runs the command
 * with /bin/sh, waits for it, and keeps SIGINT and SIGQUIT ignored in the
 * caller while any command runs. The child inherits no descriptor above 2.
 */
#ifndef BASE_PROCESS_H
#define BASE_PROCESS_H

#include "base_export.h"

BASE_BEGIN_DECLS

/* 0 once the command has ended (whatever its status); -1 when fork fails. */
BASE_API int omra_system(const char *command);

/* fdatasync(fd). */
BASE_API int sync_file_cache(int fd);
/*
 * Drops the cached pages of (offset, length), after an fdatasync when
 * sync_first is set. 0 when fd < 0 or length <= 0 (nothing done), 0 on
 * success, -1 when the sync or the advice fails.
 */
BASE_API int drop_file_cache_range(int fd, int offset, int length, int sync_first);
/* The same over the whole file; -1 when fd < 0 or fstat fails. */
BASE_API int drop_file_cache(int fd, int sync_first);

BASE_END_DECLS

#endif
