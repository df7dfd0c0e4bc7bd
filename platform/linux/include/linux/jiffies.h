#ifndef _LINUX_JIFFIES_H
#define _LINUX_JIFFIES_H
#include <linux/types.h>
/*
 * Debian's amd64 kernel ticks at 250 Hz, the target's at 100: tests pick
 * the rate (kstub_set_hz); jiffies follow the virtual clock.
 */
int kstub_hz(void);
#define HZ kstub_hz()
#define MAX_JIFFY_OFFSET ((long)((~0UL >> 1) >> 1) - 1)
unsigned long kstub_jiffies(void);
#define jiffies kstub_jiffies()
unsigned long msecs_to_jiffies(unsigned int m);
unsigned long usecs_to_jiffies(unsigned int u);
unsigned int jiffies_to_msecs(unsigned long j);
#define time_after(a, b) ((long)((b) - (a)) < 0)
#define time_before(a, b) time_after(b, a)
#endif
