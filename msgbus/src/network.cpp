// The user-space transport: netlink datagram sockets of the bus protocol and
// pthread mutexes, exported as g_network_module, and the handler creation
// that builds the shared core on it.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <linux/netlink.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bus_core.h"
#include "network.h"
#include "transport.h"

#define bus_log(fmt, ...) printf("[%s()]:[%d]: " fmt, __func__, __LINE__, ##__VA_ARGS__)
// Takes the error as an argument because the pthread calls return it instead of setting errno.
#define bus_log_err(what, err) bus_log("%s: %s\n", what, strerror(err))

namespace {

int net_init()
{
	int fd = socket(AF_NETLINK, SOCK_DGRAM, MSGBUS_NETLINK_PROTO);
	if (fd < 0)
		bus_log_err("socket", errno);
	return fd < 0 ? -1 : fd;
}

int net_set_nonblocking(int fd)
{
	// The flags are read first so that setting O_NONBLOCK keeps the others.
	int flags = fcntl(fd, F_GETFL);
	if (flags < 0) {
		bus_log_err("fcntl F_GETFL", errno);
		return -1;
	}
	if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
		bus_log_err("fcntl F_SETFL O_NONBLOCK", errno);
		return -1;
	}
	return 0;
}

int net_set_rcvbuf(int fd, int bytes)
{
	if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) < 0) {
		bus_log_err("setsockopt SO_RCVBUF", errno);
		return -1;
	}
	return 0;
}

int net_set_sndtimeo(int fd, int msec)
{
	timeval tv;
	tv.tv_sec = msec / 1000;
	// The part below a second, in microseconds: 1500 ms gives tv_sec 1 and 1500000 % 1000000 =
	// 500000 here.
	tv.tv_usec = (static_cast<long>(msec) * 1000) % 1000000;
	if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) < 0) {
		bus_log_err("setsockopt SO_SNDTIMEO", errno);
		return -1;
	}
	return 0;
}

int bind_port(int fd, uint32_t port, uint32_t groups)
{
	sockaddr_nl addr;
	memset(&addr, 0, sizeof(addr));
	addr.nl_family = AF_NETLINK;
	addr.nl_pid = port;
	addr.nl_groups = groups;
	return bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
}

// Binds to the given port and groups, or to a private port when both are 0. Pid 1234 (0x4d2) tries
// 0x8004d200 first, then 0x8004d201 and so on, up to 256 ports.
int net_bind(int fd, uint32_t uid, uint32_t groups)
{
	if (uid == 0 && groups == 0) {
		// A port of the process's own outside the handler-id space, rather
		// than the kernel's autobind, which would take the pid first.
		for (uint32_t seq = 0; seq < MSGBUS_PRIVATE_PORT_TRIES; seq++) {
			if (bind_port(fd, msgbus_private_port(static_cast<uint32_t>(getpid()), seq), 0) == 0)
				return 0;
			// Only a taken port is worth another try; after any other error the next seq would not
			// help. errno still holds the last bind's error for the log line below.
			if (errno != EADDRINUSE)
				break;
		}
		bus_log_err("bind", errno);
		return -1;
	}
	if (bind_port(fd, uid, groups) < 0) {
		bus_log_err("bind", errno);
		return -1;
	}
	return 0;
}

int net_release(int fd)
{
	return close(fd);
}

int init_mutex(void **slot)
{
	if (!slot) {
		bus_log("mutex is null!\n");
		return -1;
	}
	// The slot must start out null. It is filled only once pthread_mutex_init has succeeded, so a
	// failed call leaves it null and can be repeated.
	if (*slot) {
		bus_log("mutex cannot be initialized twice!\n");
		return -1;
	}
	auto *m = static_cast<pthread_mutex_t *>(malloc(sizeof(pthread_mutex_t)));
	if (!m) {
		bus_log_err("malloc pthread_mutex_t", errno);
		return -1;
	}
	int err = pthread_mutex_init(m, nullptr);
	if (err) {
		bus_log_err("pthread_mutex_init", err);
		free(m);
		return -1;
	}
	*slot = m;
	return 0;
}

int destroy_mutex(void **slot)
{
	if (!slot) {
		bus_log("mutex is null!\n");
		return -1;
	}
	if (!*slot) {
		bus_log("pthread_mutex_t is null");
		return -1;
	}
	int err = pthread_mutex_destroy(static_cast<pthread_mutex_t *>(*slot));
	// On failure the memory and the slot stay as they were. After success the slot is null again,
	// so init_mutex accepts it and a second destroy returns -1.
	if (err) {
		bus_log_err("pthread_mutex_destroy", err);
		return -1;
	}
	free(*slot);
	*slot = nullptr;
	return 0;
}

void mutex_lock(void *m)
{
	if (!m) {
		bus_log("mutex is null!\n");
		return;
	}
	pthread_mutex_lock(static_cast<pthread_mutex_t *>(m));
}

void mutex_unlock(void *m)
{
	if (!m) {
		bus_log("mutex is null!\n");
		return;
	}
	pthread_mutex_unlock(static_cast<pthread_mutex_t *>(m));
}

void *zalloc(size_t size)
{
	return calloc(1, size);
}

void busy_wait()
{
	timespec ts = {0, 10 * 1000 * 1000};
	// nanosleep writes the time left back into ts, so a signal resumes the wait instead of
	// starting the 10 ms anew.
	while (nanosleep(&ts, &ts) < 0 && errno == EINTR) {
	}
}

} // namespace

extern "C" {

// Filled by position, so the order must follow the fields of network_module. It is not const:
// tests put another table in its place.
struct network_module g_network_module = {
	net_init,
	net_set_nonblocking,
	net_set_rcvbuf,
	net_set_sndtimeo,
	net_bind,
	msgbus_network_send,
	msgbus_network_receive,
	net_release,
	init_mutex,
	destroy_mutex,
	mutex_lock,
	mutex_unlock,
};

const struct msgbus_core_hooks msgbus_user_hooks = {zalloc, free, busy_wait, 0, nullptr};

struct msgbus_handler *msgbus_create_handler(uint32_t id)
{
	// Passes the address of the exported table, so a table swapped in before this call is the one
	// the core is given.
	return msgbus_core_create(id, &g_network_module, &msgbus_user_hooks);
}

} // extern "C"
