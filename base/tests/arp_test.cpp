// ARP probe over a veth pair in a private network namespace, with a
// responder on the peer end that answers with another MAC, with the exempt
// MAC, or not at all.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base_sock.h"
#include "child_run.h"

namespace {

const uint8_t kOurMac[6] = {0x02, 0, 0, 0, 0, 0x01};
const uint8_t kOtherMac[6] = {0x02, 0, 0, 0, 0, 0x02};
const uint8_t kExemptMac[6] = {0x02, 0, 0, 0, 0, 0x03};

struct responder {
	int fd = -1;
	const uint8_t *mac = nullptr; // NULL: stay silent
	uint32_t answers_for = 0;
	std::atomic<bool> stop{false};
	std::atomic<int> requests{0};
	pthread_t thread{};
};

void *respond(void *arg)
{
	auto *r = static_cast<responder *>(arg);
	while (!r->stop) {
		pollfd p{r->fd, POLLIN, 0};
		if (poll(&p, 1, 20) <= 0)
			continue;
		uint8_t f[128];
		ssize_t n = recv(r->fd, f, sizeof(f), 0);
		if (n < 42 || f[12] != 0x08 || f[13] != 0x06 || f[21] != 1)
			continue;
		r->requests++;
		if (!r->mac || memcmp(f + 38, &r->answers_for, 4) != 0)
			continue;
		uint8_t a[60] = {};
		memcpy(a, f + 6, 6);
		memcpy(a + 6, r->mac, 6);
		a[12] = 0x08, a[13] = 0x06, a[15] = 1, a[16] = 0x08, a[18] = 6, a[19] = 4, a[21] = 2;
		memcpy(a + 22, r->mac, 6);
		memcpy(a + 28, f + 38, 4);
		memcpy(a + 32, f + 22, 10);
		send(r->fd, a, sizeof(a), 0);
	}
	return nullptr;
}

// The responder thread answers as soon as it reads a request: a probe that
// expects an answer waits this long at most (it ends on the answer).
constexpr int kAnswerMs = 10000;

TEST(Arp, ProbeOverVethPair)
{
	child::run(child::net, 110, [] {
		if (system("ip link add veth-probe type veth peer name veth-peer >/dev/null 2>&1 && "
			   "ip link set veth-probe address 02:00:00:00:00:01 && "
			   "ip link set veth-probe up && ip link set veth-peer up") != 0) {
			child::failures() = "SKIP cannot create a veth pair";
			return;
		}
		responder r;
		r.fd = sock_create_raw(ETH_P_ARP, "veth-peer");
		CHILD_CHECK(r.fd >= 0);
		if (r.fd < 0)
			return;
		in_addr target{}, source{};
		inet_pton(AF_INET, "192.0.2.7", &target);
		inet_pton(AF_INET, "192.0.2.1", &source);
		r.answers_for = target.s_addr;
		pthread_create(&r.thread, nullptr, respond, &r);

		// Another host answers: in use, and its address comes back.
		r.mac = kOtherMac;
		uint8_t got[6] = {};
		CHILD_CHECK_EQ(arpping_getmac(target.s_addr, kExemptMac, got, source.s_addr, kOurMac, "veth-probe", kAnswerMs),
			       0);
		CHILD_CHECK(memcmp(got, kOtherMac, 6) == 0);
		CHILD_CHECK_EQ(arpping(target.s_addr, nullptr, source.s_addr, kOurMac, "veth-probe", kAnswerMs), 0);

		// The exempt host answers: counts as free.
		r.mac = kExemptMac;
		memset(got, 0, 6);
		CHILD_CHECK_EQ(arpping_getmac(target.s_addr, kExemptMac, got, source.s_addr, kOurMac, "veth-probe", kAnswerMs),
			       1);
		CHILD_CHECK(memcmp(got, kExemptMac, 6) == 0);

		// Nobody answers within the time-out; the request did go out.
		r.mac = nullptr;
		int before = r.requests;
		CHILD_CHECK_EQ(arpping(target.s_addr, nullptr, source.s_addr, kOurMac, "veth-probe", 150), 1);
		for (int i = 0; i < kAnswerMs / 10 && r.requests.load() <= before; i++)
			usleep(10000);
		CHILD_CHECK(r.requests.load() > before);

		// Answers for another address are not the answer.
		r.mac = kOtherMac;
		in_addr other{};
		inet_pton(AF_INET, "192.0.2.8", &other);
		CHILD_CHECK_EQ(arpping(other.s_addr, nullptr, source.s_addr, kOurMac, "veth-probe", 150), 1);

		// A device that does not exist: the send fails.
		CHILD_CHECK_EQ(arpping(target.s_addr, nullptr, source.s_addr, kOurMac, "no-such-if0", 100), 1);

		r.stop = true;
		pthread_join(r.thread, nullptr);
		close(r.fd);
	});
}

} // namespace
