/* Work items: queued from any context, run by the test in process context. */
#include <pthread.h>
#include <stddef.h>

#include "internal.h"

/* Keeps one singly linked queue of work items, oldest first, and runs their functions on the
   thread that calls kstub_run_work() or flush_work(). The mutex guards the list and the pending
   flags. An item is unlinked and its flag cleared before its function runs, so the function may
   queue the same item again. */
static pthread_mutex_t work_lock = PTHREAD_MUTEX_INITIALIZER;
static struct work_struct *work_head;

_Bool schedule_work(struct work_struct *w)
{
	struct work_struct **p;

	pthread_mutex_lock(&work_lock);
	if (w->pending) {
		pthread_mutex_unlock(&work_lock);
		return 0;
	}
	w->pending = 1;
	w->next = NULL;
	for (p = &work_head; *p; p = &(*p)->next)
		;
	*p = w;
	pthread_mutex_unlock(&work_lock);
	return 1;
}

/* Takes w off the queue; 1 when it was queued. */
static int unqueue(struct work_struct *w)
{
	struct work_struct **p;

	for (p = &work_head; *p; p = &(*p)->next) {
		if (*p == w) {
			*p = w->next;
			w->pending = 0;
			return 1;
		}
	}
	return 0;
}

_Bool cancel_work_sync(struct work_struct *w)
{
	int was;

	kstub_check_may_sleep("cancel_work_sync()");
	pthread_mutex_lock(&work_lock);
	was = unqueue(w);
	pthread_mutex_unlock(&work_lock);
	return was;
}

_Bool flush_work(struct work_struct *w)
{
	int was;

	kstub_check_may_sleep("flush_work()");
	pthread_mutex_lock(&work_lock);
	was = unqueue(w);
	pthread_mutex_unlock(&work_lock);
	if (was)
		w->func(w);
	return was;
}

int kstub_run_work(void)
{
	struct work_struct *w;
	int n = 0;

	if (kstub_in_atomic())
		kstub_fault("work run from atomic context");
	for (;;) {
		pthread_mutex_lock(&work_lock);
		w = work_head;
		if (w)
			unqueue(w);
		pthread_mutex_unlock(&work_lock);
		if (!w)
			return n;
		/* The lock is already dropped here, so the function may schedule, cancel or flush work
		   without deadlocking. Items it queues are run by this same loop and counted in n. */
		w->func(w);
		n++;
		if (kstub_in_atomic())
			kstub_fault("work item returned in atomic context");
	}
}
