// A supervisor in a box: fake process table and clock behind g_os, a
// recorder behind the bus send, and a private folder for the /tmp files.
#ifndef MONITOR_TEST_FIXTURE_H
#define MONITOR_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "actions.h"
#include "sender.h"

struct sent_msg {
	int mid;
	std::vector<uint8_t> payload;
};

struct fake_world {
	std::set<int> alive;		// pids that exist
	std::set<int> immortal;		// pids that SIGKILL does not remove
	std::vector<int> killed;
	std::vector<std::string> shell;
	std::vector<std::string> calls;	// "sync", "reboot" in order
	long slept_ms = 0;
	time_t now = 1700000000;
	int find_main = 0;
	std::set<int> runs_main;	// pids whose program is /bin/main
	std::vector<sent_msg> sent;
	int send_result = 0;
};

extern fake_world *g_world;

class Monitor : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	std::string path(const char *name) const { return dir_ + "/" + name; }
	std::string read_file(const char *name) const;
	void write_file(const char *name, const std::string &text) const;
	bool exists(const char *name) const;
	int count_sent(int mid) const;

	fake_world world_;
	std::string dir_;
	mon::sender_cred root_ = {true, 1, 0};
};

// Payload builders of the supervisor's messages.
std::vector<uint8_t> cmd_payload(const char *word, int32_t pid);
std::vector<uint8_t> i32s(std::initializer_list<int32_t> v);

#endif
