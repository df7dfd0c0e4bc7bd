/*
 * Replaces the netlink transport with an in-memory fabric, so handlers can exchange messages
 * within one test process. Sends build the same frame as the real transport, log it and copy it
 * into the queue of each matching socket, from which receives take it in order. Tests can also
 * inject frames, make socket creation or allocation fail, and inspect what was sent. All of this
 * state sits in one global object guarded by its lock, and reset() has to run between tests with
 * no handler left alive.
 */
#include "fake_net.h"

#include <cstring>
#include <thread>

#include "msgbus.h"

namespace fake {

namespace {

fabric the_fabric;

// The real mutex operations, taken before any test swaps the exported table.
const network_module real = g_network_module;

int f_init()
{
	fabric &f = the_fabric;
	std::lock_guard<std::mutex> g(f.lock);
	if (f.fail_init)
		return -1;
	f.sockets.emplace_back();
	f.sockets.back().open = true;
	// The descriptor is the slot index plus kFdBase. Released slots are not reused, so a
	// descriptor stays unique until reset().
	return static_cast<int>(f.sockets.size()) - 1 + fabric::kFdBase;
}

int f_nonblock(int fd)
{
	std::lock_guard<std::mutex> g(the_fabric.lock);
	socket *s = the_fabric.find(fd);
	if (!s)
		return -1;
	s->nonblocking = true;
	return 0;
}

int f_rcvbuf(int fd, int bytes)
{
	std::lock_guard<std::mutex> g(the_fabric.lock);
	socket *s = the_fabric.find(fd);
	if (!s)
		return -1;
	s->rcvbuf = bytes;
	return 0;
}

int f_sndtimeo(int fd, int ms)
{
	std::lock_guard<std::mutex> g(the_fabric.lock);
	socket *s = the_fabric.find(fd);
	if (!s)
		return -1;
	s->sndtimeo_ms = ms;
	return 0;
}

int f_bind(int fd, uint32_t uid, uint32_t groups)
{
	fabric &f = the_fabric;
	std::lock_guard<std::mutex> g(f.lock);
	socket *s = f.find(fd);
	if (!s || s->bound)
		return -1;
	uint32_t port = uid;
	// An unbound request gets the next free port of the private range; a named port that is
	// already taken fails, as a bind in the kernel would.
	if (uid == 0 && groups == 0) {
		while (f.bound_to(f.next_private))
			f.next_private++;
		port = f.next_private++;
	} else if (f.bound_to(uid)) {
		return -1;
	}
	s->bound = true;
	s->port = port;
	s->groups = groups;
	return 0;
}

bool deliver(socket &to, const datagram &d)
{
	// A full queue drops the datagram. A unicast sender sees this as -1, a multicast sender does
	// not.
	if (to.queue.size() >= to.capacity)
		return false;
	to.queue.push_back(d);
	return true;
}

int f_send(int fd, void *msg, uint32_t len, uint32_t dst_port, uint32_t groups, uint32_t src_uid)
{
	fabric &f = the_fabric;
	std::lock_guard<std::mutex> g(f.lock);
	socket *s = f.find(fd);
	if (!s || !msg)
		return -1;
	if (!s->bound) {	// the kernel autobinds at the first send, pid first
		s->bound = true;
		s->port = f.bound_to(f.pid_port) ? f.next_private++ : f.pid_port;
	}
	auto *nl = static_cast<uint8_t *>(msg) - MSGBUS_FRAME_HEADROOM;
	memset(nl, 0, MSGBUS_FRAME_HEADROOM);
	// The length goes to byte 0 and the source id to byte 12, where nlmsghdr keeps nlmsg_len and
	// nlmsg_pid.
	memcpy(nl, &len, 4);
	memcpy(nl + 12, &src_uid, 4);
	datagram d;
	d.frame.assign(nl, nl + MSGBUS_FRAME_LEN(len));
	d.src = s->port;
	d.dst = dst_port;
	d.groups = groups;
	d.fd = fd;
	uint32_t from = s->port;
	// Logged before delivery, so sent also holds datagrams that found no receiver or a full queue.
	f.sent.push_back(d);
	if (groups) {
		// Each open socket sharing a group bit gets its own copy, except the one on the sender's
		// port.
		for (auto &o : f.sockets)
			if (o.open && o.bound && (o.groups & groups) && o.port != from)
				deliver(o, d);
		return 0;	// a multicast nobody hears is not an error here
	}
	socket *to = f.bound_to(dst_port);
	if (!to || !deliver(*to, d))
		return -1;
	return 0;
}

int f_receive(int fd, void *buf, uint32_t cap, uint32_t *len, uint32_t *src)
{
	fabric &f = the_fabric;
	std::lock_guard<std::mutex> g(f.lock);
	socket *s = f.find(fd);
	if (!s || !buf || !len || !src || s->queue.empty())
		return -1;
	datagram d = s->queue.front();
	// The datagram leaves the queue before its length is checked, so a malformed one is consumed
	// and cannot block those behind it.
	s->queue.pop_front();
	auto *nl = static_cast<uint8_t *>(buf) - MSGBUS_FRAME_HEADROOM;
	size_t room = cap + MSGBUS_FRAME_HEADROOM;
	memset(nl, 0, MSGBUS_FRAME_HEADROOM);
	// Copies no more than the caller's room. The check below uses the full frame size, so a frame
	// that was cut is still judged by its real length.
	memcpy(nl, d.frame.data(), std::min(room, d.frame.size()));
	uint32_t l = 0;
	memcpy(&l, nl, 4);
	*len = l;
	if (d.frame.size() != MSGBUS_FRAME_LEN(static_cast<uint64_t>(l)))
		return -1;
	*src = d.src;
	return 0;
}

int f_release(int fd)
{
	std::lock_guard<std::mutex> g(the_fabric.lock);
	socket *s = the_fabric.find(fd);
	// A slot already released is no longer found, so a second release returns -1.
	if (!s)
		return -1;
	*s = socket();
	return 0;
}

// Only the socket calls are fake; the mutex entries are the real ones. The order must follow the
// fields of network_module.
const network_module fake_table = {
	f_init, f_nonblock, f_rcvbuf, f_sndtimeo, f_bind, f_send, f_receive, f_release,
	real.init_mutex, real.destroy_mutex, real.send_mutex_lock, real.send_mutex_unlock,
};

void *f_zalloc(size_t size)
{
	fabric &f = the_fabric;
	std::lock_guard<std::mutex> g(f.lock);
	// Counts down to a failure: with 2, two allocations succeed and those after them return null.
	// A negative value never fails.
	if (f.fail_alloc_after == 0)
		return nullptr;
	if (f.fail_alloc_after > 0)
		f.fail_alloc_after--;
	f.allocations++;
	return calloc(1, size);
}

void f_free(void *p)
{
	// Null was never counted as an allocation, so it must not lower the balance.
	if (!p)
		return;
	{
		std::lock_guard<std::mutex> g(the_fabric.lock);
		the_fabric.allocations--;
	}
	free(p);
}

void f_wait()
{
	std::this_thread::yield();
}

const msgbus_core_hooks fake_hooks = {f_zalloc, f_free, f_wait, 0, nullptr};

} // namespace

// Takes no lock, as does bound_to: callers already hold it, and locking a std::mutex twice in one
// thread is not allowed.
socket *fabric::find(int fd)
{
	size_t i = static_cast<size_t>(fd - kFdBase);
	if (fd < kFdBase || i >= sockets.size() || !sockets[i].open)
		return nullptr;
	return &sockets[i];
}

socket *fabric::bound_to(uint32_t port)
{
	for (auto &s : sockets)
		if (s.open && s.bound && s.port == port)
			return &s;
	return nullptr;
}

// Descriptors start from kFdBase again after this, so one kept from before could come to mean
// another socket.
void fabric::reset()
{
	std::lock_guard<std::mutex> g(lock);
	sockets.clear();
	sent.clear();
	next_private = 0x80000000u;
	fail_init = false;
	fail_alloc_after = -1;
	allocations = 0;
}

// Puts a raw frame straight into the queue of the socket on this port, with any source port. It is
// not logged in sent, and false means no such socket or a full queue.
bool fabric::inject(uint32_t port, uint32_t src, const std::vector<uint8_t> &frame)
{
	std::lock_guard<std::mutex> g(lock);
	socket *to = bound_to(port);
	if (!to)
		return false;
	datagram d;
	d.frame = frame;
	d.src = src;
	d.dst = port;
	return deliver(*to, d);
}

// Returns copies, so the result stays valid when sent changes. A mid of 0 selects every datagram.
std::vector<datagram> fabric::sent_mid(uint16_t mid)
{
	std::lock_guard<std::mutex> g(lock);
	std::vector<datagram> out;
	for (auto &d : sent)
		if (!mid || message(d)->mid == mid)
			out.push_back(d);
	return out;
}

fabric &net()
{
	return the_fabric;
}

const network_module &table()
{
	return fake_table;
}

const msgbus_core_hooks &hooks()
{
	return fake_hooks;
}

msgbus_core_hooks hooks_with_limit(uint32_t max_neighbors)
{
	// Works on a copy, so the limit does not reach handlers that use the shared hooks.
	msgbus_core_hooks h = fake_hooks;
	h.max_neighbors = max_neighbors;
	return h;
}

const msg_header *message(const datagram &d)
{
	// Points into the datagram's own bytes, so it is valid only while d lives unchanged.
	return reinterpret_cast<const msg_header *>(d.frame.data() + MSGBUS_FRAME_HEADROOM);
}

std::vector<uint32_t> mids_of(const datagram &d)
{
	const msg_header *m = message(d);
	// Reads the payload as 32-bit ids; bytes beyond a multiple of four are ignored, so 10 bytes
	// give two ids.
	std::vector<uint32_t> out(m->msg_len / 4);
	memcpy(out.data(), reinterpret_cast<const uint8_t *>(m) + MSGBUS_HEADER_LEN, out.size() * 4);
	return out;
}

std::vector<uint8_t> frame(uint32_t src, uint32_t dst, uint16_t mid, const void *payload,
			   uint32_t len)
{
	// Starts at the largest size so that packing has room, and is cut to the real frame length at
	// the end.
	std::vector<uint8_t> buf(MSGBUS_FRAME_HEADROOM + MSGBUS_MAX_MSG_LEN + 4, 0);
	uint8_t *msg = buf.data() + MSGBUS_FRAME_HEADROOM;
	msgbus_pack_msg(msg, src, mid, payload, len, dst);
	uint32_t l = MSGBUS_MSG_LEN(len);
	// Only the length field of the netlink header is filled, since receivers take the source from
	// the datagram and not from the header.
	memcpy(buf.data(), &l, 4);
	buf.resize(MSGBUS_FRAME_LEN(l));
	return buf;
}

// Counts the messages handled until the first receive that fails, whether the queue is empty or a
// message was refused.
int drain(msgbus_handler *h)
{
	int n = 0;
	while (msgbus_receive(h) == 0)
		n++;
	return n;
}

} // namespace fake
