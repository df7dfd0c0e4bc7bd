/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Inside crv_vstrm_csitx. Commands 5, 6, 7, 9 and 10 run under one
 * semaphore (command 6 also while it waits for its frame end). The block
 * map is written by those commands and by the frame-end callback, which
 * the CSI-TX driver calls in interrupt context: both take the map spinlock
 * with interrupts saved, and the pool's unlock is called under it.
 */
#ifndef CSITX_INT_H
#define CSITX_INT_H

#include <linux/types.h>

#include "crv_csi_tx.h"

#define CSI_TX_BLK_MAP_SIZE	3
#define CSI_TX_POOL_MODULE_ID	0x667874697363ULL
#define CSI_TX_ERR_PARAM	(-33)	/* unreadable record, wrong version, unknown command */

int csitx_flow_init(void);
/* Stops the transmitter if it was opened, drops the callback and the blocks still locked. */
void csitx_flow_exit(void);

long crv_csi_tx_ioctl(void __user *arg);
int csi_tx_callback(u64 addr0, u64 addr1);

#endif
