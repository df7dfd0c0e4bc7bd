// Console debug lines, user-log lines through the host's hooks, and the log
// records sent to the supervisor.
#include "msg_box.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "bus_core.h"
#include "debug.h"

#define bus_log(fmt, ...) printf("[%s()]:[%d]: " fmt, __func__, __LINE__, ##__VA_ARGS__)

extern "C" {

// Both the line prefixes and the time in log records are read through this pointer, so replacing
// it shifts all of them together.
time_t (*msgbus_clock)(time_t *now) = time;

// A host that does not provide the user-log hooks gets console lines only.
int ulmo_userlog_with_uart(void) __attribute__((weak));
int ulmo_userlog_with_fs(char *line, int len, int formatted_len) __attribute__((weak));

} // extern "C"

namespace {

constexpr unsigned kMaxDebugLevel = MSG_DEBUG_ERROR;

unsigned debug_threshold = MSG_DEBUG_ERROR;

// Indexed directly by level, as is plain_tags; debug_refused() must have bounded the level first.
const char *const console_tags[] = {
	"\x1b[43;37m[VERBOSE]\x1b[0m",
	"\x1b[44;37m[TRACE]\x1b[0m",
	"\x1b[45;37m[WARN]\x1b[0m",
	"\x1b[41;37m[ERROR]\x1b[0m",
};

const char *const plain_tags[] = {"[VERBOSE]", "[TRACE]", "[WARN]", "[ERROR]"};

unsigned threshold()
{
	// Relaxed order is enough: the threshold is a lone value and no other data is published
	// through it.
	return __atomic_load_n(&debug_threshold, __ATOMIC_RELAXED);
}

bool debug_refused(unsigned level, const char *func, const char *fmt)
{
	// The level is unsigned, so a negative argument arrives as a huge value and is refused here
	// too.
	return !g_msg_box_handler || !func || !fmt || level > kMaxDebugLevel;
}

void local_now(tm *out)
{
	time_t now = msgbus_clock(nullptr);
	// If the conversion fails, the zeroed fields print as 1900-01-00 00:00:00.
	if (!localtime_r(&now, out))
		memset(out, 0, sizeof(*out));
}

#define PREFIX_FMT "[%04d-%02d-%02d %02d:%02d:%02d] %s %s():%d - "
#define PREFIX_ARGS(t, tag, func, line) \
	(t).tm_year + 1900, (t).tm_mon + 1, (t).tm_mday, (t).tm_hour, (t).tm_min, (t).tm_sec, \
		(tag), (func), (line)

void console_line(unsigned level, const char *func, int line, const char *fmt, va_list ap)
{
	tm t;
	local_now(&t);
	printf(PREFIX_FMT, PREFIX_ARGS(t, console_tags[level], func, line));
	vprintf(fmt, ap);
	printf("\n");
}

void userlog_line(unsigned level, const char *func, int line, const char *fmt, va_list ap)
{
	char buf[MSG_USERLOG_LINE_LEN];
	memset(buf, 0, sizeof(buf));
	tm t;
	local_now(&t);
	int prefix = snprintf(buf, sizeof(buf), PREFIX_FMT, PREFIX_ARGS(t, plain_tags[level], func, line));
	if (prefix < 0)
		prefix = 0;
	// snprintf returns the length it wanted, not what it stored. A long function name could push
	// prefix past the buffer; the clamp leaves at least one byte for the terminator of the
	// message.
	if (prefix > MSG_USERLOG_LINE_LEN - 1)
		prefix = MSG_USERLOG_LINE_LEN - 1;
	int formatted = vsnprintf(buf + prefix, sizeof(buf) - prefix, fmt, ap);
	if (formatted < 0)
		formatted = 0;
	// formatted is also the untruncated length, so only the sum is capped; the hook receives both.
	int len = prefix + formatted;
	if (len >= MSG_USERLOG_LINE_LEN)
		len = MSG_USERLOG_LINE_LEN;
	ulmo_userlog_collect_with_fs(buf, len, formatted);
	// The hook may rewrite the line; never print past the buffer.
	fwrite(buf, 1, strnlen(buf, sizeof(buf)), stdout);
}

} // namespace

extern "C" {

// The highest threshold accepted is the highest level, so error lines cannot be silenced by it. A
// refused level leaves the old threshold in place.
int msg_set_debug_level(unsigned int level)
{
	if (level > kMaxDebugLevel)
		return -1;
	__atomic_store_n(&debug_threshold, level, __ATOMIC_RELAXED);
	return 0;
}

int msg_debug(unsigned int level, const char *func, int line, const char *fmt, ...)
{
	if (debug_refused(level, func, fmt))
		return -1;
	if (level < threshold())
		return 0;
	va_list ap;
	va_start(ap, fmt);
	console_line(level, func, line, fmt, ap);
	va_end(ap);
	return 0;
}

int msg_debug_log(unsigned int level, const char *func, int line, const char *fmt, ...)
{
	if (debug_refused(level, func, fmt))
		return -1;
	va_list ap;
	// Only the value 1 selects the console and its adjustable threshold. Any other value takes the
	// user-log path, whose floor is fixed at MSG_DEBUG_WARN.
	if (ulmo_userlog_print_through_uart() == 1) {
		if (level < threshold())
			return 0;
		va_start(ap, fmt);
		console_line(level, func, line, fmt, ap);
		va_end(ap);
		return 0;
	}
	if (level < MSG_DEBUG_WARN)
		return 0;
	va_start(ap, fmt);
	userlog_line(level, func, line, fmt, ap);
	va_end(ap);
	return 0;
}

int msg_push_log(int level, const char *func, int line, const char *fmt, ...)
{
	if (!g_msg_box_handler) {
		bus_log("msgbox: do not init ready.\n");
		return -1;
	}
	if (!func || !fmt)
		return -1;

	// The record can live on the stack because msgbus_log_sendto() builds and sends its frame
	// before it returns.
	msg_log_record rec;
	va_list ap;
	va_start(ap, fmt);
	msgbus_log_record_fill(&rec, level, func, line, static_cast<int64_t>(msgbus_clock(nullptr)),
			       fmt, ap);
	va_end(ap);

	msgbus_log_sendto(g_msg_box_handler, g_msg_box_handler->log_fd, LOG_RECORD_MSG, &rec,
			  sizeof(rec), MONITOR_UID);
	return 0;
}

int ulmo_userlog_print_through_uart(void)
{
	// An undefined weak function has a null address; the default of 1 then keeps msg_debug_log()
	// on the console path.
	return ulmo_userlog_with_uart ? ulmo_userlog_with_uart() : 1;
}

int ulmo_userlog_collect_with_fs(char *line, int len, int formatted_len)
{
	return ulmo_userlog_with_fs ? ulmo_userlog_with_fs(line, len, formatted_len) : -1;
}

} // extern "C"
