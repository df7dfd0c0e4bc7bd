// Internals of the debug lines and log records that tests reach.
#ifndef MSGBUS_DEBUG_H
#define MSGBUS_DEBUG_H

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Clock of debug lines and log records; tests point it at a fixed time. */
extern time_t (*msgbus_clock)(time_t *now);

#define MSG_USERLOG_LINE_LEN 2048

#ifdef __cplusplus
}
#endif

#endif
