// The resolver against small DNS servers on loopback inside a private
// network namespace, where only loopback exists: the sends to the built-in
// public resolvers fail there and never leave the machine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base_dns.h"
#include "base_loop.h"
#include "child_run.h"
#include "dns_internal.h"
#include "mono_clock.h"

namespace {

uint32_t ip(const char *text)
{
	in_addr a{};
	inet_pton(AF_INET, text, &a);
	return a.s_addr;
}

std::string encode(const std::string &name)
{
	std::string q;
	size_t start = 0;
	while (start <= name.size()) {
		size_t dot = name.find('.', start);
		if (dot == std::string::npos)
			dot = name.size();
		q += static_cast<char>(dot - start);
		q += name.substr(start, dot - start);
		start = dot + 1;
	}
	q += '\0';
	return q;
}

// One server socket per address; answers by the question's name.
struct server {
	int fd[2] = {-1, -1};
	std::atomic<bool> stop{false};
	pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
	std::map<std::string, int> queries; // per name
	std::vector<uint16_t> ids;
	int malformed = 0;
	pthread_t thread{};
};
server g_srv;

std::string a_answer(uint8_t last)
{
	// Owner by pointer to the question, A, IN, TTL, 4 bytes.
	return std::string("\xC0\x0C\x00\x01\x00\x01\x00\x00\x0E\x10\x00\x04\x0A\x00\x00", 15) +
	       static_cast<char>(last);
}

void answer(int fd, const sockaddr_in &to, const uint8_t *q, size_t qlen, const std::string &name)
{
	std::string head(reinterpret_cast<const char *>(q), 12);
	std::string question(reinterpret_cast<const char *>(q) + 12, qlen - 12);
	std::string body;
	uint16_t count = 0, flags = 0x8180;
	if (name == "two.test" || name == "stale.test") {
		body = a_answer(1) + a_answer(2);
		count = 2;
	} else if (name == "one.test" || name == "spoof.test") {
		body = a_answer(7);
		count = 1;
	} else if (name == "nx.test") {
		flags = 0x8183;
	} else if (name == "dup.test") {
		// The first server's error arrives twice, the second server's
		// address a little later.
		if (fd == g_srv.fd[1]) {
			usleep(50000);
			body = a_answer(9);
			count = 1;
		} else {
			flags = 0x8183;
		}
	} else if (name == "noa.test") {
		body = std::string("\xC0\x0C\x00\x05\x00\x01\x00\x00\x00\x01\x00\x02\xC0\x0C", 14);
		count = 1;
	} else {
		return; // silence
	}
	if (name == "spoof.test") { // first a reply with another id
		std::string bad = head;
		bad[0] = static_cast<char>(bad[0] ^ 0x55);
		bad[2] = static_cast<char>(flags >> 8), bad[3] = static_cast<char>(flags);
		bad[7] = 1;
		std::string pkt = bad + question + std::string("\xC0\x0C\x00\x01\x00\x01\x00\x00\x0E\x10\x00\x04\x0A\x00\x00\x63", 16);
		sendto(fd, pkt.data(), pkt.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
	}
	head[2] = static_cast<char>(flags >> 8);
	head[3] = static_cast<char>(flags);
	head[6] = static_cast<char>(count >> 8);
	head[7] = static_cast<char>(count);
	std::string pkt = head + question + body;
	sendto(fd, pkt.data(), pkt.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
	if (name == "dup.test" && fd == g_srv.fd[0])
		sendto(fd, pkt.data(), pkt.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
}

void *serve(void *)
{
	while (!g_srv.stop) {
		pollfd p[2] = {{g_srv.fd[0], POLLIN, 0}, {g_srv.fd[1], POLLIN, 0}};
		if (poll(p, 2, 20) <= 0)
			continue;
		for (int i = 0; i < 2; i++) {
			if (!(p[i].revents & POLLIN))
				continue;
			uint8_t q[600];
			sockaddr_in from{};
			socklen_t fl = sizeof(from);
			ssize_t n = recvfrom(g_srv.fd[i], q, sizeof(q), 0, reinterpret_cast<sockaddr *>(&from), &fl);
			if (n < 12)
				continue;
			// Golden form: recursion desired, one question, A, IN.
			std::string name;
			size_t pos = 12;
			while (pos < static_cast<size_t>(n) && q[pos]) {
				if (!name.empty())
					name += '.';
				name.append(reinterpret_cast<char *>(q) + pos + 1, q[pos]);
				pos += 1 + q[pos];
			}
			std::string want = std::string("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10) + encode(name) +
					   std::string("\x00\x01\x00\x01", 4);
			pthread_mutex_lock(&g_srv.m);
			if (std::string(reinterpret_cast<char *>(q) + 2, static_cast<size_t>(n) - 2) != want)
				g_srv.malformed++;
			g_srv.queries[name]++;
			g_srv.ids.push_back(static_cast<uint16_t>(q[0] << 8 | q[1]));
			pthread_mutex_unlock(&g_srv.m);
			answer(g_srv.fd[i], from, q, static_cast<size_t>(n), name);
		}
	}
	return nullptr;
}

int queries_for(const std::string &name)
{
	pthread_mutex_lock(&g_srv.m);
	int n = g_srv.queries[name];
	pthread_mutex_unlock(&g_srv.m);
	return n;
}

struct outcome {
	pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
	std::vector<uint32_t> addresses;
	std::vector<int> errors;
};

void on_address(uint32_t a, void *user)
{
	auto *o = static_cast<outcome *>(user);
	pthread_mutex_lock(&o->m);
	o->addresses.push_back(a);
	pthread_mutex_unlock(&o->m);
}

void on_error(void *user, int code)
{
	auto *o = static_cast<outcome *>(user);
	pthread_mutex_lock(&o->m);
	o->errors.push_back(code);
	pthread_mutex_unlock(&o->m);
}

std::vector<uint32_t> addrs(outcome *o)
{
	pthread_mutex_lock(&o->m);
	std::vector<uint32_t> v = o->addresses;
	pthread_mutex_unlock(&o->m);
	return v;
}

std::vector<int> errs(outcome *o)
{
	pthread_mutex_lock(&o->m);
	std::vector<int> v = o->errors;
	pthread_mutex_unlock(&o->m);
	return v;
}

// Waits until the outcome has n entries in all, or the time runs out.
// Answers come from a server thread through the loop's thread: waits end
// on the outcome, the bound is for a stuck side.
constexpr int kWaitMs = 20000;

size_t wait_for(outcome *o, size_t n, int ms)
{
	uint64_t end = base_mono_us() + static_cast<uint64_t>(ms) * 1000;
	for (;;) {
		pthread_mutex_lock(&o->m);
		size_t have = o->addresses.size() + o->errors.size();
		pthread_mutex_unlock(&o->m);
		if (have >= n || base_mono_us() > end)
			return have;
		usleep(2000);
	}
}

uint32_t g_servers[3];
int get_servers(uint32_t *a, uint32_t *b, uint32_t *c)
{
	*a = g_servers[0], *b = g_servers[1], *c = g_servers[2];
	return 0;
}

std::atomic<int64_t> g_uptime{1000};
int64_t fake_uptime()
{
	return g_uptime;
}

void *loop_thread(void *)
{
	inet_start_loop();
	return nullptr;
}

bool open_servers()
{
	for (int i = 0; i < 2; i++) {
		g_srv.fd[i] = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in sa{};
		sa.sin_family = AF_INET;
		sa.sin_port = htons(53);
		sa.sin_addr.s_addr = ip(i ? "127.0.0.2" : "127.0.0.1");
		if (bind(g_srv.fd[i], reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0)
			return false;
	}
	return true;
}

TEST(Dns, ResolverAgainstLoopbackServers)
{
	child::run(child::net | child::tmp, 110, [] {
		if (!open_servers()) {
			child::failures() = "SKIP cannot bind port 53 in the namespace";
			return;
		}
		pthread_create(&g_srv.thread, nullptr, serve, nullptr);
		base_uptime_seconds = fake_uptime;
		inet_init();
		dns_list_init();
		pthread_t lt;
		pthread_create(&lt, nullptr, loop_thread, nullptr);

		{ // Arguments and literals never reach a server.
			outcome o;
			dns_query_start(nullptr, on_address, on_error, &o);
			dns_query_start("x.test", nullptr, on_error, &o);
			std::string huge(300, 'a');
			dns_query_start(huge.c_str(), on_address, on_error, &o);
			CHILD_CHECK(errs(&o) == (std::vector<int>{1002, 1002, 1002}));
			dns_query_start("192.168.1.5", on_address, on_error, &o);
			CHILD_CHECK(addrs(&o) == (std::vector<uint32_t>{ip("192.168.1.5")}));
		}
		{ // Without a server getter.
			outcome o;
			CHILD_CHECK_EQ(dns_query_start("one.test", on_address, on_error, &o), 0);
			CHILD_CHECK(errs(&o) == (std::vector<int>{1001}));
			register_get_dns_server_handle(get_servers);
			g_servers[0] = g_servers[1] = g_servers[2] = 0;
			dns_query_start("one.test", on_address, on_error, &o);
			CHILD_CHECK(errs(&o) == (std::vector<int>{1001, 1001}));
		}
		g_servers[0] = ip("127.0.0.1");
		{ // Two A records: one per start from the cache, then a new query.
			outcome o;
			dns_query_start("two.test", on_address, on_error, &o);
			CHILD_CHECK_EQ(wait_for(&o, 1, kWaitMs), 1u);
			CHILD_CHECK_EQ(queries_for("two.test"), 1);
			dns_query_start("two.test", on_address, on_error, &o);
			CHILD_CHECK_EQ(addrs(&o).size(), 2u);
			CHILD_CHECK_EQ(queries_for("two.test"), 1);
			std::vector<uint32_t> got = addrs(&o);
			if (got.size() == 2) {
				uint32_t x = got[0], y = got[1];
				CHILD_CHECK(x != y);
				CHILD_CHECK(x == ip("10.0.0.1") || x == ip("10.0.0.2"));
				CHILD_CHECK(y == ip("10.0.0.1") || y == ip("10.0.0.2"));
			}
			dns_query_start("two.test", on_address, on_error, &o);
			CHILD_CHECK_EQ(wait_for(&o, 3, kWaitMs), 3u);
			CHILD_CHECK_EQ(queries_for("two.test"), 2);
			CHILD_CHECK(errs(&o).empty());
			// 127.0.0.1 by its literal goes out as a name.
			dns_query_start("127.0.0.1", on_address, on_error, &o);
			for (int i = 0; i < kWaitMs / 10 && queries_for("127.0.0.1") == 0; i++)
				usleep(10000);
			CHILD_CHECK_EQ(queries_for("127.0.0.1"), 1);
			CHILD_CHECK_EQ(dns_query_free("127.0.0.1", on_address, on_error, &o), 0);
		}
		{ // New servers make the next start query even with a cache.
			outcome o;
			dns_query_start("stale.test", on_address, on_error, &o);
			CHILD_CHECK_EQ(wait_for(&o, 1, kWaitMs), 1u);
			g_servers[1] = ip("127.0.0.2");
			dns_query_start("stale.test", on_address, on_error, &o);
			CHILD_CHECK_EQ(wait_for(&o, 2, kWaitMs), 2u);
			CHILD_CHECK_EQ(queries_for("stale.test"), 3); // once, then to both servers
			// An hour-old cache is queried again too.
			dns_query_start("one.test", on_address, on_error, &o);
			CHILD_CHECK_EQ(wait_for(&o, 3, kWaitMs), 3u);
			int before = queries_for("one.test");
			g_uptime += 3600;
			dns_query_start("one.test", on_address, on_error, &o);
			CHILD_CHECK_EQ(wait_for(&o, 4, kWaitMs), 4u);
			CHILD_CHECK(queries_for("one.test") > before);
			g_servers[1] = 0;
		}
		{ // Failures: bad answer, no A record, nothing sendable.
			outcome nx, noa, bad;
			dns_query_start("nx.test", on_address, on_error, &nx);
			dns_query_start("noa.test", on_address, on_error, &noa);
			dns_query_start("a..b", on_address, on_error, &bad);
			wait_for(&nx, 1, kWaitMs);
			wait_for(&noa, 1, kWaitMs);
			CHILD_CHECK(errs(&nx) == (std::vector<int>{1004}));
			CHILD_CHECK(errs(&noa) == (std::vector<int>{1005}));
			CHILD_CHECK(errs(&bad) == (std::vector<int>{1007}));
			CHILD_CHECK(addrs(&nx).empty() && addrs(&noa).empty());
		}
		{ // An answer with another id is dropped; the real one counts.
			outcome o;
			dns_query_start("spoof.test", on_address, on_error, &o);
			CHILD_CHECK_EQ(wait_for(&o, 1, kWaitMs), 1u);
			CHILD_CHECK(addrs(&o) == (std::vector<uint32_t>{ip("10.0.0.7")}));
		}
		{ // A duplicated error answer counts once: the other server's
		  // address still arrives.
			outcome o;
			g_servers[1] = ip("127.0.0.2");
			dns_query_start("dup.test", on_address, on_error, &o);
			CHILD_CHECK_EQ(wait_for(&o, 1, kWaitMs), 1u);
			CHILD_CHECK(addrs(&o) == (std::vector<uint32_t>{ip("10.0.0.9")}));
			CHILD_CHECK(errs(&o).empty());
			CHILD_CHECK_EQ(dns_query_free("dup.test", on_address, on_error, &o), 0);
			g_servers[1] = 0;
		}
		{ // Silence: one time-out after five ticks, then stop and free.
			outcome o;
			uint64_t start = base_mono_us();
			dns_query_start("silent.test", on_address, on_error, &o);
			CHILD_CHECK_EQ(wait_for(&o, 1, 6 * kWaitMs), 1u);
			uint64_t took = base_mono_us() - start;
			// five one-second ticks at least; the upper bound is for a stuck loop
			CHILD_CHECK(took > 4000000 && took < 6000000ull * kWaitMs / 1000);
			usleep(1200000);
			CHILD_CHECK(errs(&o) == (std::vector<int>{1006}));
			CHILD_CHECK_EQ(dns_query_stop("silent.test", on_address, on_error, &o), 0);
			CHILD_CHECK_EQ(dns_query_free("silent.test", on_address, on_error, &o), 0);
			CHILD_CHECK_EQ(dns_query_free("silent.test", on_address, on_error, &o), -1);
			CHILD_CHECK_EQ(dns_query_stop(nullptr, on_address, on_error, &o), -1);
		}
		{ // Clean-up: used-up and hour-old records go, others stay.
			outcome used, fresh, old;
			dns_query_start("one.test", on_address, on_error, &used); // 1 of 1 handed out
			dns_query_start("two.test", on_address, on_error, &fresh); // 1 of 2
			wait_for(&used, 1, kWaitMs);
			wait_for(&fresh, 1, kWaitMs);
			dns_query_start("stale.test", on_address, on_error, &old);
			wait_for(&old, 1, kWaitMs);
			usleep(50000); // the second answers close the queries' sockets
			base_dns_cleanup();
			CHILD_CHECK_EQ(dns_query_stop("one.test", on_address, on_error, &used), -1);
			CHILD_CHECK_EQ(dns_query_stop("two.test", on_address, on_error, &fresh), 0);
			CHILD_CHECK_EQ(dns_query_stop("stale.test", on_address, on_error, &old), 0);
			g_uptime += 3600;
			base_dns_cleanup();
			CHILD_CHECK_EQ(dns_query_stop("two.test", on_address, on_error, &fresh), -1);
		}
		pthread_mutex_lock(&g_srv.m);
		CHILD_CHECK_EQ(g_srv.malformed, 0);
		// Ids are drawn at random, not counted up from 3.
		bool counted = g_srv.ids.size() > 2;
		for (size_t i = 1; i < g_srv.ids.size(); i++)
			counted = counted && g_srv.ids[i] == g_srv.ids[i - 1] + 1;
		CHILD_CHECK(!counted);
		pthread_mutex_unlock(&g_srv.m);
		CHILD_CHECK_EQ(send_dns_query_packet("x.test", 0, 3), -1);
		CHILD_CHECK_EQ(send_dns_query_packet("", ip("127.0.0.1"), 3), -1);
		CHILD_CHECK_EQ(send_dns_query_packet("x.test", ip("127.0.0.1"), -1), -1);
		int fd = -1;
		CHILD_CHECK_EQ(dns_query_async("x.test", ip("127.0.0.1"), &fd), 0);
		CHILD_CHECK(fd >= 0);
		CHILD_CHECK_EQ(dns_query_async("x.test", 0, &fd), -1);
		g_srv.stop = true;
		pthread_join(g_srv.thread, nullptr);
	});
}

} // namespace
