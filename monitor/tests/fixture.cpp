/*
 * Connects the supervisor's global hooks to a fake_world that records calls instead of acting on
 * the machine. SetUp points g_world at the test's own world_, installs the fakes and resets the
 * module state; TearDown puts the real hooks back. The fakes are plain functions because the hooks
 * are function pointers, so they reach the current test through g_world.
 */
#include "fixture.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "event_table.h"
#include "recovery.h"
#include "send.h"
#include "supervision.h"
#include "tmp_files.h"

fake_world *g_world;

namespace {

int f_exists(pid_t pid) { return g_world->alive.count(pid) ? 1 : 0; }
// Every signal is recorded, but only SIGKILL on a pid outside immortal removes it from the process
// table.
int f_kill(pid_t pid, int sig)
{
	g_world->killed.push_back(pid);
	if (sig == SIGKILL && !g_world->immortal.count(pid))
		g_world->alive.erase(pid);
	return 0;
}
// Advances the clock without waiting: 60000 ms slept in total puts now at 1700000060. A time that
// a test set by hand is overwritten by the next sleep.
void f_sleep(int ms)
{
	g_world->slept_ms += ms;
	g_world->now = 1700000000 + g_world->slept_ms / 1000;
}
void f_shell(const char *cmd) { g_world->shell.push_back(cmd); }
void f_sync() { g_world->calls.push_back("sync"); }
// Returns, unlike a successful reboot, so tests can see what follows.
int f_reboot()
{
	g_world->calls.push_back("reboot");
	return -1;
}
time_t f_now() { return g_world->now; }
pid_t f_find_main() { return g_world->find_main; }
int f_runs_main(pid_t pid) { return g_world->runs_main.count(pid) ? 1 : 0; }

int f_send(uint16_t mid, const void *payload, uint32_t len)
{
	const uint8_t *p = static_cast<const uint8_t *>(payload);
	g_world->sent.push_back({mid, std::vector<uint8_t>(p, p + len)});
	return g_world->send_result;
}

} // namespace

void Monitor::SetUp()
{
	g_world = &world_;
	// The fakes are matched to the fields by position, so this order must follow the struct's.
	mon::g_os = {f_exists, f_kill, f_sleep, f_shell, f_sync, f_reboot, f_now, f_find_main, f_runs_main};
	mon::g_send = f_send;
	char tmpl[] = "/tmp/monitor_test_XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	dir_ = tmpl;
	// A heap copy, which TearDown frees before pointing the name back at the literal.
	mon::g_tmp_dir = strdup(dir_.c_str());
	mon::supervision_reset_for_test();
	mon::recovery_clear_for_test();
	mon::event_table_clear_for_test();
	// The defaults go in after the clear, so each test starts from the same table.
	mon::event_table_init();
}

void Monitor::TearDown()
{
	mon::event_table_clear_for_test();
	mon::recovery_clear_for_test();
	mon::supervision_reset_for_test();
	mon::g_os = mon::kRealOs;
	mon::g_send = nullptr;
	free(const_cast<char *>(mon::g_tmp_dir));
	mon::g_tmp_dir = "/tmp";
	std::string cmd = "rm -rf " + dir_;
	ASSERT_EQ(system(cmd.c_str()), 0);
	g_world = nullptr;
}

// A missing file reads as an empty string; use exists to tell the two apart.
std::string Monitor::read_file(const char *name) const
{
	std::string s;
	FILE *f = fopen(path(name).c_str(), "r");
	if (!f)
		return s;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		s.append(buf, n);
	fclose(f);
	return s;
}

void Monitor::write_file(const char *name, const std::string &text) const
{
	FILE *f = fopen(path(name).c_str(), "w");
	ASSERT_NE(f, nullptr);
	fputs(text.c_str(), f);
	fclose(f);
}

bool Monitor::exists(const char *name) const
{
	struct stat st;
	// lstat looks at the name itself, so a dangling symbolic link still counts as existing.
	return lstat(path(name).c_str(), &st) == 0;
}

int Monitor::count_sent(int mid) const
{
	int n = 0;
	for (const auto &m : world_.sent)
		n += m.mid == mid;
	return n;
}

// Lays out a 64-byte name padded with zeros and the pid at offset 64, 68 bytes in all.
std::vector<uint8_t> cmd_payload(const char *word, int32_t pid)
{
	std::vector<uint8_t> p(68, 0);
	memcpy(p.data(), word, strnlen(word, 64));
	memcpy(p.data() + 64, &pid, 4);
	return p;
}

// Packs the values in host byte order, four bytes each, so five values make 20 bytes.
std::vector<uint8_t> i32s(std::initializer_list<int32_t> v)
{
	std::vector<uint8_t> p(v.size() * 4);
	size_t i = 0;
	for (int32_t x : v)
		memcpy(p.data() + 4 * i++, &x, 4);
	return p;
}
