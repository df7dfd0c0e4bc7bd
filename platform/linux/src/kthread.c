/*
 * Kernel threads as C library threads. A new thread sleeps until
 * wake_up_process(); kthread_stop() marks it, wakes it and joins it. The
 * record is reference counted like a task_struct: the creator's reference
 * and the thread's own, so stopping a thread that already returned is safe.
 * Other threads of a test get a task of their own for `current`.
 */
#define _GNU_SOURCE	/* pthread_getattr_np */
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "internal.h"

struct task_struct {
	pthread_t thread;
	int (*fn)(void *);
	void *data;
	char comm[16];
	int woken, should_stop, exited, result, refs, joined;
	long nice;
};

static pthread_mutex_t task_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t task_cond = PTHREAD_COND_INITIALIZER;
static __thread struct task_struct *current_task;
static int live_threads;

/* A thread the stand-in did not start is a task of its own all the same. */
struct task_struct *get_current(void)
{
	static __thread struct task_struct self;

	return current_task ? current_task : &self;
}

/* The calling thread's stack, from its attributes. */
_Bool object_is_on_stack(const void *obj)
{
	pthread_attr_t attr;
	void *base;
	size_t size;
	_Bool on = 0;

	if (pthread_getattr_np(pthread_self(), &attr))
		return 0;
	if (!pthread_attr_getstack(&attr, &base, &size))
		on = (const char *)obj >= (const char *)base &&
		     (const char *)obj < (const char *)base + size;
	pthread_attr_destroy(&attr);
	return on;
}

int kstub_kthreads_live(void)
{
	int n;

	pthread_mutex_lock(&task_lock);
	n = live_threads;
	pthread_mutex_unlock(&task_lock);
	return n;
}

static void task_put_locked(struct task_struct *t)
{
	if (--t->refs == 0)
		free(t);
}

static void *task_main(void *arg)
{
	struct task_struct *t = arg;
	int run, result = -4;	/* -EINTR: stopped before it ever ran */

	current_task = t;
	pthread_mutex_lock(&task_lock);
	while (!t->woken && !t->should_stop)
		pthread_cond_wait(&task_cond, &task_lock);
	run = !t->should_stop;
	pthread_mutex_unlock(&task_lock);
	if (run)
		result = t->fn(t->data);
	pthread_mutex_lock(&task_lock);
	t->result = result;
	t->exited = 1;
	live_threads--;
	pthread_cond_broadcast(&task_cond);
	pthread_mutex_unlock(&task_lock);
	return NULL;
}

struct task_struct *kthread_create(int (*fn)(void *), void *data, const char *fmt, ...)
{
	struct task_struct *t;
	va_list ap;

	kstub_check_may_sleep("kthread_create()");
	if (kstub_failpoint("kthread_create") || kstub_alloc_should_fail())
		return (struct task_struct *)(long)-12;
	t = calloc(1, sizeof(*t));
	if (!t)
		return (struct task_struct *)(long)-12;
	t->fn = fn;
	t->data = data;
	t->refs = 1;
	va_start(ap, fmt);
	vsnprintf(t->comm, sizeof(t->comm), fmt, ap);
	va_end(ap);
	pthread_mutex_lock(&task_lock);
	live_threads++;
	pthread_mutex_unlock(&task_lock);
	if (pthread_create(&t->thread, NULL, task_main, t)) {
		pthread_mutex_lock(&task_lock);
		live_threads--;
		pthread_mutex_unlock(&task_lock);
		free(t);
		return (struct task_struct *)(long)-12;
	}
	return t;
}

int wake_up_process(struct task_struct *t)
{
	int was;

	pthread_mutex_lock(&task_lock);
	was = t->woken;
	t->woken = 1;
	pthread_cond_broadcast(&task_cond);
	pthread_mutex_unlock(&task_lock);
	kstub_sched_wake_all();
	return !was;
}

int kthread_stop(struct task_struct *t)
{
	int result;

	kstub_check_may_sleep("kthread_stop()");
	pthread_mutex_lock(&task_lock);
	t->should_stop = 1;
	pthread_cond_broadcast(&task_cond);
	pthread_mutex_unlock(&task_lock);
	kstub_sched_wake_all();
	pthread_join(t->thread, NULL);
	pthread_mutex_lock(&task_lock);
	t->joined = 1;
	result = t->result;
	task_put_locked(t);
	pthread_mutex_unlock(&task_lock);
	return result;
}

_Bool kthread_should_stop(void)
{
	struct task_struct *t = current_task;
	int stop;

	if (!t)
		return 0;
	pthread_mutex_lock(&task_lock);
	stop = t->should_stop;
	pthread_mutex_unlock(&task_lock);
	return stop;
}

void get_task_struct(struct task_struct *t)
{
	pthread_mutex_lock(&task_lock);
	t->refs++;
	pthread_mutex_unlock(&task_lock);
}

void put_task_struct(struct task_struct *t)
{
	pthread_mutex_lock(&task_lock);
	task_put_locked(t);
	pthread_mutex_unlock(&task_lock);
}

void set_user_nice(struct task_struct *t, long nice)
{
	pthread_mutex_lock(&task_lock);
	t->nice = nice;
	pthread_mutex_unlock(&task_lock);
}

long kstub_task_nice(const struct task_struct *t)
{
	long n;

	pthread_mutex_lock(&task_lock);
	n = t->nice;
	pthread_mutex_unlock(&task_lock);
	return n;
}
