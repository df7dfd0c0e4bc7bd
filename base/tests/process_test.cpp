// Shell commands: exit status ignored, descriptors closed in the child,
// and the caller's SIGINT/SIGQUIT dispositions restored however the
// commands of several threads overlap.
#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base_process.h"

namespace {

// Runs shell commands and page-cache calls against real files, each test in a fresh directory
// under /tmp that is made before it and removed after it. The commands report back through files
// they create there, so a test judges a command by what it left behind. Helpers read the current
// signal disposition and count cached pages, so effects on the process and the kernel are seen
// directly. The overlap test uses files as gates to fix the order in which two threads enter and
// leave.
class Cmd : public ::testing::Test {
protected:
	void SetUp() override
	{
		// mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
		char tmpl[] = "/tmp/base_proc_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir_ = tmpl;
	}
	void TearDown() override
	{
		std::string cmd = "rm -rf " + dir_;
		ASSERT_EQ(system(cmd.c_str()), 0);
	}
	std::string path(const char *name) const { return dir_ + "/" + name; }
	bool exists(const char *name) const
	{
		struct stat st;
		return stat(path(name).c_str(), &st) == 0;
	}
	// Returns at most the first 256 bytes; a missing file and an empty one both give an empty
	// string.
	std::string read(const char *name) const
	{
		std::string s;
		FILE *f = fopen(path(name).c_str(), "r");
		if (!f)
			return s;
		char buf[256];
		size_t n = fread(buf, 1, sizeof(buf), f);
		fclose(f);
		s.assign(buf, n);
		return s;
	}
	// Polls about once a millisecond, for 30 s or a little more. A failed ASSERT here only leaves
	// this helper; the calling test goes on.
	void wait_for(const char *name) const
	{
		for (int i = 0; i < 30000 && !exists(name); i++) // a bound for a stuck shell
			usleep(1000);
		ASSERT_TRUE(exists(name)) << name;
	}
	std::string dir_;
};

// Does nothing: its address is the mark by which a restored disposition is recognised.
void on_int(int) {}

void *run_cmd(void *arg)
{
	omra_system(static_cast<std::string *>(arg)->c_str());
	return nullptr;
}

// A null new action makes sigaction report the disposition without changing it.
sighandler_t current(int sig)
{
	struct sigaction sa;
	sigaction(sig, nullptr, &sa);
	return sa.sa_handler;
}

} // namespace

TEST_F(Cmd, ExitStatusIsIgnoredAndHandlerKept)
{
	signal(SIGINT, on_int);
	std::string cmd = "echo ran > " + path("out") + "; exit 3";
	EXPECT_EQ(omra_system(cmd.c_str()), 0);
	EXPECT_EQ(read("out"), "ran\n");
	EXPECT_EQ(current(SIGINT), on_int);
	EXPECT_EQ(omra_system(nullptr), -1);
	// Dispositions belong to the whole process, so the default goes back before later tests run.
	signal(SIGINT, SIG_DFL);
}

TEST_F(Cmd, ChildInheritsNoDescriptorAboveTwo)
{
	// Opened without O_CLOEXEC, so a plain fork and exec would pass it on. In the command, $$ is
	// the shell's own pid, so the shell looks into its own descriptor table.
	int fd = open("/dev/null", O_RDONLY);
	ASSERT_GE(fd, 3);
	std::string cmd = "if [ -e /proc/$$/fd/" + std::to_string(fd) + " ]; then echo open; else echo closed; fi > " +
			  path("out");
	EXPECT_EQ(omra_system(cmd.c_str()), 0);
	close(fd);
	EXPECT_EQ(read("out"), "closed\n");
}

TEST_F(Cmd, OverlappingCallersRestoreTheFirstDisposition)
{
	signal(SIGINT, on_int);
	signal(SIGQUIT, on_int);
	// A enters first and leaves first; B's save sees SIGINT already ignored.
	std::string a = "touch " + path("a_in") + "; while [ ! -e " + path("a_go") + " ]; do sleep 0.01; done";
	std::string b = "touch " + path("b_in") + "; while [ ! -e " + path("b_go") + " ]; do sleep 0.01; done";
	pthread_t ta, tb;
	ASSERT_EQ(pthread_create(&ta, nullptr, run_cmd, &a), 0);
	// a_in appears only when A's shell is already running, so the call has changed the
	// dispositions by then.
	wait_for("a_in");
	EXPECT_EQ(current(SIGINT), SIG_IGN);
	ASSERT_EQ(pthread_create(&tb, nullptr, run_cmd, &b), 0);
	wait_for("b_in");
	// Creating a_go ends A's loop alone; B's shell keeps polling for b_go, so A's call returns
	// inside B's.
	close(open(path("a_go").c_str(), O_CREAT | O_WRONLY, 0600));
	pthread_join(ta, nullptr);
	EXPECT_EQ(current(SIGINT), SIG_IGN) << "still ignored while B's command runs";
	close(open(path("b_go").c_str(), O_CREAT | O_WRONLY, 0600));
	pthread_join(tb, nullptr);
	EXPECT_EQ(current(SIGINT), on_int);
	EXPECT_EQ(current(SIGQUIT), on_int);
	signal(SIGINT, SIG_DFL);
	signal(SIGQUIT, SIG_DFL);
}

// Pages of the first 64 KiB of fd resident in the page cache.
static int resident_pages(int fd)
{
	// 64 KiB is 16 pages of 4096 bytes, one byte of vec for each.
	const size_t len = 64 * 1024;
	void *m = mmap(nullptr, len, PROT_READ, MAP_SHARED, fd, 0);
	if (m == MAP_FAILED)
		return -1;
	unsigned char vec[16];
	int n = -1;
	if (mincore(m, len, vec) == 0) {
		n = 0;
		// Only the lowest bit of each byte tells whether the page is resident.
		for (unsigned char v : vec)
			n += v & 1;
	}
	munmap(m, len);
	return n;
}

TEST_F(Cmd, FileCacheDropsFilesOfTwoGibibytesAndMore)
{
	int fd = open(path("big").c_str(), O_CREAT | O_RDWR, 0600);
	ASSERT_GE(fd, 0);
	struct statfs fs;
	ASSERT_EQ(fstatfs(fd, &fs), 0);
	if (fs.f_type == TMPFS_MAGIC)
		GTEST_SKIP() << "tmpfs keeps its pages whatever the advice";
	// 0x80000000 is one more than a signed 32-bit length can hold. 4 GiB + 4096 cut to 32 bits
	// would be 4096, which covers just the first of the 16 written pages.
	for (off_t size : {off_t(1) << 20, off_t(0x80000000LL), off_t(0x100000000LL) + 4096}) {
		SCOPED_TRACE(size);
		ASSERT_EQ(ftruncate(fd, 0), 0);
		std::string page(4096, 'x');
		for (int i = 0; i < 16; i++)
			ASSERT_EQ(pwrite(fd, page.data(), page.size(), off_t(i) * 4096), 4096);
		ASSERT_EQ(ftruncate(fd, size), 0); // sparse beyond the written pages
		// Without pages in the cache beforehand, the zero expected after the drop would prove
		// nothing.
		ASSERT_GT(resident_pages(fd), 0);
		EXPECT_EQ(drop_file_cache(fd, 1), 0);
		EXPECT_EQ(resident_pages(fd), 0);
	}
	close(fd);
}

TEST_F(Cmd, FileCacheArgumentsAndResults)
{
	int fd = open(path("f").c_str(), O_CREAT | O_RDWR, 0600);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(write(fd, "abcd", 4), 4);
	EXPECT_EQ(sync_file_cache(fd), 0);
	EXPECT_EQ(drop_file_cache_range(fd, 0, 4, 1), 0);
	EXPECT_EQ(drop_file_cache_range(fd, 0, 0, 1), 0);
	EXPECT_EQ(drop_file_cache_range(-1, 0, 4, 1), 0);
	EXPECT_EQ(drop_file_cache(fd, 0), 0);
	EXPECT_EQ(drop_file_cache(-1, 0), -1);
	close(fd);

	int p[2];
	ASSERT_EQ(pipe(p), 0);
	EXPECT_EQ(drop_file_cache_range(p[0], 0, 4, 0), -1) << "advice refused on a pipe";
	EXPECT_EQ(drop_file_cache_range(p[0], 0, 4, 1), -1) << "sync refused on a pipe";
	close(p[0]);
	close(p[1]);
}
