// Time constants of the supervisor.
//
// TEST BUILD SETTING -- MONITOR_TEST_TIME_DIVISOR. The product is built
// with 1. A test build may define a larger divisor to shorten the
// wall-clock waits below (check-pass period, kill wait, start time-out);
// the pass arithmetic (5 s counted per pass, 180 s limits), the 1-second
// bus wait, the 10-second watchdog time-out and the one-day rule never
// change.
#ifndef MONITOR_TIMING_H
#define MONITOR_TIMING_H

#include <stdint.h>

#ifndef MONITOR_TEST_TIME_DIVISOR
#define MONITOR_TEST_TIME_DIVISOR 1
#endif
static_assert(MONITOR_TEST_TIME_DIVISOR >= 1, "divisor must be positive");

namespace mon {

constexpr uint64_t kCheckPeriodNs = 5000000000ull / MONITOR_TEST_TIME_DIVISOR;
constexpr int kKillWaitMs = 60000 / MONITOR_TEST_TIME_DIVISOR;
constexpr int kKillPollMs = 10;
constexpr long kStartTimeoutS = 120 / MONITOR_TEST_TIME_DIVISOR;

constexpr long kPassUs = 5000000;	// what one check pass counts
constexpr long kSilenceLimitUs = 180000000;
constexpr int kBusWaitS = 1;
constexpr int kWatchdogTimeoutS = 10;
constexpr long kOneDayS = 86400;
constexpr int kDefaultMaxMissed = 24;

} // namespace mon

#endif
