// kmsgbus on the real kernel (run by vm/suites/kmsgbus inside the VM):
// raw netlink sockets of protocol 30 speak to the kernel end and to the
// suite's kmsgbus_echo module. Input runs in the sender's system call, so
// an answer of the input path is queued once sendto returns: a
// non-blocking receive giving EAGAIN proves that nothing was answered.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <linux/netlink.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "bus_frame.h"

namespace {

constexpr uint16_t kEcho = 12000, kLocal = 12001, kLocalAnswer = 12003, kTimer = 12004;
constexpr int kProbeProto = 31;
const char *kParams = "/sys/module/kmsgbus_echo/parameters/";
constexpr int kWaitMs = 20000;	// for what the kernel delivers later; answers end it early

// A handler id of its own per process and purpose, away from other tests.
uint32_t port_for(int n)
{
	return 100000 + uint32_t(getpid()) * 8 + uint32_t(n);
}

class Sock {
public:
	Sock(int proto, uint32_t port, uint32_t groups)
	{
		fd_ = socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK, proto);
		err_ = fd_ < 0 ? errno : 0;
		if (fd_ < 0)
			return;
		sockaddr_nl a{};
		a.nl_family = AF_NETLINK;
		a.nl_pid = port;
		a.nl_groups = groups;
		if (bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a)))
			err_ = errno;
		socklen_t l = sizeof(a);
		getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &l);
		port_ = a.nl_pid;
	}
	~Sock()
	{
		if (fd_ >= 0)
			close(fd_);
	}
	int error() const { return err_; }
	uint32_t port() const { return port_; }
	int fd() const { return fd_; }

	// sendto; 0 or the errno.
	int send_raw(const std::vector<uint8_t> &d, uint32_t groups = 0, uint32_t dst = 0)
	{
		sockaddr_nl a{};
		a.nl_family = AF_NETLINK;
		a.nl_pid = dst;
		a.nl_groups = groups;
		ssize_t n = sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&a),
				   sizeof(a));
		if (n < 0)
			return errno;
		EXPECT_EQ(size_t(n), d.size());
		return 0;
	}
	int send(uint16_t mid, const std::vector<uint8_t> &payload = {}, uint32_t groups = 0)
	{
		return send_raw(bus_datagram(port_, mid, payload.data(), uint16_t(payload.size())),
				groups);
	}
	// Non-blocking receive (wait_ms > 0: poll that long first); false when nothing came.
	bool recv(BusFrame *f, int wait_ms = 0, uint32_t *src = nullptr)
	{
		if (wait_ms) {
			pollfd p{ fd_, POLLIN, 0 };
			poll(&p, 1, wait_ms);
		}
		uint8_t buf[MSGBUS_MAX_MSG_LEN + 64];
		sockaddr_nl a{};
		socklen_t l = sizeof(a);
		ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&a), &l);
		if (n < 0) {
			EXPECT_EQ(errno, EAGAIN);
			return false;
		}
		if (src)
			*src = a.nl_pid;
		EXPECT_TRUE(bus_parse(buf, size_t(n), f));
		return true;
	}
	// Next frame of the given id, skipping discovery traffic of others.
	bool recv_mid(uint16_t mid, BusFrame *f, int wait_ms = 0)
	{
		while (recv(f, wait_ms))
			if (f->hdr.mid == mid)
				return true;
		return false;
	}

private:
	int fd_ = -1;
	int err_ = 0;
	uint32_t port_ = 0;
};

int echo_param(const char *name, unsigned int value)
{
	std::ofstream(std::string(kParams) + name) << value << "\n";
	int result = 1;
	std::ifstream(std::string(kParams) + "last_result") >> result;
	return result;
}

TEST(Kmsgbus, ProbeIsAnsweredWithTheKernelsIdsInKernelFraming)
{
	Sock s(MSGBUS_NETLINK_PROTO, port_for(0), 7);
	ASSERT_EQ(s.error(), 0);
	ASSERT_EQ(s.send(NEIGHBOR_PROBE_MSG, {}, 1u << 2), 0);
	BusFrame f;
	ASSERT_TRUE(s.recv_mid(NEIGHBOR_ADVERTISE_MSG, &f));
	EXPECT_EQ(f.hdr.dst, s.port());
	EXPECT_EQ(bus_mids(f), (std::vector<uint32_t>{ kTimer, 12002, kLocal, kEcho }));
	EXPECT_TRUE(f.crc_ok);
	EXPECT_EQ(f.nl_len, MSGBUS_MSG_LEN(16u));
	EXPECT_EQ(f.nl_type, MSGBUS_KERNEL_NLTYPE);
	EXPECT_EQ(f.nl_pid, 0u);
	EXPECT_EQ(f.datagram_len, MSGBUS_FRAME_LEN(MSGBUS_MSG_LEN(16u)));
}

TEST(Kmsgbus, RoundTripIsAnsweredWithinTheSendCall)
{
	Sock s(MSGBUS_NETLINK_PROTO, port_for(1), 0);
	ASSERT_EQ(s.error(), 0);
	for (size_t len : { 0, 1, 3, 100, 8192 }) {
		SCOPED_TRACE(len);
		std::vector<uint8_t> payload(len);
		for (size_t i = 0; i < len; i++)
			payload[i] = uint8_t(i * 7);
		ASSERT_EQ(s.send(kEcho, payload), 0);
		BusFrame f;
		ASSERT_TRUE(s.recv(&f)) << "the answer was queued before sendto returned";
		EXPECT_EQ(f.hdr.mid, kEcho);
		EXPECT_EQ(f.payload, payload);
		EXPECT_TRUE(f.crc_ok);
	}
}

TEST(Kmsgbus, SenderIsTheSocketPortNotTheHeaderField)
{
	Sock s(MSGBUS_NETLINK_PROTO, port_for(2), 0);
	Sock victim(MSGBUS_NETLINK_PROTO, port_for(3), 0);
	ASSERT_EQ(s.send_raw(bus_datagram(victim.port(), kEcho, "ab", 2)), 0);
	BusFrame f;
	EXPECT_TRUE(s.recv(&f));
	EXPECT_FALSE(victim.recv(&f));
}

TEST(Kmsgbus, MalformedDatagramsAreRefused)
{
	Sock s(MSGBUS_NETLINK_PROTO, port_for(4), 0);
	auto good = [&] { return bus_datagram(s.port(), kEcho, "hello", 5); };
	auto set32 = [](std::vector<uint8_t> &d, size_t off, uint32_t v) { std::memcpy(&d[off], &v, 4); };
	std::vector<std::pair<const char *, std::vector<uint8_t>>> cases;
	auto add = [&](const char *name, auto mutate) {
		auto d = good();
		mutate(d);
		cases.emplace_back(name, d);
	};
	add("length field 9000", [&](std::vector<uint8_t> &d) { set32(d, 0, 9000); });
	add("length field 200, 100 bytes carried", [&](std::vector<uint8_t> &d) {
		d.resize(116, 0);
		set32(d, 0, 200);
	});
	add("payload byte changed", [](std::vector<uint8_t> &d) { d[36] ^= 1; });
	add("stored CRC changed", [](std::vector<uint8_t> &d) { d[41] ^= 0x80; });
	add("wrong magic", [](std::vector<uint8_t> &d) { d[16] ^= 1; });
	add("wrong version", [](std::vector<uint8_t> &d) { d[20] = 2; });
	add("length field below a header", [&](std::vector<uint8_t> &d) { set32(d, 0, 8); });
	cases.emplace_back("12 bytes", std::vector<uint8_t>(12, 0));
	for (auto &c : cases) {
		SCOPED_TRACE(c.first);
		ASSERT_EQ(s.send_raw(c.second), 0);
		BusFrame f;
		EXPECT_FALSE(s.recv(&f)) << "refused: nothing answered";
	}
	ASSERT_EQ(s.send_raw(good()), 0);
	BusFrame f;
	EXPECT_TRUE(s.recv(&f)) << "the same socket still gets answers";
}

TEST(Kmsgbus, LocalCopyInTheKernelIsDeliveredLater)
{
	Sock s(MSGBUS_NETLINK_PROTO, port_for(5), 0);
	ASSERT_EQ(s.send(kLocal, { 9, 8, 7 }), 0);
	BusFrame f;
	ASSERT_TRUE(s.recv_mid(kLocalAnswer, &f, kWaitMs));
	EXPECT_EQ(f.payload, (std::vector<uint8_t>{ 9, 8, 7 }));
}

TEST(Kmsgbus, SendFromATimerReachesUserSpace)
{
	Sock s(MSGBUS_NETLINK_PROTO, port_for(6), 0);
	for (int i = 0; i < 20; i++) {
		ASSERT_EQ(s.send(kTimer, { uint8_t(i) }), 0);
		BusFrame f;
		ASSERT_TRUE(s.recv_mid(kTimer, &f, kWaitMs));
		EXPECT_EQ(f.payload, (std::vector<uint8_t>{ uint8_t(i) }));
	}
}

// The errnos that the host stand-in's netlink returns, on the real kernel.
TEST(RealNetlink, KernelSendErrnos)
{
	EXPECT_EQ(echo_param("unicast_to", port_for(7)), -ECONNREFUSED) << "no such port";
	EXPECT_EQ(echo_param("broadcast_to", 5), -ESRCH) << "no listener";

	Sock member(kProbeProto, port_for(7), 1u << 4);
	ASSERT_EQ(member.error(), 0);
	EXPECT_EQ(echo_param("broadcast_to", 5), 0);
	int rcvbuf = 1;	// the kernel raises it to its minimum
	setsockopt(member.fd(), SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf));
	int result = 0, sent = 0;
	while (sent < 10000 && (result = echo_param("unicast_to", member.port())) > 0)
		sent++;
	EXPECT_GT(sent, 0);
	EXPECT_EQ(result, -EAGAIN) << "full queue, non-blocking";
}

// What a user-space send meets, as the host stand-in's kstub_nl_send
// returns it: no such port, and a full queue on a non-blocking socket.
TEST(RealNetlink, UserSendErrnos)
{
	Sock s(MSGBUS_NETLINK_PROTO, port_for(6), 0);
	ASSERT_EQ(s.error(), 0);
	std::vector<uint8_t> d(64, 0);
	EXPECT_EQ(s.send_raw(d, 0, port_for(7)), ECONNREFUSED) << "no such port";

	Sock deaf(MSGBUS_NETLINK_PROTO, port_for(7), 0);
	ASSERT_EQ(deaf.error(), 0);
	int rcvbuf = 1;	// the kernel raises it to its minimum
	setsockopt(deaf.fd(), SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf));
	int err = 0, sent = 0;
	while (sent < 10000 && (err = s.send_raw(d, 0, deaf.port())) == 0)
		sent++;
	EXPECT_GT(sent, 0);
	EXPECT_EQ(err, EAGAIN) << "full queue, non-blocking";
}

TEST(RealNetlink, PortTakenTwice)
{
	Sock a(MSGBUS_NETLINK_PROTO, port_for(7), 0);
	ASSERT_EQ(a.error(), 0);
	Sock b(MSGBUS_NETLINK_PROTO, port_for(7), 0);
	EXPECT_EQ(b.error(), EADDRINUSE);
}

// Run as root: the probe protocol was created without the non-root flags.
TEST(RealNetlink, RootMayUseGroupsOfAnyProtocol)
{
	Sock s(kProbeProto, port_for(0), 1);
	EXPECT_EQ(s.error(), 0);
}

// Run by the suite as an unprivileged user.
TEST(NonRoot, MayJoinAndSendToBusGroupsOnly)
{
	ASSERT_NE(getuid(), 0u);
	Sock probe_proto(kProbeProto, port_for(0), 1);
	EXPECT_EQ(probe_proto.error(), EPERM) << "joining groups needs NL_CFG_F_NONROOT_RECV";
	Sock plain(kProbeProto, port_for(1), 0);
	ASSERT_EQ(plain.error(), 0);
	EXPECT_EQ(plain.send_raw(std::vector<uint8_t>(20, 0), 1), EPERM)
		<< "sending to groups needs NL_CFG_F_NONROOT_SEND";

	Sock bus(MSGBUS_NETLINK_PROTO, port_for(2), 7);
	ASSERT_EQ(bus.error(), 0) << "protocol 30 lets non-root members join";
	ASSERT_EQ(bus.send(NEIGHBOR_PROBE_MSG, {}, 1u << 2), 0);
	BusFrame f;
	ASSERT_TRUE(bus.recv_mid(NEIGHBOR_ADVERTISE_MSG, &f));
	EXPECT_EQ(f.hdr.dst, bus.port());
	ASSERT_EQ(bus.send(kEcho, { 1 }), 0);
	EXPECT_TRUE(bus.recv_mid(kEcho, &f));
}

// Run by the suite in the background: holds a bus socket open until its
// standard input ends, so the suite can try to unload kmsgbus meanwhile.
TEST(Hold, BusSocketUntilInputEnds)
{
	Sock s(MSGBUS_NETLINK_PROTO, port_for(0), 7);
	ASSERT_EQ(s.error(), 0);
	std::printf("holding\n");
	std::fflush(stdout);
	char c;
	while (read(0, &c, 1) > 0)
		;
}

// Run by the suite once kmsgbus is unloaded.
TEST(Unloaded, ProtocolIsGone)
{
	int fd = socket(AF_NETLINK, SOCK_DGRAM, MSGBUS_NETLINK_PROTO);
	EXPECT_LT(fd, 0);
	EXPECT_EQ(errno, EPROTONOSUPPORT);
	if (fd >= 0)
		close(fd);
}

} // namespace
