/*
 * Watches registered modules by heartbeat and turns their faults into events. Each check sends one
 * probe to all and counts it as missed until a reply sets the count back to zero. Registrations
 * from the bus change the module list here and the event table next door. Actions run under the
 * event table's lock and then take g_lock to reset the counters, so nothing here may call the
 * event table while holding g_lock, or the two threads could deadlock.
 */
#include "recovery.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base_list.h"
#include "event_table.h"
#include "lock.h"
#include "msgbus_wire.h"
#include "payload.h"
#include "send.h"
#include "supervision.h"
#include "timing.h"

namespace mon {

namespace {

struct recovery_module {
	list_head link;
	int32_t id;
	// Probes sent since the last reply without a fault.
	int32_t missed;
	// Set once the module has been reported, so the same silence raises one event; a good reply or
	// a restart clears it.
	int32_t tripped;
	// Zero or less selects kDefaultMaxMissed.
	int32_t max_missed;
};

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
list_head g_modules = LIST_HEAD_INIT(g_modules);

void invalid_arg()
{
	printf("Monitor: regular check handle add error, invalid arg.\n");
}

recovery_module *find(int32_t id)
{
	list_head *p;
	list_for_each(p, &g_modules) {
		recovery_module *m = list_entry(p, recovery_module, link);
		if (m->id == id)
			return m;
	}
	return nullptr;
}

void add_module(int32_t id, int32_t max_missed)
{
	scoped_lock lock(&g_lock);
	recovery_module *m = find(id);
	if (m) {
		printf("Monitor: register_auto_recovery_module, module already registered.\n");
		// Registering again with 0 keeps the earlier limit, and the missed count is left alone
		// either way.
		if (max_missed != 0)
			m->max_missed = max_missed;
		return;
	}
	m = static_cast<recovery_module *>(calloc(1, sizeof(*m)));
	if (!m) {
		printf("Monitor: malloc module node failed.\n");
		return;
	}
	m->id = id;
	m->max_missed = max_missed;
	list_add(&m->link, &g_modules);
}

void remove_module(int32_t id)
{
	scoped_lock lock(&g_lock);
	recovery_module *m = find(id);
	if (m) {
		list_del(&m->link);
		free(m);
	}
}

} // namespace

int on_heartbeat_reply(const void *payload, uint32_t len, const sender_cred *who)
{
	if (len != sizeof(heartbeat_reply))
		return invalid_msg();
	if (!sender_trusted(who, HEARTBEAT_REPLY_MSG, 0))
		return -1;
	heartbeat_reply reply = read_payload<heartbeat_reply>(payload);
	int32_t id = reply.id;
	if (reply.fault != 0) {
		// The module id serves as the event code. This comes before the lock is taken, since the
		// action may need it, and the missed count stays unchanged.
		raise_event(id);
		return 0;
	}
	scoped_lock lock(&g_lock);
	recovery_module *m = find(id);
	if (m) {
		m->missed = 0;
		m->tripped = 0;
	}
	return 0;
}

int on_exception_trigger(const void *payload, uint32_t len, const sender_cred *who)
{
	if (len != sizeof(exception_trigger))
		return invalid_msg();
	if (!sender_trusted(who, EXCEPTION_TRIGGER_MSG, 0))
		return -1;
	exception_trigger trigger = read_payload<exception_trigger>(payload);
	// A flag of 0 is accepted and does nothing.
	if (trigger.flag != 0)
		raise_event(trigger.event);
	return 0;
}

int on_recovery_register(const void *payload, uint32_t len, const sender_cred *who)
{
	if (len != sizeof(recovery_register))
		return invalid_msg();
	if (!sender_trusted(who, RECOVERY_REGISTER_MSG, 0))
		return -1;
	recovery_register reg = read_payload<recovery_register>(payload);
	int32_t id = reg.id;
	int32_t action = reg.action;
	int32_t watch = reg.watch;
	int32_t max_missed = reg.max_missed;
	int32_t remove = reg.remove;

	// The two halves are independent: id 7 with watch 1 and action 1 both adds the module and maps
	// event 7 to action 1. With remove set, the same message undoes both.
	if (watch != 0) {
		if (id == 0)
			invalid_arg();
		else if (remove)
			remove_module(id);
		else
			add_module(id, max_missed);
	}
	if (id != 0 && action != 0) {
		if (remove)
			event_table_remove(id, action);
		else
			event_table_add(id, action);
		return 0;
	}
	invalid_arg();
	return 0;
}

int module_heartbeat_check()
{
	scoped_lock lock(&g_lock);
	list_head *p;
	// Nothing is counted when the probe could not be sent, so a failing bus is not held against
	// the modules. An empty list sends no probe.
	if (!list_empty(&g_modules) && monitor_send(HEARTBEAT_PROBE_MSG, nullptr, 0) == 0) {
		list_for_each(p, &g_modules)
			list_entry(p, recovery_module, link)->missed++;
	}
	list_for_each(p, &g_modules) {
		recovery_module *m = list_entry(p, recovery_module, link);
		int32_t limit = m->max_missed > 0 ? m->max_missed : kDefaultMaxMissed;
		// With a limit of 3, the fourth unanswered probe makes missed 4 and trips the module. Only
		// one id is returned per pass; a second silent module follows on the next pass, when the
		// first is skipped as tripped.
		if (!m->tripped && m->missed > limit) {
			m->tripped = 1;
			return m->id;
		}
	}
	return 0;
}

// Called after the main application is started again, so modules begin with a full allowance;
// registrations and limits stay.
void recovery_reset_modules()
{
	scoped_lock lock(&g_lock);
	list_head *p;
	list_for_each(p, &g_modules) {
		recovery_module *m = list_entry(p, recovery_module, link);
		m->missed = 0;
		m->tripped = 0;
	}
}

#ifdef MONITOR_TEST_SEAMS
// Returns the number of modules even when it exceeds cap.
int recovery_modules_for_test(module_view *out, int cap)
{
	scoped_lock lock(&g_lock);
	int n = 0;
	list_head *p;
	list_for_each(p, &g_modules) {
		recovery_module *m = list_entry(p, recovery_module, link);
		if (n < cap)
			out[n] = {m->id, m->missed, m->tripped, m->max_missed};
		n++;
	}
	return n;
}

void recovery_clear_for_test()
{
	scoped_lock lock(&g_lock);
	list_head *p, *n;
	list_for_each_safe(p, n, &g_modules) {
		recovery_module *m = list_entry(p, recovery_module, link);
		list_del(&m->link);
		free(m);
	}
}
#endif

} // namespace mon
