// What device_fixture_module.c (a small platform driver) offers the
// stand-in's own tests of register windows, level interrupts, clocks,
// device-tree properties, managed resources and the ledger.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The demo device's registers. */
#define DEMO_CTRL	0x00	/* bit 0 starts a job */
#define DEMO_INT_EN	0x04
#define DEMO_INT_STS	0x08	/* write 1 to clear; bit 0 job done */
#define DEMO_DMA	0x0c	/* bit 0 idle */
#define DEMO_WIN	0x10	/* bytes */

extern int demo_ack;		/* the handler clears the status */
extern int demo_managed;	/* probe with devm_* calls instead of the plain ones */
int demo_start(void);		/* 0, or -ENODEV without a bound device */
int demo_handled(void);		/* jobs the handler saw done */
unsigned long demo_rate(void);	/* the rate probe set from "demo,rate", or 0 */
int demo_wait_idle(unsigned int timeout_us);	/* readl_poll_timeout_atomic on DEMO_DMA */
int demo_start_locked(void);	/* a start under a spinlock with interrupts off */

#ifdef __cplusplus
}
#endif
