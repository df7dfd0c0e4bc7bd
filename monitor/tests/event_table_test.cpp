// The event table and the recovery actions, against the fake process
// table: what is killed, what is started, what is recorded and reported.
#include "fixture.h"

#include <unistd.h>

#include "event_table.h"
#include "msgbus_wire.h"
#include "recovery.h"
#include "supervision.h"
#include "timing.h"

using namespace mon;

namespace mon {
// Lets EXPECT_EQ compare entries and whole vectors of them. It sits in namespace mon because
// argument-dependent lookup searches there when std::vector compares its elements.
bool operator==(const event_entry &a, const event_entry &b)
{
	return a.event == b.event && a.action == b.action;
}
} // namespace mon

namespace {

// Copies the table, so a test can compare its order before and after a change.
std::vector<event_entry> table()
{
	event_entry e[32];
	int n = event_table_for_test(e, 32);
	return std::vector<event_entry>(e, e + n);
}

} // namespace

// Order matters because several entries may share an event. A new entry lands in front of the
// defaults, the same event may appear with a different action, and removing the added pair
// restores the old order.
TEST_F(Monitor, DefaultTableOrderAndDuplicates)
{
	std::vector<event_entry> want = {{110, 1}, {114, 1}, {109, 3}, {107, 3}, {108, 3}};
	EXPECT_EQ(table(), want);
	EXPECT_EQ(event_table_add(109, 3), -1) << "same pair twice";
	EXPECT_EQ(event_table_add(109, 5), 0);
	EXPECT_EQ(table().front(), (event_entry{109, 5}));
	event_table_remove(109, 5);
	EXPECT_EQ(table(), want);
}

// 4242 has no table entry. Both calls must fail without a kill and without a line in
// exception_file.
TEST_F(Monitor, RaisingZeroOrAnUnknownCodeRunsNothing)
{
	EXPECT_EQ(raise_event(0), -1);
	EXPECT_EQ(raise_event(4242), -1);
	EXPECT_TRUE(world_.killed.empty());
	EXPECT_FALSE(exists("exception_file"));
}

TEST_F(Monitor, ActionsOutsideOneToFiveAreSkipped)
{
	// The entry itself is stored, so the -1 below comes from the action number 9 and not from an
	// unknown event.
	event_table_add(300, 9);
	EXPECT_EQ(raise_event(300), -1);
	EXPECT_FALSE(exists("exception_file"));
}

// Runs the same fault twice, first with the default respawn alone and then with a report entry
// added in front of it.
TEST_F(Monitor, MainFaultRespawnsAndAfterRegistrationReportsFirst)
{
	set_main_pid(4321);
	world_.alive = {4321};
	EXPECT_EQ(raise_event(EVENT_MAIN_FAULT), 0);
	EXPECT_EQ(world_.killed, std::vector<int>{4321});
	EXPECT_EQ(world_.shell, std::vector<std::string>{"/bin/main &"});
	EXPECT_EQ(count_sent(EXCEPTION_REPORT_MSG), 0);
	EXPECT_EQ(main_pid(), 0);
	EXPECT_EQ(read_file("exception_file"), "109,0,1,1700000000\n");

	// Assigning in place keeps g_world valid and empties the recorded kills and sends, but the
	// files in the private folder stay. That is why the first respawn's line is still expected
	// below.
	world_ = fake_world();
	event_table_add(109, ACTION_REPORT_EXCEPTION);
	set_main_pid(77);
	world_.alive = {77};
	EXPECT_EQ(raise_event(EVENT_MAIN_FAULT), 0);
	EXPECT_EQ(count_sent(EXCEPTION_REPORT_MSG), 1);
	EXPECT_EQ(world_.killed, std::vector<int>{77});
	// The third field is 0 on the report's line and 1 on the respawn's, which is how the order of
	// the two actions can be read from the file.
	EXPECT_EQ(read_file("exception_file"),
		  "109,0,1,1700000000\n109,0,0,1700000000\n109,0,1,1700000000\n")
		<< "report's line first, then the respawn's";
	EXPECT_FALSE(exists("exception_file_lock"));
}

// Event 110 is mapped to action 1, which leaves a living process alone here and restarts only
// after the pid has vanished from the fake table.
TEST_F(Monitor, BusIdleRestartsOnlyADeadApplication)
{
	set_main_pid(500);
	world_.alive = {500};
	EXPECT_EQ(raise_event(EVENT_BUS_IDLE), -1);
	EXPECT_TRUE(world_.killed.empty());
	EXPECT_FALSE(exists("exception_file"));

	world_.alive.clear();
	EXPECT_EQ(raise_event(EVENT_BUS_IDLE), 0);
	EXPECT_EQ(world_.shell, std::vector<std::string>{"/etc/init.d/main start &"});
	EXPECT_TRUE(exists("main_restart"));
	EXPECT_EQ(read_file("exception_file"), "110,1,0,1700000000\n");
	EXPECT_EQ(main_pid(), 0);

	// Nobody supervised: action 1 does nothing at all.
	world_.shell.clear();
	EXPECT_EQ(raise_event(EVENT_MAIN_ALIVE_LOST), -1);
	EXPECT_TRUE(world_.shell.empty());
}

// The fake kill is recorded but does not remove an immortal pid, so the wait runs to its full
// limit. With divisor 1 that is 60000 ms of counted sleep and no real delay.
TEST_F(Monitor, RestartGivesUpWhenTheProcessWillNotDie)
{
	set_main_pid(600);
	world_.alive = world_.immortal = {600};
	// The result is 0 even though nothing was restarted; the checks below tell the two outcomes
	// apart.
	EXPECT_EQ(raise_event(EVENT_MAIN_ALIVE_LOST), 0);
	EXPECT_EQ(world_.slept_ms, kKillWaitMs);
	EXPECT_TRUE(world_.shell.empty());
	EXPECT_EQ(main_pid(), 600) << "still supervised: nothing was restarted";
	EXPECT_TRUE(world_.calls.empty()) << "action 1 never reboots";
}

// Action 3 goes further than action 1 when the kill fails. The order of calls matters, since sync
// has to come before the reboot.
TEST_F(Monitor, RespawnRebootsAfterSyncWhenTheProcessWillNotDie)
{
	set_main_pid(700);
	world_.alive = world_.immortal = {700};
	EXPECT_EQ(raise_event(EVENT_STREAM_LOST), -1) << "the reboot call returned";
	EXPECT_EQ(world_.calls, (std::vector<std::string>{"sync", "reboot"}));
	// One more second is slept on top of the kill wait: 60000 + 1000 = 61000 ms with divisor 1.
	EXPECT_EQ(world_.slept_ms, kKillWaitMs + 1000);
	EXPECT_TRUE(world_.shell.empty());
}

// With main pid 0 the respawn relies on the g_os search, faked by find_main. A result of 0 means
// there is nothing to kill; 900 is killed before the new start.
TEST_F(Monitor, RespawnWithoutSupervisedProcessUsesTheExactNameSearch)
{
	// Nothing named "main": start one, kill nothing.
	EXPECT_EQ(raise_event(EVENT_MAIN_FAULT), 0);
	EXPECT_TRUE(world_.killed.empty());
	EXPECT_EQ(world_.shell, std::vector<std::string>{"/bin/main &"});

	world_.shell.clear();
	world_.find_main = 900;
	world_.alive = {900};
	EXPECT_EQ(raise_event(EVENT_MAIN_FAULT), 0);
	EXPECT_EQ(world_.killed, std::vector<int>{900});
	EXPECT_EQ(world_.shell, std::vector<std::string>{"/bin/main &"});
}

// Dirties the heartbeat, stream and module state, then checks that one respawn clears it while the
// module's limit of 2 survives. Without the reset, the next pass would raise the same event
// against the new process.
TEST_F(Monitor, RestartResetsCountersAndModules)
{
	set_main_pid(800);
	world_.alive = {800};
	on_main_cmd(cmd_payload("OMRA_MAIN_ALIVE", 800).data(), 68, &root_);
	on_recovery_register(i32s({41, 0, 1, 2, 0}).data(), 20, &root_);
	// 37 passes count 185 s, already over the 180 s limit. stream_check only returns the code, so
	// nothing is restarted until raise_event below.
	for (int i = 0; i < 37; i++)
		stream_check();
	ASSERT_EQ(stream_check(), EVENT_STREAM_PARTIAL) << "no report yet: both bits still set";
	for (int i = 0; i < 4; i++)
		module_heartbeat_check();

	EXPECT_EQ(raise_event(EVENT_STREAM_PARTIAL), 0);
	EXPECT_EQ(stream_counter_for_test(), 0);
	EXPECT_EQ(alive_counter_for_test(), 0);
	EXPECT_EQ(alive_seen_for_test(), 0);
	module_view m[4];
	ASSERT_EQ(recovery_modules_for_test(m, 4), 1);
	EXPECT_EQ(m[0].missed, 0);
	EXPECT_EQ(m[0].tripped, 0);
	EXPECT_EQ(m[0].max_missed, 2);

	// The new process reports in; the next pass does not raise 107 again.
	on_main_cmd(cmd_payload("OMRA_START_DONE", 801).data(), 68, &root_);
	// The count starts over, so this pass stands at 5 s.
	EXPECT_EQ(stream_check(), 0);
}

// The checked actions look up the event's time in exception_reboot. Up to 86400 s before now they
// only report; beyond that, or with no usable line, the kill goes ahead. From 1700000000,
// 1699913600 is exactly 86400 s back and reports, while 1699913599 is 86401 s back and does not.
TEST_F(Monitor, OneDayRule)
{
	struct {
		const char *file;	// nullptr: no file
		int action;
		bool reported;		// else the underlying action ran
	} cases[] = {
		{"114,1699996400\n", ACTION_RESTART_MAIN_CHECKED, true},	// an hour ago
		{"114,1699827200\n", ACTION_RESTART_MAIN_CHECKED, false},	// two days ago
		{"114,1699913600\n", ACTION_RESTART_MAIN_CHECKED, true},	// exactly a day
		{"107,1699999000\n114,1699913599\n", ACTION_RESTART_MAIN_CHECKED, false},
		{"114,1699000000\n114,1699999000\n", ACTION_RESTART_MAIN_CHECKED, false},	// first line counts
		{"garbage\n114,1699999000\n", ACTION_RESTART_MAIN_CHECKED, false},	// reading stops
		{nullptr, ACTION_RESTART_MAIN_CHECKED, false},
		{"114,1699996400\n", ACTION_RESPAWN_OR_REBOOT_CHECKED, true},
		{"114,1699827200\n", ACTION_RESPAWN_OR_REBOOT_CHECKED, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.file ? c.file : "(no file)");
		// Both files are removed for each case, because exception_file is appended to and an old
		// exception_reboot would decide the no-file case.
		unlink(path("exception_reboot").c_str());
		unlink(path("exception_file").c_str());
		if (c.file)
			write_file("exception_reboot", c.file);
		world_ = fake_world();
		set_main_pid(300);
		world_.alive = {300};
		// Clears the default entry for 114 too, whose unchecked restart would otherwise kill the
		// process in the reported cases.
		event_table_clear_for_test();
		event_table_add(114, c.action);
		raise_event(114);
		EXPECT_EQ(count_sent(EXCEPTION_REPORT_MSG), c.reported ? 1 : 0);
		// Report and kill exclude each other, so an empty kill list must match the reported flag.
		EXPECT_EQ(world_.killed.empty(), c.reported);
		if (c.reported) {
			EXPECT_EQ(read_file("exception_file"), "114,0,0,1700000000\n");
		}
	}
}

TEST_F(Monitor, ReportResultIsTheSendResult)
{
	event_table_add(200, ACTION_REPORT_EXCEPTION);
	world_.send_result = -1;
	EXPECT_EQ(raise_event(200), -1);
	world_.send_result = 0;
	EXPECT_EQ(raise_event(200), 0);
	// The failed send is counted too, since the fake records a message before returning its
	// result.
	EXPECT_EQ(count_sent(EXCEPTION_REPORT_MSG), 2);
	EXPECT_TRUE(world_.sent.back().payload.empty());
}

// Plants links under two names that the restart writes. The opens must fail, the link target must
// keep its text, and the restart must still happen.
TEST_F(Monitor, FilesInTmpAreNotFollowedThroughSymlinks)
{
	std::string victim = path("victim");
	write_file("victim", "keep\n");
	ASSERT_EQ(symlink(victim.c_str(), path("exception_file").c_str()), 0);
	ASSERT_EQ(symlink(victim.c_str(), path("main_restart").c_str()), 0);
	// Pid 10 is not in the alive set, so the bus-idle event takes the restart path.
	set_main_pid(10);
	EXPECT_EQ(raise_event(EVENT_BUS_IDLE), 0);
	EXPECT_EQ(read_file("victim"), "keep\n");
	EXPECT_EQ(world_.shell.size(), 1u) << "the action goes on after the file failures";
}
