// Credentials of a datagram, read without taking it off the queue.
#include "fixture.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sender.h"

using namespace mon;

// Writes datagrams into a local socket pair and checks that a peek gives the writer's pid and uid.
// Run as root, it repeats this with a forked child under another uid.
TEST(Sender, PeekReadsCredentialsAndLeavesTheDatagram)
{
	int sv[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, sv), 0);
	ASSERT_EQ(enable_sender_creds(sv[0]), 0);
	EXPECT_FALSE(peek_sender(sv[0]).known) << "empty queue";

	ASSERT_EQ(write(sv[1], "hello", 5), 5);
	sender_cred who = peek_sender(sv[0]);
	EXPECT_TRUE(who.known);
	EXPECT_EQ(who.pid, getpid());
	EXPECT_EQ(who.uid, getuid());
	char buf[8];
	EXPECT_EQ(read(sv[0], buf, sizeof(buf)), 5) << "still queued after the peek";

	// Switching to an unrelated uid needs root, so other users skip this part.
	if (getuid() == 0) {
		pid_t child = fork();
		if (child == 0) {
			if (setuid(65534) != 0)
				_exit(2);
			_exit(write(sv[1], "x", 1) == 1 ? 0 : 1);
		}
		int st;
		waitpid(child, &st, 0);
		ASSERT_EQ(WEXITSTATUS(st), 0);
		// The child has already exited; the kernel attached its credentials when it wrote.
		who = peek_sender(sv[0]);
		EXPECT_TRUE(who.known);
		EXPECT_EQ(who.uid, 65534u);
		EXPECT_EQ(who.pid, child);
	}
	close(sv[0]);
	close(sv[1]);
}
