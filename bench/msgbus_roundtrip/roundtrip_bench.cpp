// Round trip of one message between two processes through the bus facade
// (msg_send, a wake-up on msg_get_fd, msg_recv_handler) against the same
// datagrams between two bare netlink sockets of the bus protocol. Needs the
// kernel end (protocol 30), so it runs in the VM; elsewhere it says so and
// ends.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <linux/netlink.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "msg_box.h"
#include "ratio.h"

extern "C" int ulmo_userlog_with_uart(void)
{
	return 1;
}
extern "C" int ulmo_userlog_with_fs(char *, int, int)
{
	return 0;
}

namespace {

constexpr uint16_t kPing = 40, kPong = 41;
constexpr uint32_t kClient = 4100000, kEcho = 4100001;
constexpr uint32_t kBareClient = 4100002, kBareEcho = 4100003;

bool protocol_present()
{
	int fd = socket(AF_NETLINK, SOCK_DGRAM, MSGBUS_NETLINK_PROTO);
	if (fd < 0)
		return false;
	close(fd);
	return true;
}

// ---- the bus facade ----

int echo_back(msgbus_handler *, void *p, uint32_t len, uint32_t)
{
	msg_send(kPong, p, len);
	return 0;
}

int pongs;
int on_pong(msgbus_handler *, void *, uint32_t, uint32_t)
{
	pongs++;
	return 0;
}

pid_t bus_echo = -1;

// The echo process: its own facade handler, serving until killed.
void start_bus_echo()
{
	int ready[2];
	if (pipe(ready))
		return;
	bus_echo = fork();
	if (bus_echo == 0) {
		if (msg_box_init(kEcho) || msg_attach_handler(kPing, echo_back))
			_exit(1);
		char c = 1;
		if (write(ready[1], &c, 1) != 1)
			_exit(1);
		for (;;) {
			pollfd p = {msg_get_fd(), POLLIN, 0};
			poll(&p, 1, -1);
			msg_recv_handler(msg_get_fd());
		}
	}
	char c;
	if (read(ready[0], &c, 1) != 1)
		bus_echo = -1;
	close(ready[0]);
	close(ready[1]);
}

bool wait_pong(int want)
{
	while (pongs < want) {
		pollfd p = {msg_get_fd(), POLLIN, 0};
		if (poll(&p, 1, 5000) <= 0)
			return false;
		msg_recv_handler(msg_get_fd());
	}
	return true;
}

void BM_bus(benchmark::State &s)
{
	std::vector<uint8_t> payload(static_cast<size_t>(s.range(0)), 0x5a);
	if (!g_msg_box_handler) {
		start_bus_echo();
		if (bus_echo < 0 || msg_box_init(kClient) || msg_attach_handler(kPong, on_pong)) {
			s.SkipWithError("no bus");
			return;
		}
		// Learn the echo's ids, and it ours, before timing anything.
		pongs = 0;
		for (int i = 0; i < 500 && pongs == 0; i++) {
			msg_send(kPing, payload.data(), 1);
			usleep(10000);
			msg_recv_handler(msg_get_fd());
		}
	}
	pongs = 0;
	int want = 0;
	for (auto _ : s) {
		msg_send(kPing, payload.data(), static_cast<uint32_t>(payload.size()));
		if (!wait_pong(++want)) {
			s.SkipWithError("echo lost");
			return;
		}
	}
}

// ---- bare netlink sockets ----

int bare_socket(uint32_t port)
{
	int fd = socket(AF_NETLINK, SOCK_DGRAM, MSGBUS_NETLINK_PROTO);
	sockaddr_nl a{};
	a.nl_family = AF_NETLINK;
	a.nl_pid = port;
	if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0)
		return fd;
	if (fd >= 0)
		close(fd);
	return -1;
}

void send_to(int fd, const void *buf, size_t len, uint32_t port)
{
	sockaddr_nl a{};
	a.nl_family = AF_NETLINK;
	a.nl_pid = port;
	sendto(fd, buf, len, 0, reinterpret_cast<sockaddr *>(&a), sizeof(a));
}

pid_t bare_echo = -1;
int bare_fd = -1;

void BM_bare(benchmark::State &s)
{
	// The datagram the bus sends for this payload: header room, message, padding.
	size_t frame = MSGBUS_FRAME_LEN(MSGBUS_MSG_LEN(static_cast<size_t>(s.range(0))));
	std::vector<uint8_t> buf(MSGBUS_FRAME_LEN(MSGBUS_MAX_MSG_LEN), 0x5a);
	if (bare_fd < 0) {
		int ready[2];
		if (pipe(ready))
			return;
		bare_echo = fork();
		if (bare_echo == 0) {
			int fd = bare_socket(kBareEcho);
			char c = fd >= 0;
			if (write(ready[1], &c, 1) != 1 || fd < 0)
				_exit(1);
			std::vector<uint8_t> in(buf.size());
			for (;;) {
				sockaddr_nl from{};
				socklen_t l = sizeof(from);
				ssize_t n = recvfrom(fd, in.data(), in.size(), 0,
						     reinterpret_cast<sockaddr *>(&from), &l);
				if (n > 0)
					send_to(fd, in.data(), static_cast<size_t>(n), from.nl_pid);
			}
		}
		char c = 0;
		if (read(ready[0], &c, 1) != 1 || !c) {
			s.SkipWithError("no bare echo");
			return;
		}
		close(ready[0]);
		close(ready[1]);
		bare_fd = bare_socket(kBareClient);
	}
	for (auto _ : s) {
		send_to(bare_fd, buf.data(), frame, kBareEcho);
		if (recv(bare_fd, buf.data(), buf.size(), 0) < 0) {
			s.SkipWithError("bare echo lost");
			return;
		}
	}
}

BENCHMARK(BM_bus)->Name("roundtrip/msg_send")->Arg(64)->Arg(8192)->UseRealTime();
BENCHMARK(BM_bare)->Name("roundtrip/bare_netlink")->Arg(64)->Arg(8192)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
	if (!protocol_present()) {
		std::printf("roundtrip: netlink protocol %d is absent (the kernel end is not loaded); "
			    "this benchmark runs in the VM\n", MSGBUS_NETLINK_PROTO);
		return 0;
	}
	// Targets: at most 1.3 and 1.5 times the bare round trip.
	int rc = bench::run_and_report(argc, argv,
				       {{"roundtrip/msg_send/64/real_time", "roundtrip/bare_netlink/64/real_time",
					 "msg_send vs bare netlink, 64 B", 1 / 1.3},
					{"roundtrip/msg_send/8192/real_time", "roundtrip/bare_netlink/8192/real_time",
					 "msg_send vs bare netlink, 8192 B", 1 / 1.5}});
	for (pid_t p : {bus_echo, bare_echo}) {
		if (p > 0) {
			kill(p, SIGKILL);
			waitpid(p, nullptr, 0);
		}
	}
	return rc;
}
