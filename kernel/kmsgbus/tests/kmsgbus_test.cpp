// kmsgbus on the kernel stand-in: user-space ends drive protocol 30 as
// handlers would, kernel-side callers use the exports, and the stand-in
// checks contexts, locks, leaks and socket buffers around every test.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <string>
#include <vector>

#include "bus_frame.h"
#include "kstub_fixture.h"
#include "msg_box.h"

// The time helpers, declared as a kernel module sees them.
struct ktm {
	int tm_sec, tm_min, tm_hour, tm_mday, tm_mon;
	long tm_year;
	int tm_wday, tm_yday;
};
extern "C" long long k_time(long long *t);
extern "C" ktm *k_localtime(const long long *t, ktm *tm);

namespace {

constexpr int kProto = MSGBUS_NETLINK_PROTO;
// Matched against the kernel log by kstub_printk_count, so the tests that count failed sends
// depend on this exact wording.
constexpr const char *kSendFailed = "error:sock_send_netlink return < 0 | error\n";

// What the kernel-side test callbacks saw.
struct Seen {
	int calls = 0;
	// Starts at a value other than 0, because 0 is the kernel's own id and a callback that never
	// ran must not look like a kernel send.
	uint32_t src = ~0u;
	std::vector<uint8_t> payload;
	bool atomic = false;
};
// At namespace scope because the callbacks are plain functions that are handed no test object;
// SetUp resets both before each test.
Seen seen40, seen41;

int record40(msgbus_handler *, void *p, uint32_t len, uint32_t src)
{
	seen40.calls++;
	seen40.src = src;
	// Copied because the tests compare the bytes after the callback has returned. The copy
	// replaces the previous one, so calls adds up while src and payload describe the last call.
	seen40.payload.assign(static_cast<uint8_t *>(p), static_cast<uint8_t *>(p) + len);
	seen40.atomic = kstub_in_atomic();
	return 0;
}

int record41(msgbus_handler *, void *p, uint32_t len, uint32_t src)
{
	seen41.calls++;
	seen41.src = src;
	seen41.payload.assign(static_cast<uint8_t *>(p), static_cast<uint8_t *>(p) + len);
	return 0;
}

// Answers id 40 back to the sender, from inside the input path.
int echo40(msgbus_handler *, void *p, uint32_t len, uint32_t src)
{
	return msg_sendto(40, p, len, src);
}

// Sends a kernel-local id from inside the input path.
int forward_local(msgbus_handler *, void *p, uint32_t len, uint32_t)
{
	return msg_send(41, p, len);
}

// A user-space end of protocol 30, as a handler's main socket.
class Peer {
public:
	// The groups argument is a bit mask in which bit n stands for group n + 1, so the default 7
	// joins groups 1, 2 and 3, and 0 leaves only datagrams addressed to the port itself.
	Peer(uint32_t port, uint32_t groups = 7, bool nonroot = true)
	{
		int err = 0;
		p_ = kstub_nl_open(kProto, port, groups, nonroot, &err);
		// EXPECT and not ASSERT, since ASSERT returns from the function and a constructor cannot
		// hold such a return.
		EXPECT_NE(p_, nullptr) << "open: " << err;
	}
	~Peer() { kstub_nl_close(p_); }
	// A copy would close the same p_ a second time in its destructor.
	Peer(const Peer &) = delete;
	Peer &operator=(const Peer &) = delete;

	uint32_t port() const { return kstub_nl_portid(p_); }
	kstub_nl_peer *raw() { return p_; }

	int send_raw(const std::vector<uint8_t> &d, uint32_t groups = 0)
	{
		// Addressed to port 0, the kernel end. The result is the number of bytes sent, or a
		// negative errno such as the -ECONNREFUSED expected after an unload.
		return kstub_nl_send(p_, 0, groups, d.data(), d.size());
	}
	int send(uint16_t mid, const std::vector<uint8_t> &payload = {}, uint32_t groups = 0)
	{
		return send_raw(bus_datagram(port(), mid, payload.data(), uint16_t(payload.size())),
				groups);
	}
	// Tells the kernel which ids this handler takes, as its creation does.
	void advertise(std::initializer_list<uint32_t> mids)
	{
		// Mask 1 sends to group 1. A failed ASSERT leaves only this helper, so the calling test
		// carries on with the failure recorded.
		ASSERT_GT(send(NEIGHBOR_ADVERTISE_MSG, mid_payload(mids), 1u), 0);
	}
	// Next datagram; false when nothing is waiting.
	bool recv(BusFrame *f, uint32_t *group = nullptr)
	{
		// The spare 64 bytes leave room for the 16-byte netlink header and the padding around a
		// bus message of the largest size.
		uint8_t buf[MSGBUS_MAX_MSG_LEN + 64];
		uint32_t src = ~0u, g = 0;
		int n = kstub_nl_recv(p_, buf, sizeof(buf), &src, &g);
		if (n < 0)
			return false;
		EXPECT_EQ(src, 0u) << "every frame here comes from the kernel";
		if (group)
			*group = g;
		// A frame that does not parse is recorded as a failure but still returns true, so false
		// from recv means only that the queue was empty.
		EXPECT_TRUE(bus_parse(buf, size_t(n), f));
		return true;
	}
	void drain()
	{
		BusFrame f;
		while (recv(&f))
			;
	}

private:
	kstub_nl_peer *p_ = nullptr;
};

// Gives each test a freshly loaded module, a fixed clock and empty callback records. Tests that
// need the module gone early call unload() and not the stub, so that loaded_ stays right for
// TearDown.
class KmsgbusTest : public KstubTest {
protected:
	void SetUp() override
	{
		KstubTest::SetUp();
		seen40 = Seen();
		seen41 = Seen();
		kstub_set_real_time(1700000000, 0);
		// If the load fails, loaded_ stays false and TearDown does not try to unload.
		ASSERT_EQ(kstub_module_load("kmsgbus"), 0);
		loaded_ = true;
	}
	void TearDown() override
	{
		// Work still queued runs while the module is loaded and its callbacks are attached. A test
		// about pending work at unload therefore has to unload in its own body.
		kstub_run_work();
		if (loaded_)
			kstub_module_unload("kmsgbus");
		// Comes last, so that the base fixture looks at the state the unload left behind.
		KstubTest::TearDown();
	}
	void unload()
	{
		kstub_module_unload("kmsgbus");
		loaded_ = false;
	}
	bool loaded_ = false;
};

TEST_F(KmsgbusTest, LoadWithoutListenersLogsTheUnheardAdvertiseAndProbe)
{
	EXPECT_TRUE(kstub_nl_protocol_exists(kProto));
	EXPECT_EQ(kstub_printk_count(kSendFailed), 2) << kstub_printk_log();
	EXPECT_EQ(msg_get_fd(), 1);
	EXPECT_EQ(msg_recv_handler(2), -1);
	// Descriptor 1 is the one msg_get_fd gave out, so this call gets past the refusal of
	// descriptor 2 and ends in a different code.
	EXPECT_EQ(msg_recv_handler(1), -6);
}

TEST_F(KmsgbusTest, UnloadSendsLeaveAndRemovesTheProtocol)
{
	{
		// Opened after the load in SetUp, so it missed the advertise and probe sent there, and the
		// leave is the first frame in its queue.
		Peer p(100, 1u << 1);
		unload();
		BusFrame f;
		uint32_t group = 0;
		ASSERT_TRUE(p.recv(&f, &group));
		EXPECT_EQ(group, 2u);
		EXPECT_EQ(f.hdr.mid, NEIGHBOR_LEAVE_MSG);
		EXPECT_EQ(f.hdr.src, 0u);
		EXPECT_TRUE(f.crc_ok);
	}
	EXPECT_FALSE(kstub_nl_protocol_exists(kProto));
	// The exports can still be called after the unload and have to report the missing handler by
	// their return values.
	EXPECT_EQ(msg_get_fd(), -2);
	EXPECT_EQ(msg_send(40, "x", 1), -2);
	EXPECT_EQ(msg_debug(3, "f", 1, "x"), -1);
	EXPECT_EQ(msg_push_log(1, "f", 1, "x"), -1);
}

TEST_F(KmsgbusTest, ProbeAnswerListsOrdinaryIdsNewestFirstInKernelFraming)
{
	ASSERT_EQ(msg_attach_handler(37, record40), 0);
	ASSERT_EQ(msg_attach_handler(39, record40), 0);
	Peer p(4242);
	// Mask 1 << 2 is group 3. The 40 bytes are 16 of netlink header, 20 of bus header and 4 of
	// CRC; with no payload there is nothing to pad.
	ASSERT_EQ(p.send(NEIGHBOR_PROBE_MSG, {}, 1u << 2), 40);
	BusFrame f;
	ASSERT_TRUE(p.recv(&f));
	EXPECT_EQ(f.hdr.mid, NEIGHBOR_ADVERTISE_MSG);
	// The kernel's own ids 1, 2 and 3 are left out here, while the advertise sent on attach and
	// detach includes them.
	EXPECT_EQ(bus_mids(f), (std::vector<uint32_t>{ 39, 37 }));
	EXPECT_EQ(f.hdr.src, 0u);
	EXPECT_EQ(f.hdr.dst, 4242u);
	EXPECT_TRUE(f.crc_ok);
	// Here 20 + 8 + 4 = 32. A usual netlink length would count its own 16-byte header too and give
	// 48, which is the size of the whole datagram.
	EXPECT_EQ(f.nl_len, MSGBUS_MSG_LEN(8u)) << "length field holds the bus message length";
	EXPECT_EQ(f.nl_type, MSGBUS_KERNEL_NLTYPE);
	EXPECT_EQ(f.nl_pid, 0u);
	EXPECT_EQ(f.datagram_len, MSGBUS_FRAME_LEN(MSGBUS_MSG_LEN(8u)));
	EXPECT_FALSE(p.recv(&f));
}

TEST_F(KmsgbusTest, AttachAdvertisesToGroupOneWithEveryEntry)
{
	// Opened before the attach, because a group message reaches only the sockets that are members
	// when it is sent.
	Peer p(4242, 1);
	ASSERT_EQ(msg_attach_handler(40, record40), 0);
	BusFrame f;
	uint32_t group = 0;
	ASSERT_TRUE(p.recv(&f, &group));
	EXPECT_EQ(group, 1u);
	EXPECT_EQ(bus_mids(f), (std::vector<uint32_t>{ 40, 2, 1, 3 }));
	ASSERT_EQ(msg_detach_handler(40, record40), 0);
	ASSERT_TRUE(p.recv(&f, &group));
	EXPECT_EQ(bus_mids(f), (std::vector<uint32_t>{ 2, 1, 3 }));
}

TEST_F(KmsgbusTest, RoundTripRunsInTheSendersCall)
{
	// Two different callbacks may share one id, and a single datagram runs both; only the same
	// callback attached twice is refused.
	ASSERT_EQ(msg_attach_handler(40, echo40), 0);
	ASSERT_EQ(msg_attach_handler(40, record40), 0);
	Peer p(4242);
	const std::vector<uint8_t> payload{ 1, 2, 3, 4, 5 };
	// The message is 20 + 5 + 4 = 29 bytes, 45 with the netlink header, padded to 48.
	ASSERT_EQ(p.send(40, payload), int(MSGBUS_FRAME_LEN(MSGBUS_MSG_LEN(5u))));
	// Both callbacks ran before the send returned, the answer is queued.
	EXPECT_EQ(seen40.calls, 1);
	EXPECT_EQ(seen40.payload, payload);
	EXPECT_EQ(seen40.src, 4242u);
	EXPECT_FALSE(seen40.atomic) << "callbacks run in process context";
	BusFrame f;
	ASSERT_TRUE(p.recv(&f));
	EXPECT_EQ(f.hdr.mid, 40);
	EXPECT_EQ(f.payload, payload);
	EXPECT_EQ(f.hdr.dst, 4242u);
	EXPECT_TRUE(f.crc_ok);
}

TEST_F(KmsgbusTest, SenderIsTheSocketPortNotTheHeaderField)
{
	ASSERT_EQ(msg_attach_handler(40, record40), 0);
	// With no groups joined, whatever arrives at either socket was addressed to its port. Sending
	// the advertise to group 1 below does not need membership.
	Peer p(4242, 0);
	Peer victim(777, 0);
	// Claims to be 777 in both the netlink header and the bus header.
	ASSERT_GT(p.send_raw(bus_datagram(777, 40, "ab", 2)), 0);
	EXPECT_EQ(seen40.src, 4242u);
	// An advertise under a forged id makes the kernel a neighbour of the real sender.
	ASSERT_GT(p.send_raw(bus_datagram(777, NEIGHBOR_ADVERTISE_MSG, mid_payload({ 61 }).data(), 4),
			     1u),
		  0);
	// Routed by the advertised ids, so the port that receives it shows whom the kernel recorded as
	// the neighbour for 61.
	ASSERT_EQ(msg_send(61, "z", 1), 0);
	BusFrame f;
	EXPECT_TRUE(p.recv(&f));
	EXPECT_FALSE(victim.recv(&f));
}

TEST_F(KmsgbusTest, MalformedDatagramsAreRefusedWithoutAnAnswer)
{
	// An accepted datagram would be seen twice, as an answer from echo40 and as a call counted by
	// record40.
	ASSERT_EQ(msg_attach_handler(40, echo40), 0);
	ASSERT_EQ(msg_attach_handler(40, record40), 0);
	Peer p(4242);
	// The offsets below follow from this frame: netlink length at 0, bus header at 16, payload at
	// 36 to 40, CRC at 41 to 44, padding up to 48.
	auto good = [&] { return bus_datagram(4242, 40, "hello", 5); };
	auto set32 = [](std::vector<uint8_t> &d, size_t off, uint32_t v) { std::memcpy(&d[off], &v, 4); };
	struct Case {
		const char *name;
		std::vector<uint8_t> d;
	};
	std::vector<Case> cases;
	{
		auto d = good();
		set32(d, 0, 9000);
		cases.push_back({ "length field above the largest message", d });
	}
	{
		auto d = good();
		// Leaves 100 bytes after the netlink header while the length field claims 200.
		d.resize(16 + 100, 0);
		set32(d, 0, 200);
		cases.push_back({ "length field beyond the datagram", d });
	}
	{
		auto d = good();
		d[16 + 20] ^= 1;
		cases.push_back({ "payload byte changed (CRC)", d });
	}
	{
		auto d = good();
		d[16 + 25] ^= 0x80;
		cases.push_back({ "stored CRC changed", d });
	}
	{
		auto d = good();
		d[16] ^= 1;
		cases.push_back({ "wrong magic", d });
	}
	{
		auto d = good();
		d[16 + 4] = 2;
		cases.push_back({ "wrong version", d });
	}
	{
		auto d = good();
		// Gives 33 where msg_len 5 calls for 29. The resize below makes the datagram long enough,
		// so the length is refused for the disagreement and not for running past the end.
		set32(d, 0, MSGBUS_MSG_LEN(5u) + 4);	// carried, but disagrees with msg_len
		d.resize(d.size() + 4, 0);
		cases.push_back({ "length field disagrees with msg_len", d });
	}
	{
		auto d = good();
		set32(d, 0, 8);
		cases.push_back({ "length field below a header", d });
	}
	cases.push_back({ "shorter than a netlink header", std::vector<uint8_t>(12, 0) });
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		seen40 = Seen();
		// The sender is told the full length even for a refused datagram, so only the missing
		// callback and the missing answer show the refusal.
		EXPECT_EQ(p.send_raw(c.d), int(c.d.size()));
		EXPECT_EQ(seen40.calls, 0);
		BusFrame f;
		EXPECT_FALSE(p.recv(&f)) << "no answer to a refused datagram";
	}
	// The same socket still gets through afterwards.
	ASSERT_GT(p.send_raw(good()), 0);
	EXPECT_EQ(seen40.calls, 1);
}

TEST_F(KmsgbusTest, TrailingBytesAndOddPayloadsAreAccepted)
{
	ASSERT_EQ(msg_attach_handler(40, record40), 0);
	Peer p(4242);
	// Length 0 has no payload bytes, 1 and 3 end in padding (messages of 25 and 27 bytes are both
	// padded to 28), and 8192 is the largest payload taken.
	for (uint16_t len : { 0, 1, 3, 8192 }) {
		SCOPED_TRACE(len);
		std::vector<uint8_t> payload(len, 0x5a);
		seen40 = Seen();
		ASSERT_GT(p.send(40, payload), 0);
		EXPECT_EQ(seen40.calls, 1);
		EXPECT_EQ(seen40.payload, payload);
	}
}

TEST_F(KmsgbusTest, SendsFromTimerContextNeverSleep)
{
	Peer p(4242, 0);
	Peer full(4343, 0);
	p.advertise({ 40 });
	full.advertise({ 40 });
	// Takes one datagram, then its queue is full.
	kstub_nl_set_rcvbuf(full.raw(), 0);
	std::vector<uint8_t> big(MSGBUS_MAX_PAYLOAD, 1);

	// The results are kept in variables and checked after kstub_softirq_exit, so nothing but the
	// sends runs in atomic context.
	kstub_softirq_enter();
	int first = msg_send(40, big.data(), uint32_t(big.size()));
	int second = msg_send(40, "x", 1);	// the full queue now refuses at once
	int direct = msg_sendto(40, "y", 1, 4242);
	kstub_softirq_exit();
	EXPECT_EQ(first, 0);
	// One neighbour that refuses is enough for -1, although p has a queue with room.
	EXPECT_EQ(second, -1);
	EXPECT_EQ(direct, 0);
	BusFrame f;
	ASSERT_TRUE(p.recv(&f));
	EXPECT_EQ(f.payload.size(), big.size());
	EXPECT_TRUE(f.crc_ok);
}

TEST_F(KmsgbusTest, SendToAGoneNeighbourFailsAtOnce)
{
	{
		// Closes at the end of the block without sending a leave, so the kernel still lists 4242
		// as a taker of id 40.
		Peer gone(4242);
		gone.advertise({ 40 });
	}
	// Drops the two failure lines logged by the load in SetUp, so that the count below is of this
	// send alone.
	kstub_printk_clear();
	EXPECT_EQ(msg_send(40, "x", 1), -1);
	EXPECT_EQ(kstub_printk_count(kSendFailed), 1);
	EXPECT_EQ(msg_sendto(40, "x", 1, 9999), -1);
}

TEST_F(KmsgbusTest, LocalCopyIsDeliveredLaterThroughTheInputPath)
{
	ASSERT_EQ(msg_attach_handler(41, record41), 0);
	ASSERT_EQ(msg_attach_handler(40, forward_local), 0);
	Peer p(4242);

	// From process context, from a timer, and from inside a callback that
	// runs under the input mutex: none may take that mutex again.
	EXPECT_EQ(msg_send(41, "a", 1), 0);
	kstub_softirq_enter();
	EXPECT_EQ(msg_send(41, "b", 1), 0);
	kstub_softirq_exit();
	ASSERT_GT(p.send(40, { 'c' }), 0);
	EXPECT_EQ(msg_sendto(30000, "d", 1, 0), 0);	// process-local id to the own handler
	EXPECT_EQ(seen41.calls, 0) << "not inside the sender's call";

	// One work item delivers all the queued copies.
	EXPECT_EQ(kstub_run_work(), 1);
	// Counts a, b and c. The copy for id 30000 is delivered too, but no callback is attached to
	// that id.
	EXPECT_EQ(seen41.calls, 3);
	EXPECT_EQ(seen41.src, 0u);
	EXPECT_EQ(seen41.payload, std::vector<uint8_t>{ 'c' });
}

TEST_F(KmsgbusTest, LocalCopiesPendingAtUnloadAreDropped)
{
	ASSERT_EQ(msg_attach_handler(41, record41), 0);
	for (int i = 0; i < 70; i++)
		msg_send(41, "a", 1);
	unload();	// frees what was queued; the fixture checks the leak
	// The unload leaves no work item behind that could run in a module already gone.
	EXPECT_EQ(kstub_run_work(), 0);
	EXPECT_EQ(seen41.calls, 0);
}

TEST_F(KmsgbusTest, IdRangesOfTheExports)
{
	Peer p(5);
	// Advertises 30000 as well, so that its absence from the queue below is due to the id range
	// and not to a missing advertisement.
	p.advertise({ 40, 12288, 30000 });
	struct Case {
		const char *name;
		int result;
		int expected;
		bool delivered;
	};
	// Reports whether the call just made reached p, then empties the queue so that the next case
	// starts clean. It has to run once after each call.
	auto sent = [&] {
		BusFrame f;
		bool any = p.recv(&f);
		p.drain();
		return any;
	};
	std::vector<Case> cases;
	int r;
	r = msg_sendto(30000, "x", 1, 5);
	cases.push_back({ "process-local id to another handler", r, -1, sent() });
	r = msg_sendto(40, "x", 1, 5);
	cases.push_back({ "ordinary id to port 5", r, 0, sent() });
	r = msg_send(32, "x", 1);
	cases.push_back({ "reserved id", r, -1, sent() });
	r = msg_send(12289, "x", 1);
	cases.push_back({ "first refused id", r, -1, sent() });
	r = msg_sendto(20480, "x", 1, 5);
	cases.push_back({ "last refused id", r, -1, sent() });
	r = msg_send(12288, "x", 1);
	// Ids 12289 to 20480 are refused. This is the id just below that range, and 30000 lies above
	// it.
	cases.push_back({ "last ordinary id", r, 0, sent() });
	r = msg_send(30000, "x", 1);
	cases.push_back({ "process-local id is never routed", r, 0, sent() });
	// The null pointer shows that the length is checked before the payload is read.
	r = msg_send(40, nullptr, 8193);
	cases.push_back({ "payload above 8192", r, -7, sent() });
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.result, c.expected);
		// Result 0 means delivered, except for the case with "never" in its name, which succeeds
		// without reaching p. Renaming that case changes what is expected of it.
		EXPECT_EQ(c.delivered, c.expected == 0 && std::string(c.name).find("never") ==
							     std::string::npos);
	}
	EXPECT_EQ(msg_attach_handler(3, record40), -1);
	EXPECT_EQ(msg_attach_handler(20000, record40), -1);
	EXPECT_EQ(msg_attach_handler(40, nullptr), -2);
	EXPECT_EQ(msg_attach_handler(40, record40), 0);
	EXPECT_EQ(msg_attach_handler(40, record40), -3);
	EXPECT_EQ(msg_detach_handler(12289, record40), -1);
	EXPECT_EQ(msg_detach_handler(40, record40), 0);
	EXPECT_EQ(msg_detach_handler(40, record40), 0) << "not attached is not an error";
}

TEST_F(KmsgbusTest, NeighbourListIsCapped)
{
	// Each port that advertises becomes a neighbour; none ever leaves here.
	for (uint32_t port = 1000; port < 1000 + 256; port++) {
		// Each socket closes at the end of its turn but stays in the neighbour list, so the loop
		// fills all 256 places, ports 1000 to 1255.
		Peer p(port, 0);
		p.advertise({ 40 });
	}
	EXPECT_EQ(kstub_printk_count("neighbour list full"), 0);
	{
		Peer extra(2000, 0);
		extra.advertise({ 40 });
	}
	EXPECT_EQ(kstub_printk_count("neighbour list full (256), advertise of handler 2000 refused"),
		  1);
	// A known neighbour may still change its list.
	Peer known(1000, 0);
	known.advertise({ 41 });
	// Succeeds only because port 1000 alone takes 41; a send of id 40 would also go to the closed
	// ports and fail.
	ASSERT_EQ(msg_send(41, "x", 1), 0);
	BusFrame f;
	EXPECT_TRUE(known.recv(&f));
}

TEST_F(KmsgbusTest, LogRecordsGoToTheSupervisorOnlyWhileItListens)
{
	Peer monitor(MONITOR_UID);
	// Returns 0 although the record goes nowhere: a missing listener is not an error for the
	// caller.
	EXPECT_EQ(msg_push_log(1, "f", 1, "dropped"), 0);
	BusFrame f;
	EXPECT_FALSE(monitor.recv(&f));

	monitor.advertise({ LOG_RECORD_MSG });
	kstub_set_real_time(1234567890, 0);
	// Both strings are longer than their fields, to show where they are cut: 40 characters of name
	// to 31, and the text to 158 including its prefix of 11, which leaves 147.
	const std::string long_func(40, 'F');
	const std::string long_text(300, 't');
	struct Case {
		int level;
		std::string text;
		std::string want;
	} cases[] = {
		{ 3, "x=%d", "[LOG][OP]x=5" },
		{ 7, "x=%d", "x=5" },
		{ 1, long_text, "[LOG][WARN]" + long_text.substr(0, 158 - 11) },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.level);
		ASSERT_EQ(msg_push_log(c.level, long_func.c_str(), 12, c.text.c_str(), 5), 0);
		ASSERT_TRUE(monitor.recv(&f));
		EXPECT_EQ(f.hdr.mid, LOG_RECORD_MSG);
		EXPECT_EQ(f.hdr.dst, uint32_t(MONITOR_UID));
		// The whole fixed-size record is sent, however short the text is.
		ASSERT_EQ(f.payload.size(), sizeof(msg_log_record));
		msg_log_record rec;
		std::memcpy(&rec, f.payload.data(), sizeof(rec));
		EXPECT_EQ(rec.level, c.level);
		EXPECT_EQ(rec.line, 12);
		EXPECT_EQ(rec.time, 1234567890);
		EXPECT_EQ(std::string(rec.func), long_func.substr(0, 31));
		EXPECT_EQ(std::string(rec.text), c.want);
	}
	EXPECT_EQ(msg_push_log(1, nullptr, 1, "x"), -1);
	EXPECT_EQ(msg_push_log(1, "f", 1, nullptr), -1);
}

TEST_F(KmsgbusTest, DebugLinesAreCheckedButNotPrinted)
{
	kstub_printk_clear();
	EXPECT_EQ(msg_debug(3, "f", 1, "hello"), 0);
	EXPECT_EQ(msg_debug(0, "f", 1, "hello"), 0);
	// Levels 0 to 3 are accepted, and 4 is the first one refused.
	EXPECT_EQ(msg_debug(4, "f", 1, "hello"), -1);
	EXPECT_EQ(msg_debug(3, nullptr, 1, "hello"), -1);
	EXPECT_EQ(msg_debug(3, "f", 1, nullptr), -1);
	EXPECT_STREQ(kstub_printk_log(), "");
}

TEST_F(KmsgbusTest, TimeHelpers)
{
	kstub_set_real_time(1700000000, 5);
	long long t = 0;
	EXPECT_EQ(k_time(&t), 1700000000);
	EXPECT_EQ(t, 1700000000);
	// Without a place to store the time the result is 0, not the current time.
	EXPECT_EQ(k_time(nullptr), 0);

	ktm tm;
	// Marker values that no real date yields, so a write to either field would show.
	tm.tm_wday = 77;
	tm.tm_yday = 88;
	long long zero = 0;
	ASSERT_EQ(k_localtime(&zero, &tm), &tm);
	// Second 0 is midnight UTC, which is 08:00 at the fixed offset of UTC+8. Months count from 0
	// and years from 1900, hence 0 and 70 below.
	EXPECT_EQ(tm.tm_hour, 8);
	EXPECT_EQ(tm.tm_min, 0);
	EXPECT_EQ(tm.tm_sec, 0);
	EXPECT_EQ(tm.tm_mday, 1);
	EXPECT_EQ(tm.tm_mon, 0);
	EXPECT_EQ(tm.tm_year, 70);
	EXPECT_EQ(tm.tm_wday, 77) << "day of week is left alone";
	EXPECT_EQ(tm.tm_yday, 88) << "day of year is left alone";
	// 1704067200 is the start of 2024 in UTC. Eight hours earlier it is midnight at UTC+8, and one
	// second less falls in the old year.
	long long eve = 1704067200 - 8 * 3600 - 1;	// 2023-12-31 23:59:59 at UTC+8
	ASSERT_EQ(k_localtime(&eve, &tm), &tm);
	EXPECT_EQ(tm.tm_year, 123);
	EXPECT_EQ(tm.tm_mon, 11);
	EXPECT_EQ(tm.tm_mday, 31);
	EXPECT_EQ(tm.tm_hour, 23);
	EXPECT_EQ(k_localtime(nullptr, &tm), nullptr);
	EXPECT_EQ(k_localtime(&zero, nullptr), nullptr);
}

TEST_F(KmsgbusTest, LoadSurvivesEveryAllocationFailure)
{
	// SetUp has already loaded the module, and the loop needs to begin without it.
	unload();
	// Fails one allocation per round, each time a later one, until the load makes fewer
	// allocations than nth reaches and succeeds.
	for (long nth = 0;; nth++) {
		SCOPED_TRACE(nth);
		kstub_fail_alloc(nth);
		int ret = kstub_module_load("kmsgbus");
		kstub_fail_alloc_off();
		if (ret == 0) {
			// The module stays loaded after the last round, so TearDown has to unload it.
			loaded_ = true;
			break;
		}
		EXPECT_EQ(ret, -1);
		EXPECT_FALSE(kstub_nl_protocol_exists(kProto));
		EXPECT_EQ(kstub_alloc_live(), live_before_);
		// Bounds the loop in case the load never succeeds.
		ASSERT_LT(nth, 50);
	}
}

// Detach of an entry whose callback runs in another thread's input call
// waits, sleeping, until the callback returns.
std::atomic<int> blocker_state{ 0 };
int blocking40(msgbus_handler *, void *, uint32_t, uint32_t)
{
	// blocker_state goes from 0 to 1 when the callback has started and to 2 when the releaser lets
	// it go.
	blocker_state = 1;
	while (blocker_state != 2)
		sched_yield();
	return 0;
}

TEST_F(KmsgbusTest, DetachSleepsWhileTheCallbackRuns)
{
	ASSERT_EQ(msg_attach_handler(40, blocking40), 0);
	Peer p(4242);
	blocker_state = 0;
	pthread_t sender;
	ASSERT_EQ(pthread_create(
			  &sender, nullptr,
			  [](void *arg) -> void * {
				  static_cast<Peer *>(arg)->send(40, { 1 });
				  return nullptr;
			  },
			  &p),
		  0);
	// Without this wait the detach could run before the callback had started and would have
	// nothing to wait for.
	while (blocker_state != 1)
		sched_yield();
	int64_t before = kstub_monotonic_ns();
	pthread_t releaser;
	ASSERT_EQ(pthread_create(
			  &releaser, nullptr,
			  [](void *) -> void * {
				  // Lets the callback go once the detach had to wait a while.
				  while (kstub_monotonic_ns() < 5000000)
					  sched_yield();
				  blocker_state = 2;
				  return nullptr;
			  },
			  nullptr),
		  0);
	EXPECT_EQ(msg_detach_handler(40, blocking40), 0);
	EXPECT_EQ(blocker_state.load(), 2) << "detach returned while the callback ran";
	EXPECT_GE(kstub_monotonic_ns() - before, 1000000) << "the wait slept (msleep)";
	// The sender thread uses p, so it must have ended before p goes out of scope.
	pthread_join(sender, nullptr);
	pthread_join(releaser, nullptr);
}

// Datagrams keep arriving from another thread while the module unloads:
// input must find either the whole handler or none (ASan and TSan watch).
TEST_F(KmsgbusTest, InputDuringUnloadNeverSeesAFreedHandler)
{
	ASSERT_EQ(msg_attach_handler(40, echo40), 0);
	struct Spam {
		std::atomic<bool> stop{ false };
		std::atomic<int> sent{ 0 };
	} spam;
	auto *peer = new Peer(4242);
	struct Arg {
		Spam *spam;
		Peer *peer;
	} arg{ &spam, peer };
	pthread_t t;
	ASSERT_EQ(pthread_create(
			  &t, nullptr,
			  [](void *a) -> void * {
				  auto *x = static_cast<Arg *>(a);
				  while (!x->spam->stop) {
					  // Sends refused once the socket is gone are not counted; the loop goes on
					  // until stop is set.
					  if (x->peer->send(40, { 1, 2 }) > 0)
						  x->spam->sent++;
					  // Each accepted datagram is echoed back, so without this the answers would
					  // fill the peer's queue.
					  x->peer->drain();
				  }
				  return nullptr;
			  },
			  &arg),
		  0);
	// Makes sure that traffic is flowing before the unload starts.
	while (spam.sent < 10)
		sched_yield();
	unload();
	// Set only after the unload has returned, so that the sends overlap all of it.
	spam.stop = true;
	pthread_join(t, nullptr);
	// Made after the join, when no other thread uses the peer any more.
	EXPECT_EQ(peer->send(40, { 1 }), -ECONNREFUSED) << "the protocol's kernel socket is gone";
	delete peer;
}

} // namespace
