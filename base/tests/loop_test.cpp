// The event loop in a child process with a private /tmp: it never returns
// and is process-wide, so every check of a running loop shares one child.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "base_loop.h"
#include "child_run.h"
#include "loop_internal.h"

namespace {

int noop_timer(void *)
{
	return 0;
}
int noop_handler(int)
{
	return 0;
}

TEST(Loop, ArgumentChecksAndRegistrationBeforeTheLoopRuns)
{
	child::run(child::tmp, 10, [] {
		CHILD_CHECK_EQ(inet_add_timer(noop_timer, nullptr, 1, 0), -1);
		CHILD_CHECK_EQ(inet_add_timer(noop_timer, nullptr, 1, 2), -1);
		CHILD_CHECK_EQ(inet_add_timer(noop_timer, nullptr, 1, -2), -1);
		CHILD_CHECK_EQ(inet_add_timer(noop_timer, nullptr, 0, -1), -1);
		CHILD_CHECK_EQ(inet_add_timer(nullptr, nullptr, 1, -1), -1);
		// Intervals whose microseconds do not fit 64 bits (2^61 ms is 0 in them).
		CHILD_CHECK_EQ(inet_add_high_precision_timer(noop_timer, nullptr, 1ull << 61, -1), -1);
		CHILD_CHECK_EQ(inet_add_high_precision_timer(noop_timer, nullptr, UINT64_MAX, 1), -1);
		CHILD_CHECK_EQ(inet_add_socket(-1, noop_handler, nullptr, nullptr), -1);
		CHILD_CHECK_EQ(inet_add_socket(5, nullptr, nullptr, nullptr), -1);
		CHILD_CHECK_EQ(inet_add_socket(FD_SETSIZE, noop_handler, nullptr, nullptr), -1);

		// A socket file left by an earlier process with our pid.
		char path[108];
		snprintf(path, sizeof(path), "/tmp/inet_triger_%d", getpid());
		int stale = socket(AF_UNIX, SOCK_DGRAM, 0);
		sockaddr_un sa{};
		sa.sun_family = AF_UNIX;
		snprintf(sa.sun_path, sizeof(sa.sun_path), "%s", path);
		CHILD_CHECK(bind(stale, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) == 0);
		close(stale);
		CHILD_CHECK_EQ(inet_init(), 0);
		struct stat st;
		CHILD_CHECK(stat(path, &st) == 0 && S_ISSOCK(st.st_mode));
		testing::internal::CaptureStdout();
		CHILD_CHECK_EQ(inet_init(), 0);
		CHILD_CHECK(testing::internal::GetCapturedStdout() == "inetd has been initialized.\n");

		int t = inet_add_timer(noop_timer, nullptr, 1, 1);
		CHILD_CHECK(t >= 0);
		CHILD_CHECK_EQ(inet_del_timer(t), 0);
		CHILD_CHECK_EQ(inet_del_timer(t), 0); // still listed until the loop frees it
		CHILD_CHECK_EQ(inet_del_timer(t ^ 1), -1);
		int fds[2];
		CHILD_CHECK(pipe(fds) == 0);
		int s = inet_add_socket(fds[0], noop_handler, nullptr, nullptr);
		CHILD_CHECK(s >= 0);
		testing::internal::CaptureStdout();
		CHILD_CHECK_EQ(inet_add_socket(fds[0], noop_handler, nullptr, nullptr), -1);
		CHILD_CHECK(testing::internal::GetCapturedStdout() ==
			    "inet_add_socket():sock " + std::to_string(fds[0]) + " add failed, duplicate.\n");
		CHILD_CHECK_EQ(inet_del_socket(s), 0);
		CHILD_CHECK_EQ(inet_del_socket(s ^ 1), -1);
		CHILD_CHECK(inet_add_socket(fds[0], noop_handler, nullptr, nullptr) >= 0);

		testing::internal::CaptureStdout();
		CHILD_CHECK_EQ(inetd_debug("fn", 12, "%s=%d\n", "x", 5), 0);
		CHILD_CHECK_EQ(inetd_debug(nullptr, 12, "x"), -1);
		CHILD_CHECK(testing::internal::GetCapturedStdout() == "[fn()]:[12]:x=5\n");
	});
}

// What the loop thread records; read by the test's thread after waits.
struct record {
	pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
	int periodic_calls = 0;
	int oneshot_calls = 0;
	int held_calls = 0;
	std::string thread_name;
	void lock() { pthread_mutex_lock(&m); }
	void unlock() { pthread_mutex_unlock(&m); }
};
record g_rec;

int read_locked(int record::*field)
{
	g_rec.lock();
	int v = g_rec.*field;
	g_rec.unlock();
	return v;
}

// The loop runs on the test's clock: time moves only when the test moves
// it, and the loop's select waits until a descriptor is ready or the
// test's clock has passed the time-out the loop asked for. So every check
// below follows from the loop's rules, whatever the machine's load.
std::atomic<uint64_t> g_now{1000000000};
std::atomic<long> g_selects{0};
std::atomic<bool> g_in_select{false};
std::atomic<long> g_last_wait_us{0};
std::atomic<uint64_t> g_deadline{0};

uint64_t test_clock()
{
	return g_now.load();
}

int test_select(int n, fd_set *rd, fd_set *wr, fd_set *ex, timeval *tv)
{
	const uint64_t wait = tv ? static_cast<uint64_t>(tv->tv_sec) * 1000000 + static_cast<uint64_t>(tv->tv_usec) : 0;
	const uint64_t deadline = g_now.load() + wait;
	g_last_wait_us = static_cast<long>(wait);
	g_deadline = tv ? deadline : UINT64_MAX;
	fd_set r0, w0;
	FD_ZERO(&r0);
	FD_ZERO(&w0);
	if (rd)
		r0 = *rd;
	if (wr)
		w0 = *wr;
	g_selects++;
	g_in_select = true;
	for (;;) {
		if (rd)
			*rd = r0;
		if (wr)
			*wr = w0;
		timeval poll_tv{0, 1000};
		int r = select(n, rd, wr, ex, &poll_tv);
		if (r != 0 || (tv && g_now.load() >= deadline)) {
			g_in_select = false;
			return r;
		}
	}
}

// Waits (bounded: 20 s of real time, for a stuck loop) until cond holds.
template <class F> bool eventually(F cond)
{
	for (int i = 0; i < 20000; i++) {
		if (cond())
			return true;
		usleep(1000);
	}
	return cond();
}

// Moves the clock while the loop waits in its select; when that ends the
// loop's wait, returns once the loop has run its pass and waits again.
bool advance_ms(uint64_t ms)
{
	if (!eventually([] { return g_in_select.load(); }))
		return false;
	long before = g_selects.load();
	g_now += ms * 1000;
	if (g_now.load() < g_deadline.load())
		return true;
	return eventually([&] { return g_selects.load() > before && g_in_select.load(); });
}

// A pass of the loop with the clock where it is, through a descriptor the
// loop watches: the timers are looked at again.
int g_kick[2] = {-1, -1};
int on_kick(int fd)
{
	char c;
	return read(fd, &c, 1) == 1 ? 0 : -1;
}
bool kick()
{
	if (!eventually([] { return g_in_select.load(); }))
		return false;
	long before = g_selects.load();
	if (write(g_kick[1], "k", 1) != 1)
		return false;
	return eventually([&] { return g_selects.load() > before && g_in_select.load(); });
}

int on_periodic(void *)
{
	g_rec.lock();
	g_rec.periodic_calls++;
	if (g_rec.thread_name.empty()) {
		char name[16] = {};
		pthread_getname_np(pthread_self(), name, sizeof(name));
		g_rec.thread_name = name;
	}
	g_rec.unlock();
	return 0;
}

int on_oneshot(void *)
{
	g_rec.lock();
	g_rec.oneshot_calls++;
	g_rec.unlock();
	return 0;
}

// Never drains its descriptor, so it stays ready.
int on_held(int)
{
	g_rec.lock();
	g_rec.held_calls++;
	g_rec.unlock();
	return 0;
}

// A socket whose prepare callback adds a second descriptor of its own and
// whose post callback sees every pass's read set.
int g_extra_fd = -1;
std::atomic<int> g_prepared{0}, g_posted{0}, g_extra_ready{0};

int on_prepare(int highest, fd_set *rd, fd_set *)
{
	g_prepared++;
	FD_SET(g_extra_fd, rd);
	return g_extra_fd > highest ? g_extra_fd : highest;
}

int on_post(fd_set *rd)
{
	g_posted++;
	if (FD_ISSET(g_extra_fd, rd))
		g_extra_ready++;
	return 0;
}

void *loop_thread(void *)
{
	inet_start_loop();
	return nullptr;
}

TEST(Loop, RunningLoop)
{
	child::run(child::tmp, 60, [] {
		base_loop_clock_us = test_clock;
		base_loop_select = test_select;
		CHILD_CHECK_EQ(inet_init(), 0);
		CHILD_CHECK(pipe(g_kick) == 0);
		CHILD_CHECK(inet_add_socket(g_kick[0], on_kick, nullptr, nullptr) >= 0);
		pthread_t t;
		pthread_create(&t, nullptr, loop_thread, nullptr);
		CHILD_CHECK(eventually([] { return g_in_select.load(); }));

		// Catch-up: a 100-ms timer the loop comes to 350 ms late is
		// called for its missed periods in one pass and keeps its
		// schedule from then on.
		int periodic = inet_add_high_precision_timer(on_periodic, nullptr, 100, -1);
		CHILD_CHECK(periodic >= 0);
		CHILD_CHECK(advance_ms(450));
		CHILD_CHECK_EQ(read_locked(&record::periodic_calls), 4);
		CHILD_CHECK_EQ(g_last_wait_us.load(), 50000); // the next period is due 500 ms in
		CHILD_CHECK(advance_ms(49) && kick());
		CHILD_CHECK_EQ(read_locked(&record::periodic_calls), 4);
		CHILD_CHECK(advance_ms(1));
		CHILD_CHECK_EQ(read_locked(&record::periodic_calls), 5);
		CHILD_CHECK(advance_ms(100));
		CHILD_CHECK_EQ(read_locked(&record::periodic_calls), 6);
		g_rec.lock();
		std::string name = g_rec.thread_name;
		g_rec.unlock();
		CHILD_CHECK(name == "inet_loop");
		inet_del_timer(periodic);
		CHILD_CHECK(advance_ms(100) && kick());
		CHILD_CHECK_EQ(read_locked(&record::periodic_calls), 6);

		// Wake-up: with only a 5-s timer pending, the loop waits a second
		// at most; a one-shot added from this thread wakes it, and runs
		// once its own 20 ms have passed, not at the end of that second.
		CHILD_CHECK(inet_add_timer(on_periodic, nullptr, 5, -1) >= 0);
		CHILD_CHECK(kick());
		CHILD_CHECK_EQ(g_last_wait_us.load(), 1000000);
		long before = g_selects.load();
		int once = inet_add_high_precision_timer(on_oneshot, nullptr, 20, 1);
		CHILD_CHECK(once >= 0);
		CHILD_CHECK(eventually([&] { return g_selects.load() > before && g_in_select.load(); }));
		CHILD_CHECK_EQ(g_last_wait_us.load(), 20000);
		CHILD_CHECK_EQ(read_locked(&record::oneshot_calls), 0);
		CHILD_CHECK(advance_ms(20));
		CHILD_CHECK_EQ(read_locked(&record::oneshot_calls), 1);
		CHILD_CHECK_EQ(inet_del_timer(once), -1); // freed after its call

		// Lazy delete: a socket that stays ready is called until removed
		// and never after; the loop frees it on its next walk.
		int held[2];
		CHILD_CHECK(pipe(held) == 0);
		CHILD_CHECK(write(held[1], "x", 1) == 1);
		int sid = inet_add_socket(held[0], on_held, nullptr, nullptr);
		CHILD_CHECK(sid >= 0);
		CHILD_CHECK(kick()); // an added socket joins at the next pass
		CHILD_CHECK(eventually([] { return read_locked(&record::held_calls) > 3; }));
		CHILD_CHECK_EQ(inet_del_socket(sid), 0);
		CHILD_CHECK(kick() && kick());
		CHILD_CHECK_EQ(inet_del_socket(sid), -1);
		int after_del = read_locked(&record::held_calls);
		CHILD_CHECK(advance_ms(1000));
		CHILD_CHECK(advance_ms(1000));
		CHILD_CHECK_EQ(read_locked(&record::held_calls), after_del);
		// The removed entry's descriptor no longer counts as registered.
		int again = inet_add_socket(held[0], noop_handler, nullptr, nullptr);
		CHILD_CHECK(again >= 0);
		inet_del_socket(again);

		// Prepare and post callbacks: an extra descriptor joins the select
		// from the next pass on, and the post callback sees it ready.
		int quiet[2], extra[2];
		CHILD_CHECK(pipe(quiet) == 0 && pipe(extra) == 0);
		g_extra_fd = extra[0];
		CHILD_CHECK(inet_add_socket(quiet[0], noop_handler, on_prepare, on_post) >= 0);
		CHILD_CHECK(advance_ms(1000));
		CHILD_CHECK(g_prepared.load() > 0);
		CHILD_CHECK(g_extra_ready.load() == 0);
		CHILD_CHECK(write(extra[1], "x", 1) == 1);
		CHILD_CHECK(eventually([] { return g_extra_ready.load() > 0; }));
		CHILD_CHECK(g_posted.load() > 0);
	});
}

} // namespace
