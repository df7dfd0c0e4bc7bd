/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the lldev_comm stand-in shows of the SoC state it keeps, for host
 * tests (and its own unload report); not part of the platform's calls.
 */
#ifndef LLDEV_COMM_STANDIN_H
#define LLDEV_COMM_STANDIN_H

#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 while the SRAM is powered (its shutdown disabled), else 0. */
int lldev_comm_sram_powered(__u32 sram_id);
/* SRAMs powered now, and power switches made since load. */
int lldev_comm_srams_powered(void);
unsigned long lldev_comm_sram_switches(void);

/*
 * Pin mux: the configuration word capture gives for a function, a result
 * the next capture returns instead (0: none), and captures so far.
 */
void lldev_comm_set_pinmux(__u32 func, __u32 config);
void lldev_comm_fail_pinmux(int err);
unsigned long lldev_comm_pinmux_captures(void);

#ifdef __cplusplus
}
#endif

#endif
