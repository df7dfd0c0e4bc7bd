/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Controls of the video-buffer pool stand-in for host tests: lock counts
 * per block, unlocks that found no lock, and failures to inject.
 */
#ifndef VB_STANDIN_H
#define VB_STANDIN_H

#include <linux/types.h>

#include "vstrm_common.h"

#define VB_STANDIN_BLOCKS	64	/* distinct blocks locked at once at most */
#define VB_STANDIN_MODULES	8

#ifdef __cplusplus
extern "C" {
#endif
void vb_standin_reset(void);		/* forgets modules, locks and failures */
int vb_standin_module_added(__u64 module_id);
int vb_standin_locks(CRVMPP_VB_BLK blk);	/* locks held on a block */
int vb_standin_locks_total(void);
int vb_standin_unbalanced(void);	/* unlocks of a block not locked */
void vb_standin_fail_lock(int code);	/* every later lock returns code; 0: none */
void vb_standin_fail_add(int code);
#ifdef __cplusplus
}
#endif

#endif
