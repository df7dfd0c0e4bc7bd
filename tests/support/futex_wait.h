// Whether a thread of this process sleeps in the kernel on a futex: waits
// for a contended lock or a condition variable. Read from
// /proc/self/task/TID/syscall, which names the system call a sleeping task
// is in ("running" otherwise).
//
// The number compared is not the build's SYS_futex but the one a thread of
// our own shows while it waits on a condition variable: under qemu-user
// the file shows the system call of the machine running the emulator,
// which makes the target's futex call on its behalf.
#ifndef TESTS_SUPPORT_FUTEX_WAIT_H
#define TESTS_SUPPORT_FUTEX_WAIT_H

#include <pthread.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace futex_wait_detail {

// The system call task tid sleeps in, or -1 (running, or gone).
inline long current_syscall(long tid)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/self/task/%ld/syscall", tid);
	FILE *f = fopen(path, "r");
	if (!f)
		return -1;
	long nr = -1;
	if (fscanf(f, "%ld", &nr) != 1)
		nr = -1;
	fclose(f);
	return nr;
}

struct Sleeper {
	pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
	pthread_cond_t c = PTHREAD_COND_INITIALIZER;
	long tid = 0;
	bool go = false;
};

inline void *sleep_on_condition(void *arg)
{
	Sleeper *s = static_cast<Sleeper *>(arg);
	pthread_mutex_lock(&s->m);
	s->tid = syscall(SYS_gettid);
	pthread_cond_broadcast(&s->c);
	while (!s->go)
		pthread_cond_wait(&s->c, &s->m);
	pthread_mutex_unlock(&s->m);
	return nullptr;
}

// The number a condition wait shows, found once per process.
inline long futex_number()
{
	static const long nr = [] {
		Sleeper s;
		pthread_t t;
		if (pthread_create(&t, nullptr, sleep_on_condition, &s) != 0)
			return -1L;
		pthread_mutex_lock(&s.m);
		while (!s.tid)
			pthread_cond_wait(&s.c, &s.m);
		pthread_mutex_unlock(&s.m);
		// The mutex came back with tid set: the sleeper let it go inside
		// its condition wait, so the first sleep it shows is that wait.
		long n = -1;
		for (int i = 0; i < 200000 && n < 0; i++) {
			n = current_syscall(s.tid);
			if (n < 0)
				usleep(100);
		}
		pthread_mutex_lock(&s.m);
		s.go = true;
		pthread_cond_broadcast(&s.c);
		pthread_mutex_unlock(&s.m);
		pthread_join(t, nullptr);
		return n;
	}();
	return nr;
}

} // namespace futex_wait_detail

inline bool thread_waits_in_futex(long tid)
{
	long nr = futex_wait_detail::current_syscall(tid);
	return nr >= 0 && nr == futex_wait_detail::futex_number();
}

#endif
