// The supervisor's own sends (heartbeat probes, exception reports, log
// notices) and the transport they go out on.
#ifndef MONITOR_SEND_H
#define MONITOR_SEND_H

#include <stdint.h>

namespace mon {

using send_fn = int (*)(uint16_t mid, const void *payload, uint32_t len);

// The bus send; set at start-up (tests put a recorder here).
extern send_fn g_send;

// Refuses ids below 33 and 12289 to 20480 with -1; else g_send's result
// (-1 while no transport is set).
int monitor_send(int mid, const void *payload, uint32_t len);

} // namespace mon

#endif
