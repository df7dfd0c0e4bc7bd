// ARP probe: is an IPv4 address in use on the local link?
#include "base_sock.h"

#include <arpa/inet.h>
#include <net/ethernet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mono_clock.h"

namespace {

// The smallest Ethernet frame without its check sequence is 60 bytes, so the 42 bytes of header
// and ARP go out padded with zeros.
constexpr int kFrame = 60;
constexpr int kArpMin = 42;

class fd_guard {
public:
	explicit fd_guard(int fd) : fd_(fd) {}
	~fd_guard()
	{
		if (fd_ >= 0)
			close(fd_);
	}
	// A copy would close the same descriptor twice.
	fd_guard(const fd_guard &) = delete;
	fd_guard &operator=(const fd_guard &) = delete;
	int get() const { return fd_; }

private:
	int fd_;
};

void put16(uint8_t *p, uint16_t v)
{
	p[0] = static_cast<uint8_t>(v >> 8);
	p[1] = static_cast<uint8_t>(v);
}

// Returns 0 when a host other than the exempt one claims the target, 1 when none does in time or a
// step after opening the socket fails, and -1 when the socket cannot be opened. Both IPv4
// addresses are copied raw, so they must be in network order.
int probe(uint32_t target, const uint8_t *exempt, uint8_t *answer, uint32_t source, const uint8_t *source_mac,
	  const char *ifname, uint32_t timeout_ms)
{
	// The link-level packet socket takes a device name in its address,
	// which is all the probe needs.
	fd_guard s(socket(AF_PACKET, SOCK_PACKET, htons(ETH_P_ARP)));
	if (s.get() < 0)
		return -1;
	int on = 1;
	if (setsockopt(s.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) < 0)
		return 1;

	uint8_t f[kFrame] = {};
	memset(f, 0xff, 6);
	if (source_mac)
		memcpy(f + 6, source_mac, 6);
	put16(f + 12, ETH_P_ARP);
	put16(f + 14, 1);
	put16(f + 16, ETH_P_IP);
	f[18] = 6;
	f[19] = 4;
	put16(f + 20, 1);
	if (source_mac)
		memcpy(f + 22, source_mac, 6);
	memcpy(f + 28, &source, 4);
	memcpy(f + 38, &target, 4);

	sockaddr to{};
	// Copying at most 13 of the 14 zeroed bytes keeps a terminator.
	if (ifname)
		strncpy(to.sa_data, ifname, 13);
	if (sendto(s.get(), f, sizeof(f), 0, &to, sizeof(to)) < 0)
		return 1;

	int64_t budget = timeout_ms;
	while (budget >= 0) {
		uint64_t start = base_mono_us();
		pollfd p{s.get(), POLLIN, 0};
		int timeout = static_cast<int>(budget);
		int r;
		while ((r = poll(&p, 1, timeout)) < 0) {
			if (errno != EINTR && errno != ENOMEM)
				return 1;
			if (timeout > 0)
				timeout--;
		}
		if (r > 0 && (p.revents & POLLIN)) {
			uint8_t in[kFrame];
			ssize_t n;
			while ((n = recv(s.get(), in, sizeof(in), 0)) < 0)
				if (errno != EINTR)
					return 1;
			// Opcode 2 is a reply, and its sender address at offset 28 must be the probed one. The
			// length is tested first, so these offsets lie within the received bytes.
			if (n >= kArpMin && in[20] == 0 && in[21] == 2 && memcmp(in + 28, &target, 4) == 0) {
				if (answer)
					memcpy(answer, in + 22, 6);
				return exempt && memcmp(exempt, in + 22, 6) == 0 ? 1 : 0;
			}
		}
		// The extra millisecond makes each pass cost something, so a stream of unrelated frames
		// cannot hold the loop: of 100 ms, a foreign frame after 30 ms leaves 69. A zero timeout
		// still polls once.
		budget -= 1 + static_cast<int64_t>((base_mono_us() - start) / 1000);
	}
	return 1;
}

} // namespace

int arpping(uint32_t target, const uint8_t *exempt_mac, uint32_t source, const uint8_t *source_mac,
	    const char *interface_name, uint32_t timeout_ms)
{
	return probe(target, exempt_mac, nullptr, source, source_mac, interface_name, timeout_ms);
}

int arpping_getmac(uint32_t target, const uint8_t *exempt_mac, uint8_t *answer_mac, uint32_t source,
		   const uint8_t *source_mac, const char *interface_name, uint32_t timeout_ms)
{
	return probe(target, exempt_mac, answer_mac, source, source_mac, interface_name, timeout_ms);
}
