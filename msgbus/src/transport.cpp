// Netlink framing in user space: the 16-byte netlink header goes into the
// room every buffer keeps in front of the message, so nothing is copied.
#include "transport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <linux/netlink.h>
#include <sys/socket.h>

#include "msgbus_wire.h"

#define bus_log(fmt, ...) printf("[%s()]:[%d]: " fmt, __func__, __LINE__, ##__VA_ARGS__)
#define bus_log_errno(what) bus_log("%s: %s\n", what, strerror(errno))

static_assert(sizeof(nlmsghdr) == MSGBUS_FRAME_HEADROOM, "netlink header is the headroom");
static_assert(sizeof(sockaddr_nl) == 12, "netlink address size");

extern "C" {

int msgbus_network_send(int fd, void *msg, uint32_t len, uint32_t dst_port, uint32_t groups,
			uint32_t src_uid)
{
	if (fd < 0 || !msg) {
		bus_log("sock_send_netlink(): invalid parameter\n");
		return -1;
	}

	sockaddr_nl addr;
	memset(&addr, 0, sizeof(addr));
	addr.nl_family = AF_NETLINK;
	addr.nl_pid = dst_port;
	addr.nl_groups = groups;

	auto *nlh = reinterpret_cast<nlmsghdr *>(static_cast<unsigned char *>(msg) -
						  MSGBUS_FRAME_HEADROOM);
	memset(nlh, 0, sizeof(*nlh));
	nlh->nlmsg_len = len;	/* the bus message alone, not the netlink convention */
	nlh->nlmsg_pid = src_uid;

	size_t frame = MSGBUS_FRAME_LEN(static_cast<size_t>(len));
	ssize_t sent = sendto(fd, nlh, frame, 0, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
	if (sent < 0) {
		bus_log_errno("sendto error");
		return -1;
	}
	if (static_cast<size_t>(sent) != frame) {
		bus_log("sendto return %d, buflen:%u \n", static_cast<int>(sent),
			static_cast<unsigned>(frame));
		bus_log("sendto unfinished\n");
		return -1;
	}
	return 0;
}

int msgbus_network_receive(int fd, void *buf, uint32_t cap, uint32_t *len, uint32_t *src_uid)
{
	if (fd < 0 || !buf || !len || !src_uid) {
		bus_log("sock_receive_netlink(): invalid parameter\n");
		return -1;
	}

	// Only the netlink header is cleared: whatever lies behind the message
	// in the buffer is never read, and clearing 8 KB per message would cost
	// more than the message itself.
	auto *frame = static_cast<unsigned char *>(buf) - MSGBUS_FRAME_HEADROOM;
	memset(frame, 0, MSGBUS_FRAME_HEADROOM);

	sockaddr_nl addr;
	socklen_t addrlen = sizeof(addr);
	memset(&addr, 0, sizeof(addr));
	// MSG_TRUNC: the result is the datagram's real length even when it did
	// not fit, so an oversized frame is recognised rather than half read.
	ssize_t got = recvfrom(fd, frame, static_cast<size_t>(cap) + MSGBUS_FRAME_HEADROOM, MSG_TRUNC,
			       reinterpret_cast<sockaddr *>(&addr), &addrlen);
	if (got < 0 || addrlen != sizeof(addr)) {
		if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			return -1;
		bus_log_errno("recv");
		return -1;
	}

	const auto *nlh = reinterpret_cast<const nlmsghdr *>(frame);
	*len = nlh->nlmsg_len;
	uint64_t expect = MSGBUS_FRAME_LEN(static_cast<uint64_t>(*len));
	if (static_cast<uint64_t>(got) != expect) {
		bus_log("recv_len != NLMSG_SPACE(*recv_buflen)\n");
		return -1;
	}
	*src_uid = addr.nl_pid;
	return 0;
}

} // extern "C"
