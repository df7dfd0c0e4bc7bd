/*
 * printk into a buffer that tests read. The level prefix (KERN_SOH and a
 * digit) is dropped; KSTUB_PRINTK=1 in the environment also echoes every
 * line to standard error.
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

static pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;
static char *log_text;
static size_t log_len, log_cap;
static int discard;

static void append(const char *s, size_t n)
{
	if (log_len + n + 1 > log_cap) {
		size_t cap = (log_len + n + 1) * 2;
		char *p = realloc(log_text, cap);

		if (!p)
			return;
		log_text = p;
		log_cap = cap;
	}
	memcpy(log_text + log_len, s, n);
	log_len += n;
	log_text[log_len] = 0;
}

int printk(const char *fmt, ...)
{
	char line[1024];
	va_list ap;
	int n;

	if (__atomic_load_n(&discard, __ATOMIC_RELAXED))
		return 0;
	while (fmt[0] == '\001' && fmt[1])
		fmt += 2;
	va_start(ap, fmt);
	n = vsnprintf(line, sizeof(line), fmt, ap);
	va_end(ap);
	if (n < 0)
		return n;
	if ((size_t)n >= sizeof(line))
		n = sizeof(line) - 1;
	pthread_mutex_lock(&log_lock);
	append(line, (size_t)n);
	pthread_mutex_unlock(&log_lock);
	if (getenv("KSTUB_PRINTK"))
		fprintf(stderr, "[kernel] %s", line);
	return n;
}

const char *kstub_printk_log(void)
{
	return log_text ? log_text : "";
}

int kstub_printk_count(const char *needle)
{
	const char *p;
	int n = 0;

	pthread_mutex_lock(&log_lock);
	for (p = log_text; p && *needle && (p = strstr(p, needle)); p += strlen(needle))
		n++;
	pthread_mutex_unlock(&log_lock);
	return n;
}

void kstub_printk_discard(int on)
{
	/* KSTUB_PRINTK asks to see every line: it wins. */
	__atomic_store_n(&discard, on && !getenv("KSTUB_PRINTK"), __ATOMIC_RELAXED);
}

void kstub_printk_clear(void)
{
	pthread_mutex_lock(&log_lock);
	log_len = 0;
	if (log_text)
		log_text[0] = 0;
	pthread_mutex_unlock(&log_lock);
}
