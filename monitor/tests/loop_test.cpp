// One iteration of the main loop: a message is received, silence raises
// the bus-idle event, an interrupted wait is retried.
#include "fixture.h"

#include <dlfcn.h>
#include <errno.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "event_table.h"
#include "loop.h"
#include "msgbus_wire.h"
#include "supervision.h"

using namespace mon;

namespace {

int g_sock[2];
int g_received;

int take_one()
{
	char buf[16];
	g_received++;
	return read(g_sock[0], buf, sizeof(buf)) > 0 ? 0 : -6;
}

// The test's select: fails with EINTR as often as asked, as a signal
// arriving during the wait makes the real one do, then waits for real.
int g_interrupts;

} // namespace

extern "C" int select(int n, fd_set *rd, fd_set *wr, fd_set *ex, struct timeval *tv)
{
	static int (*real)(int, fd_set *, fd_set *, fd_set *, struct timeval *) =
		reinterpret_cast<int (*)(int, fd_set *, fd_set *, fd_set *, struct timeval *)>(
			dlsym(RTLD_NEXT, "select"));
	if (g_interrupts > 0) {
		g_interrupts--;
		errno = EINTR;
		return -1;
	}
	return real(n, rd, wr, ex, tv);
}

TEST_F(Monitor, LoopReceivesOrRaisesBusIdleAndRetriesOnEintr)
{
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, g_sock), 0);
	bus_port bus = {g_sock[0], take_one};
	event_table_add(EVENT_BUS_IDLE, 5);	// makes the idle event visible

	ASSERT_EQ(write(g_sock[1], "m", 1), 1);
	EXPECT_EQ(loop_once(&bus), 0);
	EXPECT_EQ(g_received, 1);
	EXPECT_EQ(count_sent(EXCEPTION_REPORT_MSG), 0);

	EXPECT_EQ(loop_once(&bus), 0);
	EXPECT_EQ(g_received, 1);
	EXPECT_EQ(count_sent(EXCEPTION_REPORT_MSG), 1) << "one second of silence";

	// Interrupted twice, with a message waiting: the wait is retried and
	// the message taken.
	ASSERT_EQ(write(g_sock[1], "m", 1), 1);
	g_interrupts = 2;
	EXPECT_EQ(loop_once(&bus), 0) << "EINTR does not end the loop";
	EXPECT_EQ(g_interrupts, 0);
	EXPECT_EQ(g_received, 2);
	EXPECT_EQ(count_sent(EXCEPTION_REPORT_MSG), 1) << "no idle event from an interrupted wait";

	close(g_sock[0]);
	close(g_sock[1]);
}
