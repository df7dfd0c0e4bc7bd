// The user-space transport on real netlink sockets. The bus protocol exists
// only while the kernel end is loaded, so these run the same sockets on the
// kernel's user-to-user protocol, in a network namespace of their own so
// that no other process on the machine sees or disturbs their ports.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/netlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bus_core.h"
#include "network.h"

namespace {

int usersock_init()
{
	return socket(AF_NETLINK, SOCK_DGRAM, NETLINK_USERSOCK);
}

std::vector<uint32_t> sources;
std::vector<msgbus_handler *> receivers;
int record(msgbus_handler *h, void *, uint32_t, uint32_t src)
{
	sources.push_back(src);
	receivers.push_back(h);
	return 0;
}

uint32_t port_of(int fd)
{
	sockaddr_nl a{};
	socklen_t l = sizeof(a);
	getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
	return a.nl_pid;
}

class Netlink : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (unshare(CLONE_NEWNET) != 0)
			GTEST_SKIP() << "no private network namespace: " << strerror(errno);
		saved = g_network_module;
		g_network_module.network_init = usersock_init;
		sources.clear();
		receivers.clear();
	}
	void TearDown() override
	{
		for (auto *h : handlers)
			msgbus_destroy_handler(h);
		if (saved.network_init)
			g_network_module = saved;
	}
	msgbus_handler *create(uint32_t id)
	{
		msgbus_handler *h = msgbus_create_handler(id);
		if (h)
			handlers.push_back(h);
		return h;
	}
	// Handler 100 and two peers 200 and 300 with id 40, all acquainted.
	bool trio(msgbus_handler *&a, msgbus_handler *&b, msgbus_handler *&c)
	{
		a = create(100);
		b = create(200);
		c = create(300);
		if (!a || !b || !c)
			return false;
		msgbus_attach_event(b, 40, record);
		msgbus_attach_event(c, 40, record);
		for (auto *h : {a, b, c})
			drain(h);
		return a->neighbor_count == 2;
	}
	static int drain(msgbus_handler *h)
	{
		int n = 0;
		while (msgbus_receive(h) == 0)
			n++;
		return n;
	}
	network_module saved{};
	std::vector<msgbus_handler *> handlers;
};

TEST_F(Netlink, SocketsCarryTheirOptionsAndPorts)
{
	msgbus_handler *h = create(100);
	ASSERT_NE(h, nullptr);
	EXPECT_EQ(port_of(h->fd), 100u);
	int rcvbuf = 0;
	socklen_t l = sizeof(rcvbuf);
	getsockopt(h->fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, &l);
	EXPECT_GE(rcvbuf, 131072);
	for (int fd : {h->fd, h->ls_fd, h->log_fd}) {
		EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
		timeval tv{};
		l = sizeof(tv);
		getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, &l);
		// Kept in jiffies by the kernel: 10 ms reads back rounded up.
		long us = tv.tv_sec * 1000000 + tv.tv_usec;
		EXPECT_GE(us, 10000);
		EXPECT_LT(us, 20000);
	}
	for (int fd : {h->ls_fd, h->log_fd})
		EXPECT_GE(port_of(fd), MSGBUS_PRIVATE_PORT_BASE);
	EXPECT_EQ(create(100), nullptr) << "a taken id must fail at bind";
}

TEST_F(Netlink, AHandlerMayTakeThePidOfItsProcess)
{
	// Left to the kernel's autobind, the first handler's unbound sockets
	// would hold the pid as their port.
	ASSERT_NE(create(100), nullptr);
	msgbus_attach_event(handlers[0], 40, record);
	ASSERT_EQ(msgbus_send(handlers[0], 40, "x", 1), 0);	// the local copy
	msgbus_handler *h = create(static_cast<uint32_t>(getpid()));
	ASSERT_NE(h, nullptr);
	EXPECT_EQ(port_of(h->fd), static_cast<uint32_t>(getpid()));
}

TEST_F(Netlink, DiscoveryAndRoutingBetweenHandlers)
{
	msgbus_handler *a, *b, *c;
	ASSERT_TRUE(trio(a, b, c));
	msgbus_attach_event(a, 40, record);
	drain(b);
	drain(c);

	ASSERT_EQ(msgbus_send(a, 40, "hello", 5), 0);
	EXPECT_EQ(drain(a) + drain(b) + drain(c), 3);
	ASSERT_EQ(sources.size(), 3u);
	std::sort(sources.begin(), sources.end());
	EXPECT_EQ(sources[0], 100u);
	EXPECT_EQ(sources[1], 100u);
	EXPECT_EQ(sources[2], port_of(a->ls_fd)) << "the local copy comes from its own socket";
}

TEST_F(Netlink, FullQueueOfOnePeerSparesTheOthers)
{
	msgbus_handler *a, *slow, *fast;
	ASSERT_TRUE(trio(a, slow, fast));
	int small = 0;	// the kernel's minimum
	setsockopt(slow->fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));

	std::vector<uint8_t> payload(2000, 1);
	int failed = 0, sent = 0;
	for (int i = 0; i < 50 && !failed; i++, sent++) {
		failed = msgbus_send(a, 40, payload.data(), payload.size()) != 0;
		drain(fast);
	}
	ASSERT_TRUE(failed) << "the slow peer's queue never filled";
	// The fast peer got every message, the failing one included.
	EXPECT_EQ(std::count(receivers.begin(), receivers.end(), fast), sent);
	EXPECT_LT(drain(slow), sent);
}

} // namespace
