/*
 * Appends one line per exception for outside programs and looks up their reboot requests. Both the
 * time written and the time compared are wall-clock seconds.
 */
#include "exception_file.h"

#include <unistd.h>

#include "actions.h"
#include "timing.h"
#include "tmp_files.h"

namespace mon {

void record_exception(int code, int restarted_by_init, int killed)
{
	time_t now = g_os.now();
	struct tm tm;
	localtime_r(&now, &tm);
	printf("[%04d-%02d-%02d %02d:%02d:%02d] exception event(type:%d) happened.\n", tm.tm_year + 1900,
	       tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, code);

	int lock = tmp_create("exception_file_lock");
	if (lock < 0)
		printf("Fail to create file /tmp/exception_file_lock");
	FILE *f = tmp_append("exception_file");
	if (f) {
		fprintf(f, "%d,%d,%d,%ld\n", code, restarted_by_init, killed, (long)now);
		fclose(f);
	} else {
		printf("Fail to create file /tmp/exception_file");
	}
	// The marker goes only after fclose has flushed the line. Without a marker the record is still
	// written.
	if (lock >= 0) {
		close(lock);
		tmp_remove("exception_file_lock");
	}
}

bool reboot_request_within_day(FILE *f, int code, time_t now)
{
	int event;
	long when;
	while (fscanf(f, "%d,%ld\n", &event, &when) == 2) {
		// The first line for the code decides; later ones are not read.
		if (event == code)
			return (long)now - when <= kOneDayS;
	}
	return false;
}

} // namespace mon
