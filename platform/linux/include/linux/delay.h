#ifndef _LINUX_DELAY_H
#define _LINUX_DELAY_H
/* msleep and usleep_range sleep; udelay and mdelay spin and are allowed anywhere. */
void msleep(unsigned int msecs);
void usleep_range(unsigned long min, unsigned long max);
void udelay(unsigned long usecs);
void mdelay(unsigned long msecs);
void cpu_relax(void);
#endif
