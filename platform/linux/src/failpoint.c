/*
 * Named failure points: a test makes the nth next call of a stand-in
 * function fail ("cdev_add", "class_create", "proc_create", ...) to walk a
 * probe through each of its unwinding paths.
 */
#include <pthread.h>
#include <string.h>

#include "internal.h"

#define KSTUB_FAILPOINTS 8

static pthread_mutex_t fp_lock = PTHREAD_MUTEX_INITIALIZER;
static struct {
	char name[32];
	long countdown;
} points[KSTUB_FAILPOINTS];

int kstub_fail_call(const char *name, long nth)
{
	int i, ret = -1;

	pthread_mutex_lock(&fp_lock);
	for (i = 0; i < KSTUB_FAILPOINTS; i++) {
		if (!points[i].name[0] || !strcmp(points[i].name, name)) {
			strncpy(points[i].name, name, sizeof(points[i].name) - 1);
			points[i].countdown = nth;
			ret = 0;
			break;
		}
	}
	pthread_mutex_unlock(&fp_lock);
	return ret;
}

void kstub_fail_calls_off(void)
{
	pthread_mutex_lock(&fp_lock);
	memset(points, 0, sizeof(points));
	pthread_mutex_unlock(&fp_lock);
}

int kstub_failpoint(const char *name)
{
	int i, fail = 0;

	pthread_mutex_lock(&fp_lock);
	for (i = 0; i < KSTUB_FAILPOINTS; i++) {
		if (points[i].name[0] && !strcmp(points[i].name, name) && points[i].countdown >= 0) {
			fail = points[i].countdown-- == 0;
			break;
		}
	}
	pthread_mutex_unlock(&fp_lock);
	return fail;
}
