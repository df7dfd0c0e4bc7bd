// SPDX-License-Identifier: GPL-2.0
/*
 * The log record that both ends send to the supervisor.
 */
#include "bus_core.h"
#include "msg_box.h"

static const char *log_tag(int level)
{
	switch (level) {
	case MSG_LOG_WARN:
		return "[LOG][WARN]";
	case MSG_LOG_ERR:
		return "[LOG][ERR]";
	case MSG_LOG_OP:
		return "[LOG][OP]";
	case MSG_LOG_INFO:
		return "[LOG][INFO]";
	default:
		return "";
	}
}

void msgbus_log_record_fill(struct msg_log_record *rec, int level, const char *func, int line,
			    int64_t when, const char *fmt, va_list ap)
{
	const char *tag = log_tag(level);
	size_t tag_len = strlen(tag);

	memset(rec, 0, sizeof(*rec));
	rec->level = level;
	rec->line = line;
	rec->time = when;
	strncpy(rec->func, func, sizeof(rec->func) - 1);
	/* Tag and message together hold at most 158 characters. */
	memcpy(rec->text, tag, tag_len);
	vsnprintf(rec->text + tag_len, sizeof(rec->text) - 1 - tag_len, fmt, ap);
}
