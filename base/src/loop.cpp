// The select loop: socket walk, timer walk with catch-up, wake-up socket.
#include "base_loop.h"
#include "base_sock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "loop_internal.h"
#include "mutex_guard.h"
#include "mono_clock.h"

uint64_t (*base_loop_clock_us)(void) = base_mono_us;
int (*base_loop_select)(int, fd_set *, fd_set *, fd_set *, struct timeval *) = select;

namespace {

// The mutex guards both lists. wake_fd stays -1 until inet_init has bound the wake-up socket, and
// wake_loop does nothing until then.
struct loop_state {
	list_head sockets;
	list_head timers;
	int initialised;
	pthread_mutex_t mutex;
	int wake_fd;
	char wake_path[108];
};

// The mutex is recursive because handlers and callbacks run with it held and may themselves add or
// remove sockets and timers.
loop_state g_loop = {LIST_HEAD_INIT(g_loop.sockets), LIST_HEAD_INIT(g_loop.timers), 0,
		     PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, -1, {}};

sockaddr_un wake_address()
{
	sockaddr_un sa{};
	sa.sun_family = AF_UNIX;
	strncpy(sa.sun_path, g_loop.wake_path, sizeof(sa.sun_path));
	return sa;
}

int create_wake_socket()
{
	snprintf(g_loop.wake_path, sizeof(g_loop.wake_path), "/tmp/inet_triger_%d", getpid());
	int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
	const char *failed = nullptr;
	if (fd < 0) {
		failed = "create sock failed!\n";
	} else {
		int flags = fcntl(fd, F_GETFL);
		if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
			failed = "udp set nonblock socket failed!\n";
		} else {
			// The path is never removed when a process ends, so one left
			// by an earlier process with the same pid would make the bind
			// fail and silence every wake-up.
			unlink(g_loop.wake_path);
			sockaddr_un sa = wake_address();
			if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) < 0)
				failed = "udp set bind socket failed!\n";
		}
	}
	if (failed) {
		printf("%s", failed);
		if (fd >= 0)
			close(fd);
		g_loop.wake_fd = -1;
		printf("init timer_triger_fd error.\n");
		return -1;
	}
	g_loop.wake_fd = fd;
	return 0;
}

// Both operands are below 2^31, so an id is never negative as an int and cannot be mistaken for
// the -1 of a failure. The caller holds the mutex until the entry is linked, or two entries could
// get the same id. Ids are unique within one list, not across sockets and timers.
template <typename Entry>
uint32_t new_id(Entry *e, list_head *head)
{
	for (;;) {
		uint32_t id = (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e)) & 0x7fffffffu) ^
			      static_cast<uint32_t>(random());
		bool taken = false;
		list_head *p;
		list_for_each(p, head)
			if (list_entry(p, Entry, link)->id == id)
				taken = true;
		if (!taken)
			return id;
	}
}

// A datagram to the loop's own socket ends its select, so that the wait is worked out again with
// the new timer. If the send fails, the timer is noticed when the current wait ends, at most a
// second later.
void wake_loop()
{
	if (g_loop.wake_fd < 0)
		return;
	sockaddr_un sa = wake_address();
	(void)sendto(g_loop.wake_fd, " ", 1, 0, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
}

// Walks the sockets under the mutex, freeing the removed ones on the way
// and handing the live ones to visit.
template <typename Visit>
void walk_sockets(Visit visit)
{
	mutex_guard g(&g_loop.mutex);
	list_head *p, *n;
	// A handler may add or remove sockets during the walk: additions go to the front and removals
	// only mark the entry, so the saved follower n stays valid.
	list_for_each_safe(p, n, &g_loop.sockets) {
		auto *e = list_entry(p, inet_socket_entry, link);
		if (!e->handler) {
			list_del(&e->link);
			free(e);
			continue;
		}
		visit(e);
	}
}

int prepare_pass(fd_set *rd, fd_set *wr)
{
	int highest = -1;
	walk_sockets([&](inet_socket_entry *e) {
		highest = sock_fd_add(e->fd, highest, rd);
		if (e->prepare)
			highest = e->prepare(highest, rd, wr);
	});
	return highest;
}

void dispatch_sockets(fd_set *rd, fd_set *wr)
{
	walk_sockets([&](inet_socket_entry *e) {
		if (e->fd >= 0 && (FD_ISSET(e->fd, rd) || FD_ISSET(e->fd, wr)))
			e->handler(e->fd);
		// The post hook runs whether or not the descriptor was ready. The handler is tested again
		// because the call above may have removed this very socket.
		if (e->post && e->handler)
			e->post(rd);
	});
}

// Runs the due timers and returns the microseconds to the next expiry.
uint64_t run_timers()
{
	// With no timer due sooner, the loop still comes round once a second, which also bounds how
	// long a removed entry waits to be freed when handlers return promptly.
	uint64_t wait = 1000000;
	mutex_guard g(&g_loop.mutex);
	list_head *p, *n;
	list_for_each_safe(p, n, &g_loop.timers) {
		auto *t = list_entry(p, inet_timer_entry, link);
		// Read anew for each timer, since the callbacks before it may have taken a while.
		uint64_t now = base_loop_clock_us();
		if (!t->callback) {
			list_del(&t->link);
			free(t);
			continue;
		}
		if (now < t->expiry_us) {
			if (t->expiry_us - now < wait)
				wait = t->expiry_us - now;
			continue;
		}
		if (t->mode == INET_TIMER_PERIODIC) {
			// With a 100 ms interval, an expiry at 1000000 and now at 1250000, late is 250000,
			// missed is 2 and left is 50000. The next expiry is 1300000, still on the original
			// grid, and the callback runs three times: once for the expiry and twice for the
			// missed ones. The new expiry is stored before the callbacks run.
			uint64_t period = t->interval_ms * 1000, late = now - t->expiry_us;
			uint64_t missed = late / period, left = period - late % period;
			t->expiry_us = now + left;
			if (left < wait)
				wait = left;
			// Callbacks add timers at the front and only mark removals,
			// so the saved follower stays valid.
			for (uint64_t i = 0; i <= missed && t->callback; i++)
				t->callback(t->arg);
		} else {
			t->callback(t->arg);
			// If the callback removed its own timer, inet_del_timer only cleared the pointer, so
			// the entry still exists and is freed once, here.
			if (t->mode == INET_TIMER_ONESHOT) {
				list_del(&t->link);
				free(t);
			}
		}
	}
	// The floor of 1 ms keeps a timer that is almost due from turning the loop into a busy spin.
	return wait < 1000 ? 1000 : wait;
}

} // namespace

void base_loop_lock()
{
	pthread_mutex_lock(&g_loop.mutex);
}

void base_loop_unlock()
{
	pthread_mutex_unlock(&g_loop.mutex);
}

int inet_init(void)
{
	mutex_guard g(&g_loop.mutex);
	if (g_loop.initialised) {
		printf("inetd has been initialized.\n");
		return 0;
	}
	// The lists and the mutex are initialised statically, so entries
	// registered before this call are kept.
	g_loop.initialised = 1;
	if (g_loop.wake_fd < 0)
		return create_wake_socket();
	return 0;
}

int inet_add_socket(int fd, inet_socket_handler handler, inet_socket_prepare prepare, inet_socket_post post)
{
	// select cannot watch a descriptor beyond its set.
	if (fd < 0 || fd >= FD_SETSIZE || !handler)
		return -1;
	bool duplicate = false;
	int id = -1;
	{
		mutex_guard g(&g_loop.mutex);
		list_head *p;
		list_for_each(p, &g_loop.sockets)
			if (list_entry(p, inet_socket_entry, link)->fd == fd)
				duplicate = true;
		// A removed entry that is not yet freed has fd -1, so its old descriptor number can be
		// registered again at once.
		if (!duplicate) {
			auto *e = static_cast<inet_socket_entry *>(calloc(1, sizeof(inet_socket_entry)));
			if (!e)
				return -1;
			e->fd = fd;
			e->handler = handler;
			e->prepare = prepare;
			e->post = post;
			e->id = new_id(e, &g_loop.sockets);
			list_add(&e->link, &g_loop.sockets);
			id = static_cast<int>(e->id);
		}
	}
	if (duplicate)
		printf("inet_add_socket():sock %d add failed, duplicate.\n", fd);
	return id;
}

// Only marks the entry, because a handler may call this while walk_sockets stands on it; a later
// walk unlinks and frees it. The descriptor is not closed here.
int inet_del_socket(int id)
{
	mutex_guard g(&g_loop.mutex);
	list_head *p;
	list_for_each(p, &g_loop.sockets) {
		auto *e = list_entry(p, inet_socket_entry, link);
		if (e->id == static_cast<uint32_t>(id)) {
			e->fd = -1;
			e->handler = nullptr;
			return 0;
		}
	}
	return -1;
}

int inet_add_high_precision_timer(inet_timer_callback callback, void *arg, uint64_t interval_ms, int mode)
{
	if (!callback || interval_ms == 0 || (mode != INET_TIMER_PERIODIC && mode != INET_TIMER_ONESHOT))
		return -1;
	// An interval whose microseconds wrap would make the period 0 (a
	// division by zero in the catch-up) or the expiry lie in the past.
	uint64_t now = base_loop_clock_us();
	if (interval_ms > (UINT64_MAX - now) / 1000)
		return -1;
	int id;
	{
		mutex_guard g(&g_loop.mutex);
		auto *t = static_cast<inet_timer_entry *>(calloc(1, sizeof(inet_timer_entry)));
		if (!t)
			return -1;
		t->mode = mode;
		t->interval_ms = interval_ms;
		t->expiry_us = now + interval_ms * 1000;
		t->callback = callback;
		t->arg = arg;
		t->id = new_id(t, &g_loop.timers);
		list_add(&t->link, &g_loop.timers);
		id = static_cast<int>(t->id);
		wake_loop();
	}
	return id;
}

int inet_add_timer(inet_timer_callback callback, void *arg, uint32_t seconds, int mode)
{
	// Widened before the multiplication: 5000000 seconds are 5000000000 ms, which 32 bits cannot
	// hold.
	return inet_add_high_precision_timer(callback, arg, static_cast<uint64_t>(seconds) * 1000, mode);
}

// The callbacks run under the mutex, so a call from another thread waits for the timer pass to
// end, and the callback does not run after it returns. A callback may remove its own timer, which
// also stops its remaining catch-up calls.
int inet_del_timer(int id)
{
	mutex_guard g(&g_loop.mutex);
	list_head *p;
	list_for_each(p, &g_loop.timers) {
		auto *t = list_entry(p, inet_timer_entry, link);
		if (t->id == static_cast<uint32_t>(id)) {
			t->callback = nullptr;
			return 0;
		}
	}
	return -1;
}

// Does not return. Each pass collects the descriptors, waits, dispatches the ready sockets, then
// runs the timers, whose result becomes the next timeout. The timeout is set again each time
// because Linux's select overwrites it.
void inet_start_loop(void)
{
	prctl(PR_SET_NAME, "inet_loop", 0, 0, 0);
	timeval timeout{0, 1000};
	for (;;) {
		fd_set rd, wr;
		FD_ZERO(&rd);
		FD_ZERO(&wr);
		int highest = prepare_pass(&rd, &wr);
		highest = sock_fd_add(g_loop.wake_fd, highest, &rd);
		// Stays -1 when there is nothing to select on. As after a failed select, the sets are then
		// not dispatched, and the usleep below takes the place of the wait.
		int r = -1;
		if (highest > 0)
			r = base_loop_select(highest + 1, &rd, &wr, nullptr, &timeout);
		if (r > 0) {
			if (g_loop.wake_fd > 0 && FD_ISSET(g_loop.wake_fd, &rd)) {
				// Takes one datagram a pass; if more are queued, the next select returns at once.
				char drain[32];
				(void)recv(g_loop.wake_fd, drain, sizeof(drain), 0);
			}
			dispatch_sockets(&rd, &wr);
		}
		uint64_t wait = run_timers();
		timeout.tv_sec = static_cast<time_t>(wait / 1000000);
		timeout.tv_usec = static_cast<suseconds_t>(wait % 1000000);
		if (r < 0)
			usleep(static_cast<useconds_t>(wait));
	}
}

// Text beyond 499 characters is cut off, and no newline is added.
int inetd_debug(const char *function, int line, const char *format, ...)
{
	if (!function || !format)
		return -1;
	char text[500] = {};
	va_list ap;
	va_start(ap, format);
	vsnprintf(text, sizeof(text), format, ap);
	va_end(ap);
	printf("[%s()]:[%d]:%s", function, line, text);
	return 0;
}
