// coldplug against a fake sysfs: a tmpfs over /sys in a private mount
// namespace, where each "uevent" file a test watches is a FIFO, so every
// "add" written to it is counted, and the system log is a datagram socket
// at /dev/log on a private /dev.
#include "child_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

void fail(const std::string &what)
{
	child::failures() += what + "\n";
}

std::string read_file(const std::string &path)
{
	std::string text;
	int fd = open(path.c_str(), O_RDONLY);
	if (fd < 0)
		return text;
	char buf[4096];
	ssize_t n;
	while ((n = read(fd, buf, sizeof(buf))) > 0)
		text.append(buf, static_cast<size_t>(n));
	close(fd);
	return text;
}

std::vector<std::string> sorted_lines(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string l; std::getline(in, l);)
		lines.push_back(l);
	std::sort(lines.begin(), lines.end());
	return lines;
}

std::string joined(const std::vector<std::string> &lines)
{
	std::string s;
	for (const auto &l : lines)
		s += "  " + l + "\n";
	return s;
}

struct run_result {
	int status = -1;
	std::string out, err;
	std::vector<std::string> syslog;
};

// The fake /sys, built inside the child that child::run forked into a
// private mount namespace with a private /tmp.
class fake_sysfs {
public:
	fake_sysfs()
	{
		// /dev/full stays reachable through /tmp once /dev is replaced.
		int fd = open("/tmp/full", O_CREAT | O_WRONLY, 0644);
		close(fd);
		ok_ = mount("/dev/full", "/tmp/full", nullptr, MS_BIND, nullptr) == 0 &&
		      mount("sysfs-test", "/sys", "tmpfs", 0, "size=8m") == 0 &&
		      mount("dev-test", "/dev", "tmpfs", 0, "size=1m") == 0;
		if (!ok_) {
			fail("cannot set up the fake /sys and /dev");
			return;
		}
		log_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
		sockaddr_un a{};
		a.sun_family = AF_UNIX;
		strcpy(a.sun_path, "/dev/log");
		if (bind(log_, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0)
			fail("cannot bind /dev/log");
	}
	~fake_sysfs()
	{
		for (auto &w : watched_)
			close(w.second);
		if (log_ >= 0)
			close(log_);
	}
	bool ok() const { return ok_; }

	// Paths below /sys, without the leading "/sys/".
	void dir(const std::string &p)
	{
		std::string full = "/sys";
		std::istringstream parts(p);
		for (std::string c; std::getline(parts, c, '/');) {
			full += "/" + c;
			mkdir(full.c_str(), 0755);
		}
	}
	// A device whose uevent file counts the writes.
	void dev(const std::string &p)
	{
		dir(p);
		std::string u = "/sys/" + p + "/uevent";
		if (mkfifo(u.c_str(), 0644) != 0)
			fail("mkfifo " + u);
		watched_[p] = open(u.c_str(), O_RDWR | O_NONBLOCK);
	}
	void readonly_dev(const std::string &p)
	{
		dir(p);
		int fd = open(("/sys/" + p + "/uevent").c_str(), O_CREAT | O_WRONLY, 0444);
		close(fd);
	}
	// A device whose uevent file is /dev/full: every write fails.
	void full_dev(const std::string &p)
	{
		readonly_dev(p);
		std::string u = "/sys/" + p + "/uevent";
		chmod(u.c_str(), 0644);
		if (mount("/tmp/full", u.c_str(), nullptr, MS_BIND, nullptr) != 0)
			fail("bind /dev/full over " + u);
	}
	void link(const std::string &p, const std::string &target)
	{
		auto slash = p.rfind('/');
		dir(p.substr(0, slash));
		if (symlink(target.c_str(), ("/sys/" + p).c_str()) != 0)
			fail("symlink " + p);
	}

	// "add" writes each watched device received since the last call.
	std::map<std::string, int> writes()
	{
		std::map<std::string, int> counts;
		for (auto &w : watched_) {
			std::string got;
			char buf[512];
			ssize_t n;
			while ((n = read(w.second, buf, sizeof(buf))) > 0)
				got.append(buf, static_cast<size_t>(n));
			int k = static_cast<int>(got.size() / 3);
			bool adds = got.size() % 3 == 0;
			for (int i = 0; adds && i < k; i++)
				adds = got.compare(static_cast<size_t>(i) * 3, 3, "add") == 0;
			if (!adds)
				fail(w.first + " received '" + got + "'");
			counts[w.first] = k;
		}
		return counts;
	}

	run_result run(std::vector<const char *> args)
	{
		run_result r;
		args.insert(args.begin(), COLDPLUG_BIN);
		args.push_back(nullptr);
		fflush(stdout);
		pid_t pid = fork();
		if (pid == 0) {
			int out = open("/tmp/out", O_CREAT | O_TRUNC | O_WRONLY, 0644);
			int err = open("/tmp/err", O_CREAT | O_TRUNC | O_WRONLY, 0644);
			dup2(out, 1);
			dup2(err, 2);
			execv(args[0], const_cast<char **>(args.data()));
			_exit(127);
		}
		int st = 0;
		waitpid(pid, &st, 0);
		r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + st;
		r.out = read_file("/tmp/out");
		r.err = read_file("/tmp/err");
		char buf[1024];
		ssize_t n;
		while ((n = recv(log_, buf, sizeof(buf), 0)) > 0)
			r.syslog.emplace_back(buf, static_cast<size_t>(n));
		return r;
	}

private:
	bool ok_ = false;
	int log_ = -1;
	std::map<std::string, int> watched_;
};

void expect_writes(fake_sysfs &fs, const std::map<std::string, int> &want, const std::string &ctx)
{
	auto got = fs.writes();
	for (const auto &g : got) {
		auto w = want.find(g.first);
		int expected = w == want.end() ? 0 : w->second;
		if (g.second != expected)
			fail(ctx + ": " + g.first + "/uevent got " + std::to_string(g.second) +
			     " writes, want " + std::to_string(expected));
	}
}

void expect_lines(const std::string &out, std::vector<std::string> want, const std::string &ctx)
{
	std::sort(want.begin(), want.end());
	auto got = sorted_lines(out);
	if (got != want)
		fail(ctx + ": printed\n" + joined(got) + "want\n" + joined(want));
}

// A small system: devices on two buses, classes with links, a direct class
// directory, a disk with a partition, and the entries the walk must pass
// over (dot names, "device", read-only, missing and dangling uevents).
void build_system(fake_sysfs &fs, bool class_block)
{
	fs.dev("devices/platform/foo");
	fs.link("bus/platform/devices/foo", "../../../devices/platform/foo");
	fs.link("bus/platform/devices/.hidden", "../../../devices/platform/foo");
	fs.link("bus/.dotbus/devices/foo", "../../../devices/platform/foo");
	fs.readonly_dev("devices/platform/ro");
	fs.link("bus/platform/devices/ro", "../../../devices/platform/ro");
	fs.link("bus/platform/devices/gone", "../../../devices/platform/gone");
	fs.dir("devices/platform/bare");
	fs.link("bus/platform/devices/bare", "../../../devices/platform/bare");
	fs.dir("bus/usb"); // no devices folder

	fs.dev("devices/pci0/eth0");
	fs.link("class/net/eth0", "../../devices/pci0/eth0");
	fs.link("class/net/device", "../../devices/platform/foo");
	fs.link("class/net/.x", "../../devices/platform/foo");
	fs.link("class/misc/foo", "../../devices/platform/foo");
	fs.dev("devices/virtual/misc/plain");
	fs.link("class/misc/plain", "../../devices/virtual/misc/plain");
	fs.dev("class/misc/direct");

	fs.dev("devices/pci0/sda");
	fs.dev("devices/pci0/sda/sda1");
	fs.dev("devices/pci0/sda/.hid");
	fs.dir("devices/pci0/sda/queue");
	fs.link("devices/pci0/sda/device", "../eth0");
	fs.link("block/sda", "../devices/pci0/sda");
	if (class_block) {
		fs.link("class/block/sda", "../../devices/pci0/sda");
		fs.link("class/block/sda1", "../../devices/pci0/sda/sda1");
	}
}

const std::vector<std::string> common_lines = {
	"/devices/platform/foo", "/devices/pci0/eth0",	"/devices/platform/foo",
	"/devices/virtual/misc/plain", "/class/misc/direct",
};
const std::map<std::string, int> common_writes = {
	{"devices/platform/foo", 2},	   {"devices/pci0/eth0", 1}, {"devices/virtual/misc/plain", 1},
	{"class/misc/direct", 1},	   {"devices/pci0/sda", 1},  {"devices/pci0/sda/sda1", 1},
};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string> &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

struct walk_case {
	const char *name;
	std::vector<const char *> args;
	bool class_block;
	std::vector<std::string> lines;
	bool writes;
};

TEST(Coldplug, WalksBusClassAndBlockTrees)
{
	const std::vector<std::string> block_tree = {"/devices/pci0/sda", "/block/sda/sda1"};
	const std::vector<std::string> class_tree = {"/devices/pci0/sda", "/devices/pci0/sda/sda1"};
	const walk_case cases[] = {
		{"verbose", {"-v"}, false, plus(common_lines, block_tree), true},
		// /sys/block is not walked when the block class exists: sda is
		// triggered once, its partition by its class path.
		{"verbose with class/block", {"-v"}, true, plus(common_lines, class_tree), true},
		{"dry run", {"-n", "-v"}, false, plus(common_lines, block_tree), false},
		{"dry run, one word", {"-nv"}, true, plus(common_lines, class_tree), false},
		{"quiet", {}, false, {}, true},
	};
	for (const walk_case &c : cases) {
		SCOPED_TRACE(c.name);
		child::run(child::tmp, 60, [&] {
			fake_sysfs fs;
			if (!fs.ok())
				return;
			build_system(fs, c.class_block);
			run_result r = fs.run(c.args);
			CHILD_CHECK_EQ(r.status, 0);
			CHILD_CHECK(r.err.empty());
			CHILD_CHECK(r.syslog.empty());
			expect_lines(r.out, c.lines, c.name);
			expect_writes(fs, c.writes ? common_writes : std::map<std::string, int>{}, c.name);
		});
	}
}

TEST(Coldplug, OptionsThatEndTheProgramBeforeTheWalk)
{
	const char *usage = "Usage: coldplug OPTIONS\n"
			    "  -v                     print the list of devices while running\n"
			    "  -n                     do not actually trigger the events\n"
			    "  -h                     print this text\n\n";
	struct {
		std::vector<const char *> args;
		const char *out;
		bool err; // getopt names the bad option on standard error
	} cases[] = {
		{{"-h"}, usage, false},
		{{"-v", "-h"}, usage, false},
		{{"-x"}, "", true},
		{{"-v", "-x"}, "", true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.args.back());
		child::run(child::tmp, 60, [&] {
			fake_sysfs fs;
			if (!fs.ok())
				return;
			build_system(fs, false);
			run_result r = fs.run(c.args);
			CHILD_CHECK_EQ(r.status, 0);
			CHILD_CHECK(r.out == c.out);
			CHILD_CHECK(r.err.empty() == !c.err);
			if (c.err && r.err.find("invalid option") == std::string::npos)
				fail("stderr: " + r.err);
			expect_writes(fs, {}, c.args.back());
		});
	}
}

// A failed write is reported to the system log, and the walk goes on.
TEST(Coldplug, WriteErrorGoesToTheSystemLog)
{
	child::run(child::tmp, 60, [&] {
		fake_sysfs fs;
		if (!fs.ok())
			return;
		fs.full_dev("devices/platform/full");
		fs.link("bus/platform/devices/full", "../../../devices/platform/full");
		fs.dev("devices/platform/foo");
		fs.link("bus/platform/devices/foo", "../../../devices/platform/foo");
		run_result r = fs.run({"-v"});
		CHILD_CHECK_EQ(r.status, 0);
		expect_lines(r.out, {"/devices/platform/full", "/devices/platform/foo"}, "full");
		expect_writes(fs, {{"devices/platform/foo", 1}}, "full");
		CHILD_CHECK_EQ(r.syslog.size(), 1u);
		// LOG_DAEMON | LOG_INFO is priority 30; LOG_PID adds the pid.
		const std::string text = "]: trigger_uevent: error on triggering "
					 "/sys/devices/platform/full/uevent: No space left on device\n";
		if (r.syslog.size() == 1) {
			const std::string &l = r.syslog[0];
			size_t id = l.find(" coldplug[");
			size_t end = id == std::string::npos ? id : l.find(']', id);
			bool pid = end != std::string::npos && end > id + 10 &&
				   l.find_first_not_of("0123456789", id + 10) == end;
			if (l.rfind("<30>", 0) != 0 || !pid || l.compare(end, std::string::npos, text) != 0)
				fail("syslog: " + l);
		}
	});
}

// A path is used only when it fits the 511 characters a path buffer holds,
// "/uevent" included; what does not fit is skipped. Cut to fit, such paths
// name another device and trigger it instead.
TEST(Coldplug, OverlongPathsAreSkippedNotCut)
{
	const std::string c255(255, 'c');
	child::run(child::tmp, 60, [&] {
		fake_sysfs fs;
		if (!fs.ok())
			return;
		// "/sys/class/<255>/" leaves 244 characters for an entry: a longer
		// name cut there is its sibling's, and the sibling's own path has
		// no room for "/uevent" (cut, "/uevent" would vanish and the
		// check look at the directory instead).
		const std::string sibling(244, 's');
		fs.dev("devices/virtual/" + sibling);
		fs.link("class/" + c255 + "/" + sibling, "../../devices/virtual/" + sibling);
		fs.dev("devices/virtual/long");
		fs.link("class/" + c255 + "/" + sibling + "tail00", "../../devices/virtual/long");
		fs.dev("devices/virtual/short");
		fs.link("class/" + c255 + "/short", "../../devices/virtual/short");

		// A link whose device path resolves past the buffer: cut there,
		// "/class/<255>/<237>/uevent0..." would end in its parent's uevent.
		const std::string parent = "class/" + c255 + "/" + std::string(237, 'p');
		fs.dev(parent);
		fs.dev(parent + "/uevent0123456789");
		fs.link("class/" + c255 + "/e", std::string(237, 'p') + "/uevent0123456789");

		run_result r = fs.run({"-v"});
		CHILD_CHECK_EQ(r.status, 0);
		expect_lines(r.out, {"/devices/virtual/short", "/" + parent}, "overlong");
		expect_writes(fs, {{"devices/virtual/short", 1}, {parent, 1}}, "overlong");
	});
}

} // namespace
