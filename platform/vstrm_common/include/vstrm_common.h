/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The video-buffer pool as the kernel's stream modules call it: a module
 * registers under its 64-bit id, then locks a pool block while hardware
 * reads it and unlocks it when done (also from interrupt context). Every
 * lock is to be matched by one unlock. Calls return 0 on success.
 */
#ifndef VSTRM_COMMON_H
#define VSTRM_COMMON_H

#include <linux/types.h>

typedef __u64 CRVMPP_VB_BLK;
#define CRVMPP_VB_INVALID_BLK	((CRVMPP_VB_BLK)-1)

#ifdef __cplusplus
extern "C" {
#endif
int crvmpp_vb_add_module(__u64 module_id);
int crvmpp_vb_lock_block(__u64 module_id, CRVMPP_VB_BLK blk);
int crvmpp_vb_unlock_block(__u64 module_id, CRVMPP_VB_BLK blk);
#ifdef __cplusplus
}
#endif

#endif
