// An in-memory stand-in of the bus sockets: a fabric of datagram sockets
// with ports, multicast groups and bounded queues, behind a transport table
// of the same shape as the real one. It frames and unframes exactly as the
// netlink transport does, records every datagram sent, and fails sends the
// way the kernel does (no such port, full queue), so the core's routing and
// discovery run unchanged on it.
#ifndef MSGBUS_TESTS_FAKE_NET_H
#define MSGBUS_TESTS_FAKE_NET_H

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "bus_core.h"

namespace fake {

struct datagram {
	std::vector<uint8_t> frame;	// netlink header and message, padded
	uint32_t src = 0;		// source port
	uint32_t dst = 0;		// destination port (0 for multicast)
	uint32_t groups = 0;
	int fd = -1;			// sending descriptor
};

struct socket {
	bool open = false;
	bool bound = false;
	bool nonblocking = false;
	uint32_t port = 0;
	uint32_t groups = 0;
	int rcvbuf = 0;
	int sndtimeo_ms = -1;
	size_t capacity = 64;		// datagrams the queue holds
	std::deque<datagram> queue;
};

// The fabric; one per process, reset by each fixture.
struct fabric {
	std::mutex lock;
	std::vector<socket> sockets;	// descriptor = index + kFdBase
	std::vector<datagram> sent;	// every datagram that left a socket
	uint32_t pid_port = 4242;	// what an unbound socket is autobound to
	uint32_t next_private = 0x80000000u;
	bool fail_init = false;
	int fail_alloc_after = -1;	// allocations left before zalloc fails; -1 never
	int allocations = 0;		// live allocations of the core

	static constexpr int kFdBase = 100;
	socket *find(int fd);
	socket *bound_to(uint32_t port);
	void reset();
	// Queues a raw datagram (netlink header included) at port, as if sent from src.
	bool inject(uint32_t port, uint32_t src, const std::vector<uint8_t> &frame);
	// Datagrams sent so far with this message id (0: all), in order.
	std::vector<datagram> sent_mid(uint16_t mid);
};

fabric &net();

// The transport table on the fabric (mutexes are real pthread ones).
const network_module &table();
// Hooks counting allocations, with a failure switch and a yielding wait.
const msgbus_core_hooks &hooks();
msgbus_core_hooks hooks_with_limit(uint32_t max_neighbors);

// The bus message inside a recorded datagram.
const msg_header *message(const datagram &d);
std::vector<uint32_t> mids_of(const datagram &d);

// A frame carrying a well-formed message, for inject.
std::vector<uint8_t> frame(uint32_t src, uint32_t dst, uint16_t mid, const void *payload,
			   uint32_t len);

// Receives until the handler's socket is empty; the number of messages handled.
int drain(msgbus_handler *h);

} // namespace fake

#endif
