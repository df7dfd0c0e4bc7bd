/*
 * The resource ledger: every acquire of a kernel resource that a driver
 * must give back (I/O memory ranges and mappings, interrupt lines, clock
 * handles, prepares and enables, device numbers, cdevs, classes, devices,
 * /proc entries, page blocks, device-tree node references, registered
 * platform drivers) is recorded, and its release crosses it out. A probe
 * that unwinds or a remove that forgets shows up as what is left; a
 * release of something never acquired is a fault, as the kernel warns.
 */
#include <inttypes.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

struct entry {
	char kind[24];
	char name[72];
	uint64_t id;
};

static pthread_mutex_t ledger_lock = PTHREAD_MUTEX_INITIALIZER;
static struct entry *entries;
static size_t n_entries, cap_entries;
static char *text;

void kstub_ledger_add(const char *kind, uint64_t id, const char *fmt, ...)
{
	struct entry *e;
	va_list ap;

	pthread_mutex_lock(&ledger_lock);
	if (n_entries == cap_entries) {
		cap_entries = cap_entries ? 2 * cap_entries : 64;
		entries = realloc(entries, cap_entries * sizeof(*entries));
	}
	e = &entries[n_entries++];
	snprintf(e->kind, sizeof(e->kind), "%s", kind);
	va_start(ap, fmt);
	vsnprintf(e->name, sizeof(e->name), fmt, ap);
	va_end(ap);
	e->id = id;
	pthread_mutex_unlock(&ledger_lock);
}

/* Crosses out the latest matching entry: 0, or -1 when there is none. */
int kstub_ledger_del(const char *kind, uint64_t id)
{
	size_t i;

	pthread_mutex_lock(&ledger_lock);
	for (i = n_entries; i-- > 0;) {
		if (entries[i].id == id && !strcmp(entries[i].kind, kind)) {
			memmove(&entries[i], &entries[i + 1], (n_entries - i - 1) * sizeof(*entries));
			n_entries--;
			pthread_mutex_unlock(&ledger_lock);
			return 0;
		}
	}
	pthread_mutex_unlock(&ledger_lock);
	return -1;
}

long kstub_ledger_live(void)
{
	long n;

	pthread_mutex_lock(&ledger_lock);
	n = (long)n_entries;
	pthread_mutex_unlock(&ledger_lock);
	return n;
}

const char *kstub_ledger_text(void)
{
	size_t i, len = 1;

	pthread_mutex_lock(&ledger_lock);
	for (i = 0; i < n_entries; i++)
		len += strlen(entries[i].kind) + strlen(entries[i].name) + 2;
	free(text);
	text = malloc(len);
	text[0] = 0;
	for (i = 0, len = 0; i < n_entries; i++)
		len += (size_t)sprintf(text + len, "%s %s\n", entries[i].kind, entries[i].name);
	pthread_mutex_unlock(&ledger_lock);
	return text;
}
