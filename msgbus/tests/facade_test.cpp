// The msg_* facade on the in-memory fabric: refused id ranges, the receive
// burst, debug lines on a fixed clock and time zone, user-log lines through
// the host hooks, and log records byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "debug.h"
#include "fake_net.h"
#include "msg_box.h"

// The host program's user-log hooks.
static int uart_answer = 1;
// What the file hook was last given. SetUp resets only fs_calls, so the other values mean
// something only after a call in the same test.
static std::string fs_line;
static int fs_len = -1, fs_formatted = -1, fs_calls = 0;

extern "C" int ulmo_userlog_with_uart(void)
{
	return uart_answer;
}

extern "C" int ulmo_userlog_with_fs(char *line, int len, int formatted_len)
{
	fs_calls++;
	// Copied before the newline is added, so fs_line holds the line as the library built it.
	fs_line.assign(line);
	fs_len = len;
	fs_formatted = formatted_len;
	// The newline and the terminator need two bytes of the 2048: a line of 2046 characters still
	// takes both, a longer one is left as it is.
	if (len < MSG_USERLOG_LINE_LEN - 1)
		strcat(line, "\n");	// the hook ends the line
	return 0;
}

namespace {

constexpr time_t kFixed = 1700000000;	// 2023-11-14 22:13:20 UTC
time_t fixed_clock(time_t *now)
{
	if (now)
		*now = kFixed;
	return kFixed;
}

// Standard output of a block, through a temporary file.
struct capture {
	int saved = -1;
	FILE *file = nullptr;
	capture()
	{
		// Flushes first so that text already buffered goes to the real output and not into the
		// file. The duplicate in saved is what done() restores.
		fflush(stdout);
		file = tmpfile();
		saved = dup(1);
		dup2(fileno(file), 1);
	}
	// Ends the capture and returns its text. Call it once: it closes both the saved descriptor and
	// the file.
	std::string done()
	{
		// Must come before dup2, or text still in the stdio buffer would land on the real output
		// and be missing from the result.
		fflush(stdout);
		dup2(saved, 1);
		close(saved);
		std::string out;
		rewind(file);
		char buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), file)) > 0)
			out.append(buf, n);
		fclose(file);
		return out;
	}
};

int noop(msgbus_handler *, void *, uint32_t, uint32_t) { return 0; }
int received = 0;
int count_cb(msgbus_handler *, void *, uint32_t, uint32_t)
{
	received++;
	return 0;
}

class Facade : public ::testing::Test {
protected:
	void SetUp() override
	{
		fake::net().reset();
		// The table is swapped before any msg_box_init, since that call creates the handler on
		// g_network_module.
		saved = g_network_module;
		g_network_module = fake::table();
		msgbus_clock = fixed_clock;
		setenv("TZ", "UTC", 1);
		tzset();
		uart_answer = 1;
		fs_calls = 0;
		received = 0;
		msg_set_debug_level(MSG_DEBUG_ERROR);
	}
	void TearDown() override
	{
		// The facade's handler was created on g_network_module, so it is destroyed while the fake
		// table is still in place. Both pointers may be null here, in tests without init or
		// without a monitor.
		msgbus_destroy_handler(g_msg_box_handler);
		g_msg_box_handler = nullptr;
		msgbus_destroy_handler(monitor);
		g_network_module = saved;
		msgbus_clock = time;
	}
	// A supervisor on the bus that the process has heard of.
	void join_monitor()
	{
		monitor = msgbus_core_create(MONITOR_UID, &fake::table(), &fake::hooks());
		ASSERT_NE(monitor, nullptr);
		msgbus_attach_event(monitor, LOG_RECORD_MSG, noop);
		// Lets the process take in what the monitor sent when it joined; without this it would not
		// know of a listener for log records. The record of sent datagrams is then cleared so
		// tests see only their own.
		msg_recv_handler(msg_get_fd());
		fake::net().sent.clear();
	}
	network_module saved;
	msgbus_handler *monitor = nullptr;
};

TEST_F(Facade, NothingWorksBeforeInitAndInitHappensOnce)
{
	capture c;
	EXPECT_EQ(msg_debug(3, "f", 1, "x"), -1);
	EXPECT_EQ(msg_debug_log(3, "f", 1, "x"), -1);
	EXPECT_EQ(msg_push_log(1, "f", 1, "x"), -1);
	// The facade returns MSGBUS_ERR_ARG here, checked as its plain number.
	EXPECT_EQ(msg_get_fd(), -2);
	EXPECT_EQ(msg_send(40, "x", 1), MSGBUS_ERR_ARG);
	EXPECT_EQ(msg_sendto(40, "x", 1, 5), MSGBUS_ERR_ARG);
	EXPECT_EQ(msg_recv_handler(3), -1);
	std::string out = c.done();
	EXPECT_NE(out.find("msgbox: do not init ready.\n"), std::string::npos);
	EXPECT_EQ(out.find("ERROR"), std::string::npos);

	// A failed init leaves the global handler null, so the next call tries again. The later init
	// with 200 returns 0 but the id stays 100.
	fake::net().fail_init = true;
	EXPECT_EQ(msg_box_init(100), -1);
	fake::net().fail_init = false;
	EXPECT_EQ(msg_box_init(100), 0);
	EXPECT_EQ(msg_box_init(200), 0);
	EXPECT_EQ(msgbus_get_uid(g_msg_box_handler), 100);
	EXPECT_EQ(msg_get_fd(), msgbus_get_sockfd(g_msg_box_handler));
}

TEST_F(Facade, RefusedIdRanges)
{
	ASSERT_EQ(msg_box_init(100), 0);
	// The edges of both refused ranges; the loop further down takes their accepted neighbours.
	for (uint16_t mid : {1, 3, 32, 12289, 20480}) {
		EXPECT_EQ(msg_attach_handler(mid, noop), -1) << mid;
		EXPECT_EQ(msg_detach_handler(mid, noop), -1) << mid;
		EXPECT_EQ(msg_send(mid, "x", 1), -1) << mid;
		EXPECT_EQ(msg_sendto(mid, "x", 1, 100), -1) << mid;
	}
	EXPECT_TRUE(fake::net().sent_mid(12289).empty());
	for (uint16_t mid : {33, 12288, 20481, 65535}) {
		EXPECT_EQ(msg_attach_handler(mid, noop), 0) << mid;
		EXPECT_EQ(msg_send(mid, "x", 1), 0) << mid;
		EXPECT_EQ(msg_detach_handler(mid, noop), 0) << mid;
	}
	// Process-local ids only towards the own handler.
	EXPECT_EQ(msg_sendto(30000, "x", 1, 200), -1);
	// Handler 100 may send a process-local id to itself, and the datagram leaves through the
	// handler's main socket.
	EXPECT_EQ(msg_sendto(30000, "x", 1, 100), 0);
	EXPECT_EQ(fake::net().sent_mid(30000).back().dst, 100u);
	EXPECT_EQ(fake::net().sent_mid(30000).back().fd, msg_get_fd());
}

TEST_F(Facade, ReceiveHandlesAtMostTwentyPerWakeUp)
{
	ASSERT_EQ(msg_box_init(100), 0);
	msg_attach_handler(40, count_cb);
	msgbus_handler *h = g_msg_box_handler;
	// Empties the queue of whatever init left there, so that the 25 messages below are the only
	// ones counted.
	while (msgbus_receive(h) == 0) {
	}
	for (int i = 0; i < 25; i++)
		ASSERT_TRUE(fake::net().inject(100, 7, fake::frame(7, 100, 40, &i, sizeof(i))));
	// A wrong descriptor is turned away before anything is read, so all 25 messages are still
	// queued for the next call.
	EXPECT_EQ(msg_recv_handler(msg_get_fd() + 1), -1);
	EXPECT_EQ(msg_recv_handler(msg_get_fd()), 0);
	EXPECT_EQ(received, 20);
	// The second call handles the remaining five, and its sixth receive finds the queue empty,
	// which gives the error code.
	EXPECT_EQ(msg_recv_handler(msg_get_fd()), MSGBUS_ERR_RECV);
	EXPECT_EQ(received, 25);
	// A refused message ends the burst with its code.
	auto bad = fake::frame(7, 100, 40, "x", 1);
	// Byte 20 is byte 4 of the message, after the 16 bytes of netlink header. Flipping one bit
	// there makes the magic check fail.
	bad[20] ^= 1;
	fake::net().inject(100, 7, bad);
	fake::net().inject(100, 7, fake::frame(7, 100, 40, "x", 1));
	EXPECT_EQ(msg_recv_handler(msg_get_fd()), MSGBUS_ERR_MAGIC);
	// The valid frame queued behind the bad one is not handled in this call, so the count stays at
	// 25.
	EXPECT_EQ(received, 25);
}

TEST_F(Facade, DebugLinesAndThreshold)
{
	ASSERT_EQ(msg_box_init(100), 0);
	capture c;
	// The threshold is ERROR from SetUp: level 3 prints, while level 2 returns 0 without a line.
	EXPECT_EQ(msg_debug(3, "probe", 12, "value %d", 5), 0);
	EXPECT_EQ(msg_debug(2, "probe", 13, "hidden"), 0);
	// A level out of range is refused and leaves the threshold alone, as the next hidden line
	// shows.
	EXPECT_EQ(msg_set_debug_level(4), -1);
	EXPECT_EQ(msg_debug(2, "probe", 14, "still hidden"), 0);
	EXPECT_EQ(msg_set_debug_level(2), 0);
	EXPECT_EQ(msg_debug(2, "probe", 15, "warned"), 0);
	EXPECT_EQ(msg_debug(4, "probe", 16, "x"), -1);
	EXPECT_EQ(msg_debug(3, nullptr, 16, "x"), -1);
	EXPECT_EQ(msg_debug(3, "probe", 16, nullptr), -1);
	// POSIX zone strings count westward, so CST-8 lies eight hours east of UTC: 22:13:20 becomes
	// 06:13:20 on the next day.
	setenv("TZ", "CST-8", 1);
	tzset();
	EXPECT_EQ(msg_debug(0, "probe", 17, "verbose"), 0);	// below the threshold
	msg_set_debug_level(0);
	EXPECT_EQ(msg_debug(0, "probe", 18, "verbose"), 0);
	EXPECT_EQ(msg_debug(1, "probe", 19, "trace"), 0);
	// Comparing the whole output also proves that the filtered and refused calls printed nothing.
	EXPECT_EQ(c.done(),
		  "[2023-11-14 22:13:20] \x1b[41;37m[ERROR]\x1b[0m probe():12 - value 5\n"
		  "[2023-11-14 22:13:20] \x1b[45;37m[WARN]\x1b[0m probe():15 - warned\n"
		  "[2023-11-15 06:13:20] \x1b[43;37m[VERBOSE]\x1b[0m probe():18 - verbose\n"
		  "[2023-11-15 06:13:20] \x1b[44;37m[TRACE]\x1b[0m probe():19 - trace\n");
}

TEST_F(Facade, DebugLogFollowsTheHost)
{
	ASSERT_EQ(msg_box_init(100), 0);
	{
		capture c;
		// With the console answer the line follows the debug threshold and the file hook is not
		// called.
		uart_answer = 1;
		EXPECT_EQ(msg_debug_log(3, "f", 1, "to console"), 0);
		EXPECT_EQ(msg_debug_log(2, "f", 2, "filtered"), 0);
		EXPECT_EQ(c.done(), "[2023-11-14 22:13:20] \x1b[41;37m[ERROR]\x1b[0m f():1 - to console\n");
		EXPECT_EQ(fs_calls, 0);
	}
	uart_answer = 0;
	{
		capture c;
		// For the user log, levels 0 and 1 are dropped with a result of 0 before the hook is
		// reached.
		EXPECT_EQ(msg_debug_log(0, "f", 3, "dropped"), 0);
		EXPECT_EQ(msg_debug_log(1, "f", 3, "dropped"), 0);
		EXPECT_EQ(fs_calls, 0);
		// Level 2 goes to the user log whatever the threshold.
		EXPECT_EQ(msg_debug_log(2, "f", 4, "n=%d", 42), 0);
		std::string line = "[2023-11-14 22:13:20] [WARN] f():4 - n=42";
		EXPECT_EQ(fs_line, line);
		// The hook gets two lengths: that of the whole line with its prefix, and that of the
		// formatted message alone, here 4 for "n=42".
		EXPECT_EQ(fs_len, static_cast<int>(line.size()));
		EXPECT_EQ(fs_formatted, 4);
		EXPECT_EQ(c.done(), line + "\n") << "the line as the hook left it";
	}
	{
		capture c;
		std::string text(3000, 'y');
		EXPECT_EQ(msg_debug_log(3, "f", 5, "%s", text.c_str()), 0);
		// A line too long is reported as 2048, though the buffer holds 2047 characters and the
		// terminator. The second length stays at the uncut 3000, and the hook finds no room for a
		// newline, so 2047 characters are printed.
		EXPECT_EQ(fs_len, MSG_USERLOG_LINE_LEN);
		EXPECT_EQ(fs_formatted, 3000);
		EXPECT_EQ(fs_line.size(), static_cast<size_t>(MSG_USERLOG_LINE_LEN - 1));
		EXPECT_EQ(c.done().size(), static_cast<size_t>(MSG_USERLOG_LINE_LEN - 1));
	}
	EXPECT_EQ(msg_debug_log(4, "f", 6, "x"), -1);
}

TEST_F(Facade, LogRecordLayout)
{
	ASSERT_EQ(msg_box_init(100), 0);
	// Without a known listener the call succeeds and sends nothing.
	EXPECT_EQ(msg_push_log(2, "f", 1, "nobody listens"), 0);
	EXPECT_TRUE(fake::net().sent_mid(LOG_RECORD_MSG).empty());

	join_monitor();
	std::string func(40, 'g');
	std::string text(300, 'm');
	// Record levels have their own numbering: 2 is ERR here but WARN in msg_debug. Levels 7 and 0
	// get no tag, yet their records are still sent.
	struct {
		int level;
		const char *tag;
	} cases[] = {{1, "[LOG][WARN]"}, {2, "[LOG][ERR]"}, {3, "[LOG][OP]"},
		     {4, "[LOG][INFO]"}, {7, ""},	     {0, ""}};
	for (auto &c : cases) {
		fake::net().sent.clear();
		EXPECT_EQ(msg_push_log(c.level, func.c_str(), 321, "%s", text.c_str()), 0);
		auto sent = fake::net().sent_mid(LOG_RECORD_MSG);
		ASSERT_EQ(sent.size(), 1u);
		const fake::datagram &d = sent[0];
		EXPECT_EQ(d.dst, static_cast<uint32_t>(MONITOR_UID));
		EXPECT_EQ(d.fd, msgbus_get_log_sockfd(g_msg_box_handler));
		const msg_header *m = fake::message(d);
		// The payload is 4 bytes of level, 4 of line, 8 of time, 32 of function name and 160 of
		// text: 208 in all.
		ASSERT_EQ(m->msg_len, 208);
		const uint8_t *p = reinterpret_cast<const uint8_t *>(m) + MSGBUS_HEADER_LEN;
		int32_t level, line;
		int64_t when;
		memcpy(&level, p, 4);
		memcpy(&line, p + 4, 4);
		memcpy(&when, p + 8, 8);
		EXPECT_EQ(level, c.level);
		EXPECT_EQ(line, 321);
		EXPECT_EQ(when, kFixed);
		// The 40-character name is cut to 31, leaving a terminator in its 32 bytes.
		EXPECT_EQ(std::string(reinterpret_cast<const char *>(p + 16)), func.substr(0, 31));
		std::string want = std::string(c.tag) + text;
		// The tag counts towards the 158 characters: after "[LOG][WARN]", which takes 11, 147 of
		// the 300 remain. The last two bytes of the text field must be zero.
		want.resize(158);
		EXPECT_EQ(std::string(reinterpret_cast<const char *>(p + 48)), want);
		for (int i = 48 + 158; i < 208; i++)
			EXPECT_EQ(p[i], 0) << i;
	}
	EXPECT_EQ(msg_push_log(1, nullptr, 1, "x"), -1);
	EXPECT_EQ(msg_push_log(1, "f", 1, nullptr), -1);
}

} // namespace
