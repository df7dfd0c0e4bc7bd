// The bus core on the in-memory fabric: creation and the registry,
// discovery between handlers, routing of sends, receive checks and
// dispatch, and the limits of the neighbour list.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "fake_net.h"

namespace {

// One callback run as a test checks it later. The payload is copied out, so comparisons still hold
// after the handler has received further messages.
struct call {
	int which;
	uint32_t len;
	uint32_t src;
	std::vector<uint8_t> payload;
};
std::vector<call> calls;

// Notes which callback ran, 1 for cb_a and 2 for cb_b, so that tests can check dispatch order as
// well as content. A len of 0 gives an empty payload. It returns 0, so dispatch sees a callback
// that succeeded.
int record(int which, void *p, uint32_t len, uint32_t src)
{
	auto *b = static_cast<uint8_t *>(p);
	calls.push_back({which, len, src, std::vector<uint8_t>(b, b + len)});
	return 0;
}
int cb_a(msgbus_handler *, void *p, uint32_t len, uint32_t src) { return record(1, p, len, src); }
int cb_b(msgbus_handler *, void *p, uint32_t len, uint32_t src) { return record(2, p, len, src); }

// Gives each test a fresh fabric and an empty call list, and keeps the handlers made through
// create() so that TearDown can destroy them. A handler made another way would be missed and would
// show up as a leak.
class Core : public ::testing::Test {
protected:
	void SetUp() override
	{
		fake::net().reset();
		calls.clear();
	}
	// The handlers go first, because the allocation count is that of live allocations and can
	// reach 0 only once they are gone. The check also covers failed creations: what one of them
	// left behind would still be counted here.
	void TearDown() override
	{
		for (auto *h : handlers)
			msgbus_destroy_handler(h);
		EXPECT_EQ(fake::net().allocations, 0) << "core leaked memory";
	}
	// A null result is returned but not listed, so a test can expect a failed creation without
	// TearDown touching it. Hooks passed in hk must outlive the handler.
	msgbus_handler *create(uint32_t id, const msgbus_core_hooks *hk = &fake::hooks())
	{
		msgbus_handler *h = msgbus_core_create(id, &fake::table(), hk);
		if (h)
			handlers.push_back(h);
		return h;
	}
	// Destroys a handler before the test ends and drops it from the list, or TearDown would
	// destroy it a second time. h must have come from create() and still be listed, since erasing
	// the end iterator is undefined.
	void destroy(msgbus_handler *h)
	{
		msgbus_destroy_handler(h);
		handlers.erase(std::find(handlers.begin(), handlers.end(), h));
	}
	std::vector<msgbus_handler *> handlers;
};

// The group value is a bit mask: 7 is 1 + 2 + 4. The advertise goes to mask 1 and the probe to
// mask 4, both among the groups the new handler joined itself.
TEST_F(Core, CreationJoinsTheDiscoveryGroupsAdvertisesAndProbes)
{
	msgbus_handler *h = create(100);
	ASSERT_NE(h, nullptr);
	EXPECT_EQ(msgbus_get_uid(h), 100);
	EXPECT_EQ(h->groups, 7u);
	EXPECT_EQ(h->handler_count, 3u);

	fake::socket *main = fake::net().find(msgbus_get_sockfd(h));
	ASSERT_NE(main, nullptr);
	EXPECT_EQ(main->port, 100u);
	EXPECT_EQ(main->groups, 7u);
	EXPECT_EQ(main->rcvbuf, 131072);
	for (int fd : {h->fd, h->ls_fd, h->log_fd}) {
		EXPECT_TRUE(fake::net().find(fd)->nonblocking);
		EXPECT_EQ(fake::net().find(fd)->sndtimeo_ms, 10);
	}

	auto sent = fake::net().sent_mid(0);
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(fake::message(sent[0])->mid, NEIGHBOR_ADVERTISE_MSG);
	EXPECT_EQ(sent[0].groups, 1u);
	EXPECT_EQ(fake::message(sent[0])->dst, 0u);
	// Ids are listed newest first, so 2, 1, 3 means the built-in entries were attached in the
	// order 3, 1, 2. They are also the three counted in handler_count.
	EXPECT_EQ(fake::mids_of(sent[0]), (std::vector<uint32_t>{2, 1, 3}));
	EXPECT_EQ(fake::message(sent[1])->mid, NEIGHBOR_PROBE_MSG);
	EXPECT_EQ(sent[1].groups, 4u);
	EXPECT_EQ(fake::message(sent[1])->msg_len, 0u);
}

TEST_F(Core, UnboundSocketsTakePortsOutsideTheHandlerIds)
{
	// The pid is free when the first handler is made; a second handler
	// whose id equals it must still be able to bind.
	msgbus_handler *a = create(100);
	ASSERT_NE(a, nullptr);
	for (int fd : {a->ls_fd, a->log_fd}) {
		fake::socket *s = fake::net().find(fd);
		ASSERT_TRUE(s->bound);
		EXPECT_GE(s->port, 0x80000000u);
	}
	// The fabric gives an unbound socket pid_port when it has to pick a port. Had a's local-copy
	// or log socket taken that port, this bind would fail.
	EXPECT_NE(create(fake::net().pid_port), nullptr);
}

TEST_F(Core, FailedCreationUndoesEverythingAndAnnouncesNothing)
{
	ASSERT_NE(create(100), nullptr);
	// Taken after the first creation, so its advertise and probe are already counted. An equal
	// count afterwards means the failed creation sent neither an announcement nor a leave.
	size_t before = fake::net().sent.size();
	EXPECT_EQ(create(100), nullptr);	// id taken: the bind fails
	EXPECT_EQ(fake::net().sent.size(), before) << "a handler that never joined left";

	fake::net().fail_init = true;
	EXPECT_EQ(create(101), nullptr);
	fake::net().fail_init = false;

	// Letting n allocations through makes each creation stop one step later. With n = 2 the
	// handler and the first entry are allocated and the second entry fails, so both must be freed
	// again; the count in TearDown shows whether they were.
	for (int n = 0; n < 4; n++) {	// the handler, then each discovery entry
		fake::net().fail_alloc_after = n;
		EXPECT_EQ(create(102), nullptr);
	}
	fake::net().fail_alloc_after = -1;
}

// The cases run in order on one handler and build on each other. Ids 32 and 33 sit on either side
// of the reserved limit. A duplicate is the same id with the same callback: the second 40 with
// cb_a is refused, while 40 with cb_b is a new entry.
TEST_F(Core, AttachAndDetachResults)
{
	msgbus_handler *h = create(100);
	ASSERT_NE(h, nullptr);
	struct {
		uint16_t mid;
		msg_handler_fn cb;
		int attach;
	} cases[] = {
		{5, cb_a, MSGBUS_ERR_RESERVED},	{32, cb_a, MSGBUS_ERR_RESERVED},
		{40, nullptr, MSGBUS_ERR_ARG},	{40, cb_a, 0},
		{40, cb_a, MSGBUS_ERR_ATTACHED}, {40, cb_b, 0},
		{33, cb_a, 0},			{30000, cb_a, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(msgbus_attach_event(h, c.mid, c.cb), c.attach) << c.mid;
	EXPECT_EQ(msgbus_attach_event(nullptr, 40, cb_a), MSGBUS_ERR_ARG);

	// Newest first, one entry per callback, reserved and local ids included.
	auto adv = fake::net().sent_mid(NEIGHBOR_ADVERTISE_MSG);
	EXPECT_EQ(fake::mids_of(adv.back()), (std::vector<uint32_t>{30000, 33, 40, 40, 2, 1, 3}));

	EXPECT_EQ(msgbus_detach_event(h, 3, cb_a), MSGBUS_ERR_RESERVED);
	EXPECT_EQ(msgbus_detach_event(h, 40, nullptr), MSGBUS_ERR_ARG);
	size_t n = adv.size();
	EXPECT_EQ(msgbus_detach_event(h, 41, cb_a), 0);	// not attached: still advertises
	EXPECT_EQ(fake::net().sent_mid(NEIGHBOR_ADVERTISE_MSG).size(), n + 1);
	EXPECT_EQ(msgbus_detach_event(h, 40, cb_a), 0);
	// One 40 is left because detach matches id and callback together, and the cb_b entry stays.
	EXPECT_EQ(fake::mids_of(fake::net().sent_mid(NEIGHBOR_ADVERTISE_MSG).back()),
		  (std::vector<uint32_t>{30000, 33, 40, 2, 1, 3}));

	fake::net().fail_alloc_after = 0;
	EXPECT_EQ(msgbus_attach_event(h, 50, cb_a), MSGBUS_ERR_NOMEM);
	fake::net().fail_alloc_after = -1;
}

// The two sides learn of each other by different routes. Handler a hears b's advertises directly;
// b did not exist when a attached its ids, so it learns 40 from a's answer to its probe. That
// answer is sent while a receives, which is why a is drained before b.
TEST_F(Core, DiscoveryInBothDirections)
{
	msgbus_handler *a = create(100);
	msgbus_attach_event(a, 40, cb_a);
	msgbus_attach_event(a, 30000, cb_a);	// process-local: not in probe answers
	msgbus_handler *b = create(200);
	msgbus_attach_event(b, 41, cb_b);

	fake::drain(a);	// b's creation advertise and probe; b's attach advertise
	fake::drain(b);	// a's probe answer

	ASSERT_EQ(a->neighbor_count, 1u);
	ASSERT_EQ(b->neighbor_count, 1u);
	auto answer = fake::net().sent_mid(NEIGHBOR_ADVERTISE_MSG);
	// Multicast datagrams are recorded with destination 0, so destination 200 picks out the probe
	// answer, which is sent to b alone.
	auto it = std::find_if(answer.begin(), answer.end(),
			       [](const fake::datagram &d) { return d.dst == 200; });
	ASSERT_NE(it, answer.end());
	EXPECT_EQ(fake::message(*it)->dst, 200u);
	EXPECT_EQ(fake::mids_of(*it), (std::vector<uint32_t>{40}));

	// Each sees the other's ids: a send reaches it.
	EXPECT_EQ(msgbus_send(b, 40, "x", 1), 0);
	// Exactly one message arrives: b has no callback for 40, so no local copy is made.
	EXPECT_EQ(fake::drain(a), 1);
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].src, 200u);

	// A leave removes the neighbour again.
	destroy(b);
	// The leave is an ordinary message waiting in a's queue, so the count drops only once a
	// receives it.
	fake::drain(a);
	EXPECT_EQ(a->neighbor_count, 0u);
}

TEST_F(Core, ProbeIsAnsweredOnlyWithSharedIds)
{
	msgbus_handler *a = create(100);
	msgbus_attach_event(a, 30000, cb_a);
	create(200);
	// Counted after handler 200 has advertised itself but before a receives its probe, so a higher
	// count could only come from an answer by a.
	size_t before = fake::net().sent_mid(NEIGHBOR_ADVERTISE_MSG).size();
	fake::drain(a);
	EXPECT_EQ(fake::net().sent_mid(NEIGHBOR_ADVERTISE_MSG).size(), before)
		<< "a handler with only local ids answered a probe";
}

// Handler 100 with two neighbours, all three attached to 40. Tests start with empty queues and an
// empty send record, so they can count exactly what their own sends produce.
class Routing : public Core {
protected:
	void SetUp() override
	{
		Core::SetUp();
		self = create(100);
		peer1 = create(201);
		peer2 = create(202);
		for (auto *p : {peer1, peer2})
			msgbus_attach_event(p, 40, cb_b);
		msgbus_attach_event(self, 40, cb_a);
		// The order matters. Draining peer1 makes it answer peer2's probe, so peer2 comes last;
		// otherwise that answer would stay queued and be counted as a test's message.
		fake::drain(self);
		fake::drain(peer1);
		fake::drain(peer2);
		ASSERT_EQ(self->neighbor_count, 2u);
		fake::net().sent.clear();
	}
	std::vector<fake::datagram> data_sent(uint16_t mid) { return fake::net().sent_mid(mid); }
	msgbus_handler *self, *peer1, *peer2;
};

TEST_F(Routing, OneDatagramPerNeighbourPlusTheLocalCopy)
{
	std::vector<uint8_t> payload(300, 0x5a);
	ASSERT_EQ(msgbus_send(self, 40, payload.data(), payload.size()), 0);
	auto sent = data_sent(40);
	// The local copy comes first, from ls_fd to the handler's own port, followed by one datagram
	// for each neighbour.
	ASSERT_EQ(sent.size(), 3u);
	EXPECT_EQ(sent[0].fd, self->ls_fd);
	EXPECT_EQ(sent[0].dst, 100u);
	std::vector<uint32_t> dsts = {sent[1].dst, sent[2].dst};
	std::sort(dsts.begin(), dsts.end());
	EXPECT_EQ(dsts, (std::vector<uint32_t>{201, 202}));
	for (auto &d : sent) {
		EXPECT_EQ(fake::message(d)->dst, d.dst) << "dst field per destination";
		EXPECT_EQ(fake::message(d)->src, 100u);
		// The message around 300 payload bytes is 324 bytes long. Each copy must pass the check
		// with its own dst field: 100, 201 or 202.
		EXPECT_EQ(msgbus_msg_sanity_check(fake::message(d), MSGBUS_MSG_LEN(300)), 0);
	}

	// The local callbacks run at the next receive, not inside the send;
	// the source is the local-copy socket's own port.
	EXPECT_TRUE(calls.empty());
	EXPECT_EQ(fake::drain(self), 1);
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].payload, payload);
	EXPECT_EQ(calls[0].src, fake::net().find(self->ls_fd)->port);
}

TEST_F(Routing, ProcessLocalAndUnattachedIds)
{
	msgbus_attach_event(self, 20481, cb_a);
	msgbus_attach_event(peer1, 20481, cb_b);	// advertised, yet never routed to
	// Lets self learn that peer1 advertises 20481, so the single datagram below shows that the id
	// is kept local although a neighbour has it.
	fake::drain(self);
	fake::net().sent.clear();
	EXPECT_EQ(msgbus_send(self, 20481, nullptr, 0), 0);
	ASSERT_EQ(data_sent(20481).size(), 1u);
	EXPECT_EQ(data_sent(20481)[0].fd, self->ls_fd);

	// An id without takers is no error: 20482 is process-local with no callback here, and 99 is
	// attached nowhere. Both sends return 0 and put nothing on the fabric.
	EXPECT_EQ(msgbus_send(self, 20482, "x", 1), 0);
	EXPECT_EQ(msgbus_send(self, 99, "x", 1), 0);
	EXPECT_EQ(data_sent(20482).size() + data_sent(99).size(), 0u);
}

TEST_F(Routing, ADeadNeighbourDoesNotCutOffTheOthers)
{
	// The newest neighbour is met first; it dies without a leave message.
	uint32_t first = static_cast<uint32_t>(msgbus_get_uid(peer2));
	fake::socket *dead = fake::net().bound_to(first);
	ASSERT_NE(dead, nullptr);
	// With the port no longer bound, sends to 202 fail while self still lists it as a neighbour.
	dead->bound = false;

	// The result -1 says that some destination failed, not that nothing was sent.
	EXPECT_EQ(msgbus_send(self, 40, "x", 1), -1);
	auto sent = data_sent(40);
	bool reached = false;
	for (auto &d : sent)
		reached |= d.dst == 201;
	EXPECT_TRUE(reached) << "the healthy neighbour behind the dead one got nothing";
	EXPECT_EQ(fake::drain(peer1), 1);
}

TEST_F(Routing, FullQueueFailsAtOnce)
{
	// A capacity of 0 makes the queue full from the start, so the send to peer1 fails while peer2
	// behind the same call is still served.
	fake::net().find(peer1->fd)->capacity = 0;
	EXPECT_EQ(msgbus_send(self, 40, "x", 1), -1);
	EXPECT_EQ(fake::drain(peer2), 1);
	// The local copy failing is reported the same way.
	fake::net().find(peer1->fd)->capacity = 64;
	// The local copy travels through the queue of self's main socket, so filling that one fails
	// the copy alone. peer1 missed the first send, hence exactly one message in its queue
	// afterwards.
	fake::net().find(self->fd)->capacity = 0;
	EXPECT_EQ(msgbus_send(self, 40, "x", 1), -1);
	EXPECT_EQ(fake::drain(peer1), 1);
}

TEST_F(Routing, OversizedPayloadsAreRefusedBeforeSending)
{
	std::vector<uint8_t> big(8193);
	EXPECT_EQ(msgbus_send(self, 40, big.data(), 8193), MSGBUS_ERR_LEN);
	EXPECT_EQ(msgbus_sendto(self, self->fd, 40, big.data(), 8193, 201), MSGBUS_ERR_LEN);
	EXPECT_EQ(msgbus_log_sendto(self, self->log_fd, 40, big.data(), 8193, 201), MSGBUS_ERR_LEN);
	EXPECT_TRUE(fake::net().sent.empty());
	// 8192 is the largest payload allowed. Its frame is 16 bytes of netlink header, 24 of bus
	// overhead and the payload, 8232 in all. Index 1 is the first neighbour's datagram, after the
	// local copy.
	EXPECT_EQ(msgbus_send(self, 40, big.data(), 8192), 0);
	EXPECT_EQ(data_sent(40).size(), 3u);
	EXPECT_EQ(data_sent(40)[1].frame.size(), 8232u);
	EXPECT_EQ(msgbus_send(nullptr, 40, "x", 1), MSGBUS_ERR_ARG);
	EXPECT_EQ(msgbus_sendto(nullptr, 0, 40, "x", 1, 1), MSGBUS_ERR_ARG);
	EXPECT_EQ(msgbus_log_sendto(nullptr, 0, 40, "x", 1, 1), MSGBUS_ERR_ARG);
}

TEST_F(Routing, PaddingOfEachDatagramIsZero)
{
	// A previous long message leaves bytes behind in the send frame.
	std::vector<uint8_t> ff(100, 0xff);
	msgbus_sendto(self, self->fd, 40, ff.data(), ff.size(), 201);
	msgbus_sendto(self, self->fd, 40, "a", 1, 201);
	auto d = data_sent(40).back();
	// One payload byte makes a 25-byte message; with the 16-byte netlink header that is 41, padded
	// to 44. Bytes 41 to 43 are the padding, and the 100 bytes of 0xff sent before covered those
	// positions.
	ASSERT_EQ(d.frame.size(), 44u);
	EXPECT_EQ(d.frame[41], 0);
	EXPECT_EQ(d.frame[42], 0);
	EXPECT_EQ(d.frame[43], 0);
	EXPECT_EQ(fake::message(d)->reserved, 0);
}

TEST_F(Routing, LogRecordsGoOnlyWhileSomeoneListens)
{
	// Without a neighbour that advertised 34 the record is dropped and the call still returns 0,
	// so logging does not fail when no monitor runs.
	EXPECT_EQ(msgbus_log_sendto(self, self->log_fd, 34, "r", 1, 5000), 0);
	EXPECT_TRUE(data_sent(34).empty());
	msgbus_handler *monitor = create(5000);
	msgbus_attach_event(monitor, 34, cb_b);
	// self must receive the monitor's advertise before it will send records. Draining the monitor
	// as well leaves the record as the one message it counts below.
	fake::drain(self);
	fake::drain(monitor);
	EXPECT_EQ(msgbus_log_sendto(self, self->log_fd, 34, "r", 1, 5000), 0);
	ASSERT_EQ(data_sent(34).size(), 1u);
	EXPECT_EQ(data_sent(34)[0].fd, self->log_fd);
	EXPECT_EQ(fake::drain(monitor), 1);
	EXPECT_EQ(calls.back().src, fake::net().find(self->log_fd)->port);
	// Process-local ids skip the neighbour check.
	EXPECT_EQ(msgbus_log_sendto(self, self->log_fd, 30000, "r", 1, 5000), 0);
	EXPECT_EQ(data_sent(30000).size(), 1u);
}

// Each damaged frame must give its own error and reach no callback. The intact frame comes last,
// so it also shows that the handler still receives after four refusals.
TEST_F(Core, ReceiveChecksAndDispatchOrder)
{
	msgbus_handler *h = create(100);
	msgbus_attach_event(h, 40, cb_a);
	msgbus_attach_event(h, 40, cb_b);
	fake::drain(h);

	EXPECT_EQ(msgbus_receive(h), MSGBUS_ERR_RECV);
	EXPECT_EQ(msgbus_receive(nullptr), MSGBUS_ERR_ARG);

	auto good = fake::frame(7, 100, 40, "hello", 5);
	auto crc = good;
	// Offset 16 skips the netlink header and 20 more reach the payload, so this changes the first
	// letter of hello and leaves the stored checksum as it was.
	crc[16 + 20] ^= 1;
	auto magic = good;
	magic[16] ^= 1;
	// A length of 100 takes 116 bytes with the netlink header, so 120 does not match and the frame
	// is refused as a failed receive.
	auto shortlen = good;	// length field 100 on a 120-byte datagram
	shortlen.assign(120, 0);
	shortlen[0] = 100;
	// Length field and datagram size agree here, so the framing passes and the message is refused
	// for exceeding the limit. 9000 is 0x2328, written low byte first as 0x28, 0x23.
	auto huge = std::vector<uint8_t>(MSGBUS_FRAME_LEN(9000), 0);
	huge[0] = 9000 & 0xff;
	huge[1] = 9000 >> 8;
	struct {
		std::vector<uint8_t> frame;
		int result;
	} cases[] = {
		{crc, MSGBUS_ERR_CRC},	   {magic, MSGBUS_ERR_MAGIC}, {shortlen, MSGBUS_ERR_RECV},
		{huge, MSGBUS_ERR_LEN},	   {good, 0},
	};
	for (auto &c : cases) {
		ASSERT_TRUE(fake::net().inject(100, 7, c.frame));
		EXPECT_EQ(msgbus_receive(h), c.result);
	}
	// Only the good one was handed on: to both callbacks, newest first.
	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[0].which, 2);
	EXPECT_EQ(calls[1].which, 1);
	EXPECT_EQ(calls[0].src, 7u);
	EXPECT_EQ(calls[0].payload, (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
}

TEST_F(Core, AdvertisePayloadChecks)
{
	msgbus_handler *h = create(100);
	fake::drain(h);
	uint32_t one_and_half[2] = {40, 0xffff};
	uint32_t with_zero[2] = {40, 0};
	struct {
		const void *payload;
		uint32_t len;
		uint32_t neighbours;
	} cases[] = {
		{one_and_half, 2, 0},	// shorter than one id: refused
		{with_zero, 8, 0},	// a zero id: refused
		{one_and_half, 6, 1},	// trailing bytes ignored: one id
	};
	for (auto &c : cases) {
		ASSERT_TRUE(fake::net().inject(100, 300, fake::frame(300, 0, 1, c.payload, c.len)));
		// The receive returns 0 even when the advertise callback refuses the payload, so the
		// neighbour count has to tell the cases apart. With 6 bytes, 6 / 4 gives one id, 40, and
		// the two bytes left over are ignored. The direct calls further down show the callback's
		// own error codes.
		EXPECT_EQ(msgbus_receive(h), 0);
		EXPECT_EQ(h->neighbor_count, c.neighbours);
	}
	auto *n = list_entry(h->neighbors.next, struct neighbor, list);
	EXPECT_EQ(n->mid_count, 1u);
	EXPECT_EQ(n->mids[0], 40u);
	EXPECT_EQ(msgbus_advertise_cb(h, one_and_half, 2, 300), MSGBUS_ERR_ARG);
	EXPECT_EQ(msgbus_advertise_cb(h, with_zero, 8, 300), MSGBUS_ERR_MAGIC);
	// A second advertise replaces the list rather than adding a neighbour.
	uint32_t two[2] = {41, 42};
	EXPECT_EQ(msgbus_advertise_cb(h, two, 8, 300), 0);
	EXPECT_EQ(h->neighbor_count, 1u);
	// n was fetched before the second advertise and now shows two ids, so the existing entry is
	// updated in place.
	EXPECT_EQ(n->mid_count, 2u);
	// The first delete removes source 300; the second finds no such neighbour and returns -1.
	EXPECT_EQ(msgbus_delete_neighbor(h, nullptr, 0, 300), 0);
	EXPECT_EQ(msgbus_delete_neighbor(h, nullptr, 0, 300), -1);
}

TEST_F(Core, NeighbourLimitRefusesNewSourcesOnly)
{
	// Static so that the lambda can write to it without a capture, which lets the lambda serve as
	// a plain function pointer.
	static uint32_t refused_src;
	msgbus_core_hooks hk = fake::hooks_with_limit(2);
	hk.neighbor_refused = [](uint32_t src, uint32_t) { refused_src = src; };
	msgbus_handler *h = create(100, &hk);
	uint32_t ids[1] = {40};
	// With a limit of 2, sources 1 and 2 fill the list. Source 3 is refused and reported through
	// the hook, while source 2 may still advertise again because it adds no entry.
	EXPECT_EQ(msgbus_advertise_cb(h, ids, 4, 1), 0);
	EXPECT_EQ(msgbus_advertise_cb(h, ids, 4, 2), 0);
	EXPECT_EQ(msgbus_advertise_cb(h, ids, 4, 3), MSGBUS_ERR_NOMEM);
	EXPECT_EQ(refused_src, 3u);
	EXPECT_EQ(msgbus_advertise_cb(h, ids, 4, 2), 0) << "a known neighbour may re-advertise";
	EXPECT_EQ(h->neighbor_count, 2u);
	destroy(h);	// the hooks live on this frame
}

TEST_F(Core, SendOfIdZeroReachesNoNeighbour)
{
	msgbus_handler *a = create(100);
	uint32_t ids[1] = {40};
	// Gives a a neighbour to consider, so the empty send record comes from id 0 matching nothing
	// rather than from an empty list.
	msgbus_advertise_cb(a, ids, 4, 200);
	fake::net().sent.clear();
	EXPECT_EQ(msgbus_send(a, 0, "x", 1), 0);
	EXPECT_TRUE(fake::net().sent.empty());
}

// A receive inside a callback in one thread, a detach of that entry in
// another: the detach returns only after the callback has, and frees it.
std::atomic<int> stage{0};
// Stage 1 says the callback is running, 2 lets it go on and 3 says it is about to return. The 20
// ms pause gives a detach that fails to wait time to return and read 2 instead of 3.
int slow_cb(msgbus_handler *, void *, uint32_t, uint32_t)
{
	stage = 1;
	while (stage.load() != 2)
		std::this_thread::yield();
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	stage = 3;
	return 0;
}

TEST_F(Core, DetachWaitsForTheRunningCallback)
{
	msgbus_handler *h = create(100);
	msgbus_attach_event(h, 40, slow_cb);
	msgbus_attach_event(h, 41, cb_a);
	fake::drain(h);
	stage = 0;
	ASSERT_TRUE(fake::net().inject(100, 7, fake::frame(7, 100, 40, nullptr, 0)));
	std::thread rx([&] { EXPECT_EQ(msgbus_receive(h), 0); });
	while (stage.load() != 1)
		std::this_thread::yield();
	// Another entry detaches at once; the running one waits.
	EXPECT_EQ(msgbus_detach_event(h, 41, cb_a), 0);
	// Must come before the next detach: that call waits for the callback, and the callback waits
	// for stage 2, so the reverse order would deadlock.
	stage = 2;
	EXPECT_EQ(msgbus_detach_event(h, 40, slow_cb), 0);
	// Read before the join, because after it the callback has finished in any case and the check
	// would prove nothing.
	EXPECT_EQ(stage.load(), 3) << "detach returned while the callback still ran";
	rx.join();
	EXPECT_EQ(h->handler_count, 3u);
}

} // namespace
