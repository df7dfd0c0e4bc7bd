// Socket helpers on loopback and the IPv4 and domain-name validators.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>

#include "base_sock.h"

namespace {

// Exercises the socket helpers on real loopback sockets and runs the address, mask and domain
// validators over tables. ip() returns network byte order, which the validators and the multicast
// helpers take, while the create and query helpers work with host-order values such as
// INADDR_LOOPBACK. free_port() has the kernel choose a port number, which the first test then
// binds through the helpers.
uint32_t ip(const char *text)
{
	in_addr a{};
	EXPECT_EQ(inet_pton(AF_INET, text, &a), 1) << text;
	return a.s_addr;
}

// A port that nothing on this machine holds right now.
uint16_t free_port(int type)
{
	int s = socket(AF_INET, type, 0);
	sockaddr_in sa{};
	sa.sin_family = AF_INET;
	sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// The port is still 0 from the initializer, so the kernel picks an unused one, and
	// getsockname() tells which.
	bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
	socklen_t len = sizeof(sa);
	getsockname(s, reinterpret_cast<sockaddr *>(&sa), &len);
	// The socket has to go before the caller can bind the same number itself.
	close(s);
	return ntohs(sa.sin_port);
}

TEST(Sock, CreateBindAndQuery)
{
	// UDP and TCP ports are separate spaces, so each number is probed with its own socket type.
	const uint16_t udp_port = free_port(SOCK_DGRAM), tcp_port = free_port(SOCK_STREAM);
	int u = sock_create_udp(INADDR_LOOPBACK, 0);
	ASSERT_GE(u, 0);
	EXPECT_EQ(sock_port_get(u), 0); // unbound: the kernel reports port 0
	close(u);
	u = sock_create_udp(INADDR_LOOPBACK, udp_port);
	ASSERT_GE(u, 0);
	EXPECT_EQ(sock_port_get(u), udp_port);
	EXPECT_EQ(sock_addr_get(u), static_cast<uint32_t>(INADDR_LOOPBACK));
	// The socket in u still holds udp_port, so this second bind must fail. The capture lets the
	// test check that the message on stderr names the failing call.
	testing::internal::CaptureStderr();
	EXPECT_EQ(sock_create_udp(INADDR_LOOPBACK, udp_port), -1); // port taken
	EXPECT_NE(testing::internal::GetCapturedStderr().find("bind()"), std::string::npos);
	EXPECT_EQ(sock_non_block(u), 0);
	EXPECT_TRUE(fcntl(u, F_GETFL) & O_NONBLOCK);
	EXPECT_EQ(sock_block(u), 0);
	EXPECT_FALSE(fcntl(u, F_GETFL) & O_NONBLOCK);
	EXPECT_EQ(sock_broad_cast(u), 0);
	int on = 0;
	socklen_t len = sizeof(on);
	getsockopt(u, SOL_SOCKET, SO_BROADCAST, &on, &len);
	EXPECT_EQ(on, 1);
	EXPECT_EQ(sock_mcast_ttl(u, 3), 0);
	unsigned char ttl = 0;
	// len still holds the size of an int from the previous query and must shrink to this one-byte
	// buffer.
	len = sizeof(ttl);
	getsockopt(u, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, &len);
	EXPECT_EQ(ttl, 3);
	EXPECT_EQ(sock_mcast_if(u, ip("127.0.0.1")), 0);
	// Membership on loopback: no datagram leaves the socket.
	EXPECT_EQ(sock_mcast_group(u, ip("127.0.0.1"), ip("239.255.0.1")), 0);
	EXPECT_EQ(sock_mcast_leave_group(u, ip("127.0.0.1"), ip("239.255.0.1")), 0);
	// The membership is already gone, so a second leave is an error and not a silent success.
	EXPECT_EQ(sock_mcast_leave_group(u, ip("127.0.0.1"), ip("239.255.0.1")), -1);
	close(u);
	// A failed query answers with all bits set, 0xffff for the port and 0xffffffff for the
	// address, since 0 is a real answer for an unbound socket.
	EXPECT_EQ(sock_port_get(-1), 0xffff);
	EXPECT_EQ(sock_addr_get(-1), static_cast<uint32_t>(-1));

	int t = sock_create_tcp(INADDR_LOOPBACK, tcp_port);
	ASSERT_GE(t, 0);
	EXPECT_EQ(sock_port_get(t), tcp_port);
	close(t);
}

TEST(Sock, FdAddAndDeviceArguments)
{
	fd_set set;
	FD_ZERO(&set);
	// The result is the highest descriptor so far, as select() needs it. Descriptors of 0 and
	// below are not added and leave the maximum at 7; 5 is added without raising it, and 9 raises
	// it.
	EXPECT_EQ(sock_fd_add(0, 7, &set), 7);
	EXPECT_FALSE(FD_ISSET(0, &set));
	EXPECT_EQ(sock_fd_add(-3, 7, &set), 7);
	EXPECT_EQ(sock_fd_add(5, 7, &set), 7);
	EXPECT_TRUE(FD_ISSET(5, &set));
	EXPECT_EQ(sock_fd_add(9, 7, &set), 9);
	// Beyond the set's size: left out, not written past the set.
	EXPECT_EQ(sock_fd_add(FD_SETSIZE, 7, &set), 7);
	EXPECT_EQ(sock_fd_add(FD_SETSIZE + 100, 7, &set), 7);
	// A negative socket and a null interface name are both refused; the last case uses a live
	// socket with an interface name that should not exist.
	EXPECT_EQ(sock_bind_to_device(-1, 0x0806, "lo"), -1);
	EXPECT_EQ(sock_bind_to_device(3, 0x0806, nullptr), -1);
	int u = sock_create_udp(0, 0);
	EXPECT_EQ(sock_bind_to_device(u, 0x0806, "no-such-if0"), -1);
	close(u);
}

TEST(Ipv4, ClassesAndValidity)
{
	struct row {
		const char *a;
		char cls;
		int valid, multi;
	} rows[] = {{"10.0.0.1", 'A', 1, 0},   {"172.16.0.1", 'B', 1, 0}, {"192.168.0.1", 'C', 1, 0},
		    {"224.0.0.1", 'D', 1, 1},  {"239.255.255.255", 'D', 1, 1}, {"240.0.0.1", 'E', 0, 0},
		    {"127.0.0.1", 'A', 0, 0},  {"0.1.2.3", 'A', 0, 0},    {"191.1.1.1", 'B', 1, 0},
		    {"223.1.1.1", 'C', 1, 0}};
	for (const row &r : rows) {
		EXPECT_EQ(ip_network_id(ip(r.a)), r.cls) << r.a;
		EXPECT_EQ(valid_ip_addr(ip(r.a)), r.valid) << r.a;
		EXPECT_EQ(is_multi_ip(ip(r.a)), r.multi) << r.a;
	}
}

TEST(Ipv4, MasksAndPairs)
{
	EXPECT_EQ(valid_mask(ip("255.255.255.0")), 1);
	EXPECT_EQ(valid_mask(ip("255.255.255.255")), 1);
	EXPECT_EQ(valid_mask(ip("128.0.0.0")), 1);
	EXPECT_EQ(valid_mask(ip("255.0.255.0")), 0);
	EXPECT_EQ(valid_mask(ip("0.0.0.0")), 0);
	EXPECT_EQ(valid_mask(ip("0.0.0.255")), 0);
	struct row {
		const char *a, *m;
		int want;
	} rows[] = {{"192.168.1.0", "255.255.255.0", 0},  {"192.168.1.255", "255.255.255.0", 0},
		    {"192.168.1.10", "255.255.255.0", 1}, {"10.1.2.3", "0.0.255.0", 0},
		    {"10.1.2.3", "255.0.0.0", 1},         {"172.16.5.4", "255.255.0.0", 1},
		    {"224.0.0.5", "255.255.255.0", 0},    {"127.0.0.2", "255.0.0.0", 0},
		    {"10.0.0.1", "255.255.255.255", 0}};
	for (const row &r : rows)
		EXPECT_EQ(valid_ip_mask_pair(ip(r.a), ip(r.m)), r.want) << r.a << "/" << r.m;
}

TEST(Ipv4, CheckValidParam)
{
	// The first argument is accepted from 576 to 1500 inclusive. A last argument of 0 passes, but
	// a multicast or loopback one does not.
	uint32_t a = ip("192.168.1.10"), m = ip("255.255.255.0");
	EXPECT_EQ(check_valid_param(1500, a, m, 0), 0);
	EXPECT_EQ(check_valid_param(576, a, m, ip("192.168.1.1")), 0);
	EXPECT_EQ(check_valid_param(575, a, m, 0), -1);
	EXPECT_EQ(check_valid_param(1501, a, m, 0), -1);
	EXPECT_EQ(check_valid_param(1500, a, m, ip("224.0.0.1")), -1);
	EXPECT_EQ(check_valid_param(1500, a, m, ip("127.0.0.1")), -1);
	EXPECT_EQ(check_valid_param(1500, a, ip("255.0.255.0"), 0), -1);
	EXPECT_EQ(check_valid_param(1500, ip("224.0.0.1"), m, 0), -1);
	EXPECT_EQ(check_valid_param(1500, a, m, ip("10.0.0.1")), 0); // not compared with the subnet
}

TEST(Ipv4, Domains)
{
	// A label may have 63 characters but not 64; these two sit on either side of that limit.
	std::string l63(63, 'a'), l64(64, 'a');
	// Spaces are tolerated at the end of a name but not inside it, and an empty label fails
	// wherever the dot stands: first, last or doubled. The 300-character row is a single label, so
	// it also breaks the label limit.
	struct row {
		std::string name;
		int want;
	} rows[] = {{"example.com", 1},       {"a", 1},         {"my-cam_01.local", 1}, {"example.com.", 0},
		    {".example.com", 0},      {"a..b", 0},      {"exa mple.com", 0},    {"example .com", 0},
		    {l63 + ".com", 1},        {l64 + ".com", 0}, {"", 0},               {"ex!ample.com", 0},
		    {"example.com  ", 1},     {std::string(300, 'a'), 0}};
	for (const row &r : rows)
		EXPECT_EQ(valid_domain(r.name.c_str()), r.want) << r.name;
	EXPECT_EQ(valid_domain(nullptr), 0);
	// Four labels of 60 plus their dots make 244 characters, and the final two make 246. Each
	// label stays below 63, so only the total length is under test.
	std::string long_ok;
	for (int i = 0; i < 4; i++)
		long_ok += std::string(60, 'b') + ".";
	long_ok += "cc"; // 246 characters
	EXPECT_EQ(valid_domain(long_ok.c_str()), 1);
}

} // namespace
