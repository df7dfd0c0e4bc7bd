// The event-to-action table: every fault becomes an event code, and each
// code maps to one or more recovery actions. One lock serialises lookups
// and the actions themselves, so at most one action runs at a time (and it
// may hold the lock for a minute while a process refuses to die).
#ifndef MONITOR_EVENT_TABLE_H
#define MONITOR_EVENT_TABLE_H

namespace mon {

// Installs the default entries; the list then reads 110, 114, 109, 107, 108.
void event_table_init();
// 0, or -1 when the pair is present already or cannot be stored.
int event_table_add(int event, int action);
// Removes every entry with this pair.
void event_table_remove(int event, int action);
// Runs, under the lock, the action of every entry with this code in list
// order: the last action's result, -1 when no entry has the code or the
// code is 0.
int raise_event(int code);

#ifdef MONITOR_TEST_SEAMS
// Tests only (monitor_logic_test); the installed program has none of it.
struct event_entry {
	int event, action;
};
int event_table_for_test(event_entry *out, int cap);
void event_table_clear_for_test();
#endif

} // namespace mon

#endif
