// Recovery modules: registration, probes, missed counts and trips.
#include "fixture.h"

#include "event_table.h"
#include "msgbus_wire.h"
#include "recovery.h"
#include "supervision.h"

using namespace mon;

namespace {

// Drives the recovery modules and the event table through the message handlers, with payloads
// built from 32-bit integers. A registration can fill both, module_heartbeat_check makes one pass
// of probes, and a heartbeat reply clears a module's misses or raises its event. Outcomes are read
// back from the module list, the table and the messages the fixture recorded as sent.
int reg(const sender_cred *who, int32_t id, int32_t action, int32_t watch, int32_t max_missed, int32_t remove)
{
	auto p = i32s({id, action, watch, max_missed, remove});
	return on_recovery_register(p.data(), 20, who);
}

std::vector<module_view> modules()
{
	module_view m[16];
	int n = recovery_modules_for_test(m, 16);
	return std::vector<module_view>(m, m + n);
}

// Gives the number of the first pass, counted from 1, whose check returns a module id, or 0 if
// none does. It stops at that pass, so a second call goes on from the state the first one left.
int first_trip(int max_passes)
{
	for (int pass = 1; pass <= max_passes; pass++) {
		if (module_heartbeat_check() != 0)
			return pass;
	}
	return 0;
}

bool has_entry(int event, int action)
{
	event_entry e[32];
	int n = event_table_for_test(e, 32);
	for (int i = 0; i < n; i++) {
		if (e[i].event == event && e[i].action == action)
			return true;
	}
	return false;
}

} // namespace

TEST_F(Monitor, ModuleTripsAfterItsLimitOnceAndOnePerPass)
{
	EXPECT_EQ(module_heartbeat_check(), 0);
	EXPECT_EQ(count_sent(HEARTBEAT_PROBE_MSG), 0) << "no probe without modules";

	reg(&root_, 501, 0, 1, 3, 0);
	// The trip comes one pass after the limit is used up: limit 3 gives pass 4, and below limit 24
	// gives pass 25 and limit 1 gives pass 2.
	EXPECT_EQ(first_trip(10), 4);
	EXPECT_EQ(first_trip(10), 0) << "a tripped module does not trip again";

	recovery_clear_for_test();
	reg(&root_, 502, 0, 1, 0, 0);
	EXPECT_EQ(first_trip(30), 25) << "max_missed 0 means 24";

	recovery_clear_for_test();
	reg(&root_, 601, 0, 1, 1, 0);
	reg(&root_, 602, 0, 1, 1, 0);
	module_heartbeat_check();
	// Both modules are over their limit of 1 at this second pass, but a check returns one id, so
	// 601 has to wait.
	EXPECT_EQ(module_heartbeat_check(), 602) << "newest first";
	EXPECT_EQ(module_heartbeat_check(), 601) << "the other one at the next pass";
}

TEST_F(Monitor, FailedProbeCountsNothing)
{
	reg(&root_, 501, 0, 1, 1, 0);
	// With every send failing, five passes go well beyond the limit of 1 and still count no miss:
	// a module is not blamed for a probe that never went out.
	world_.send_result = -1;
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(module_heartbeat_check(), 0);
	EXPECT_EQ(modules()[0].missed, 0);
}

TEST_F(Monitor, ReplyClearsAndFaultRaises)
{
	reg(&root_, 501, 0, 1, 2, 0);
	module_heartbeat_check();
	module_heartbeat_check();
	module_heartbeat_check();
	ASSERT_EQ(modules()[0].tripped, 1);
	auto ok = i32s({501, 0});
	EXPECT_EQ(on_heartbeat_reply(ok.data(), 8, &root_), 0);
	EXPECT_EQ(modules()[0].missed, 0);
	EXPECT_EQ(modules()[0].tripped, 0);

	// The entry with action 5 turns the raised event into a report message that can be counted.
	event_table_add(501, 5);
	auto fault = i32s({501, 1});
	EXPECT_EQ(on_heartbeat_reply(fault.data(), 8, &root_), 0);
	EXPECT_EQ(count_sent(EXCEPTION_REPORT_MSG), 1);
	EXPECT_EQ(on_heartbeat_reply(fault.data(), 7, &root_), -1);
}

TEST_F(Monitor, RegistrationAddsAndRemovesModulesAndEntries)
{
	EXPECT_EQ(reg(&root_, 700, 5, 1, 3, 0), 0);
	EXPECT_TRUE(has_entry(700, 5));
	ASSERT_EQ(modules().size(), 1u);

	testing::internal::CaptureStdout();
	// The same id with another action keeps one module, which takes the new limit 9, while the
	// table gains a second entry for 700.
	reg(&root_, 700, 4, 1, 9, 0);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("module already registered."), std::string::npos);
	ASSERT_EQ(modules().size(), 1u);
	EXPECT_EQ(modules()[0].max_missed, 9);
	reg(&root_, 700, 4, 1, 0, 0);
	EXPECT_EQ(modules()[0].max_missed, 9) << "0 keeps the limit";

	testing::internal::CaptureStdout();
	reg(&root_, 0, 5, 1, 3, 0);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("invalid arg"), std::string::npos);
	EXPECT_EQ(modules().size(), 1u);

	// Removal drops the module by its id but the table entry by id and action together, so the
	// entry with action 4 stays.
	reg(&root_, 700, 5, 1, 0, 1);
	EXPECT_TRUE(modules().empty());
	EXPECT_FALSE(has_entry(700, 5));
	EXPECT_TRUE(has_entry(700, 4));

	// Entry only, no module watch.
	reg(&root_, 800, 2, 0, 0, 0);
	EXPECT_TRUE(has_entry(800, 2));
	EXPECT_TRUE(modules().empty());
	// Four integers make 16 bytes, one short of the five a registration needs. The temporary
	// vector lives until the full expression ends, so its data pointer holds during the call.
	EXPECT_EQ(on_recovery_register(i32s({1, 2, 3, 4}).data(), 16, &root_), -1);
}

TEST_F(Monitor, ExceptionTriggerRaisesOnlyWithFlag)
{
	event_table_add(900, 5);
	auto off = i32s({900, 0});
	auto on = i32s({900, 1});
	EXPECT_EQ(on_exception_trigger(off.data(), 8, &root_), 0);
	EXPECT_EQ(count_sent(EXCEPTION_REPORT_MSG), 0);
	EXPECT_EQ(on_exception_trigger(on.data(), 8, &root_), 0);
	EXPECT_EQ(count_sent(EXCEPTION_REPORT_MSG), 1);
	EXPECT_EQ(on_exception_trigger(on.data(), 9, &root_), -1);
}

// Commands that can kill, respawn or reboot come from root, from the
// process they name, or from the supervised process; others are refused.
TEST_F(Monitor, CommandsFromOtherUsersAreRefused)
{
	set_main_pid(1000);
	world_.alive = {1000, 2000};
	struct {
		sender_cred who;
		bool accepted;
	} cases[] = {
		{{true, 3000, 0}, true},	// root
		{{true, 1000, 1001}, true},	// the supervised process itself
		{{true, 3000, 1001}, false},	// someone else
		{{false, 0, 0}, false},		// no credentials
		{{true, 0, 1001}, false},	// pid 0 is the kernel only as root
	};
	for (const auto &c : cases) {
		world_.sent.clear();
		// One payload serves two handlers: event and flag for the trigger, module id and fault for
		// the reply. An accepted sender therefore causes two reports.
		auto trig = i32s({EVENT_MAIN_FAULT, 1});
		event_table_clear_for_test();
		event_table_add(EVENT_MAIN_FAULT, 5);
		EXPECT_EQ(on_exception_trigger(trig.data(), 8, &c.who), c.accepted ? 0 : -1);
		EXPECT_EQ(on_heartbeat_reply(trig.data(), 8, &c.who), c.accepted ? 0 : -1);
		EXPECT_EQ(count_sent(EXCEPTION_REPORT_MSG), c.accepted ? 2 : 0);
		EXPECT_EQ(reg(&c.who, 77, 3, 0, 0, 0) == 0, c.accepted);
		EXPECT_EQ(has_entry(77, 3), c.accepted);
		event_table_remove(77, 3);
	}
}
