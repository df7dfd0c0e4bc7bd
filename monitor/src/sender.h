// Who sent the bus message being handled.
//
// Anyone on the machine may open a bus socket, and the handler id in a
// message header is whatever the sender wrote. What the kernel vouches for
// are the credentials it attaches to each datagram (SO_PASSCRED), so the
// commands that make the supervisor kill, respawn or reboot are accepted
// only from root or from the process they concern.
#ifndef MONITOR_SENDER_H
#define MONITOR_SENDER_H

#include <stdint.h>
#include <sys/types.h>

namespace mon {

struct sender_cred {
	bool known;	// credentials came with the datagram
	pid_t pid;	// 0 for the kernel
	uid_t uid;
};

// Credentials of the datagram at the head of fd's queue (left queued), or
// known = false. fd must have SO_PASSCRED set (enable_sender_creds).
sender_cred peek_sender(int fd);
int enable_sender_creds(int fd);

// Root (the kernel included), the process named by the command (pid > 0),
// or the supervised main process. Prints a refusal line otherwise.
bool sender_trusted(const sender_cred *who, int mid, pid_t named_pid);

// Claims that make a process the supervised one, or end supervision for
// good: root (the kernel included), or a process naming itself that runs
// the main application's program. Any process may name its own pid, and
// the supervised process's later triggers are trusted. Prints the refusal
// line otherwise.
bool sender_may_claim(const sender_cred *who, int mid, pid_t named_pid);

} // namespace mon

#endif
