/*
 * Keeps a locked list of event and action pairs and runs the matching actions when an event is
 * raised. Defaults are installed at start-up, and bus registrations add or remove pairs later.
 * raise_event holds g_lock while run_action works, so an action must not call back into this
 * table: the mutex is not recursive and the thread would block itself.
 */
#include "event_table.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include "actions.h"
#include "base_list.h"
#include "lock.h"
#include "supervision.h"

namespace mon {

namespace {

struct regular_check {
	list_head link;
	int32_t event;
	int32_t action;
};

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
list_head g_table = LIST_HEAD_INIT(g_table);

regular_check *find(int event, int action)
{
	list_head *p;
	list_for_each(p, &g_table) {
		regular_check *e = list_entry(p, regular_check, link);
		if (e->event == event && e->action == action)
			return e;
	}
	return nullptr;
}

} // namespace

void event_table_init()
{
	event_table_add(EVENT_STREAM_LOST, ACTION_RESPAWN_OR_REBOOT);
	event_table_add(EVENT_STREAM_PARTIAL, ACTION_RESPAWN_OR_REBOOT);
	event_table_add(EVENT_MAIN_FAULT, ACTION_RESPAWN_OR_REBOOT);
	event_table_add(EVENT_MAIN_ALIVE_LOST, ACTION_RESTART_MAIN);
	event_table_add(EVENT_BUS_IDLE, ACTION_RESTART_MAIN);
}

// The search and the insertion share one hold of the lock, so two callers cannot both store the
// same pair. One event may still have several entries with different actions.
int event_table_add(int event, int action)
{
	scoped_lock lock(&g_lock);
	if (find(event, action)) {
		printf("Monitor: regular check handle add error, already add.\n");
		return -1;
	}
	regular_check *e = static_cast<regular_check *>(calloc(1, sizeof(*e)));
	if (!e) {
		printf("Monitor: malloc handler node failed.\n");
		return -1;
	}
	e->event = event;
	e->action = action;
	list_add(&e->link, &g_table);
	return 0;
}

void event_table_remove(int event, int action)
{
	scoped_lock lock(&g_lock);
	list_head *p, *n;
	// The safe form saves the next node first, since the current one may be freed.
	list_for_each_safe(p, n, &g_table) {
		regular_check *e = list_entry(p, regular_check, link);
		if (e->event == event && e->action == action) {
			list_del(&e->link);
			free(e);
		}
	}
}

int raise_event(int code)
{
	if (code == 0) {
		printf("Monitor: regular check handle add error, invalid arg.\n");
		return -1;
	}
	int result = -1;
	scoped_lock lock(&g_lock);
	list_head *p;
	list_for_each(p, &g_table) {
		regular_check *e = list_entry(p, regular_check, link);
		// Registration stores any action number, so values outside 1 to 5 are skipped here and
		// leave result as it was.
		if (e->event == code && e->action >= ACTION_RESTART_MAIN && e->action <= ACTION_REPORT_EXCEPTION)
			result = run_action(e->action, code);
	}
	return result;
}

#ifdef MONITOR_TEST_SEAMS
// Copies at most cap entries but returns the full count: five entries with cap 3 give 5.
int event_table_for_test(event_entry *out, int cap)
{
	scoped_lock lock(&g_lock);
	int n = 0;
	list_head *p;
	list_for_each(p, &g_table) {
		regular_check *e = list_entry(p, regular_check, link);
		if (n < cap)
			out[n] = {e->event, e->action};
		n++;
	}
	return n;
}

void event_table_clear_for_test()
{
	scoped_lock lock(&g_lock);
	list_head *p, *n;
	list_for_each_safe(p, n, &g_table) {
		list_del(p);
		free(list_entry(p, regular_check, link));
	}
}
#endif

} // namespace mon
