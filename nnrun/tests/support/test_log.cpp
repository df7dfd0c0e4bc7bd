// A msg_debug for test programs: it keeps the formatted lines in memory
// instead of printing them, and interposes on the bus library's own.
#include "test_log.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Formatted messages are appended under one mutex to a process-wide list, and the query functions
// scan it from oldest to newest, so the level and function name come from the last match. Counts
// span all that was stored since test_log_clear last emptied the list.
struct line {
	unsigned level;
	std::string func;
	std::string text;
};

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
std::vector<line> g_lines;

} // namespace

extern "C" {

__attribute__((visibility("default"))) int msg_debug(unsigned int level, const char *func, int line_no,
						     const char *fmt, ...)
{
	// A null pointer or a level above 3 stores nothing.
	if (!func || !fmt || level > 3)
		return -1;
	// Text is cut at 1023 characters, so a fragment beyond that is not found.
	char buf[1024];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(buf, sizeof(buf), fmt, ap);
	va_end(ap);
	(void)line_no;
	pthread_mutex_lock(&g_lock);
	if (g_lines.size() < 200000)
		g_lines.push_back({level, func, buf});
	pthread_mutex_unlock(&g_lock);
	return 0;
}

void test_log_clear(void)
{
	pthread_mutex_lock(&g_lock);
	g_lines.clear();
	pthread_mutex_unlock(&g_lock);
}

int test_log_count(const char *fragment)
{
	pthread_mutex_lock(&g_lock);
	int n = 0;
	for (const line &l : g_lines)
		n += l.text.find(fragment) != std::string::npos;
	pthread_mutex_unlock(&g_lock);
	return n;
}

int test_log_level(const char *fragment)
{
	pthread_mutex_lock(&g_lock);
	int level = -1;
	for (const line &l : g_lines)
		if (l.text.find(fragment) != std::string::npos)
			level = static_cast<int>(l.level);
	pthread_mutex_unlock(&g_lock);
	return level;
}

const char *test_log_func(const char *fragment)
{
	// The copy lets the returned pointer outlive the lock, since g_lines may reallocate or be
	// cleared once it is released.
	static thread_local std::string func;
	pthread_mutex_lock(&g_lock);
	func.clear();
	for (const line &l : g_lines)
		if (l.text.find(fragment) != std::string::npos)
			func = l.func;
	pthread_mutex_unlock(&g_lock);
	return func.c_str();
}

} // extern "C"
