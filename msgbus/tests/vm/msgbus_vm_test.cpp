// The bus between processes on a real kernel with the kernel end loaded:
// discovery in both directions, one datagram per neighbour plus the local
// copy, process-local and refused ids, a neighbour killed with SIGKILL, a
// full receive queue, detach during a running callback, log records to a
// test supervisor and debug lines on a fixed clock. Runs only in the VM
// tier: protocol 30 exists only while the kernel end is loaded.
//
// Peers are forked children with handlers of their own; one of them drops
// to an unprivileged user first. Handler ids lie above the kernel's largest
// pid, so none can meet a process id by chance.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <linux/netlink.h>
#include <unistd.h>

#include "bus_neighbors.h"
#include "msg_box.h"

// This program hosts libmsgbus: the user-log hooks are its own.
extern "C" int ulmo_userlog_with_uart(void)
{
	return 1;
}
extern "C" int ulmo_userlog_with_fs(char *, int, int)
{
	return 0;
}

namespace {

constexpr uint16_t kPing = 40;		// peers answer with kPong to the sender
constexpr uint16_t kPong = 41;
constexpr uint16_t kMark = 42;		// answered like kPing; ends a round
constexpr uint16_t kLocal = 30000;
constexpr uint32_t kBase = 4000000;	// above pid_max: never a pid
constexpr uid_t kUser = 1000;
constexpr int kWaitMs = 20000;		// TCG guests are slow; conditions end waits early

// ---- children ---------------------------------------------------------------
// Every process a test forks is listed until it is reaped, so a test that
// stops half-way leaves none behind: the fixture kills what is left.

std::vector<pid_t> g_children;

pid_t fork_child()
{
	fflush(stdout);
	pid_t pid = fork();
	if (pid > 0)
		g_children.push_back(pid);
	return pid;
}

int exit_code(int st)
{
	return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// True once the child has ended (its status in *code); never blocks.
bool ended(pid_t pid, int *code)
{
	int st = 0;
	if (waitpid(pid, &st, WNOHANG) != pid)
		return false;
	*code = exit_code(st);
	for (size_t i = 0; i < g_children.size(); i++)
		if (g_children[i] == pid)
			g_children.erase(g_children.begin() + static_cast<long>(i));
	return true;
}

// Waits up to ms for the child to end, then kills it; its exit code.
int reap(pid_t pid, int ms = kWaitMs)
{
	int code = 0;
	for (int waited = 0; waited < ms; waited += 10) {
		if (ended(pid, &code))
			return code;
		usleep(10000);
	}
	kill(pid, SIGKILL);
	while (!ended(pid, &code))
		usleep(10000);
	return code;
}

void kill_children()
{
	while (!g_children.empty()) {
		pid_t pid = g_children.back();
		kill(pid, SIGKILL);
		reap(pid);
	}
}

// ---- peers ----------------------------------------------------------------

struct peer {
	pid_t pid = -1;
	int ctl = -1;		// closing it tells the peer to leave
	uint32_t id = 0;
};

int peer_answer(msgbus_handler *h, void *p, uint32_t len, uint32_t src)
{
	struct msg_header *m = reinterpret_cast<msg_header *>(static_cast<uint8_t *>(p) -
							      MSGBUS_HEADER_LEN);
	uint16_t reply = kPong;
	if (m->mid == kMark) {
		// A local copy first, so the peer's local-copy socket has sent
		// (and, left to autobind, would hold the pid) by the answer.
		msgbus_send(h, kLocal, "l", 1);
		reply = kMark + 100;
	}
	msgbus_sendto(h, msgbus_get_sockfd(h), reply, p, len, src);
	return 0;
}

int peer_local(msgbus_handler *, void *, uint32_t, uint32_t)
{
	return 0;
}

// The child's side: join, attach, say ready, serve until told to leave.
[[noreturn]] void peer_main(uint32_t id, bool unprivileged, bool deaf, int ctl, int ready)
{
	// What the parent held at the fork (other peers' control pipes, its
	// own handler's sockets) is not this peer's: a kept copy of another
	// peer's pipe would keep that peer from seeing its end.
	for (int fd = 3; fd < 1024; fd++)
		if (fd != ctl && fd != ready)
			close(fd);
	if (unprivileged && (setgid(kUser) != 0 || setuid(kUser) != 0))
		_exit(3);
	msgbus_handler *h = msgbus_create_handler(id);
	if (!h)
		_exit(4);
	msgbus_attach_event(h, kPing, peer_answer);
	msgbus_attach_event(h, kMark, peer_answer);
	msgbus_attach_event(h, kLocal, peer_local);
	char c = 1;
	if (write(ready, &c, 1) != 1)
		_exit(5);
	close(ready);
	for (;;) {
		pollfd fds[2] = {{ctl, POLLIN, 0}, {msgbus_get_sockfd(h), POLLIN, 0}};
		// A deaf peer never receives, so its queue fills.
		if (poll(fds, deaf ? 1 : 2, -1) < 0 && errno != EINTR)
			_exit(6);
		if (fds[0].revents)
			break;
		if (fds[1].revents)
			while (msgbus_receive(h) == 0) {
			}
	}
	msgbus_destroy_handler(h);
	_exit(0);
}

peer spawn(uint32_t id, bool unprivileged = false, bool deaf = false)
{
	int ctl[2], ready[2];
	if (pipe(ctl) || pipe(ready))
		return {};
	pid_t pid = fork_child();
	if (pid == 0) {
		close(ctl[1]);
		close(ready[0]);
		peer_main(id, unprivileged, deaf, ctl[0], ready[1]);
	}
	close(ctl[0]);
	close(ready[1]);
	char c = 0;
	pollfd p = {ready[0], POLLIN, 0};
	bool ok = poll(&p, 1, kWaitMs) == 1 && read(ready[0], &c, 1) == 1;
	close(ready[0]);
	peer pr;
	pr.pid = pid;
	pr.ctl = ctl[1];
	pr.id = ok ? id : 0;
	return pr;
}

// Asks the peer to leave and returns its exit status (killed when it has
// not left within the wait).
int finish(peer &p)
{
	if (p.ctl >= 0)
		close(p.ctl);
	p.ctl = -1;
	int code = 0;
	if (p.pid > 0)
		code = reap(p.pid);
	p.pid = -1;
	return code;
}

// ---- the test's own handler ----------------------------------------------

struct got {
	uint16_t mid;
	uint32_t src;
	std::vector<uint8_t> payload;
};
std::vector<got> inbox;

int collect(msgbus_handler *, void *p, uint32_t len, uint32_t src)
{
	auto *b = static_cast<uint8_t *>(p);
	auto *m = reinterpret_cast<msg_header *>(b - MSGBUS_HEADER_LEN);
	inbox.push_back({m->mid, src, std::vector<uint8_t>(b, b + len)});
	return 0;
}

// Receives on h until pred holds or the wait runs out.
template <class Pred> bool pump(msgbus_handler *h, Pred pred, int ms = kWaitMs)
{
	timespec start;
	clock_gettime(CLOCK_MONOTONIC, &start);
	for (;;) {
		while (msgbus_receive(h) == 0) {
		}
		if (pred())
			return true;
		timespec now;
		clock_gettime(CLOCK_MONOTONIC, &now);
		long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
		if (spent >= ms)
			return false;
		pollfd p = {msgbus_get_sockfd(h), POLLIN, 0};
		poll(&p, 1, static_cast<int>(ms - spent));
	}
}

bool knows(msgbus_handler *h, uint32_t id, uint32_t mid)
{
	return bus_knows(h, id, mid);
}

size_t count(uint16_t mid, uint32_t src)
{
	size_t n = 0;
	for (auto &g : inbox)
		n += g.mid == mid && g.src == src;
	return n;
}

uint32_t port_of(int fd)
{
	sockaddr_nl a{};
	socklen_t l = sizeof(a);
	getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
	return a.nl_pid;
}

class Bus : public ::testing::Test {
protected:
	void SetUp() override { inbox.clear(); }
	void TearDown() override
	{
		for (auto &p : peers) {
			if (p.pid > 0) {
				EXPECT_EQ(finish(p), 0) << "peer " << p.id;
			}
		}
		kill_children();
		if (self)
			msgbus_destroy_handler(self);
	}
	// The test's handler: answers nothing, records everything it gets.
	msgbus_handler *join(uint32_t id)
	{
		self = msgbus_create_handler(id);
		if (self) {
			for (uint16_t m : {kPing, kPong, kLocal, uint16_t(kMark + 100)})
				msgbus_attach_event(self, m, collect);
		}
		return self;
	}
	// Sends a mark and waits for every listed peer's answer to it: the
	// answers to everything sent earlier have arrived by then, since
	// datagrams between two sockets keep their order.
	bool round_done(const std::vector<uint32_t> &ids)
	{
		msgbus_send(self, kMark, "m", 1);
		return pump(self, [&] {
			for (uint32_t id : ids)
				if (count(kMark + 100, id) == 0)
					return false;
			return true;
		});
	}
	std::vector<peer> peers;
	msgbus_handler *self = nullptr;
};

TEST_F(Bus, DiscoveryAndRoutingBetweenProcesses)
{
	// One peer before the test joins (found by the probe), one after
	// (found by its advertise); one of them unprivileged.
	peers.push_back(spawn(kBase + 1));
	ASSERT_NE(join(kBase), nullptr);
	peers.push_back(spawn(kBase + 2, true));
	ASSERT_EQ(peers[0].id, kBase + 1);
	ASSERT_EQ(peers[1].id, kBase + 2) << "the unprivileged peer could not join";
	ASSERT_TRUE(pump(self, [&] { return knows(self, kBase + 1, kPing) && knows(self, kBase + 2, kPing); }));
	EXPECT_FALSE(knows(self, kBase + 1, kLocal)) << "probe answers leave out local ids";

	std::vector<uint8_t> payload(8192);
	for (size_t i = 0; i < payload.size(); i++)
		payload[i] = static_cast<uint8_t>(i * 7);
	ASSERT_EQ(msgbus_send(self, kPing, payload.data(), payload.size()), 0);
	ASSERT_TRUE(round_done({kBase + 1, kBase + 2}));
	// The local copy once, from the local-copy socket; one answer per peer.
	EXPECT_EQ(count(kPing, port_of(self->ls_fd)), 1u);
	EXPECT_EQ(count(kPong, kBase + 1), 1u);
	EXPECT_EQ(count(kPong, kBase + 2), 1u);
	for (auto &g : inbox) {
		if (g.mid == kPong) {
			EXPECT_EQ(g.payload, payload);
		}
	}

	// Process-local ids never leave the process.
	inbox.clear();
	ASSERT_EQ(msgbus_send(self, kLocal, "l", 1), 0);
	ASSERT_TRUE(round_done({kBase + 1, kBase + 2}));
	EXPECT_EQ(count(kLocal, port_of(self->ls_fd)), 1u);
	EXPECT_EQ(count(kPong, kBase + 1) + count(kPong, kBase + 2), 0u);

	// A leave removes the peer from the neighbour list.
	EXPECT_EQ(finish(peers[1]), 0);
	ASSERT_TRUE(pump(self, [&] { return !knows(self, kBase + 2, kPing); }));
}

TEST_F(Bus, IdRangesAndTakenIds)
{
	ASSERT_NE(join(kBase + 10), nullptr);
	EXPECT_EQ(msgbus_create_handler(kBase + 10), nullptr) << "an id is bound once";
	EXPECT_EQ(msgbus_attach_event(self, 5, collect), MSGBUS_ERR_RESERVED);
	EXPECT_EQ(msgbus_attach_event(self, 12289, collect), 0);

	// A refused id of the facade is still carried by the msgbus_* calls
	// and announced in probe answers.
	peer p = spawn(kBase + 11);
	peers.push_back(p);
	ASSERT_TRUE(pump(self, [&] { return knows(self, kBase + 11, kPing); }));
	pid_t child = fork_child();
	if (child == 0) {
		msgbus_handler *h = msgbus_create_handler(kBase + 12);
		bool ok = h && pump(h, [&] { return knows(h, kBase + 10, 12289); });
		msgbus_destroy_handler(h);
		_exit(ok ? 0 : 1);
	}
	// The child's probe is answered only while this handler receives.
	int code = -1;
	ASSERT_TRUE(pump(self, [&] { return ended(child, &code); }, 2 * kWaitMs));
	EXPECT_EQ(code, 0) << "12289 missing from the probe answer";
	ASSERT_EQ(msgbus_send(self, 12289, "r", 1), 0);
	uint32_t local = port_of(self->ls_fd);
	EXPECT_TRUE(pump(self, [&] { return count(12289, local) == 1; }));
}

TEST_F(Bus, AHandlerMayTakeThePidOfABusProcess)
{
	// After a mark round the peer's local-copy socket has sent; left to
	// the kernel's autobind it would hold the peer's pid.
	peers.push_back(spawn(kBase + 20));
	ASSERT_EQ(peers[0].id, kBase + 20);
	ASSERT_NE(join(kBase + 21), nullptr);
	ASSERT_TRUE(pump(self, [&] { return knows(self, kBase + 20, kPing); }));
	ASSERT_TRUE(round_done({kBase + 20}));
	msgbus_handler *h = msgbus_create_handler(static_cast<uint32_t>(peers[0].pid));
	EXPECT_NE(h, nullptr);
	msgbus_destroy_handler(h);
}

TEST_F(Bus, KilledAndFullPeersDoNotCutOffTheOthers)
{
	// Neighbours are met newest first: the live peer joins first, so the
	// full and the killed one stand before it in the list.
	ASSERT_NE(join(kBase + 30), nullptr);
	peers.push_back(spawn(kBase + 33, true));
	ASSERT_NE(peers.back().id, 0u);
	ASSERT_TRUE(pump(self, [&] { return knows(self, kBase + 33, kPing); }));
	peers.push_back(spawn(kBase + 32, false, true));	// never receives
	ASSERT_NE(peers.back().id, 0u);
	ASSERT_TRUE(pump(self, [&] { return knows(self, kBase + 32, kPing); }));
	peers.push_back(spawn(kBase + 31));
	ASSERT_NE(peers.back().id, 0u);
	ASSERT_TRUE(pump(self, [&] { return knows(self, kBase + 31, kPing); }));

	// SIGKILL: no leave message, the neighbour stays listed and fails.
	peer &killed = peers[2];
	kill(killed.pid, SIGKILL);
	reap(killed.pid);
	killed.pid = -1;
	close(killed.ctl);
	killed.ctl = -1;

	// Fill the deaf peer's queue; every send still reaches the live peer.
	// The sends are paced by the live peer's answers: its own queue is not
	// what this test is about, and a busy machine may let it fall behind.
	std::vector<uint8_t> payload(4096, 3);
	int sent = 0;
	for (; sent < 200; sent++) {
		int r = msgbus_send(self, kPing, payload.data(), payload.size());
		ASSERT_EQ(r, -1) << "the killed neighbour must fail every send";
		ASSERT_TRUE(pump(self, [&] { return count(kPong, kBase + 33) == static_cast<size_t>(sent + 1); }))
			<< "no answer from the live peer to send " << sent;
	}
	ASSERT_TRUE(round_done({kBase + 33}));
	EXPECT_EQ(count(kPong, kBase + 33), static_cast<size_t>(sent));
	// The deaf peer's queue did fill: sends to it alone fail now.
	EXPECT_NE(msgbus_sendto(self, msgbus_get_sockfd(self), kPing, payload.data(), payload.size(),
				kBase + 32), 0);
}

std::atomic<int> stage{0};
int slow_cb(msgbus_handler *, void *, uint32_t, uint32_t)
{
	stage = 1;
	while (stage.load() != 2)
		std::this_thread::yield();
	usleep(50000);
	stage = 3;
	return 0;
}

TEST_F(Bus, DetachWaitsWhileTheCallbackRunsInAnotherThread)
{
	ASSERT_NE(join(kBase + 40), nullptr);
	msgbus_attach_event(self, 50, slow_cb);
	msgbus_sendto(self, self->ls_fd, 50, "d", 1, kBase + 40);
	stage = 0;
	std::thread rx([&] { pump(self, [] { return stage.load() == 3; }); });
	while (stage.load() != 1)
		std::this_thread::yield();
	stage = 2;
	EXPECT_EQ(msgbus_detach_event(self, 50, slow_cb), 0);
	EXPECT_EQ(stage.load(), 3) << "detach returned while the callback ran";
	rx.join();
}

// ---- the kernel end ---------------------------------------------------------

// The suite's test module attaches kEchoIn in the kernel; what arrives there
// goes back to the sender as kEchoBack and to every neighbour of kEchoRouted.
constexpr uint16_t kEchoIn = 4000, kEchoRouted = 4001, kEchoBack = 4002;

bool echo_module_loaded()
{
	return access("/sys/module/busecho", F_OK) == 0;
}

// A handler in a process of its own (unprivileged when asked) that finds
// the kernel handler by its probe, sends to it and gets both answers.
int kernel_round(uint32_t id, bool unprivileged)
{
	if (unprivileged && (setgid(kUser) || setuid(kUser)))
		return 2;
	msgbus_handler *h = msgbus_create_handler(id);
	if (!h)
		return 3;
	inbox.clear();
	msgbus_attach_event(h, kEchoRouted, collect);
	msgbus_attach_event(h, kEchoBack, collect);
	int rc = 0;
	if (!pump(h, [&] { return knows(h, KERNEL_UID, kEchoIn); }))
		rc = 4;	// the kernel's answer to the probe never came
	else if (msgbus_send(h, kEchoIn, "k", 1) != 0)
		rc = 5;
	else if (!pump(h, [] { return count(kEchoBack, KERNEL_UID) && count(kEchoRouted, KERNEL_UID); }))
		rc = 6;	// the kernel did not receive, or did not know this handler
	else if (inbox.size() != 2 || inbox[0].payload != std::vector<uint8_t>{'k'})
		rc = 7;
	msgbus_destroy_handler(h);
	return rc;
}

TEST_F(Bus, DiscoveryWithTheKernelHandlerInBothDirections)
{
	if (!echo_module_loaded())
		GTEST_SKIP() << "busecho is not loaded";
	EXPECT_EQ(kernel_round(kBase + 70, false), 0);
	pid_t child = fork_child();
	if (child == 0)
		_exit(kernel_round(kBase + 71, true));
	EXPECT_EQ(reap(child, 2 * kWaitMs), 0) << "unprivileged round";
}

// ---- the facade in a process of its own -----------------------------------

int child_status(pid_t pid)
{
	return reap(pid, 2 * kWaitMs);
}

TEST_F(Bus, LogRecordsReachTheSupervisor)
{
	// The test plays the supervisor: handler 5000 with id 34 attached.
	self = msgbus_create_handler(MONITOR_UID);
	ASSERT_NE(self, nullptr);
	msgbus_attach_event(self, LOG_RECORD_MSG, collect);
	pid_t child = fork_child();
	if (child == 0) {
		if (setgid(kUser) || setuid(kUser) || msg_box_init(kBase + 50))
			_exit(2);
		// The supervisor's answer to the probe must have been received.
		if (!pump(g_msg_box_handler, [] { return knows(g_msg_box_handler, MONITOR_UID, 34); }))
			_exit(3);
		std::string func(40, 'f');
		msg_push_log(MSG_LOG_ERR, func.c_str(), 77, "disk %s at %d%%", "full", 99);
		_exit(msg_push_log(9, "g", 1, "plain") == 0 ? 0 : 4);
	}
	ASSERT_TRUE(pump(self, [] { return inbox.size() >= 2; }));
	EXPECT_EQ(child_status(child), 0);
	ASSERT_EQ(inbox.size(), 2u);
	const got &r = inbox[0];
	ASSERT_EQ(r.payload.size(), 208u);
	EXPECT_GE(r.src, 0x80000000u) << "records come from the log socket's own port";
	int32_t level, line;
	int64_t when;
	memcpy(&level, &r.payload[0], 4);
	memcpy(&line, &r.payload[4], 4);
	memcpy(&when, &r.payload[8], 8);
	EXPECT_EQ(level, 2);
	EXPECT_EQ(line, 77);
	EXPECT_LE(std::llabs(when - static_cast<int64_t>(time(nullptr))), 5);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(&r.payload[16])), std::string(31, 'f'));
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(&r.payload[48])),
		  "[LOG][ERR]disk full at 99%");
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(&inbox[1].payload[48])), "plain");
}

TEST_F(Bus, FacadeRangesAndDebugLinesOnAFixedClock)
{
	// The guest's clock is the test's own to set; it is put back after.
	timeval before;
	gettimeofday(&before, nullptr);
	timespec mono0;
	clock_gettime(CLOCK_MONOTONIC, &mono0);
	timeval tv = {1700000000, 0};
	ASSERT_EQ(settimeofday(&tv, nullptr), 0) << strerror(errno);
	struct restore {
		timeval before;
		timespec mono0;
		~restore()
		{
			timespec mono;
			clock_gettime(CLOCK_MONOTONIC, &mono);
			timeval back = before;
			back.tv_sec += mono.tv_sec - mono0.tv_sec;
			settimeofday(&back, nullptr);
		}
	} restore_clock{before, mono0};
	int out[2];
	ASSERT_EQ(pipe(out), 0);
	pid_t child = fork_child();
	if (child == 0) {
		dup2(out[1], 1);
		setenv("TZ", "CST-8", 1);
		tzset();
		if (msg_box_init(kBase + 60) || msg_box_init(kBase + 61))
			_exit(2);
		if (msgbus_get_uid(g_msg_box_handler) != static_cast<int>(kBase + 60))
			_exit(3);
		if (msg_attach_handler(5, collect) != -1 || msg_send(12289, "x", 1) != -1 ||
		    msg_sendto(30000, "x", 1, kBase + 1) != -1 || msg_send(12288, "x", 1) != 0 ||
		    msg_sendto(30000, "x", 1, kBase + 60) != 0)
			_exit(4);
		printf("---\n");
		msg_debug(MSG_DEBUG_ERROR, "probe", 12, "value %d", 5);
		msg_debug(MSG_DEBUG_WARN, "probe", 13, "hidden");
		fflush(stdout);
		_exit(0);
	}
	close(out[1]);
	std::string text;
	char buf[512];
	ssize_t n;
	while ((n = read(out[0], buf, sizeof(buf))) > 0)
		text.append(buf, static_cast<size_t>(n));
	close(out[0]);
	EXPECT_EQ(child_status(child), 0);
	std::string lines = text.substr(text.find("---\n") + 4);
	std::string tail = "\x1b[41;37m[ERROR]\x1b[0m probe():12 - value 5\n";
	EXPECT_TRUE(lines == "[2023-11-15 06:13:20] " + tail || lines == "[2023-11-15 06:13:21] " + tail)
		<< lines;
}

} // namespace
