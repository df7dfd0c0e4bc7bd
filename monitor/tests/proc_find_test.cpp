// The main application is found by its exact process name.
#include "fixture.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "proc_find.h"

using namespace mon;

// Both tests build a small imitation of /proc in the fixture's directory, one subdirectory per
// pid, and run the lookups on it. The first writes comm files and searches by name, the second
// makes exe links and asks whether a given pid runs a given path.
TEST_F(Monitor, ExactNameLowestPidNotSelf)
{
	struct {
		const char *pid, *comm;
	} procs[] = {
		{"5", "domain\n"}, {"7", "mainx\n"}, {"9", "main\n"}, {"12", "main\n"},
		{"3", "main\n"},	// the searching process itself
		{"4", "mai\n"},
	};
	for (const auto &p : procs) {
		std::string d = path(p.pid);
		ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
		write_file((std::string(p.pid) + "/comm").c_str(), p.comm);
	}
	mkdir(path("self").c_str(), 0755);
	// Pids 3, 9 and 12 all carry the name main: 3 is passed as the caller's own pid and skipped,
	// and 9 wins over 12 by number, although "12" sorts first as text.
	EXPECT_EQ(find_process_named(dir_.c_str(), "main", 3), 9);
	EXPECT_EQ(find_process_named(dir_.c_str(), "domain", 3), 5);
	EXPECT_EQ(find_process_named(dir_.c_str(), "ain", 3), 0);
	EXPECT_EQ(find_process_named(path("none").c_str(), "main", 3), 0);
}

TEST_F(Monitor, ProgramOfAProcessByItsExeLink)
{
	struct {
		const char *pid, *exe;
		int runs_main;
	} procs[] = {
		{"10", "/bin/main", 1},
		{"11", "/bin/main (deleted)", 0},	// replaced since it started
		{"12", "/tmp/main", 0},
		{"13", "/bin/mainx", 0},
		{"14", nullptr, 0},			// no link (a kernel thread)
	};
	for (const auto &p : procs) {
		ASSERT_EQ(mkdir(path(p.pid).c_str(), 0755), 0);
		if (p.exe) {
			// A symlink stores its target as plain text, so none of these programs has to exist.
			ASSERT_EQ(symlink(p.exe, (path(p.pid) + "/exe").c_str()), 0);
		}
		EXPECT_EQ(process_runs(dir_.c_str(), atoi(p.pid), "/bin/main"), p.runs_main) << p.pid;
	}
	EXPECT_EQ(process_runs(dir_.c_str(), 15, "/bin/main"), 0) << "no such process";
	EXPECT_EQ(process_runs(dir_.c_str(), 0, "/bin/main"), 0);
	EXPECT_EQ(process_runs("/proc", getpid(), "/bin/main"), 0) << "the test program is not it";
}
