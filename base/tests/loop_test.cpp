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
#include "mono_clock.h"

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
	std::vector<uint64_t> periodic; // call times, us
	uint64_t oneshot_at = 0;
	int oneshot_calls = 0;
	int ready_calls = 0;
	int held_calls = 0;
	std::string thread_name;
	void lock() { pthread_mutex_lock(&m); }
	void unlock() { pthread_mutex_unlock(&m); }
};
record g_rec;

int on_periodic(void *)
{
	g_rec.lock();
	g_rec.periodic.push_back(base_mono_us());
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
	g_rec.oneshot_at = base_mono_us();
	g_rec.oneshot_calls++;
	g_rec.unlock();
	return 0;
}

// Holds the loop for 350 ms, once.
int on_block(int fd)
{
	char c;
	if (read(fd, &c, 1) == 1)
		usleep(350000);
	return 0;
}

// Never drains its descriptor, so it stays ready.
int on_held(int)
{
	g_rec.lock();
	g_rec.held_calls++;
	g_rec.unlock();
	usleep(1000);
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
	child::run(child::tmp, 30, [] {
		CHILD_CHECK_EQ(inet_init(), 0);
		pthread_t t;
		pthread_create(&t, nullptr, loop_thread, nullptr);

		// Catch-up: a 100-ms timer held up by a 350-ms handler is called
		// for its missed periods in one burst and keeps its schedule.
		int blk[2];
		CHILD_CHECK(pipe(blk) == 0);
		CHILD_CHECK(inet_add_socket(blk[0], on_block, nullptr, nullptr) >= 0);
		int periodic = inet_add_high_precision_timer(on_periodic, nullptr, 100, -1);
		CHILD_CHECK(periodic >= 0);
		usleep(150000);
		CHILD_CHECK(write(blk[1], "x", 1) == 1);
		usleep(700000);
		inet_del_timer(periodic);
		usleep(50000);
		g_rec.lock();
		std::vector<uint64_t> calls = g_rec.periodic;
		std::string name = g_rec.thread_name;
		g_rec.unlock();
		CHILD_CHECK(name == "inet_loop");
		size_t burst = 1, widest = 1;
		for (size_t i = 1; i < calls.size(); i++) {
			burst = calls[i] - calls[i - 1] < 5000 ? burst + 1 : 1;
			widest = std::max(widest, burst);
		}
		CHILD_CHECK(widest >= 3 && widest <= 4);
		// On schedule: one call per period over the 850 ms.
		CHILD_CHECK(calls.size() >= 7 && calls.size() <= 9);

		// Wake-up: with only a 5-s timer pending, the loop waits in select
		// with a long time-out; a one-shot added from this thread must still
		// run after about its own 20 ms.
		CHILD_CHECK(inet_add_timer(on_periodic, nullptr, 5, -1) >= 0);
		usleep(1200000); // the loop settles into a 1-s wait
		uint64_t added = base_mono_us();
		int once = inet_add_high_precision_timer(on_oneshot, nullptr, 20, 1);
		CHILD_CHECK(once >= 0);
		usleep(400000);
		g_rec.lock();
		uint64_t fired = g_rec.oneshot_at;
		int ncalls = g_rec.oneshot_calls;
		g_rec.unlock();
		CHILD_CHECK(fired != 0 && fired - added < 300000);
		CHILD_CHECK_EQ(ncalls, 1);
		CHILD_CHECK_EQ(inet_del_timer(once), -1); // freed after its call

		// Lazy delete: a socket that stays ready is called until removed
		// and never after.
		int held[2];
		CHILD_CHECK(pipe(held) == 0);
		CHILD_CHECK(write(held[1], "x", 1) == 1);
		int sid = inet_add_socket(held[0], on_held, nullptr, nullptr);
		CHILD_CHECK(sid >= 0);
		uint64_t start = base_mono_us();
		int seen = 0;
		while (base_mono_us() - start < 2000000) {
			g_rec.lock();
			seen = g_rec.held_calls;
			g_rec.unlock();
			if (seen > 3)
				break;
			usleep(5000);
		}
		CHILD_CHECK(seen > 3);
		CHILD_CHECK_EQ(inet_del_socket(sid), 0);
		usleep(20000);
		CHILD_CHECK_EQ(inet_del_socket(sid), -1); // freed by the loop's next walk
		g_rec.lock();
		int after_del = g_rec.held_calls;
		g_rec.unlock();
		usleep(200000);
		g_rec.lock();
		CHILD_CHECK_EQ(g_rec.held_calls, after_del);
		g_rec.unlock();
		// The removed entry's descriptor no longer counts as registered.
		int again = inet_add_socket(held[0], noop_handler, nullptr, nullptr);
		CHILD_CHECK(again >= 0);
		inet_del_socket(again);

		// Prepare and post callbacks: an extra descriptor joins the select
		// and the post callback sees it ready.
		int quiet[2], extra[2];
		CHILD_CHECK(pipe(quiet) == 0 && pipe(extra) == 0);
		g_extra_fd = extra[0];
		CHILD_CHECK(inet_add_socket(quiet[0], noop_handler, on_prepare, on_post) >= 0);
		usleep(1100000); // an added socket joins at the next pass, within 1 s
		CHILD_CHECK(g_extra_ready.load() == 0);
		CHILD_CHECK(write(extra[1], "x", 1) == 1);
		usleep(100000);
		CHILD_CHECK(g_prepared.load() > 0);
		CHILD_CHECK(g_posted.load() > 0);
		CHILD_CHECK(g_extra_ready.load() > 0);
	});
}

} // namespace
