// One iteration of the main loop: a message is received, silence raises
// the bus-idle event, an interrupted wait is retried.
#include "fixture.h"

#include <pthread.h>
#include <signal.h>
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

void on_signal(int) {}

struct kick {
	pthread_t target;
};

void *interrupt_then_send(void *arg)
{
	kick *k = static_cast<kick *>(arg);
	usleep(100000);
	pthread_kill(k->target, SIGUSR1);
	usleep(100000);
	if (write(g_sock[1], "m", 1) != 1)
		return nullptr;
	return nullptr;
}

} // namespace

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

	struct sigaction sa = {};
	sa.sa_handler = on_signal;	// no SA_RESTART: select fails with EINTR
	sigaction(SIGUSR1, &sa, nullptr);
	kick k = {pthread_self()};
	pthread_t t;
	ASSERT_EQ(pthread_create(&t, nullptr, interrupt_then_send, &k), 0);
	EXPECT_EQ(loop_once(&bus), 0) << "EINTR does not end the loop";
	pthread_join(t, nullptr);
	EXPECT_EQ(g_received, 2);
	signal(SIGUSR1, SIG_DFL);

	close(g_sock[0]);
	close(g_sock[1]);
}
