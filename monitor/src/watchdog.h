// The hardware watchdog. Once enabled it is never disabled: if the main
// thread stops feeding it for the time-out, the device resets.
#ifndef MONITOR_WATCHDOG_H
#define MONITOR_WATCHDOG_H

namespace mon {

// Opens path, enables the card and sets the time-out; errors are printed
// and leave the supervisor running unfed.
void wdt_init(const char *path);
// One keep-alive; prints an error line when there is no watchdog.
void wdt_keep_alive();

} // namespace mon

#endif
