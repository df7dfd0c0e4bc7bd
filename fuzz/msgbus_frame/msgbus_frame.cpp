// Received datagrams, as any local process can send them: the framing and
// the message checks must refuse what is wrong without reading past what
// arrived. The datagram goes through a real socket pair so the receive
// path runs as it does on the bus.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <linux/netlink.h>
#include <unistd.h>

#include "msgbus_core.h"
#include "transport.h"

namespace {

struct pair {
	int tx = -1, rx = -1;
	uint32_t rx_port = 0;
	pair()
	{
		tx = socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK, NETLINK_USERSOCK);
		rx = socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK, NETLINK_USERSOCK);
		sockaddr_nl a{};
		a.nl_family = AF_NETLINK;
		bind(tx, reinterpret_cast<sockaddr *>(&a), sizeof(a));
		bind(rx, reinterpret_cast<sockaddr *>(&a), sizeof(a));
		socklen_t l = sizeof(a);
		getsockname(rx, reinterpret_cast<sockaddr *>(&a), &l);
		rx_port = a.nl_pid;
		int big = 1 << 20;
		setsockopt(rx, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
	}
};

pair &sockets()
{
	static pair p;
	return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The message checks on exactly the bytes given, in a buffer of that
	// size so that any over-read is caught.
	if (size <= MSGBUS_MAX_MSG_LEN + 64) {
		auto *copy = static_cast<uint8_t *>(malloc(size ? size : 1));
		memcpy(copy, data, size);
		msgbus_msg_sanity_check(reinterpret_cast<msg_header *>(copy),
					static_cast<uint32_t>(size));
		free(copy);
	}

	// The same bytes as one datagram through the receive framing.
	pair &p = sockets();
	if (p.tx < 0 || p.rx < 0 || size > 16 + MSGBUS_MAX_MSG_LEN + 256)
		return 0;
	sockaddr_nl to{};
	to.nl_family = AF_NETLINK;
	to.nl_pid = p.rx_port;
	if (sendto(p.tx, data, size, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)) < 0)
		return 0;
	static uint8_t frame[16 + MSGBUS_MAX_MSG_LEN];
	uint32_t len = 0, src = 0;
	if (msgbus_network_receive(p.rx, frame + 16, MSGBUS_MAX_MSG_LEN, &len, &src) == 0 &&
	    len <= MSGBUS_MAX_MSG_LEN)
		msgbus_msg_sanity_check(reinterpret_cast<msg_header *>(frame + 16), len);
	return 0;
}
