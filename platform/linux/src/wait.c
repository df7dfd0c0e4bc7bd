/*
 * The one scheduler behind wait queues, semaphores, completions and kernel
 * threads. A sleeper waits on one condition variable until something wakes
 * the queues (every wake-up bumps a generation) or the virtual clock passes
 * its deadline; module code then evaluates its own condition again, outside
 * the scheduler's mutex, so a condition may take the module's spinlocks.
 *
 * Tests move the virtual clock. With auto-advance on, a timed sleep that
 * nobody wakes moves the clock to its deadline itself, as msleep() does,
 * which suits single-threaded tests; off (the default) it waits for a
 * wake-up or for the test to move the clock. A sleeper that sees neither
 * for KSTUB_STUCK_S real seconds is a fault, and its wait then ends (at its
 * deadline, or as if signalled): a test that forgot a step must fail, not
 * hang.
 */
#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <time.h>

#include "internal.h"

#define KSTUB_STUCK_S 20
#define ERESTARTSYS_NR (-512)
/* Debian's amd64 kernel ticks at 250 Hz; tests may pick another rate. */
static int kstub_hz_value = 250;
#define KSTUB_HZ __atomic_load_n(&kstub_hz_value, __ATOMIC_RELAXED)
#define KSTUB_NS_PER_JIFFY (1000000000LL / KSTUB_HZ)

static pthread_mutex_t sched_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t sched_cond = PTHREAD_COND_INITIALIZER;
static unsigned long wake_gen;
static int sleepers;
static long sleeps;	/* times any thread began to sleep */
static int autoadvance;

void kstub_sched_wake_all(void)
{
	pthread_mutex_lock(&sched_lock);
	wake_gen++;
	pthread_cond_broadcast(&sched_cond);
	pthread_mutex_unlock(&sched_lock);
}

void kstub_set_autoadvance(int on) { __atomic_store_n(&autoadvance, on, __ATOMIC_RELAXED); }

int kstub_sleepers(void)
{
	int n;

	pthread_mutex_lock(&sched_lock);
	n = sleepers;
	pthread_mutex_unlock(&sched_lock);
	return n;
}

long kstub_sleep_count(void)
{
	long n;

	pthread_mutex_lock(&sched_lock);
	n = sleeps;
	pthread_mutex_unlock(&sched_lock);
	return n;
}

int kstub_wait_sleeping(int n, long count)
{
	struct timespec until;
	int ok;

	clock_gettime(CLOCK_REALTIME, &until);
	until.tv_sec += KSTUB_STUCK_S;
	pthread_mutex_lock(&sched_lock);
	while (sleepers < n || sleeps < count) {
		if (pthread_cond_timedwait(&sched_cond, &sched_lock, &until) == ETIMEDOUT)
			break;
	}
	ok = sleepers >= n && sleeps >= count;
	pthread_mutex_unlock(&sched_lock);
	return ok ? 0 : -1;
}

int kstub_wait_sleepers(int n)
{
	struct timespec until;
	int ok;

	clock_gettime(CLOCK_REALTIME, &until);
	until.tv_sec += KSTUB_STUCK_S;
	pthread_mutex_lock(&sched_lock);
	while (sleepers < n) {
		if (pthread_cond_timedwait(&sched_cond, &sched_lock, &until) == ETIMEDOUT)
			break;
	}
	ok = sleepers >= n;
	pthread_mutex_unlock(&sched_lock);
	return ok ? 0 : -1;
}

int kstub_hz(void) { return KSTUB_HZ; }

int kstub_set_hz(int hz)
{
	/* Armed timers and sleepers count in jiffies of the old rate. */
	if (hz <= 0 || 1000000000 % hz || kstub_timers_pending() || kstub_sleepers())
		return -1;
	__atomic_store_n(&kstub_hz_value, hz, __ATOMIC_RELAXED);
	return 0;
}

unsigned long kstub_jiffies(void)
{
	return (unsigned long)(kstub_monotonic_ns() / KSTUB_NS_PER_JIFFY);
}

unsigned long msecs_to_jiffies(unsigned int m)
{
	return ((unsigned long)m * KSTUB_HZ + 999) / 1000;
}

unsigned long usecs_to_jiffies(unsigned int u)
{
	return ((unsigned long)u * KSTUB_HZ + 999999) / 1000000;
}

unsigned int jiffies_to_msecs(unsigned long j)
{
	return (unsigned int)(j * 1000 / KSTUB_HZ);
}

unsigned long kstub_wait_gen(void)
{
	unsigned long g;

	pthread_mutex_lock(&sched_lock);
	g = wake_gen;
	pthread_mutex_unlock(&sched_lock);
	return g;
}

long long kstub_wait_deadline(long timeout)
{
	if (timeout < 0 || timeout >= (long)(~0UL >> 1))
		return -1;
	return kstub_monotonic_ns() + (long long)timeout * KSTUB_NS_PER_JIFFY;
}

int kstub_wait_expired(long long deadline)
{
	return deadline >= 0 && kstub_monotonic_ns() >= deadline;
}

long kstub_wait_left(long long deadline)
{
	long long left;

	if (deadline < 0)
		return (long)(~0UL >> 1);
	left = (deadline - kstub_monotonic_ns() + KSTUB_NS_PER_JIFFY - 1) / KSTUB_NS_PER_JIFFY;
	return left > 0 ? (long)left : 1;
}

int kstub_wait_sleep(unsigned long gen, long long deadline, int interruptible)
{
	struct timespec until;
	int stuck = 0;

	kstub_check_may_sleep("a sleeping wait");
	if (deadline >= 0 && __atomic_load_n(&autoadvance, __ATOMIC_RELAXED)) {
		int64_t now = kstub_monotonic_ns();

		/* Nobody is going to wake us in a single-threaded test. */
		pthread_mutex_lock(&sched_lock);
		stuck = wake_gen != gen;
		pthread_mutex_unlock(&sched_lock);
		if (!stuck && deadline > now)
			kstub_advance_ns(deadline - now);
		return 0;
	}
	clock_gettime(CLOCK_REALTIME, &until);
	until.tv_sec += KSTUB_STUCK_S;
	pthread_mutex_lock(&sched_lock);
	sleepers++;
	sleeps++;
	pthread_cond_broadcast(&sched_cond);	/* for kstub_wait_sleepers() */
	while (wake_gen == gen && !(deadline >= 0 && kstub_monotonic_ns() >= deadline)) {
		if (pthread_cond_timedwait(&sched_cond, &sched_lock, &until) == ETIMEDOUT) {
			stuck = 1;
			break;
		}
	}
	sleepers--;
	pthread_mutex_unlock(&sched_lock);
	if (stuck) {
		kstub_fault("a wait saw no wake-up and no clock movement for %d s", KSTUB_STUCK_S);
		/* End the wait so that the test fails instead of hanging. */
		if (deadline >= 0 && deadline > kstub_monotonic_ns())
			kstub_advance_ns(deadline - kstub_monotonic_ns());
		else if (interruptible)
			return -ERESTARTSYS_NR;
	}
	return 0;
}

void __wake_up(wait_queue_head_t *wq)
{
	(void)wq;
	kstub_sched_wake_all();
}

/* Semaphores and completions keep their counts under the scheduler's mutex. */
static void sched_wait_for(int *count, int take_all, const char *what)
{
	struct timespec until;

	kstub_check_may_sleep(what);
	clock_gettime(CLOCK_REALTIME, &until);
	until.tv_sec += KSTUB_STUCK_S;
	pthread_mutex_lock(&sched_lock);
	sleepers++;
	sleeps++;
	pthread_cond_broadcast(&sched_cond);
	while (*count == 0) {
		if (pthread_cond_timedwait(&sched_cond, &sched_lock, &until) == ETIMEDOUT)
			break;
	}
	sleepers--;
	if (*count == 0) {
		pthread_mutex_unlock(&sched_lock);
		kstub_fault("%s never ended (%d s)", what, KSTUB_STUCK_S);
		return;
	}
	if (!take_all || *count != INT32_MAX)
		(*count)--;
	pthread_mutex_unlock(&sched_lock);
}

static void sched_post(int *count, int all)
{
	pthread_mutex_lock(&sched_lock);
	if (all)
		*count = INT32_MAX;
	else if (*count != INT32_MAX)
		(*count)++;
	wake_gen++;
	pthread_cond_broadcast(&sched_cond);
	pthread_mutex_unlock(&sched_lock);
}

void sema_init(struct semaphore *sem, int val) { sem->count = val; }
void down(struct semaphore *sem) { sched_wait_for(&sem->count, 0, "down()"); }

int down_interruptible(struct semaphore *sem)
{
	down(sem);
	return 0;
}

int down_trylock(struct semaphore *sem)
{
	int busy;

	pthread_mutex_lock(&sched_lock);
	busy = sem->count == 0;
	if (!busy)
		sem->count--;
	pthread_mutex_unlock(&sched_lock);
	return busy;
}

void up(struct semaphore *sem) { sched_post(&sem->count, 0); }

void init_completion(struct completion *c) { c->done = 0; }
void complete(struct completion *c) { sched_post((int *)&c->done, 0); }
void complete_all(struct completion *c) { sched_post((int *)&c->done, 1); }
void wait_for_completion(struct completion *c) { sched_wait_for((int *)&c->done, 1, "wait_for_completion()"); }

unsigned long wait_for_completion_timeout(struct completion *c, unsigned long timeout)
{
	long long deadline = kstub_wait_deadline((long)timeout);

	for (;;) {
		unsigned long gen = kstub_wait_gen();
		int done;

		pthread_mutex_lock(&sched_lock);
		done = c->done != 0;
		if (done && c->done != INT32_MAX)
			c->done--;
		pthread_mutex_unlock(&sched_lock);
		if (done)
			return (unsigned long)kstub_wait_left(deadline);
		if (kstub_wait_expired(deadline))
			return 0;
		kstub_wait_sleep(gen, deadline, 0);
	}
}
