// coldplug on the guest's real sysfs (run by vm/suites/coldplug inside the
// VM). The kernel sends a uevent for every "add" written to a uevent file
// from within that write, so once coldplug has exited every event it caused
// is queued on a NETLINK_KOBJECT_UEVENT listener bound before it started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/netlink.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *coldplug_bin()
{
	const char *p = getenv("COLDPLUG");
	return p ? p : "/t/bin/coldplug";
}

class uevent_listener {
public:
	uevent_listener()
	{
		fd_ = socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
			     NETLINK_KOBJECT_UEVENT);
		// Room for every event of a walk, so none is dropped.
		int size = 64 << 20;
		setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size));
		sockaddr_nl a{};
		a.nl_family = AF_NETLINK;
		a.nl_groups = 1;
		ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0;
	}
	~uevent_listener()
	{
		if (fd_ >= 0)
			close(fd_);
	}
	bool ok() const { return ok_; }

	// The device paths of the "add" events queued so far, sorted; an event
	// lost to a full queue fails the test.
	std::vector<std::string> drain_adds()
	{
		std::vector<std::string> adds;
		char buf[8192];
		for (;;) {
			ssize_t n = recv(fd_, buf, sizeof(buf) - 1, 0);
			if (n < 0) {
				EXPECT_EQ(errno, EAGAIN) << strerror(errno);
				break;
			}
			buf[n] = '\0';
			// "ACTION@DEVPATH" then KEY=VALUE strings.
			if (strncmp(buf, "add@", 4) == 0)
				adds.emplace_back(buf + 4);
		}
		std::sort(adds.begin(), adds.end());
		return adds;
	}

private:
	int fd_ = -1;
	bool ok_ = false;
};

struct run_result {
	int status = -1;
	std::vector<std::string> lines; // sorted
};

// Runs coldplug with args; with read_only_sys, in a mount namespace of its
// own over a read-only bind of /sys.
run_result run_coldplug(std::vector<const char *> args, bool read_only_sys)
{
	int out[2];
	run_result r;
	if (pipe(out) != 0)
		return r;
	args.insert(args.begin(), coldplug_bin());
	args.push_back(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(out[1], 1);
		close(out[0]);
		if (read_only_sys &&
		    (unshare(CLONE_NEWNS) != 0 ||
		     mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
		     mount("/sys", "/sys", nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
		     mount(nullptr, "/sys", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
			_exit(120);
		execv(args[0], const_cast<char **>(args.data()));
		_exit(127);
	}
	close(out[1]);
	std::string text;
	char buf[4096];
	ssize_t n;
	while ((n = read(out[0], buf, sizeof(buf))) > 0)
		text.append(buf, static_cast<size_t>(n));
	close(out[0]);
	int st = 0;
	waitpid(pid, &st, 0);
	r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + st;
	std::istringstream in(text);
	for (std::string l; std::getline(in, l);)
		r.lines.push_back(l);
	std::sort(r.lines.begin(), r.lines.end());
	return r;
}

std::string diff(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
	std::vector<std::string> only_a, only_b;
	std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_a));
	std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_b));
	std::string s;
	for (const auto &l : only_a)
		s += "  printed only: " + l + "\n";
	for (const auto &l : only_b)
		s += "  event only:   " + l + "\n";
	return s;
}

TEST(ColdplugVm, DryRunOnReadOnlySysWritesNothingAndListsWhatARealRunTriggers)
{
	uevent_listener ev;
	ASSERT_TRUE(ev.ok());
	ev.drain_adds();

	run_result dry = run_coldplug({"-n", "-v"}, true);
	ASSERT_EQ(dry.status, 0);
	EXPECT_GT(dry.lines.size(), 20u) << "a guest has more devices than that";
	EXPECT_TRUE(ev.drain_adds().empty()) << "a dry run caused events";

	run_result real = run_coldplug({"-v"}, false);
	ASSERT_EQ(real.status, 0);
	std::vector<std::string> adds = ev.drain_adds();
	// One event per printed path, a device reached by two paths twice.
	EXPECT_EQ(real.lines, adds) << diff(real.lines, adds);
	EXPECT_EQ(dry.lines, real.lines) << diff(dry.lines, real.lines);
	printf("coldplug: %zu add events, %zu distinct devices\n", adds.size(),
	       size_t(std::unique(adds.begin(), adds.end()) - adds.begin()));
}

} // namespace
