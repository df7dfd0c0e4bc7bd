/*
 * Stand-in for the platform's timer library: POSIX timers whose callbacks
 * run on a thread of their own, never on the thread that armed them. Each
 * expiry runs the callback on a new thread.
 */
#ifndef HVTIMER_H
#define HVTIMER_H

#include <stdint.h>
#include <time.h>

#if defined(__GNUC__)
#define HVTIMER_API __attribute__((visibility("default")))
#else
#define HVTIMER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*hv_timer_cb)(void *arg);

/* One timer: the id is filled by hv_create_timer. */
typedef struct hv_timer {
	timer_t timer_id;
	hv_timer_cb callback;
	void *arg;
} hv_timer;

/* 0, or -1 when t or its callback is missing or the timer cannot be made. */
HVTIMER_API int hv_create_timer(hv_timer *t);
/*
 * Arms t relative to now: first expiry after first_ns, then every
 * interval_ns (0: one-shot; first_ns 0 disarms). 0 or -1.
 */
HVTIMER_API int hv_set_timer(hv_timer *t, uint64_t first_ns, uint64_t interval_ns);

#ifdef __cplusplus
}
#endif

#endif
