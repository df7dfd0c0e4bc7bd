// Netlink between a kernel socket and user ends driven by the test; the
// errnos are the real kernel's, as the kmsgbus VM suite observes them.
#include "kstub_fixture.h"

#include <cerrno>
#include <cstring>

#include "fixture_module.h"

// Exercises netlink both ways between the module's kernel socket and simulated user peers,
// checking byte counts and errnos. SetUp loads the module before a test opens peers, and TearDown
// unloads it before the base class looks for leaked buffers. Lengths include the 16-byte netlink
// header wherever the module built the message.
class NetlinkTest : public KstubTest {
protected:
	void SetUp() override
	{
		// Runs first so that the live-allocation baseline predates the module load.
		KstubTest::SetUp();
		ASSERT_EQ(kstub_module_load("kstub_fixture"), 0);
	}
	void TearDown() override
	{
		// The echo port is a static of the module, so a value left set could make a later test
		// answer unasked.
		fixture_set_echo(0);
		kstub_module_unload("kstub_fixture");
		KstubTest::TearDown();
	}
};

TEST_F(NetlinkTest, ProtocolExistsOnlyWhileLoaded)
{
	EXPECT_TRUE(kstub_nl_protocol_exists(FIXTURE_PROTO));
	kstub_module_unload("kstub_fixture");
	int err = 0;
	EXPECT_EQ(kstub_nl_open(FIXTURE_PROTO, 100, 0, 0, &err), nullptr);
	EXPECT_EQ(err, -EPROTONOSUPPORT);
	// Loaded again so that the unload in TearDown has a module to remove.
	ASSERT_EQ(kstub_module_load("kstub_fixture"), 0);
}

TEST_F(NetlinkTest, PortTakenTwice)
{
	int err = 0;
	kstub_nl_peer *a = kstub_nl_open(FIXTURE_PROTO, 100, 0, 0, &err);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(kstub_nl_open(FIXTURE_PROTO, 100, 0, 0, &err), nullptr);
	EXPECT_EQ(err, -EADDRINUSE);
	kstub_nl_close(a);
}

TEST_F(NetlinkTest, KernelUnicastErrnos)
{
	int err = 0;
	kstub_nl_peer *p = kstub_nl_open(FIXTURE_PROTO, 100, 0, 0, &err);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(fixture_unicast(101, 8), -ECONNREFUSED);
	EXPECT_EQ(fixture_unicast(100, 8), 24);	/* header and payload */
	// The limit of 20 is below the 24 bytes already queued, so the next unicast is refused rather
	// than left waiting.
	kstub_nl_set_rcvbuf(p, 20);
	EXPECT_EQ(fixture_unicast(100, 8), -EAGAIN);	/* 24 queued > 20 */
	unsigned char buf[64];
	// Starting at 99 shows that the receive really writes both: port 0 for the kernel and group 0
	// for a unicast.
	uint32_t src = 99, group = 99;
	EXPECT_EQ(kstub_nl_recv(p, buf, sizeof(buf), &src, &group), 24);
	EXPECT_EQ(src, 0u);
	EXPECT_EQ(group, 0u);
	// An empty queue after one message proves that the refused one was not queued.
	EXPECT_EQ(kstub_nl_recv(p, buf, sizeof(buf), &src, &group), -EAGAIN);
	kstub_nl_close(p);
}

TEST_F(NetlinkTest, BroadcastReachesMembersOrFailsWithEsrch)
{
	EXPECT_EQ(fixture_broadcast(3, 4), -ESRCH);
	// Peers join by bit mask while senders name a number: group 3 is bit 2, so the second peer, on
	// bit 1, is in group 2 and gets nothing.
	kstub_nl_peer *member = kstub_nl_open(FIXTURE_PROTO, 0, 1u << 2, 1, nullptr);
	kstub_nl_peer *other = kstub_nl_open(FIXTURE_PROTO, 0, 1u << 1, 0, nullptr);
	ASSERT_NE(member, nullptr);
	ASSERT_NE(other, nullptr);
	EXPECT_EQ(fixture_broadcast(3, 4), 0);
	unsigned char buf[64];
	uint32_t group = 0;
	// 16 header bytes plus 4 of payload.
	EXPECT_EQ(kstub_nl_recv(member, buf, sizeof(buf), nullptr, &group), 20);
	EXPECT_EQ(group, 3u);
	EXPECT_EQ(kstub_nl_recv(other, buf, sizeof(buf), nullptr, nullptr), -EAGAIN);
	kstub_nl_close(member);
	kstub_nl_close(other);
}

TEST_F(NetlinkTest, UserSendRunsKernelInputInTheCall)
{
	kstub_nl_peer *p = kstub_nl_open(FIXTURE_PROTO, 4242, 0, 0, nullptr);
	ASSERT_NE(p, nullptr);
	fixture_set_echo(4242);
	unsigned char d[20] = {};
	// The module's input handler runs before the send returns, so the port it noted and its echo
	// can be checked at once.
	EXPECT_EQ(kstub_nl_send(p, 0, 0, d, sizeof(d)), 20);
	EXPECT_EQ(fixture_input_port(), 4242);
	unsigned char buf[64];
	// The 20 bytes sent become the echo's payload behind a new 16-byte header.
	EXPECT_EQ(kstub_nl_recv(p, buf, sizeof(buf), nullptr, nullptr), 36);
	kstub_nl_close(p);
}

TEST_F(NetlinkTest, NonRootGroupRights)
{
	/* The fixture's protocol lets non-root members join but not send to groups. */
	int err = 0;
	// Mask 1 is group 1. The fourth argument marks a peer as non-root: p may join but not send to
	// the group, whereas q may do both.
	kstub_nl_peer *p = kstub_nl_open(FIXTURE_PROTO, 0, 1, 1, &err);
	ASSERT_NE(p, nullptr);
	kstub_nl_peer *q = kstub_nl_open(FIXTURE_PROTO, 0, 1, 0, &err);
	ASSERT_NE(q, nullptr);
	unsigned char d[20] = {};
	EXPECT_EQ(kstub_nl_send(p, 0, 1, d, sizeof(d)), -EPERM);
	EXPECT_EQ(kstub_nl_send(q, 0, 1, d, sizeof(d)), 20);
	unsigned char buf[64];
	uint32_t src = 0;
	EXPECT_EQ(kstub_nl_recv(p, buf, sizeof(buf), &src, nullptr), 20);
	// The message p holds is q's, matched by the port q was given on opening with 0.
	EXPECT_EQ(src, kstub_nl_portid(q));
	kstub_nl_close(p);
	kstub_nl_close(q);
}
