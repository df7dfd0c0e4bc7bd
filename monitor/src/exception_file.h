// Exception records that outside programs read, and the reboot requests
// they leave for the one-day rule.
#ifndef MONITOR_EXCEPTION_FILE_H
#define MONITOR_EXCEPTION_FILE_H

#include <stdio.h>
#include <time.h>

namespace mon {

// Prints the event and appends "code,by_init,killed,time" to
// exception_file while exception_file_lock exists.
void record_exception(int code, int restarted_by_init, int killed);

// True when the first exception_reboot line for code is no older than a
// day at now. Lines are read while both fields parse.
bool reboot_request_within_day(FILE *f, int code, time_t now);

} // namespace mon

#endif
