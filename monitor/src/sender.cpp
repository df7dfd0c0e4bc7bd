/*
 * Reads the kernel's credentials for the datagram at the head of a socket's queue and decides from
 * them whether a command may act. peek_sender has to run before that datagram is received, or it
 * describes the following one. Both rule functions end in refuse when no rule matches, so a
 * missing credential counts as a refusal.
 */
#include "sender.h"

#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include "actions.h"
#include "supervision.h"

namespace mon {

namespace {

bool refuse(const sender_cred *who, int mid)
{
	printf("Monitor: refuse msg(%d) from pid %d uid %d.\n", mid, who && who->known ? (int)who->pid : -1,
	       who && who->known ? (int)who->uid : -1);
	return false;
}

} // namespace

int enable_sender_creds(int fd)
{
	int on = 1;
	return setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on));
}

sender_cred peek_sender(int fd)
{
	sender_cred who = {false, 0, 0};
	char byte;
	struct iovec iov = {&byte, 1};
	// The union gives the byte buffer the alignment of a cmsghdr, which the CMSG macros need to
	// walk it.
	union {
		char buf[CMSG_SPACE(sizeof(struct ucred))];
		struct cmsghdr align;
	} ctl;
	struct msghdr mh = {};
	mh.msg_iov = &iov;
	mh.msg_iovlen = 1;
	mh.msg_control = ctl.buf;
	mh.msg_controllen = sizeof(ctl.buf);

	if (recvmsg(fd, &mh, MSG_PEEK | MSG_DONTWAIT) < 0)
		return who;
	for (struct cmsghdr *c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
		if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
		    c->cmsg_len >= CMSG_LEN(sizeof(struct ucred))) {
			struct ucred uc;
			memcpy(&uc, CMSG_DATA(c), sizeof(uc));
			who.known = true;
			who.pid = uc.pid;
			who.uid = uc.uid;
		}
	}
	return who;
}

bool sender_trusted(const sender_cred *who, int mid, pid_t named_pid)
{
	if (who && who->known) {
		if (who->uid == 0)
			return true;
		if (who->pid > 0 && (who->pid == named_pid || who->pid == main_pid()))
			return true;
	}
	return refuse(who, mid);
}

bool sender_may_claim(const sender_cred *who, int mid, pid_t named_pid)
{
	if (who && who->known) {
		if (who->uid == 0)
			return true;
		// Naming its own pid is not enough here: the process must also pass runs_main, and the
		// current main pid gets no exception.
		if (who->pid > 0 && who->pid == named_pid && g_os.runs_main(who->pid))
			return true;
	}
	return refuse(who, mid);
}

} // namespace mon
