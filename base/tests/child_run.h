// Runs a check in a forked child, optionally inside private namespaces, and
// reports its failures to the parent's test. The event loop never returns,
// and namespaces must not leak into the other tests, hence the child.
#ifndef BASE_TESTS_CHILD_RUN_H
#define BASE_TESTS_CHILD_RUN_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace child {

inline std::string &failures()
{
	static std::string f;
	return f;
}

#define CHILD_CHECK(cond)                                                                     \
	do {                                                                                  \
		if (!(cond))                                                                  \
			child::failures() += std::string(__FILE__ ":") + std::to_string(__LINE__) + \
					     ": " #cond "\n";                                  \
	} while (0)

#define CHILD_CHECK_EQ(a, b)                                                                        \
	do {                                                                                        \
		auto va_ = (a);                                                                     \
		auto vb_ = (b);                                                                     \
		if (!(va_ == vb_))                                                                  \
			child::failures() += std::string(__FILE__ ":") + std::to_string(__LINE__) + \
					     ": " #a " == " #b " (" + std::to_string(va_) + " vs " + \
					     std::to_string(vb_) + ")\n";                          \
	} while (0)

inline bool write_file(const char *path, const char *text)
{
	int fd = open(path, O_WRONLY);
	if (fd < 0)
		return false;
	bool ok = write(fd, text, strlen(text)) == static_cast<ssize_t>(strlen(text));
	close(fd);
	return ok;
}

// New namespaces of the given kinds; as an unprivileged user through a user
// namespace that maps the caller to root.
inline bool unshare_as_root(int flags)
{
	if (unshare(flags) == 0)
		return true;
	uid_t uid = getuid();
	gid_t gid = getgid();
	if (unshare(CLONE_NEWUSER | flags) != 0)
		return false;
	char map[64];
	write_file("/proc/self/setgroups", "deny");
	snprintf(map, sizeof(map), "0 %u 1", uid);
	write_file("/proc/self/uid_map", map);
	snprintf(map, sizeof(map), "0 %u 1", gid);
	return write_file("/proc/self/gid_map", map);
}

inline bool loopback_up()
{
	int s = socket(AF_INET, SOCK_DGRAM, 0);
	ifreq req{};
	strcpy(req.ifr_name, "lo");
	bool ok = s >= 0 && ioctl(s, SIOCGIFFLAGS, &req) == 0;
	req.ifr_flags |= IFF_UP;
	ok = ok && ioctl(s, SIOCSIFFLAGS, &req) == 0;
	if (s >= 0)
		close(s);
	return ok;
}

inline bool private_tmp()
{
	return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
	       mount("tmpfs", "/tmp", "tmpfs", 0, "size=4m") == 0;
}

enum ns : int { none = 0, net = 1, tmp = 2 };

// Runs body in a child; its failures become the test's. A child that
// cannot have its namespaces skips the test; one that outlives the
// deadline is killed by its pid.
template <typename F>
void run(int kinds, int deadline_s, F body)
{
	int pipefd[2];
	ASSERT_EQ(pipe(pipefd), 0);
	fflush(stdout);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		close(pipefd[0]);
		int flags = (kinds & net ? CLONE_NEWNET : 0) | (kinds & tmp ? CLONE_NEWNS : 0);
		std::string out;
		if (flags && !unshare_as_root(flags))
			out = "SKIP no private namespaces";
		else if ((kinds & net) && !loopback_up())
			out = "SKIP no loopback in the private network";
		else if ((kinds & tmp) && !private_tmp())
			out = "SKIP no private /tmp";
		else {
			body();
			out = failures();
		}
		if (write(pipefd[1], out.data(), out.size()) < 0)
			_exit(3);
		_exit(0);
	}
	close(pipefd[1]);
	std::string out;
	char buf[512];
	fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
	int status = 0;
	bool done = false;
	for (int waited = 0; waited < deadline_s * 100 && !done; waited++) {
		ssize_t n;
		while ((n = read(pipefd[0], buf, sizeof(buf))) > 0)
			out.append(buf, static_cast<size_t>(n));
		if (waitpid(pid, &status, WNOHANG) == pid)
			done = true;
		else
			usleep(10000);
	}
	if (!done) {
		kill(pid, SIGKILL);
		waitpid(pid, &status, 0);
		ADD_FAILURE() << "child did not finish within " << deadline_s << " s";
	}
	ssize_t n;
	while ((n = read(pipefd[0], buf, sizeof(buf))) > 0)
		out.append(buf, static_cast<size_t>(n));
	close(pipefd[0]);
	if (out.rfind("SKIP", 0) == 0)
		GTEST_SKIP() << out;
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
	EXPECT_EQ(out, "");
}

} // namespace child

#endif
