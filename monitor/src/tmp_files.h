// The supervisor's files in /tmp. /tmp is writable by everyone, so root
// never follows a symbolic link planted under one of these names.
#ifndef MONITOR_TMP_FILES_H
#define MONITOR_TMP_FILES_H

#include <stddef.h>
#include <stdio.h>

namespace mon {

// Folder of the files; "/tmp" in the product, a private folder in tests.
extern const char *g_tmp_dir;

// Writes g_tmp_dir + "/" + name into buf (room for any of our names).
const char *tmp_path(char *buf, size_t cap, const char *name);

// Creates (or opens) name empty-or-as-is; the descriptor, or -1.
int tmp_create(const char *name);
// Opens name for appending, created if missing; NULL on failure.
FILE *tmp_append(const char *name);
// Removes name; 0 or -1.
int tmp_remove(const char *name);
// Opens name for reading; NULL on failure.
FILE *tmp_read(const char *name);

} // namespace mon

#endif
