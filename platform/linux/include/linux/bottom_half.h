/*
 * Declares the pair of calls that bracket a section with bottom halves disabled.
 */
#ifndef _LINUX_BH_H
#define _LINUX_BH_H
void local_bh_disable(void);
void local_bh_enable(void);
#endif
