// Socket helpers: creation and binding, options, multicast, packet sockets.
#include "base_sock.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Wraps the system calls for IPv4 and packet sockets; a created descriptor belongs to the caller,
// who closes it. The UDP and TCP creators share create_bound, which takes address and port in host
// order and, for port 0, returns the socket unbound and ignores the address. The multicast helpers
// take addresses in network order instead. sock_create_raw opens a packet socket and ties it to
// one interface through sock_bind_to_device.
int create_bound(int type, uint32_t address, uint16_t port)
{
	int fd = socket(AF_INET, type, 0);
	if (fd < 0) {
		perror("socket()");
		return -1;
	}
	if (port == 0)
		return fd;
	sockaddr_in sa{};
	sa.sin_family = AF_INET;
	sa.sin_addr.s_addr = htonl(address);
	sa.sin_port = htons(port);
	if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) < 0) {
		close(fd);
		perror("bind()");
		return -1;
	}
	return fd;
}

// Both addresses are stored unchanged, so a host-order value would name the wrong group or
// interface on a little-endian machine.
int membership(int fd, int option, uint32_t interface_address, uint32_t group_address)
{
	ip_mreq m{};
	m.imr_multiaddr.s_addr = group_address;
	m.imr_interface.s_addr = interface_address;
	return setsockopt(fd, IPPROTO_IP, option, &m, sizeof(m));
}

// The family is checked because getsockname also succeeds on other kinds of socket, whose bytes
// are no sockaddr_in.
bool local_address(int fd, sockaddr_in *sa)
{
	socklen_t len = sizeof(*sa);
	return getsockname(fd, reinterpret_cast<sockaddr *>(sa), &len) == 0 && sa->sin_family == AF_INET;
}

} // namespace

int sock_create_udp(uint32_t address, uint16_t port)
{
	return create_bound(SOCK_DGRAM, address, port);
}

int sock_create_tcp(uint32_t address, uint16_t port)
{
	return create_bound(SOCK_STREAM, address, port);
}

int sock_non_block(int fd)
{
	int on = 1;
	return ioctl(fd, FIONBIO, &on);
}

int sock_block(int fd)
{
	int off = 0;
	return ioctl(fd, FIONBIO, &off);
}

int sock_broad_cast(int fd)
{
	int on = 1;
	return setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
}

uint16_t sock_port_get(int fd)
{
	sockaddr_in sa{};
	return local_address(fd, &sa) ? ntohs(sa.sin_port) : 0xffff;
}

uint32_t sock_addr_get(int fd)
{
	sockaddr_in sa{};
	return local_address(fd, &sa) ? ntohl(sa.sin_addr.s_addr) : static_cast<uint32_t>(-1);
}

int sock_mcast_group(int fd, uint32_t interface_address, uint32_t group_address)
{
	return membership(fd, IP_ADD_MEMBERSHIP, interface_address, group_address);
}

int sock_mcast_leave_group(int fd, uint32_t interface_address, uint32_t group_address)
{
	return membership(fd, IP_DROP_MEMBERSHIP, interface_address, group_address);
}

int sock_mcast_if(int fd, uint32_t interface_address)
{
	in_addr a{};
	a.s_addr = interface_address;
	return setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof(a));
}

int sock_mcast_ttl(int fd, int ttl)
{
	// Passed as one byte, so ttl has to be 0 to 255; 256 would become 0.
	auto t = static_cast<unsigned char>(ttl);
	return setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &t, sizeof(t));
}

// Returns the running maximum for select, which wants it plus one: from 5, adding 9 gives 9, and
// adding 3 keeps 9. A refused descriptor, 0 included, leaves it unchanged.
int sock_fd_add(int fd, int highest, fd_set *set)
{
	// A set holds FD_SETSIZE descriptors; a larger one would be written past it.
	if (fd <= 0 || fd >= FD_SETSIZE || !set)
		return highest;
	FD_SET(fd, set);
	return fd > highest ? fd : highest;
}

int sock_bind_to_device(int fd, uint16_t protocol, const char *interface_name)
{
	if (fd < 0 || !interface_name)
		return -1;
	ifreq req{};
	// Copies one byte less than the field holds, so the zeroed last byte still ends a long name.
	strncpy(req.ifr_name, interface_name, sizeof(req.ifr_name) - 1);
	if (ioctl(fd, SIOCGIFINDEX, &req) < 0)
		return -1;
	sockaddr_ll ll{};
	// A link-layer address, so fd must be a packet socket; protocol comes in host order.
	ll.sll_family = AF_PACKET;
	ll.sll_protocol = htons(protocol);
	ll.sll_ifindex = req.ifr_ifindex;
	return bind(fd, reinterpret_cast<sockaddr *>(&ll), sizeof(ll)) < 0 ? -1 : 0;
}

int sock_create_raw(uint16_t protocol, const char *interface_name)
{
	int fd = socket(AF_PACKET, SOCK_RAW, htons(protocol));
	if (fd < 0)
		return -1;
	if (sock_bind_to_device(fd, protocol, interface_name) != 0) {
		// The caller gets only -1, so the descriptor has to be closed here.
		close(fd);
		return -1;
	}
	return fd;
}
