/*
 * Does time arithmetic on ktime_t, a signed count of nanoseconds, so conversions and comparisons
 * are plain integer operations.
 */
#ifndef _LINUX_KTIME_H
#define _LINUX_KTIME_H
#include <linux/timekeeping.h>
static inline s64 ktime_to_ns(ktime_t kt) { return kt; }
static inline s64 ktime_to_us(ktime_t kt) { return kt / 1000; }
static inline ktime_t ns_to_ktime(u64 ns) { return (ktime_t)ns; }
static inline ktime_t ktime_add_ns(ktime_t kt, u64 ns) { return kt + (s64)ns; }
/* Scales to nanoseconds first: 5 us adds 5000. */
static inline ktime_t ktime_add_us(ktime_t kt, u64 us) { return kt + (s64)(us * 1000); }
static inline ktime_t ktime_sub(ktime_t a, ktime_t b) { return a - b; }
static inline int ktime_compare(ktime_t a, ktime_t b) { return a < b ? -1 : a > b ? 1 : 0; }
static inline bool ktime_after(ktime_t a, ktime_t b) { return a > b; }
static inline bool ktime_before(ktime_t a, ktime_t b) { return a < b; }
/* Divides toward zero, so times 1999 ns apart give 1. */
static inline s64 ktime_us_delta(ktime_t later, ktime_t earlier) { return (later - earlier) / 1000; }
#endif
