// The main application is found by its exact process name.
#include "fixture.h"

#include <sys/stat.h>

#include "proc_find.h"

using namespace mon;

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
	EXPECT_EQ(find_process_named(dir_.c_str(), "main", 3), 9);
	EXPECT_EQ(find_process_named(dir_.c_str(), "domain", 3), 5);
	EXPECT_EQ(find_process_named(dir_.c_str(), "ain", 3), 0);
	EXPECT_EQ(find_process_named(path("none").c_str(), "main", 3), 0);
}
