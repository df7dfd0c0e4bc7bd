// Framing on real netlink datagram sockets. The bus protocol exists only
// while the kernel end is loaded, so these use the kernel's user-to-user
// protocol, which carries datagrams between ports the same way.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include "msgbus_core.h"
#include "transport.h"

namespace {

struct nl_socket {
	int fd = -1;
	uint32_t port = 0;
	nl_socket()
	{
		fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK, NETLINK_USERSOCK);
		if (fd < 0)
			return;
		sockaddr_nl a{};
		a.nl_family = AF_NETLINK;
		if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) < 0) {
			close(fd);
			fd = -1;
			return;
		}
		socklen_t l = sizeof(a);
		getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
		port = a.nl_pid;
	}
	~nl_socket()
	{
		if (fd >= 0)
			close(fd);
	}
};

struct frame_buffer {
	std::vector<uint8_t> mem = std::vector<uint8_t>(16 + MSGBUS_MAX_MSG_LEN, 0xAA);
	uint8_t *msg() { return mem.data() + 16; }
};

class Transport : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (a.fd < 0 || b.fd < 0)
			GTEST_SKIP() << "no netlink user socket here: " << strerror(errno);
	}
	// Sends raw bytes as one datagram from a to b.
	void raw_send(const std::vector<uint8_t> &bytes)
	{
		sockaddr_nl to{};
		to.nl_family = AF_NETLINK;
		to.nl_pid = b.port;
		ASSERT_EQ(sendto(a.fd, bytes.data(), bytes.size(), 0,
				 reinterpret_cast<sockaddr *>(&to), sizeof(to)),
			  static_cast<ssize_t>(bytes.size()));
	}
	nl_socket a, b;
};

TEST_F(Transport, OneBytePayloadRoundTrip)
{
	frame_buffer tx, rx;
	std::fill(tx.mem.begin(), tx.mem.end(), 0); // every send path clears its buffer first
	uint8_t one = 0x5a;
	ASSERT_EQ(msgbus_pack_msg(tx.msg(), a.port, 40, &one, 1, b.port), 0);
	ASSERT_EQ(msgbus_network_send(a.fd, tx.msg(), MSGBUS_MSG_LEN(1), b.port, 0, 4242), 0);

	// The datagram on the wire: 44 bytes, the netlink length field holding
	// the bus message length, port id the sender's handler id, zero padding.
	std::vector<uint8_t> wire(64);
	ssize_t n = recv(b.fd, wire.data(), wire.size(), MSG_PEEK);
	ASSERT_EQ(n, 44);
	const auto *nlh = reinterpret_cast<const nlmsghdr *>(wire.data());
	EXPECT_EQ(nlh->nlmsg_len, 25u);
	EXPECT_EQ(nlh->nlmsg_type, 0);
	EXPECT_EQ(nlh->nlmsg_flags, 0);
	EXPECT_EQ(nlh->nlmsg_seq, 0u);
	EXPECT_EQ(nlh->nlmsg_pid, 4242u);
	EXPECT_EQ(wire[41], 0);
	EXPECT_EQ(wire[42], 0);
	EXPECT_EQ(wire[43], 0);

	uint32_t len = 0, src = 0;
	ASSERT_EQ(msgbus_network_receive(b.fd, rx.msg(), MSGBUS_MAX_MSG_LEN, &len, &src), 0);
	EXPECT_EQ(len, 25u);
	EXPECT_EQ(src, a.port) << "the sender is the datagram's source port, not the header";
	EXPECT_EQ(msgbus_msg_sanity_check(reinterpret_cast<msg_header *>(rx.msg()), len), 0);
	EXPECT_EQ(rx.msg()[20], 0x5a);
}

TEST_F(Transport, LargestMessageRoundTrip)
{
	frame_buffer tx, rx;
	std::vector<uint8_t> p(8192);
	for (size_t i = 0; i < p.size(); i++)
		p[i] = static_cast<uint8_t>(i * 7);
	ASSERT_EQ(msgbus_pack_msg(tx.msg(), 1, 41, p.data(), 8192, 2), 0);
	ASSERT_EQ(msgbus_network_send(a.fd, tx.msg(), MSGBUS_MAX_MSG_LEN, b.port, 0, 1), 0);
	uint32_t len = 0, src = 0;
	ASSERT_EQ(msgbus_network_receive(b.fd, rx.msg(), MSGBUS_MAX_MSG_LEN, &len, &src), 0);
	EXPECT_EQ(len, 8216u);
	EXPECT_EQ(memcmp(rx.msg() + 20, p.data(), p.size()), 0);
}

TEST_F(Transport, FramesWhoseLengthFieldDisagreesAreDropped)
{
	frame_buffer rx;
	uint32_t len = 0, src = 0;

	// Length field 100, datagram of 120 bytes: not the netlink space of 100.
	std::vector<uint8_t> f(120, 0);
	uint32_t v = 100;
	memcpy(f.data(), &v, 4);
	raw_send(f);
	testing::internal::CaptureStdout();
	EXPECT_EQ(msgbus_network_receive(b.fd, rx.msg(), MSGBUS_MAX_MSG_LEN, &len, &src), -1);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("recv_len != NLMSG_SPACE(*recv_buflen)"),
		  std::string::npos);

	// Shorter than a netlink header.
	raw_send(std::vector<uint8_t>(6, 0xff));
	testing::internal::CaptureStdout();
	EXPECT_EQ(msgbus_network_receive(b.fd, rx.msg(), MSGBUS_MAX_MSG_LEN, &len, &src), -1);
	testing::internal::GetCapturedStdout();

	// Length field 9000 with a matching size: framed correctly but larger
	// than any message; the receive reports it and the caller refuses it,
	// and nothing was written past the buffer's capacity.
	std::vector<uint8_t> big(16 + 9000, 0x11);
	v = 9000;
	memcpy(big.data(), &v, 4);
	raw_send(big);
	std::vector<uint8_t> guarded(16 + MSGBUS_MAX_MSG_LEN + 64, 0xEE);
	ASSERT_EQ(msgbus_network_receive(b.fd, guarded.data() + 16, MSGBUS_MAX_MSG_LEN, &len, &src), 0);
	EXPECT_EQ(len, 9000u);
	for (size_t i = 16 + MSGBUS_MAX_MSG_LEN; i < guarded.size(); i++)
		ASSERT_EQ(guarded[i], 0xEE) << "write past the receive buffer at " << i;
}

TEST_F(Transport, NothingWaitingIsSilentAndBadArgumentsAreNamed)
{
	frame_buffer rx;
	uint32_t len = 0, src = 0;
	testing::internal::CaptureStdout();
	EXPECT_EQ(msgbus_network_receive(b.fd, rx.msg(), MSGBUS_MAX_MSG_LEN, &len, &src), -1);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

	testing::internal::CaptureStdout();
	EXPECT_EQ(msgbus_network_receive(-1, rx.msg(), MSGBUS_MAX_MSG_LEN, &len, &src), -1);
	EXPECT_EQ(msgbus_network_receive(b.fd, rx.msg(), MSGBUS_MAX_MSG_LEN, nullptr, &src), -1);
	EXPECT_EQ(msgbus_network_send(-1, rx.msg(), 24, 1, 0, 1), -1);
	EXPECT_EQ(msgbus_network_send(a.fd, nullptr, 24, 1, 0, 1), -1);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("sock_receive_netlink(): invalid parameter"), std::string::npos);
	EXPECT_NE(out.find("sock_send_netlink(): invalid parameter"), std::string::npos);

	// A send to a port nobody holds fails with the system's reason.
	frame_buffer tx;
	ASSERT_EQ(msgbus_pack_msg(tx.msg(), 1, 40, nullptr, 0, 2), 0);
	testing::internal::CaptureStdout();
	EXPECT_EQ(msgbus_network_send(a.fd, tx.msg(), 24, 0x7ffffff0u, 0, 1), -1);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("sendto error: "), std::string::npos);
}

} // namespace
