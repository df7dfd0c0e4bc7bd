// Recovery modules: parts of the main application that asked for
// heartbeat supervision. Each probe that goes out raises every module's
// missed count; a reply clears it; a module past its limit trips once and
// its id is raised as an event.
#ifndef MONITOR_RECOVERY_H
#define MONITOR_RECOVERY_H

#include <stdint.h>

#include "sender.h"

namespace mon {

// Bus callbacks (main thread).
int on_heartbeat_reply(const void *payload, uint32_t len, const sender_cred *who);
int on_recovery_register(const void *payload, uint32_t len, const sender_cred *who);
int on_exception_trigger(const void *payload, uint32_t len, const sender_cred *who);

// Periodic check (timer thread): the id of the module that tripped, or 0.
int module_heartbeat_check();

// Missed counts and tripped flags back to 0, limits kept (actions 1 and 3).
void recovery_reset_modules();

#ifdef MONITOR_TEST_SEAMS
// Tests only (monitor_logic_test); the installed program has none of it.
struct module_view {
	int id, missed, tripped, max_missed;
};
int recovery_modules_for_test(module_view *out, int cap);
void recovery_clear_for_test();
#endif

} // namespace mon

#endif
