// The resolver: query records, sending, the answer handler, ticks and the
// cache clean-up, all on the event loop.
#include "base_dns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base_list.h"
#include "base_loop.h"
#include "dns_internal.h"
#include "dns_packet.h"
#include "loop_internal.h"
#include "mono_clock.h"

namespace {

// Cache ages are measured on the monotonic clock, so setting the system time neither expires nor
// prolongs an entry.
int64_t mono_seconds()
{
	return static_cast<int64_t>(base_mono_us() / 1000000);
}

constexpr int kMaxAddresses = 8;
// Three host servers plus the two public ones. It sizes both the target list and the sent array,
// so it must grow with either group.
constexpr int kMaxSent = 5;
constexpr int kTicks = 5;
constexpr int64_t kMaxAge = 3599;
// Tried after the host's own servers, unless it names them itself.
const char *const kPublicResolvers[] = {"8.8.8.8", "1.1.1.1"};

// One per datagram sent; on_answer matches server and id against it and accepts a single reply for
// each.
struct sent_query {
	uint32_t server;
	uint16_t id;
	bool answered;
};

// Both a running query and its cache entry. While fd is open the query runs; stop_query closes it
// but keeps the addresses for later dns_query_start calls, until the record is reset, freed or
// cleaned up.
struct dns_query_record {
	list_head link;
	int fd;
	int socket_id;
	int timer_id;
	// Queries sent and not yet answered; at zero the query ends.
	int8_t outstanding;
	char name[DNS_NAME_MAX + 1];
	int question_length;
	int64_t stamp;
	int ticks;
	// Index of the next address to hand out; 0 means that none has been delivered since the last
	// reset.
	uint32_t next;
	uint32_t count;
	uint32_t addresses[kMaxAddresses];
	dns_address_fn on_address;
	dns_error_fn on_error;
	void *user;
	sent_query sent[kMaxSent];
	int sent_count;
};

struct resolver {
	list_head queries;
	pthread_mutex_t mutex;
	dns_server_getter_fn getter;
	// The list last obtained from the getter; a different list makes dns_query_start query again
	// instead of using the cache.
	uint32_t servers[3];
	int initialised;
};

// Callbacks run with this mutex held, and being recursive it lets the same thread take it again
// from inside one.
resolver g_dns = {LIST_HEAD_INIT(g_dns.queries), PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, nullptr, {0, 0, 0}, 0};

// Every entry point takes the loop's mutex before the resolver's, the order
// in which the loop thread calls the handlers, so the two cannot deadlock.
class locks {
public:
	locks()
	{
		base_loop_lock();
		pthread_mutex_lock(&g_dns.mutex);
	}
	~locks()
	{
		pthread_mutex_unlock(&g_dns.mutex);
		base_loop_unlock();
	}
	locks(const locks &) = delete;
	locks &operator=(const locks &) = delete;
};

// Query ids are drawn at random, so an off-path sender cannot guess them.
uint16_t random_id()
{
	uint16_t id;
	if (getrandom(&id, sizeof(id), GRND_NONBLOCK) != sizeof(id))
		id = static_cast<uint16_t>(random());
	return id;
}

uint32_t random_below(uint32_t n)
{
	uint32_t r;
	// GRND_NONBLOCK keeps the caller from waiting for the entropy pool; random() then stands in. n
	// must not be zero.
	if (getrandom(&r, sizeof(r), GRND_NONBLOCK) != sizeof(r))
		r = static_cast<uint32_t>(random());
	return r % n;
}

int send_query(const char *name, uint32_t server, int fd, uint16_t *id_out)
{
	if (!server || !name || !*name || fd < 0)
		return -1;
	uint8_t pkt[12 + DNS_NAME_MAX + 8];
	uint16_t id = random_id();
	size_t n = dns_build_query(name, id, pkt, sizeof(pkt));
	if (n == 0)
		return -1;
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_port = htons(53);
	to.sin_addr.s_addr = server;
	if (sendto(fd, pkt, n, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)) < 0)
		return -1;
	if (id_out)
		*id_out = id;
	return 0;
}

int open_socket()
{
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	if (fd < 0)
		return -1;
	// Non-blocking, so that a read without data returns at once instead of stalling the loop.
	int on = 1;
	if (ioctl(fd, FIONBIO, &on) < 0) {
		close(fd);
		return -1;
	}
	return fd;
}

// The loop lets go of the timer and the socket before the descriptor is closed, as its number
// could be reused at once. The -1 values make a second call harmless and mark the record as idle
// for base_dns_cleanup.
void stop_query(dns_query_record *q)
{
	if (q->timer_id >= 0)
		inet_del_timer(q->timer_id);
	if (q->socket_id >= 0)
		inet_del_socket(q->socket_id);
	if (q->fd >= 0)
		close(q->fd);
	q->fd = q->socket_id = q->timer_id = -1;
}

void report(dns_query_record *q, int code)
{
	if (q->on_error)
		q->on_error(q->user, code);
}

// A record belongs to its name, both callbacks and the user pointer together, so two callers
// asking for one name do not share addresses. The name comparison is case-sensitive.
dns_query_record *find(const char *name, dns_address_fn on_address, dns_error_fn on_error, void *user)
{
	size_t len = strlen(name);
	list_head *p;
	list_for_each(p, &g_dns.queries) {
		auto *q = list_entry(p, dns_query_record, link);
		if (q->on_address == on_address && q->on_error == on_error && q->user == user &&
		    strlen(q->name) == len && memcmp(q->name, name, len) == 0)
			return q;
	}
	return nullptr;
}

dns_query_record *find_by_fd(int fd)
{
	list_head *p;
	list_for_each(p, &g_dns.queries) {
		auto *q = list_entry(p, dns_query_record, link);
		if (q->fd == fd)
			return q;
	}
	return nullptr;
}

// Appends the addresses not cached yet, in a random order, as far as the
// eight places allow; returns how many were new.
int add_addresses(dns_query_record *q, const uint32_t *found, int n)
{
	// Found must hold at most eight addresses, or fresh would overflow.
	uint32_t fresh[kMaxAddresses];
	int m = 0;
	for (int i = 0; i < n; i++) {
		bool known = false;
		for (uint32_t k = 0; k < q->count; k++)
			known = known || q->addresses[k] == found[i];
		for (int k = 0; k < m; k++)
			known = known || fresh[k] == found[i];
		if (!known)
			fresh[m++] = found[i];
	}
	bool taken[kMaxAddresses] = {};
	for (int i = 0; i < m && q->count < kMaxAddresses; i++) {
		uint32_t j = random_below(static_cast<uint32_t>(m));
		// A drawn place already used moves on to the next free one: with three addresses, drawing
		// 2 twice takes 2 and then 0. Fewer than m places are taken here, so a free one exists.
		while (taken[j])
			j = (j + 1) % static_cast<uint32_t>(m);
		taken[j] = true;
		q->addresses[q->count++] = fresh[j];
	}
	return m;
}

// Reads one datagram, matches it to a sent query, adds its addresses and then decides whether to
// deliver, go on waiting or report failure.
int on_answer(int fd)
{
	locks l;
	dns_query_record *q = find_by_fd(fd);
	if (!q) {
		close(fd);
		return 0;
	}
	auto *buf = static_cast<uint8_t *>(calloc(1, kDnsMaxDatagram));
	int code = 0;
	if (!buf) {
		// Nothing can be read; the datagram is dropped so the loop does
		// not see the socket ready for ever.
		(void)recv(fd, nullptr, 0, 0);
		code = DNS_ERR_NOMEM;
		q->outstanding--;
	} else {
		sockaddr_in from{};
		socklen_t flen = sizeof(from);
		ssize_t n = recvfrom(fd, buf, kDnsMaxDatagram, 0, reinterpret_cast<sockaddr *>(&from), &flen);
		if (n < 0) {
			// No answer was consumed, so outstanding stays as it is and the query goes on.
			if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
				free(buf);
				return 0;
			}
			code = DNS_ERR_RECV;
			q->outstanding--;
		} else {
			// One answer per query sent: a duplicated datagram must not
			// count again and end the query before the other servers
			// have answered.
			bool ours = false;
			if (n >= 12 && from.sin_family == AF_INET && ntohs(from.sin_port) == 53) {
				auto id = static_cast<uint16_t>(buf[0] << 8 | buf[1]);
				for (int i = 0; i < q->sent_count && !ours; i++) {
					sent_query &sq = q->sent[i];
					ours = !sq.answered && sq.server == from.sin_addr.s_addr && sq.id == id;
					sq.answered = sq.answered || ours;
				}
			}
			// A stray datagram is dropped without lowering outstanding; otherwise it could end the
			// query early.
			if (!ours) {
				free(buf);
				return 0;
			}
			q->outstanding--;
			unsigned flags = static_cast<unsigned>(buf[2] << 8 | buf[3]);
			// The top flag bit marks a response, and the low four bits hold the response code,
			// where 0 is success.
			if (!(flags & 0x8000) || (flags & 0xF)) {
				code = DNS_ERR_BAD_ANSWER;
			} else {
				uint8_t raw[4 * kMaxAddresses];
				int found = dns_parse_answers(buf, static_cast<size_t>(n), q->question_length, raw,
							      kMaxAddresses);
				uint32_t addrs[kMaxAddresses];
				memcpy(addrs, raw, 4 * static_cast<size_t>(found));
				if (add_addresses(q, addrs, found) == 0)
					code = DNS_ERR_NO_A_RECORD;
			}
		}
	}
	free(buf);
	// What counts is whether any address is held, not the code of this datagram, so a late bad
	// answer does not spoil an earlier good one. Without addresses, an error is reported when the
	// last outstanding answer is in.
	if (q->count > 0) {
		q->stamp = base_uptime_seconds();
		if (q->outstanding <= 0)
			stop_query(q);
		if (q->next == 0) {
			// Set before the callback, so a dns_query_start from inside it gets the second
			// address. The record is not touched afterwards, because the callback may free it.
			q->next = 1;
			q->on_address(q->addresses[0], q->user);
		}
	} else if (q->outstanding <= 0) {
		stop_query(q);
		report(q, code);
	}
	return 0;
}

int on_tick(void *arg)
{
	locks l;
	auto *q = static_cast<dns_query_record *>(arg);
	// After kTicks calls the query ends. If addresses have come in, it ends silently, as the first
	// was already delivered.
	if (--q->ticks <= 0) {
		stop_query(q);
		if (q->count == 0)
			report(q, DNS_ERR_TIMEOUT);
	}
	return 0;
}

int on_cleanup(void *)
{
	base_dns_cleanup();
	return 0;
}

} // namespace

void base_dns_cleanup()
{
	locks l;
	int64_t now = base_uptime_seconds();
	list_head *p, *n;
	list_for_each_safe(p, n, &g_dns.queries) {
		auto *q = list_entry(p, dns_query_record, link);
		// Running queries are left alone. Idle ones go when they are too old or have no address
		// left to hand out, which includes failed ones with a count of zero.
		if (q->fd < 0 && (now - q->stamp > kMaxAge || q->next >= q->count)) {
			list_del(&q->link);
			free(q);
		}
	}
}

namespace {

// Prepares a record for a new round: it ends any running query and forgets its addresses, but
// keeps the name, callbacks and list link.
void reset(dns_query_record *q)
{
	stop_query(q);
	q->outstanding = 0;
	q->next = q->count = 0;
	memset(q->addresses, 0, sizeof(q->addresses));
	q->sent_count = 0;
	q->stamp = base_uptime_seconds();
	q->ticks = kTicks;
}

void send_all(dns_query_record *q, const uint32_t servers[3])
{
	uint32_t targets[kMaxSent];
	int n = 0;
	for (int i = 0; i < 3; i++)
		if (servers[i])
			targets[n++] = servers[i];
	for (const char *text : kPublicResolvers) {
		in_addr a{};
		inet_pton(AF_INET, text, &a);
		// A public resolver that the host already lists is not asked twice.
		if (a.s_addr != servers[0] && a.s_addr != servers[1] && a.s_addr != servers[2])
			targets[n++] = a.s_addr;
	}
	for (int i = 0; i < n; i++) {
		if (q->fd < 0) {
			int fd = open_socket();
			if (fd < 0)
				continue;
			q->fd = fd;
		}
		uint16_t id;
		if (send_query(q->name, targets[i], q->fd, &id) != 0)
			continue;
		// Successful sends alone are recorded, so outstanding starts equal to sent_count and does
		// not wait for a datagram that never left.
		q->sent[q->sent_count++] = {targets[i], id, false};
		q->outstanding++;
	}
	// Every send failed: no socket remains for the query.
	if (q->outstanding == 0 && q->fd >= 0) {
		close(q->fd);
		q->fd = -1;
	}
}

// Both forms end the query without calling its callbacks. Without release, the record and its
// addresses stay usable as cache. Returns -1 for a null name or an unknown query.
int stop_or_free(const char *name, dns_address_fn on_address, dns_error_fn on_error, void *user, bool release)
{
	if (!name)
		return -1;
	locks l;
	dns_query_record *q = find(name, on_address, on_error, user);
	if (!q)
		return -1;
	stop_query(q);
	if (release) {
		list_del(&q->link);
		free(q);
	}
	return 0;
}

} // namespace

// Replaceable time source for stamps and expiry; a replacement must count in seconds.
int64_t (*base_uptime_seconds)(void) = mono_seconds;

int dns_list_init(void)
{
	locks l;
	// A repeated call must not add a second clean-up timer.
	if (g_dns.initialised)
		return 0;
	g_dns.initialised = 1;
	inet_add_timer(on_cleanup, nullptr, 300, INET_TIMER_PERIODIC);
	return 0;
}

int register_get_dns_server_handle(dns_server_getter_fn getter)
{
	locks l;
	g_dns.getter = getter;
	return 0;
}

// Returns 0 in every case; results and errors arrive through the callbacks, which may run before
// this function returns.
int dns_query_start(const char *name, dns_address_fn on_address, dns_error_fn on_error, void *user)
{
	if (!name || !on_address || strlen(name) > DNS_NAME_MAX) {
		if (on_error)
			on_error(user, DNS_ERR_BAD_ARG);
		return 0;
	}
	in_addr literal{};
	if (inet_pton(AF_INET, name, &literal) == 1) {
		unsigned first = ntohl(literal.s_addr) >> 24;
		if (first != 0 && first != 127 && first < 240) {
			on_address(literal.s_addr, user);
			return 0;
		}
	}
	locks l;
	uint32_t servers[3] = {0, 0, 0};
	if (!g_dns.getter || g_dns.getter(&servers[0], &servers[1], &servers[2]) != 0 ||
	    (!servers[0] && !servers[1] && !servers[2])) {
		// Forgetting the list makes the next successful getter call look like a change, which
		// forces a fresh query.
		memset(g_dns.servers, 0, sizeof(g_dns.servers));
		if (on_error)
			on_error(user, DNS_ERR_NO_SERVER);
		return 0;
	}
	dns_query_record *q = find(name, on_address, on_error, user);
	bool same = memcmp(servers, g_dns.servers, sizeof(servers)) == 0;
	// Each call uses up one cached address. With three, the first comes from the answer, the next
	// two calls get the others, and a fourth sends a new query.
	if (same && q && q->count > 0 && base_uptime_seconds() - q->stamp <= kMaxAge && q->next < q->count) {
		uint32_t a = q->addresses[q->next++];
		on_address(a, user);
		return 0;
	}
	if (!same)
		memcpy(g_dns.servers, servers, sizeof(servers));
	if (!q) {
		q = static_cast<dns_query_record *>(calloc(1, sizeof(dns_query_record)));
		if (!q) {
			if (on_error)
				on_error(user, DNS_ERR_NOMEM);
			return 0;
		}
		q->fd = q->socket_id = q->timer_id = -1;
		// The length check at the top guarantees that the name fits.
		strcpy(q->name, name);
		q->question_length = dns_query_field_length(name);
		q->on_address = on_address;
		q->on_error = on_error;
		q->user = user;
		list_add(&q->link, &g_dns.queries);
	}
	reset(q);
	send_all(q, servers);
	int code = 0;
	if (q->fd < 0) {
		code = DNS_ERR_NO_SEND;
	} else if ((q->socket_id = inet_add_socket(q->fd, on_answer, nullptr, nullptr)) < 0) {
		code = DNS_ERR_ADD_SOCKET;
	} else if ((q->timer_id = inet_add_timer(on_tick, q, 1, INET_TIMER_PERIODIC)) < 0) {
		code = DNS_ERR_ADD_TIMER;
	}
	if (code) {
		// Undoes whatever was set up before the failing step; the record stays listed and idle.
		stop_query(q);
		report(q, code);
	}
	return 0;
}

int dns_query_stop(const char *name, dns_address_fn on_address, dns_error_fn on_error, void *user)
{
	return stop_or_free(name, on_address, on_error, user, false);
}

int dns_query_free(const char *name, dns_address_fn on_address, dns_error_fn on_error, void *user)
{
	return stop_or_free(name, on_address, on_error, user, true);
}

// Sends one query outside the record list. The caller receives the open non-blocking socket
// through fd, and must read the answer and close it.
int dns_query_async(const char *name, uint32_t server, int *fd)
{
	if (!server || !name || !*name)
		return -1;
	int s = open_socket();
	if (s < 0)
		return -1;
	if (send_query(name, server, s, nullptr) != 0) {
		close(s);
		return -1;
	}
	if (fd)
		*fd = s;
	return 0;
}

int send_dns_query_packet(const char *name, uint32_t server, int fd)
{
	return send_query(name, server, fd, nullptr);
}

int dns_query_field_length(const char *name)
{
	if (!name || !*name)
		return 0;
	return static_cast<int>(strcspn(name, "/")) + 6;
}

// Returns the first address in network order, or 0 if there is none. The parser is told the buffer
// holds kDnsMaxDatagram bytes, so response must be that large.
uint32_t dns_query_ip(const uint8_t *response, int question_length)
{
	uint8_t a[4];
	if (dns_parse_answers(response, kDnsMaxDatagram, question_length, a, 1) != 1)
		return 0;
	uint32_t v;
	memcpy(&v, a, 4);
	return v;
}

// Needs the same full-size buffer as dns_query_ip; out takes four bytes per address, up to max
// addresses.
int get_muti_ip_addr_from_response_pkt(const uint8_t *response, int question_length, uint8_t *out, int max)
{
	return dns_parse_answers(response, kDnsMaxDatagram, question_length, out, max);
}
