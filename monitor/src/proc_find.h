// Finding the main application by its process name. The name must match
// exactly: a search for "main" must not pick "domain_d" or "mainloop" and
// SIGKILL it.
#ifndef MONITOR_PROC_FIND_H
#define MONITOR_PROC_FIND_H

#include <sys/types.h>

namespace mon {

// Lowest pid under proc_root whose comm is exactly name, skipping self;
// 0 when there is none.
pid_t find_process_named(const char *proc_root, const char *name, pid_t self);

// 1 when the executable of process pid under proc_root is exactly path
// (a program replaced since it started reads "path (deleted)": 0).
int process_runs(const char *proc_root, pid_t pid, const char *path);

} // namespace mon

#endif
